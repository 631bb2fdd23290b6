// The moon sentence's arithmetic: the day count of a date, its weekday, the moon
// day by the frequency rule, the moon's position in its cycle and the phase words.
// Every value is held as a 32-bit float or a small whole number; each formula is
// computed in double and its result stored.
#pragma once

#include <string>

struct PhraseTables;

// A day count of a Gregorian date (727187 for 21 December 1990).
float day_number(int month, int day, int year);
// The weekday of a day count: 0 = Saturday to 6 = Friday.
int weekday_index(float day_number);
// The moon day by the rule of the frequency code: daily for 0 and 1, hourly for 2,
// by the minute for 3 and 4; 0 for any other code, so the moon then reads "Full".
float moon_day(int frequency_code, float day_number, int hour, int minute);
// The moon's place in its 27.3-day cycle, 0-99: 0 and 99 next to full, 50 at new.
int moon_position(float moon_day);
// "Full", "New", or the waxing or waning words with the percentage of full.
std::string phase_words(int moon_position);
// The date as the moon sentence writes it: "Friday, December 21, 1990".
std::string date_words(const PhraseTables& tables, int weekday, int month, int day, int year);
// "As this horoscope was cast the moon was ..." with the date, time and factor.
std::string build_moon_line(const PhraseTables& tables, int moon_position, int weekday, int month,
                            int day, int year, const std::string& time_text,
                            const std::string& factor_name);
