// The PC text colours by name, as the door sets text_color: 0-7 the eight colours,
// 8-15 their bright forms, 16-31 the blinking forms of 0-15.
#pragma once

namespace pc_color {
constexpr int black = 0;
constexpr int blue = 1;
constexpr int white = 7;
constexpr int light_blue = 9;
constexpr int light_red = 12;
constexpr int yellow = 14;
constexpr int bright_white = 15;
constexpr int bright_white_blinking = 31;
}  // namespace pc_color
