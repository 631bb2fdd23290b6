// Code page 437: the glyph of every byte of the PC text screen.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The Unicode code point that shows byte `b` as the PC screen shows it
// (byte 0 and 255 are shown as blanks; 1-31 and 127 as their symbols).
char32_t cp437_glyph(std::uint8_t b);
// The nearest printable ASCII character, for terminals without UTF-8.
char cp437_ascii(std::uint8_t b);
// Code page 437 bytes as UTF-8 text, each byte as its glyph: what the PC screen
// shows, for a reader that takes Unicode (a web page).
std::string cp437_to_utf8(std::string_view bytes);

}  // namespace platform
