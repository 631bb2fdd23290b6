// The flags a Linux user types first: --help and -h, --version, and any other word
// beginning with "--". They only print; a board start never takes this way.
#pragma once

#include <optional>
#include <string>

// The short usage: the command-line forms, the configuration file, the manual.
std::string usage_text();
// "siderix " and the version.
std::string version_text();
// When an argument is such a flag (the first one decides): print its answer and
// give the exit status (0; 64 with the usage on standard error for an unknown "--"
// word). None for every other start.
std::optional<int> answer_program_flag(int argc, char** argv);
