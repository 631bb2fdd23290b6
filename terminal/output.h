// The output layer: the only way session texts reach the caller and the local
// screen. Each text first gives the sysop's keys their turn, goes out through the
// raw output below, and is followed by the session's watches.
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
