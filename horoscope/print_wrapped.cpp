// Breaking a text into lines of at most 65 characters and centring each one.
#include "horoscope/print_wrapped.h"

#include "horoscope/horoscope_state.h"
#include "platform/door_error.h"
#include "session/door_session.h"
#include "terminal/output.h"
#include "terminal/terminal_state.h"

namespace {

constexpr std::size_t wrap_width = 65;
constexpr std::size_t screen_width = 80;

// The blanks in front of a line: 40 - n/2 with halves going to the even
// neighbour, held back where leading or trailing blanks would carry the line past
// the last column.
std::size_t indent_of(const std::string& line) {
    std::size_t first = line.find_first_not_of(' ');
    std::size_t n = first == std::string::npos ? 0 : line.find_last_not_of(' ') - first + 1;
    std::size_t twice = screen_width - n;  // twice the exact indent; n <= 65 here
    std::size_t indent = twice / 2;
    if (twice % 2 == 1 && indent % 2 == 1)
        ++indent;
    if (indent + line.size() > screen_width)
        indent = screen_width - line.size();
    return indent;
}

std::string centred(const std::string& line) {
    return std::string(indent_of(line), ' ') + line;
}

}  // namespace

std::vector<std::string> wrapped_lines(const std::string& text) {
    std::vector<std::string> lines;
    if (text.empty())
        return lines;
    if (text.size() < wrap_width) {
        lines.push_back(centred(text));
        return lines;
    }
    std::string rest = text;
    do {
        std::size_t blank = rest.rfind(' ', wrap_width - 1);
        if (blank == std::string::npos) {
            // No blank to break at: break hard after the 65th character.
            lines.push_back(centred(rest.substr(0, wrap_width)));
            rest.erase(0, wrap_width);
        } else {
            lines.push_back(centred(rest.substr(0, blank)));
            rest.erase(0, blank + 1);
        }
    } while (rest.size() > wrap_width);
    lines.push_back(centred(rest));
    return lines;
}

void print_wrapped(DoorSession& s, const std::string& text) {
    HoroscopeState& h = *s.horoscope;
    for (const std::string& line : wrapped_lines(text)) {
        if (h.print_target == PrintTarget::caller)
            send_line(s, line);
        else if (s.print_file)
            s.print_file->write(line + "\r\n");
        else  // printing to a file that was never opened: a failure for the trap
            throw DoorError(error_code::bad_file_name_or_number, "print to a file not open");
    }
}

void print_wrapped_in(DoorSession& s, int color, std::string_view text) {
    s.terminal->text_color = color;
    print_wrapped(s, std::string(text));
}
