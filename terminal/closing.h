// The pause prompt and the door's orderly way out.
#pragma once

struct DoorSession;

// "Press ANY KEY to continue: ", one hidden key, then the prompt wiped.
void pause_prompt(DoorSession& s);
// "Returning to ", the advertisement lines, the closing remark, then close_all.
[[noreturn]] void end_session(DoorSession& s);
