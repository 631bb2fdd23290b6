// Waking the one wait of the read loops from a signal handler.
#pragma once

namespace platform {

// End the current wait for input at once, or the next one if none is running.
// Async-signal-safe: for the handlers of signals the read loops must see.
void wake_the_wait();

}  // namespace platform
