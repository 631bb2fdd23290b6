// The run-wide state of the horoscope layer: the tables, the composed set, the
// frequency code, the generator, where the printer prints, and the caller's place
// in the sign store. The operations on it live in the files named for them.
#pragma once

#include <array>
#include <string>

#include "horoscope/generator.h"
#include "horoscope/phrase_tables.h"

// The result of a composition, one per run.
struct HoroscopeSet {
    // 1-12 in sign order; 0 stays empty. Each is three different fortunes, each
    // followed by one blank, then a subject directly followed by an ending.
    std::array<std::string, 13> horoscopes;
    std::string moon_line;
    std::string date_words;   // the date of the moon line: "Friday, December 21, 1990"
    std::string factor_name;  // empty at program start; set only when a rule applies
};

// Where print_wrapped prints: the caller's screen (from the start) or the open
// horoscope file.
enum class PrintTarget { caller, file };

// The caller's place in the store; the file itself is the session's store_file.
struct SignStore {
    long caller_record = 0;
    int sign_code = 0;  // the caller's stored sign code
    int reserved = 0;   // reserved field of the caller's record as found
};

struct HoroscopeState {
    PhraseTables tables;
    HoroscopeSet set;
    int frequency_code = 0;
    Generator generator;
    PrintTarget print_target = PrintTarget::caller;
    SignStore store;
};
