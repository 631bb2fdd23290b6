// The composition of the twelve horoscopes and the moon sentence from a seed made
// of the date and, by the frequency code, the hour, the minute or the seconds.
#pragma once

#include <string>

#include "platform/clock.h"

struct DoorSession;

// The seed text of a date and time for a frequency code: " 21 1290" daily on
// 21 December 1990, "14 21 1290" hourly at 14:05, "0514 21 1290" by the minute,
// the seconds since midnight alone (" 50709.332") by the second, " 1290" otherwise.
std::string seed_text(int frequency_code, const platform::ClockReading& now);
// Its value with blanks skipped, held as a 32-bit float.
float seed_number(const std::string& seed_text);

// Rebuild the tables and compose all twelve horoscopes and the moon line.
void compose_horoscopes(DoorSession& s);
