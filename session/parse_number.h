// The decimal-number reader for every text-to-number conversion.
#pragma once

#include <string>

// Blanks, tabs, CR and LF are skipped wherever they stand; a sign, digits with at
// most one decimal point and an exponent (E or D), or &H hexadecimal / &O octal;
// reading stops at the first character that cannot continue the number; no digits
// gives 0.
double parse_number(const std::string& text);
