// The status rows of the local screen and the sysop's keys: F9 switches the
// mirrored view, F8 sends the caller back to the board.
#pragma once

#include <string>

struct DoorSession;

void status_line(DoorSession& s);
void refresh_time_left(DoorSession& s);
void toggle_snoop(DoorSession& s);
[[noreturn]] void sysop_exit(DoorSession& s);
// Capitalise each word, lower-case the rest: hELLO o'wORLD gives Hello O'World.
void capitalize_name(std::string& text);
// Run the handlers of F8 and F9 pressed since the last look (once set-up has
// finished); called at every output operation and in every pass of a read.
void service_sysop_keys(DoorSession& s);
