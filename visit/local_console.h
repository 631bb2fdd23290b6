// The dialogue at the sysop's console before a session exists: the name prompt of
// a local start and the two-page help. No line is open yet, so both write to the
// local screen directly and read the local keyboard.
#pragma once

#include <string>

struct DoorSession;

// A visit at the console needs its keyboard: without one, no key can ever come, so
// this throws error 68, "no console for " `purpose` and why there is none.
void require_console(const std::string& purpose);
// The caller's name at the console, upper-cased, with a blank in it.
std::string prompt_local_name(DoorSession& s);
// Returns only when the user wants local mode; otherwise ends the run.
void show_help(DoorSession& s);
