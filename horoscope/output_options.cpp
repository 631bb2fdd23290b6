// The output options: /T sets the frequency code, /A= shows the horoscope of a
// birth date's sign, /O writes the title block and all twelve horoscopes to a text
// file and an ANSI file for the board's bulletins.
#include "horoscope/output_options.h"

#include <memory>
#include <string_view>

#include "horoscope/composition.h"
#include "horoscope/display.h"
#include "horoscope/horoscope_state.h"
#include "horoscope/print_wrapped.h"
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

struct FileNames {
    std::string text;
    std::string ansi;
};

// The default names from program_stem, or those of "/O=": a name with a "." is the
// text file itself and gives the ANSI file the part before its first ".".
FileNames file_names(const DoorSession& s) {
    FileNames names{s.program_stem + ".TXT", s.program_stem + ".ANS"};
    const std::string& options = s.output_options;
    std::size_t at = options.find("/O=");
    if (at == std::string::npos)
        return names;
    std::size_t start = at + 3;
    std::size_t blank = options.find(' ', start);
    std::string name = options.substr(start, blank == std::string::npos ? blank : blank - start);
    std::size_t dot = name.find('.');
    if (dot != std::string::npos)
        return {name, name.substr(0, dot) + ".ANS"};
    return {name + ".TXT", name + ".ANS"};
}

// Line 8 of the configuration into sysop_message. Only a file that cannot be opened
// is forgiven: its error code goes to the local screen and the message stays.
void reread_sysop_message(DoorSession& s) {
    std::unique_ptr<platform::TextFileReader> config;
    try {
        config = std::make_unique<platform::TextFileReader>(s.program_stem + ".CFG");
    } catch (const DoorError& failure) {
        local_line(number_text(failure.code) + "  0 ");
        return;
    }
    for (int line = 1; line <= 7; ++line) config->read_line();
    s.sysop_message = config->read_line();
}

// The title block, the moon line and all twelve signs into the open print file,
// in the ANSI file each block led by its colour sequence.
void write_horoscope_layout(DoorSession& s, bool ansi) {
    platform::TextFileWriter& file = *s.print_file;
    auto block = [&](std::string_view code, std::string_view text) {
        if (ansi) {
            file.write("\x1b[0;");
            file.write(code);
        }
        print_wrapped(s, std::string(text));
    };
    auto empty_line = [&] { file.write("\r\n"); };
    const HoroscopeSet& set = s.horoscope->set;

    block("1;37;40m", horoscope_title(set.factor_name));
    block("34;40m", version_line);
    empty_line();
    block("1;31;40m", author_credit);
    print_wrapped(s, std::string(distributor_credit));
    empty_line();
    block("0;34;40m", dated_notice);
    print_wrapped(s, std::string(rights_notice));
    empty_line();
    block("1;33;40m", tagline);
    empty_line();
    block("1;31;40m", s.sysop_message);
    empty_line();
    block("1;32;40m", set.moon_line);
    empty_line();
    for (int i = 1; i <= 12; ++i) {
        block("1;34;40m", s.horoscope->tables.sign_labels[i]);
        block("1;33;40m", set.horoscopes[i]);
        empty_line();
    }
}

void write_one_file(DoorSession& s, const std::string& kind, const std::string& name, bool ansi) {
    local_text("Saving " + kind + " Horoscope to " + name + " ... ");
    s.print_file = std::make_unique<platform::TextFileWriter>(name);
    s.horoscope->print_target = PrintTarget::file;
    compose_horoscopes(s);
    write_horoscope_layout(s, ansi);
    s.print_file->close();
    local_line("Done!");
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

void write_horoscope_files(DoorSession& s, const std::string& text_file_name,
                           const std::string& ansi_file_name) {
    write_one_file(s, "ASCII", text_file_name, false);
    write_one_file(s, "ANSI", ansi_file_name, true);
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
    FileNames names = file_names(s);
    reread_sysop_message(s);
    s.store_file.close();  // the store is not needed while the files are written
    write_horoscope_files(s, names.text, names.ansi);
}
