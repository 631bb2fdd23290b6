// Waking the one wait of the read loops from a signal handler.
#pragma once

namespace platform {

// End the current wait for input at once, or the next one if none is running.
// Async-signal-safe: for the handlers of signals the read loops must see.
void wake_the_wait();

// How a sleep of sleep_unless_hung_up ended.
enum class SleepEnd { ran_its_time, hung_up, signalled };
// Sleep up to `timeout_ms` unless descriptor `fd` hangs up (or fails) or a signal
// comes first; input on `fd` does not end it.
SleepEnd sleep_unless_hung_up(int fd, int timeout_ms);

}  // namespace platform
