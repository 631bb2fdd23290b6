// Code page 437: the glyph of every byte of the PC text screen.
#pragma once

#include <cstdint>

namespace platform {

// The Unicode code point that shows byte `b` as the PC screen shows it
// (byte 0 and 255 are shown as blanks; 1-31 and 127 as their symbols).
char32_t cp437_glyph(std::uint8_t b);
// The nearest printable ASCII character, for terminals without UTF-8.
char cp437_ascii(std::uint8_t b);

}  // namespace platform
