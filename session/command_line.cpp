// The command tail: the drop file's path, the output options, the node number, the
// board options, the route a start takes, and the local identity of a start by hand.
#include "session/command_line.h"

#include <array>
#include <string_view>

#include "session/door_session.h"
#include "session/parse_number.h"

namespace {

// Up to five characters after the first occurrence of `option`; "" when the option
// is absent or nothing follows it.
std::string option_value(const std::string& rest, std::string_view option) {
    std::size_t at = rest.find(option);
    if (at == std::string::npos)
        return "";
    return rest.substr(at + option.size(), 5);
}

// Take the first "/D=" that begins a token off the tail into drop_file_path, and the
// same bytes of `written_tail` (the tail before upper-casing) into
// drop_file_written. Its path runs to the next blank, or, when it begins with a
// double quote, to the next double quote (or the end of the tail), blanks included;
// the quotes are no part of it. It is taken before any other option is looked for,
// so that nothing in a path ("/OPT/BBS", "/TMP", "/USR/LOCAL") is read as an option
// or as LOCAL.
std::string take_drop_file_option(DoorSession& s, const std::string& tail,
                                  const std::string& written_tail) {
    static constexpr std::string_view option = "/D=";
    std::size_t start = tail.starts_with(option) ? 0 : tail.find(" /D=");
    if (start == std::string::npos)
        return tail;
    if (start > 0)
        ++start;  // the blank in front of the token stays in the tail
    std::size_t value = start + option.size();
    std::size_t end = 0;
    if (value < tail.size() && tail[value] == '"') {
        std::size_t closing = tail.find('"', value + 1);
        std::size_t path_end = closing == std::string::npos ? tail.size() : closing;
        s.drop_file_path = tail.substr(value + 1, path_end - value - 1);
        s.drop_file_written = written_tail.substr(value + 1, path_end - value - 1);
        end = closing == std::string::npos ? tail.size() : closing + 1;
        if (end < tail.size() && tail[end] == ' ')
            ++end;
    } else {
        std::size_t blank = tail.find(' ', value);
        std::size_t length = blank == std::string::npos ? std::string::npos : blank - value;
        s.drop_file_path = tail.substr(value, length);
        s.drop_file_written = written_tail.substr(value, length);
        end = blank == std::string::npos ? tail.size() : blank + 1;
    }
    s.drop_file_given = true;
    return tail.substr(0, start) + tail.substr(end);
}

}  // namespace

std::string parse_command_line(DoorSession& s, const std::string& tail) {
    return parse_command_line(s, tail, tail);
}

std::string parse_command_line(DoorSession& s, const std::string& tail,
                               const std::string& written_tail) {
    static constexpr std::array<std::string_view, 3> output_option_names = {"/A", "/O", "/T"};
    std::string rest = take_drop_file_option(s, tail, written_tail);
    s.output_options.clear();
    for (std::string_view option : output_option_names) {
        std::size_t start = rest.find(option);
        if (start == std::string::npos)
            continue;
        std::size_t blank = rest.find(' ', start);
        std::size_t end = blank == std::string::npos ? rest.size() : blank + 1;
        s.output_options += rest.substr(start, end - start);
        rest.erase(start, end - start);
        if (!s.output_options.ends_with(' '))
            s.output_options += ' ';
    }
    // "/H" is looked for only in what the tokens left, so a path after "/O=" or
    // "/A=" never turns it on, and it stays in the rest: a run without /O goes on
    // as it would without it.
    s.web_page = rest.find("/H") != std::string::npos;
    double node = parse_number(rest);
    if (node > 0)
        s.node_number = static_cast<float>(node);
    return rest;
}

StartRoute start_route(const DoorSession& s, const std::string& rest) {
    if (s.output_options.find("/O") != std::string::npos)
        return StartRoute::file_output;
    // "/D=" is a board's option: a tail of nothing else is a board start.
    if ((rest.empty() && !s.drop_file_given) || rest.find("LOCAL") != std::string::npos)
        return StartRoute::local_start;
    if (rest == "?")
        return StartRoute::help;
    return StartRoute::board_start;
}

void read_board_options(DoorSession& s, const std::string& rest) {
    s.pcboard14 = rest.find("/P=14") != std::string::npos;
    // Looked for in what /D=, /A=, /O= and /T left: no path holds it.
    s.keep_last_screen = rest.find("/K") != std::string::npos;
    std::string forced = option_value(rest, "/M=");
    if (!forced.empty()) {
        s.forced_baud = static_cast<float>(parse_number(forced));
        s.forced_baud_given = true;
    }
    s.locked_speed = 0;
    if (rest.find("/C") != std::string::npos) {
        s.locked_speed = 19200;
        std::string locked = option_value(rest, "/C=");
        if (!locked.empty())
            s.locked_speed = static_cast<float>(parse_number(locked));
    }
}

void apply_local_defaults(DoorSession& s, const std::string& name) {
    s.com_port = "COM0";
    s.bbs_name = "DOS";
    s.user_name = name;
    s.color_mode = 0;
    s.ansi_enabled = false;
    s.max_minutes = 999;
    s.eight_bit_line = true;
    s.snoop = true;
    s.inactivity_minutes = "3";
    s.sysop_first_name = "SYSOP";
    s.sysop_last_name = "LOCAL";
    s.sysop_message = "Local Workstation Mode Enabled!";
}
