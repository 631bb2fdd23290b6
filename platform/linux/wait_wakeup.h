// Waking the one wait of the read loops from a signal handler.
#pragma once

namespace platform {

// End the current wait for input at once, or the next one if none is running.
// Async-signal-safe: for the handlers of signals the read loops must see.
void wake_the_wait();

// Sleep up to `timeout_ms` unless descriptor `fd` hangs up (or fails) or a signal
// comes first; input on `fd` does not end it. True when the sleep ran its time.
bool sleep_unless_hung_up(int fd, int timeout_ms);

}  // namespace platform
