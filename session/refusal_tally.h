// The door's own record of the connections it refused before they showed a board's
// secret: a file of a fixed size, so that strangers, however many and however
// often, cannot make it grow. The system's log has each refusal; this file keeps
// their count and the latest few for a sysop who has no system log or wants the
// sum at a glance.
#pragma once

#include <cstddef>
#include <string>

struct DoorSession;

// The size the tally file always has: its lines, each blank-filled to one width.
constexpr std::size_t refusal_tally_lines = 8;
constexpr std::size_t refusal_tally_line_size = 128;  // with its CR LF
constexpr std::size_t refusal_tally_size = refusal_tally_lines * refusal_tally_line_size;

// The tally file's name: the program stem and ".REF", SIDERIX.REF.
std::string refusal_tally_name(const DoorSession& s);

// The tally `old` (the file's bytes, any length; "" when there is none) after one
// more refusal at `stamp` (the error log's date/time form) of `peer` for `why`:
// its first line the count and the stamp of the first refusal counted, the others
// the latest refusals, newest first. A tally that is not of this form starts over.
std::string counted_refusal(const std::string& old, const std::string& stamp,
                            const std::string& peer, const std::string& why);

// Count a refusal of `peer` for `why` in the tally file, under the file's lock. A
// file that cannot be written loses the count, never the refusal: it is in the
// system's log already.
void count_refusal(const DoorSession& s, const std::string& peer, const std::string& why);
