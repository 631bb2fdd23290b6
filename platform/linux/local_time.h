// The local date and time of day of a moment, as the wall clock reads it.
#pragma once

#include "platform/clock.h"

namespace platform {

// The reading of `seconds` since 1970 UTC and `nanoseconds` in the local zone; a
// DoorError (overflow) when the moment has no local date.
ClockReading local_reading(long long seconds, long nanoseconds);

}  // namespace platform
