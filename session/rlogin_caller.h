// The caller of a door server, who comes over rlogin from a board instead of being
// described by a drop file (configuration line 4 "RLOGIN:n").
#pragma once

#include <string>

struct DoorSession;

// The message a refused connection is sent, with CR LF, before it is closed.
extern const char* const unknown_board_line;

// Read the rlogin start-up on the configured descriptor and take the caller from
// it: his name from the server user name, his speed from the terminal string (or
// 38400), ANSI colour when the terminal type names an ANSI terminal (else he is
// offered it), the sysop's screen off. His board must be in the board file with
// its secret, and come with its certificate when the file says it has one (a
// certificate shown must be the board's own), and the board file must be the
// door's own (no board comes in through one that others may read or change); a
// refused board or start-up is sent the one plain line, closed, told to the
// system's log and thrown to the error trap (70 refused, 24 too slow, 62 gone
// before the start-up was complete); one refused before it showed a board's
// secret is counted in the refusal tally and marked `refused_stranger`, so that
// it adds no line to the door's logs. The name is taken whole, its blanks made
// single. Opens `serial_port`.
void read_rlogin_caller(DoorSession& s);

// Whether a terminal type names a terminal that shows ANSI colour.
bool ansi_terminal(const std::string& type);

// Text from outside made safe for a log line: visible ASCII only, the rest '?', and
// at most `longest` characters.
std::string printable(const std::string& text, std::size_t longest);
