// What the console tells the wait for input beyond its descriptor.
#pragma once

namespace platform {

// Ordinary keys already read from the terminal and not yet taken by
// console_poll_key: a wait must not sleep on them.
bool console_keys_queued();
// The console's terminal has hung up: give it back and read and draw it no more.
void console_terminal_lost();

}  // namespace platform
