// The program's entry and the order of the whole run.
#pragma once

#include <string>

struct DoorSession;

// Run the door for a command tail; always gives exit status 0.
int run_session(const std::string& command_tail);
// The same for the process's arguments, but for --help, -h and --version (status
// 0) and any other word beginning with "--" (status 64), which only print.
int run_session(int argc, char** argv);
// The run on a given session (tests run whole sessions through it).
int run_session(DoorSession& s, const std::string& command_tail);
