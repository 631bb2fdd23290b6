// The centred word-wrap printer: lines of at most 65 characters, broken at blanks
// and centred on 80 columns, to the caller or to the open horoscope file.
#pragma once

#include <string>
#include <vector>

struct DoorSession;

enum class PrintTarget { caller, file };

// Print a text wrapped and centred; an empty text prints nothing.
void print_wrapped(DoorSession& s, const std::string& text);
// The centred lines of a text, without line ends (what print_wrapped prints).
std::vector<std::string> wrapped_lines(const std::string& text);
