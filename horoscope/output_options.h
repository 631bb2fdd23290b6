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
// The files of /O: NAME.TXT (or the name itself when it has a "."), NAME.ANS and,
// with /H, NAME.HTM.
struct HoroscopeFileNames {
    std::string text;
    std::string ansi;
    std::string page;
};
// Write the text file and the ANSI file, each of a composition of its own, and
// with /H the web page of the ANSI file's composition, titled with `board_name`
// (may be empty); never returns.
[[noreturn]] void write_horoscope_files(DoorSession& s, const HoroscopeFileNames& names,
                                        const std::string& board_name);
