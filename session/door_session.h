// The one session record of a run, and the shared helpers every part uses:
// parse_number, seconds_of_day and color_map.
//
// DoorSession holds everything about the caller, the sysop, the board, the line,
// the limits and the display modes. Start-up fills it; the terminal layer and the
// horoscope flow read it and change the few fields noted below. Besides those
// fields it carries the run-wide state that the terminal and horoscope layers own
// (colours, type-ahead, the composed horoscopes, the sign store), so that every
// operation needs only the session.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "horoscope/horoscope_state.h"
#include "platform/serial_line.h"
#include "terminal/terminal_state.h"

struct DoorSession {
    std::string program_stem;    // "SIDERIX": stem of the configuration, store and output files
    std::string title;           // "Your Siderix! - Version 2.1"
    std::string output_options;  // "/A", "/O", "/T" tokens, each followed by one blank
    float node_number = 0;       // 0 = none
    bool pcboard14 = false;
    bool forced_baud_given = false;
    float forced_baud = 0;
    float locked_speed = 0;  // 0 = not locked
    std::string sysop_first_name;
    std::string sysop_last_name;
    std::string drop_file_path;  // upper-cased
    std::string com_port;        // configuration line 4 as read; "COM0" = local
    std::string bbs_name;
    std::string inactivity_minutes;  // held as text: it is also part of the log-off message
    float max_minutes = 0;
    std::string sysop_message;
    int modem_control_port = 0;  // 1020 for COM1, else 764; 0 = none known
    int modem_status_port = 0;   // 1022 for COM1, else 766; 0 = none known
    std::string user_name;
    std::string connect_speed;    // numeric value below 1 = a local caller
    float color_mode = 0;         // 2 = ANSI colour, anything else plain text
    bool eight_bit_line = false;  // true: 8N1, false: 7E1
    bool snoop = false;           // the session is also shown on the local screen
    std::string first_name;
    std::string last_name;
    std::string full_name;
    bool local_mode = false;
    bool ansi_enabled = false;
    std::unique_ptr<platform::SerialLine> serial_port;  // absent in local mode
    float warn_minutes = 0;
    float session_deadline = 0;  // seconds of the day; may lie beyond midnight
    float page_lines = 0;

    TerminalState terminal;    // colours, type-ahead, watches, sysop keys
    HoroscopeState horoscope;  // tables, composition, print target, sign store
};

// The decimal-number reader for every text-to-number conversion: blanks, tabs,
// CR and LF are skipped wherever they stand; a sign, digits with at most one
// decimal point and an exponent (E or D), or &H hexadecimal / &O octal; reading
// stops at the first character that cannot continue the number; no digits gives 0.
double parse_number(const std::string& text);

// The time of day in whole seconds since midnight.
long seconds_of_day();

// PC text colour 0-7 to the ANSI colour digit.
extern const std::array<int, 8> color_map;

// The decimal form of a number as the door writes it into a text field: digits,
// a leading "-" when negative, a fraction only when there is one ("2400", "0", "2.5").
std::string decimal_text(double value);
// A whole non-negative number as text: one blank, then its digits (" 12").
std::string number_text(long value);
// a-z to A-Z, nothing else.
std::string upper_case(std::string text);
