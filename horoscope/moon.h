// The moon sentence's arithmetic: the day count of a date, its weekday, the moon
// day by the frequency rule, the moon's position in its cycle and the phase words.
#pragma once

#include <string>

struct PhraseTables;

float day_number(int month, int day, int year);
int weekday_index(float day_number);  // 0 = Saturday
// The moon day by the rule of the frequency code; 0 for a code outside 0-4.
float moon_day(int frequency_code, float day_number, int hour, int minute);
int moon_position(float moon_day);  // 0-99
std::string phase_words(int moon_position);
// "As this horoscope was cast the moon was ..." with the date, time and factor.
std::string build_moon_line(const PhraseTables& tables, int moon_position, int weekday,
                            int month, int day, int year, const std::string& time_text,
                            const std::string& factor_name);
