// The one retry policy for a passing device I/O error (57) on the caller's line:
// the step is tried again a bounded number of times while carrier holds; after
// that, or without carrier, the error goes on to the trap. Every line uses it, the
// real ones and the fake one of the tests alike.
#pragma once

#include "platform/door_error.h"

namespace platform {

constexpr int device_io_retries = 5;

// Run `attempt` (which throws DoorError on failure) until it succeeds. `carrier`
// tells whether the caller is still there; `pause` runs before each retry.
template <typename Attempt, typename Carrier, typename Pause>
void retry_device_io(Attempt attempt, Carrier carrier, Pause pause) {
    for (int retries = 0;; ++retries) {
        try {
            attempt();
            return;
        } catch (const DoorError& e) {
            if (e.code != error_code::device_io || retries >= device_io_retries || !carrier())
                throw;
        }
        pause();
    }
}

}  // namespace platform
