// Small text conversions every layer uses: numbers as the door writes them, the
// upper-casing of the command tail and names, and the capitalising of names.
#pragma once

#include <string>

// The decimal form of a number as the door writes it into a text field: digits,
// a leading "-" when negative, a fraction only when there is one ("2400", "0", "2.5").
std::string decimal_text(double value);
// A whole non-negative number as text: one blank, then its digits (" 12").
std::string number_text(long value);
// a-z to A-Z, nothing else.
std::string upper_case(std::string text);
// Capitalise each word, lower-case the rest: hELLO o'wORLD gives Hello O'World.
void capitalize_name(std::string& text);
