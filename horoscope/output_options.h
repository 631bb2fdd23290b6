// The options /T (frequency), /A= (birth-date screen) and /O (horoscope files).
#pragma once

#include <optional>
#include <string>

struct DoorSession;

// Never returns: ends the run, or goes on in horoscope_display for /T alone.
[[noreturn]] void run_output_options(DoorSession& s);
// The sign 1-12 of a birth date MMDD, or none. January 1 to 19 is Capricorn (12),
// as its label says, although those dates lie before the first start date.
std::optional<int> birth_date_sign(const DoorSession& s, double mmdd);
void show_birth_date_screen(DoorSession& s, std::optional<int> sign);
// Write the text file and the ANSI file; never returns.
[[noreturn]] void write_horoscope_files(DoorSession& s, const std::string& text_file_name,
                                        const std::string& ansi_file_name);
