// Raw output: bytes to the caller's line and text to the local screen, with no
// watches and no sysop keys. The output layer above adds those; the watches, the
// status line and the notices write through here directly, so that nothing they
// send runs them again.
#pragma once

#include <string_view>

struct DoorSession;

// A session text in the current colours: to the local screen (which keeps the
// caller's screen whether or not the sysop snoops, so that snooping again shows it
// as it stands) and, in a remote session, to the line with its colour sequence, CR,
// reset and LF in one write.
void put_text(DoorSession& s, std::string_view text, bool line_end);

// Bytes straight to the caller's line, in one write with whatever colour sequence
// is pending (remote sessions only; nothing in local mode).
void line_write(DoorSession& s, std::string_view bytes);
// Send what is pending for the line (colour sequences wait there so that a text
// and its sequences leave in one write).
void line_flush(DoorSession& s);
// Queue the attribute reset (ESC [ 0 m) for an ANSI caller, to leave last: his
// terminal goes back to the board plain. Nothing for a plain or local session.
void queue_plain_attributes(DoorSession& s);
// Local screen helpers used by the echo, the erase and the notices.
void local_text(std::string_view text);
void local_line(std::string_view text);
// Cursor one column left, a blank, one column left: the local erase.
void local_erase();
