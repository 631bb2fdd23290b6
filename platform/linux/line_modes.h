// The termios settings of the caller's line, in the line's own terms: a speed in
// bits per second and a framing of 8N1 or 7E1.
#pragma once

#include <termios.h>

#include <optional>

namespace platform {

// The termios code of a speed, or nothing when termios has none for it.
std::optional<speed_t> speed_code(long bits_per_second);

// `original` made raw at `speed`: 8N1, or 7E1 (even parity, 7 data bits); no flow
// control; CLOCAL, so that nothing waits for carrier; HUPCL cleared, so that closing
// the port leaves DTR up and the caller connected for the board.
termios line_modes(const termios& original, speed_t speed, bool eight_bit);

}  // namespace platform
