// The one session record of a run, and the shared values every layer uses:
// seconds_of_day and color_map.
//
// DoorSession holds everything about the caller, the sysop, the board, the line,
// the limits and the display modes. Start-up fills it; the terminal layer and the
// horoscope flow read it and change the few fields noted below. It also holds what
// is open (the line, the sign store, a horoscope file), so that exit_door closes
// everything, and the run-wide state that the terminal and horoscope layers own
// (colours, type-ahead, the composed horoscopes), which the visit creates. The
// record knows those two only by name: the layers above it define them.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "platform/files.h"
#include "platform/serial_line.h"

struct TerminalState;
struct HoroscopeState;

struct DoorSession {
    std::string program_stem;    // "SIDERIX": stem of the configuration, store and output files
    std::string title;           // "Your Siderix! - Version 2.1"
    std::string output_options;  // "/A", "/O", "/T" tokens, each followed by one blank
    bool web_page = false;       // "/H": /O writes a web page beside the two files
    float node_number = 0;       // 0 = none
    bool pcboard14 = false;
    bool forced_baud_given = false;
    float forced_baud = 0;
    float locked_speed = 0;  // 0 = not locked
    // "/K": every end of a remote session holds the last screen until the caller
    // presses a key, for a board that clears the screen the moment the door ends.
    bool keep_last_screen = false;
    std::string sysop_first_name;
    std::string sysop_last_name;
    std::string drop_file_path;  // upper-cased
    // The same as the board or sysop wrote it, before upper-casing: how the words of
    // a failure show a drop file that is not there.
    std::string drop_file_written;
    bool drop_file_given = false;  // named by "/D=": configuration line 3 is not used
    std::string com_port;          // configuration line 4 as read; "COM0" = local
    std::string bbs_name;
    std::string inactivity_minutes;  // held as text: it is also part of the log-off message
    float max_minutes = 0;
    std::string sysop_message;
    int modem_control_port = 0;  // 1020 for COM1, else 764; 0 = none known
    int modem_status_port = 0;   // 1022 for COM1, else 766; 0 = none known
    std::string user_name;
    std::string board_tag;      // the door server's board of the caller; "" for a board's own
    std::string connect_speed;  // numeric value below 1 = a local caller
    // Why the drop file makes the caller local where its own mark does ("the drop
    // file's port, line 4, is COM0"); "" where only his speed does.
    std::string local_mark;
    float color_mode = 0;         // 2 = ANSI colour, anything else plain text
    bool eight_bit_line = false;  // true: 8N1, false: 7E1
    bool snoop = false;           // the session is also shown on the local screen
    std::string first_name;
    std::string last_name;
    std::string full_name;
    // A door server's connection refused before it showed a board's secret: counted
    // in the refusal tally, in neither of the door's logs.
    bool refused_stranger = false;
    bool local_mode = false;
    bool ansi_enabled = false;
    std::unique_ptr<platform::SerialLine> serial_port;  // absent in local mode
    float warn_minutes = 0;
    float session_deadline = 0;  // seconds of the day; may lie beyond midnight
    float page_lines = 0;

    platform::RecordFile store_file;                       // SIDERIX.DAT, open from open_for_caller
    std::unique_ptr<platform::TextFileWriter> print_file;  // open while a horoscope file is written

    // Shared so that the record needs only the names of the two states; each is
    // created once for the run by the visit (or a test) and lives as long as the record.
    std::shared_ptr<TerminalState> terminal;    // colours, type-ahead, watches, sysop keys
    std::shared_ptr<HoroscopeState> horoscope;  // tables, composition, print target, sign codes
};

// The session takes ANSI colour (the boards' graphics number 2).
inline bool uses_ansi_color(const DoorSession& s) {
    return s.color_mode == 2;
}

// The time of day in whole seconds since midnight.
long seconds_of_day();

// PC text colour 0-7 to the ANSI colour digit.
extern const std::array<int, 8> color_map;
