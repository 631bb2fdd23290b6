// The output options: /T sets the frequency code, /A= shows the horoscope of a
// birth date's sign, /O writes the title block and all twelve horoscopes to a text
// file and an ANSI file for the board's bulletins, and with /H a web page too.
#include "horoscope/output_options.h"

#include <memory>
#include <string_view>

#include "horoscope/bulletin_layout.h"
#include "horoscope/composition.h"
#include "horoscope/display.h"
#include "horoscope/horoscope_state.h"
#include "horoscope/print_wrapped.h"
#include "horoscope/web_page.h"
#include "platform/door_error.h"
#include "platform/files.h"
#include "session/door_session.h"
#include "session/parse_number.h"
#include "session/text_conversions.h"
#include "terminal/closing.h"
#include "terminal/exit_door.h"
#include "terminal/output.h"
#include "terminal/pc_colors.h"
#include "terminal/raw_output.h"
#include "terminal/terminal_state.h"

namespace {

using namespace pc_color;

constexpr int capricorn = 12;
constexpr double first_of_january = 101;  // MMDD

bool contains(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

// Up to `length` characters from position `start` (from 0); fewer, or none, where
// the text ends first.
std::string characters(const std::string& text, std::size_t start, std::size_t length) {
    return start < text.size() ? text.substr(start, length) : "";
}

// Birth date MMDD from the date text after "/A=": two month digits, a separator,
// two day digits.
double birth_date_value(const std::string& date) {
    float month = static_cast<float>(parse_number(date));
    float day = static_cast<float>(parse_number(characters(date, 3, 2)));
    return 100.0f * month + day;
}

// The default names from program_stem, or those of "/O=": a name with a "." is the
// text file itself and gives the ANSI file and the web page the part before its
// first ".".
HoroscopeFileNames file_names(const DoorSession& s) {
    HoroscopeFileNames names{s.program_stem + ".TXT", s.program_stem + ".ANS",
                             s.program_stem + ".HTM"};
    const std::string& options = s.output_options;
    std::size_t at = options.find("/O=");
    if (at == std::string::npos)
        return names;
    std::size_t start = at + 3;
    std::size_t blank = options.find(' ', start);
    std::string name = options.substr(start, blank == std::string::npos ? blank : blank - start);
    std::size_t dot = name.find('.');
    if (dot != std::string::npos)
        return {name, name.substr(0, dot) + ".ANS", name.substr(0, dot) + ".HTM"};
    return {name + ".TXT", name + ".ANS", name + ".HTM"};
}

// Line 8 of the configuration into sysop_message; gives back line 5, the board's
// name, for the web page's title. Only a file that cannot be opened is forgiven:
// its error code goes to the local screen, the message stays and the name is "".
std::string reread_configuration(DoorSession& s) {
    std::unique_ptr<platform::TextFileReader> config;
    try {
        config = std::make_unique<platform::TextFileReader>(s.program_stem + ".CFG");
    } catch (const DoorError& failure) {
        local_line(number_text(failure.code) + "  0 ");
        return "";
    }
    std::string board_name;
    for (int line = 1; line <= 7; ++line) {
        std::string text = config->read_line();
        if (line == 5)
            board_name = text;
    }
    s.sysop_message = config->read_line();
    return board_name;
}

// Open the file `name` as the print file, saying so on the local screen.
void open_print_file(DoorSession& s, const std::string& kind, const std::string& name) {
    local_text("Saving " + kind + " Horoscope to " + name + " ... ");
    s.print_file = std::make_unique<platform::TextFileWriter>(name);
    s.horoscope->print_target = PrintTarget::file;
}

// Put the print file in place and say so.
void close_print_file(DoorSession& s) {
    s.print_file->close();
    local_line("Done!");
}

// A composition of its own, written as the text or the ANSI file; gives back the
// blocks written.
std::vector<BulletinBlock> write_one_file(DoorSession& s, const std::string& kind,
                                          const std::string& name, bool ansi) {
    open_print_file(s, kind, name);
    compose_horoscopes(s);
    std::vector<BulletinBlock> blocks = bulletin_layout(s);
    print_bulletin(s, blocks, ansi);
    close_print_file(s);
    return blocks;
}

}  // namespace

std::optional<int> birth_date_sign(const DoorSession& s, double mmdd) {
    const auto& starts = s.horoscope->tables.sign_starts;
    for (int i = 1; i <= 12; ++i)
        if (starts[i] <= mmdd && mmdd < starts[i + 1])
            return i;
    if (first_of_january <= mmdd && mmdd < starts[1])
        return capricorn;
    return std::nullopt;
}

void show_birth_date_screen(DoorSession& s, std::optional<int> sign) {
    s.terminal->back_color = 0;
    int i = sign.value_or(0);
    print_wrapped_in(s, bright_white_blinking, horoscope_title(s.horoscope->set.factor_name));
    print_wrapped_in(s, light_blue, author_credit);
    print_wrapped(s, std::string(dated_notice));
    print_wrapped_in(s, light_red, tagline);
    send_line(s, "");
    print_wrapped_in(s, yellow, s.sysop_message);
    send_line(s, "");
    print_wrapped_in(s, light_blue, s.horoscope->set.moon_line);
    send_line(s, "");
    print_wrapped_in(s, bright_white, s.horoscope->tables.sign_labels[i]);
    print_wrapped_in(s, yellow, s.horoscope->set.horoscopes[i]);
    send_line(s, "");
}

void write_horoscope_files(DoorSession& s, const HoroscopeFileNames& names,
                           const std::string& board_name) {
    write_one_file(s, "ASCII", names.text, false);
    std::vector<BulletinBlock> blocks = write_one_file(s, "ANSI", names.ansi, true);
    if (s.web_page) {
        // The ANSI file's own composition, so the page shows what that file holds.
        open_print_file(s, "HTML", names.page);
        const HoroscopeSet& set = s.horoscope->set;
        s.print_file->write(web_page(
            blocks,
            web_page_title(board_name, horoscope_title(set.factor_name), set.date_words)));
        close_print_file(s);
    }
    exit_door(s, ExitKind::close_all);
}

void run_output_options(DoorSession& s) {
    const std::string options = s.output_options;
    if (std::size_t at = options.find("/T"); at != std::string::npos) {
        s.horoscope->frequency_code =
            static_cast<int>(parse_number(characters(options, at + 2, 1)));
        compose_horoscopes(s);
        if (!contains(options, "/A") && !contains(options, "/O"))
            horoscope_display(s);
    }
    if (std::size_t at = options.find("/A="); at != std::string::npos) {
        compose_horoscopes(s);
        show_birth_date_screen(s, birth_date_sign(s, birth_date_value(options.substr(at + 3))));
        pause_prompt(s);
        if (!contains(options, "/O"))
            exit_door(s, ExitKind::close_all_raise_dtr);
    }
    if (!contains(options, "/O"))
        exit_door(s, ExitKind::close_all);
    HoroscopeFileNames names = file_names(s);
    std::string board_name = reread_configuration(s);
    s.store_file.close();  // the store is not needed while the files are written
    write_horoscope_files(s, names, board_name);
}
