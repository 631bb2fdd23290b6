// The output layer: the only way session texts reach the caller and the local
// screen. Each text goes to the local screen (local or snooping) and, in a remote
// session, to the line with its colour sequence, CR, reset and LF in one write;
// then the session's watches run.
#pragma once

#include <string_view>

struct DoorSession;

// Show a text with no line end.
void send_text(DoorSession& s, std::string_view text);
// Show a text and a line end; an empty text gives the line end alone.
void send_line(DoorSession& s, std::string_view text);
// Clear the local text window (always) and the caller's screen (remote).
void clear_screen(DoorSession& s);
// The watches after every text: check_time_limit, then refresh_time_left.
void after_output(DoorSession& s);

// Bytes straight to the caller's line, in one write with whatever colour sequence
// is pending (remote sessions only; nothing in local mode).
void line_write(DoorSession& s, std::string_view bytes);
// Send what is pending for the line (colour sequences wait there so that a text
// and its sequences leave in one write). A device I/O error is retried a bounded
// number of times while carrier is present, then passed on.
void line_flush(DoorSession& s);
// Local screen helpers used by the echo, the erase and the notices.
void local_text(std::string_view text);
void local_line(std::string_view text);
// Cursor one column left, a blank, one column left: the local erase.
void local_erase();
