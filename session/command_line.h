// The command tail: the drop file's path, the output options, the node number, the
// board options, the route of the start, and the local identity of a start by hand.
#pragma once

#include <string>

struct DoorSession;

// Where a start takes the caller's identity from, by the first rule that applies.
enum class StartRoute {
    file_output,  // "/O": the local identity, no configuration or drop file
    local_start,  // an empty tail (no "/D=" either) or "LOCAL": the name prompt
    help,         // exactly "?": the help, then the route is chosen again
    board_start,  // anything else: board options, configuration and drop file
};

// Take the /D= token into drop_file_path, then the /A, /O and /T tokens into
// output_options, note a /H in the rest (the web page of /O) and read the node
// number; gives back the rest of the tail. `written_tail` is the same tail before it
// was upper-cased, where drop_file_written is taken from.
std::string parse_command_line(DoorSession& s, const std::string& tail,
                               const std::string& written_tail);
// The same where the tail was not upper-cased (`written_tail` is `tail`).
std::string parse_command_line(DoorSession& s, const std::string& tail);
// The route for the output options and the rest of the tail.
StartRoute start_route(const DoorSession& s, const std::string& rest);
// /P=14, /M=, /C and /K from the rest of the tail (board starts only).
void read_board_options(DoorSession& s, const std::string& rest);
// The fields a local start (or the file-output short cut) sets for `name`.
void apply_local_defaults(DoorSession& s, const std::string& name);
