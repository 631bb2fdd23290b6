// The colour question for a caller whose board reports plain text.
#pragma once

struct DoorSession;

void ask_color(DoorSession& s);
