// The horoscope display: the title block, then the stored sign's horoscope at
// once, or the sign menu whose answer is saved for the next visit; every path
// ends in the pause prompt (except a quit) and the closing.
#include "horoscope/display.h"

#include "horoscope/horoscope_state.h"
#include "horoscope/print_wrapped.h"
#include "horoscope/sign_store.h"
#include "session/door_session.h"
#include "session/text_conversions.h"
#include "terminal/closing.h"
#include "terminal/input.h"
#include "terminal/output.h"
#include "terminal/pc_colors.h"
#include "terminal/terminal_state.h"

namespace {

using namespace pc_color;

constexpr int show_all_code = 13;
constexpr int quit_code = 14;
constexpr std::string_view menu_keys = "ABCDEFGHIJKLXQ";
const std::string menu_indent(20, ' ');

const std::string explanation =
    "This program will need to know your sign.  Once you have input your sign, you will not "
    "have to do it again and when you activate this door, the horoscope sign you choose will be "
    "displayed everytime you enter this program!";

void empty_line(DoorSession& s) {
    send_line(s, "");
}

// The sign code of a menu answer: its position in the menu keys, 0 for any other
// answer. An empty answer (Enter alone) chooses nothing.
int menu_code(const std::string& answer) {
    if (answer.size() != 1)
        return 0;
    std::size_t position = menu_keys.find(upper_case(answer)[0]);
    return position == std::string_view::npos ? 0 : static_cast<int>(position) + 1;
}

}  // namespace

std::string horoscope_title(const std::string& factor_name) {
    return "Your " + factor_name + " Horoscope!";
}

void show_title_block(DoorSession& s) {
    print_wrapped_in(s, bright_white_blinking, horoscope_title(s.horoscope->set.factor_name));
    print_wrapped_in(s, white, version_line);
    empty_line(s);
    print_wrapped_in(s, light_blue, author_credit);
    print_wrapped(s, std::string(distributor_credit));
    empty_line(s);
    print_wrapped_in(s, blue, dated_notice);
    print_wrapped(s, std::string(rights_notice));
    empty_line(s);
    print_wrapped_in(s, light_red, tagline);
    empty_line(s);
    print_wrapped_in(s, yellow, s.sysop_message);
    empty_line(s);
}

int run_sign_menu(DoorSession& s) {
    const PhraseTables& tables = s.horoscope->tables;
    for (;;) {
        clear_screen(s);
        print_wrapped_in(s, bright_white, explanation);
        empty_line(s);
        s.terminal->text_color = yellow;
        for (int i = 1; i <= 12; ++i)
            send_line(s, menu_indent + static_cast<char>(64 + i) + " - " + tables.sign_labels[i]);
        send_line(s, menu_indent + "Q - Quit this program back to the BBS!");
        send_line(s, menu_indent + "X - Show all horoscopes and ask the next time.");
        empty_line(s);
        s.terminal->text_color = light_red;
        int code = menu_code(read_line(s, menu_indent + "What is your sign? ", 1, false));
        if (code != 0)
            return code;
    }
}

void show_sign(DoorSession& s, int sign_code) {
    print_wrapped_in(s, light_blue, s.horoscope->set.moon_line);
    empty_line(s);
    print_wrapped_in(s, bright_white, s.horoscope->tables.sign_labels[sign_code]);
    print_wrapped_in(s, yellow, s.horoscope->set.horoscopes[sign_code]);
    empty_line(s);
}

void show_all_signs(DoorSession& s) {
    print_wrapped_in(s, light_blue, s.horoscope->set.moon_line);
    empty_line(s);
    for (int i = 1; i <= 12; ++i) {
        print_wrapped_in(s, bright_white, s.horoscope->tables.sign_labels[i]);
        print_wrapped_in(s, yellow, s.horoscope->set.horoscopes[i]);
        empty_line(s);
    }
}

void horoscope_display(DoorSession& s) {
    show_title_block(s);
    int code = s.horoscope->store.sign_code;
    if (code == 0 || code == show_all_code) {
        pause_prompt(s);
        code = run_sign_menu(s);
        if (code == quit_code)
            end_session(s);
        save_sign(s, code);
    }
    empty_line(s);
    if (code >= 1 && code <= 12)
        show_sign(s, code);
    else if (code == show_all_code)
        show_all_signs(s);
    pause_prompt(s);
    end_session(s);
}
