// The common last step of start-up: the name split, the speed, local or remote,
// the line opened, the clock started, the names capitalised, the status line.
#pragma once

#include <string>

struct DoorSession;

// first_name and last_name from user_name.
void split_name(DoorSession& s);
void setup_session(DoorSession& s);
