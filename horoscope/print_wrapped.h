// The centred word-wrap printer: lines of at most 65 characters, broken at blanks
// and centred on 80 columns, to the caller or to the open horoscope file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct DoorSession;

// Print a text wrapped and centred, each line through send_line or into the file
// with CR LF; an empty text prints nothing. With the file target and no file open
// it fails with 52, bad file name or number.
void print_wrapped(DoorSession& s, const std::string& text);
// print_wrapped with the text colour set to `color` first.
void print_wrapped_in(DoorSession& s, int color, std::string_view text);
// The centred lines of a text, without line ends (what print_wrapped prints).
// A text of 65 characters or more is broken at the right-most blank within its
// first 65 characters, which is dropped; a piece with no blank there is broken
// after its 65th character. A line is indented by 40 - n/2 rounded half to even
// (n: its length without leading and trailing blanks), but never so far that it
// passes column 80.
std::vector<std::string> wrapped_lines(const std::string& text);
