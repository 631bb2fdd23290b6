// Terminal modes to put back if the program dies without restoring them itself.
//
// The console and a standard-I/O line change a terminal's modes; their own restore
// runs on every ordinary way out. This keeps a copy of the original modes, and of the
// text that puts the display back, for the ways out that skip it: exit() without
// unwinding, and fatal signals, where only async-signal-safe calls may be made.
#pragma once

#include <termios.h>

#include <string_view>

namespace platform {

// Remember terminal `fd`'s original modes and the text to write to `display_fd` to
// reset its display (may be empty). One record per terminal; a second call for the
// same fd replaces the first.
void remember_terminal(int fd, const termios& original, int display_fd,
                       std::string_view reset_text);
// The owner has restored `fd` itself.
void forget_terminal(int fd);

}  // namespace platform
