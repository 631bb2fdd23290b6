// The handlers of the sysop's keys: F9 switches the mirrored view, F8 sends the
// caller back to the board.
#pragma once

struct DoorSession;

// Install the handlers, so that the key service runs them (at the start of a run).
void arm_sysop_keys(DoorSession& s);
// F9: show the status line and the caller's screen, or remove them, and flip snoop
// (nothing in local mode).
void toggle_snoop(DoorSession& s);
// F8: tell the caller he is being returned, then the closing sequence.
[[noreturn]] void sysop_exit(DoorSession& s);
