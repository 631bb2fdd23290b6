// The last step of every start: what the earlier steps gathered becomes a working
// session, local or remote, with its clock running and its status line drawn.
#include "visit/setup_session.h"

#include "platform/console.h"
#include "platform/door_error.h"
#include "platform/serial_line.h"
#include "session/door_session.h"
#include "session/drop_file.h"
#include "session/parse_number.h"
#include "session/text_conversions.h"
#include "terminal/raw_output.h"
#include "terminal/session_clock.h"
#include "terminal/status_line.h"
#include "terminal/terminal_state.h"
#include "visit/local_console.h"

namespace {

// The speed handed to the serial driver. No driver takes a speed beyond a long;
// such a value is passed on as the largest one, which the driver refuses.
long line_speed(double value) {
    constexpr double largest = 2147483647.0;
    return value >= largest ? static_cast<long>(largest) : static_cast<long>(value);
}

// A locked modem runs the port at its own speed for every remote caller; a forced
// speed overrides whatever the drop file said.
void settle_speed(DoorSession& s) {
    if (s.locked_speed != 0 && parse_number(s.connect_speed) != 0)
        s.connect_speed = decimal_text(s.locked_speed);
    if (s.forced_baud_given)
        s.connect_speed = decimal_text(s.forced_baud);
}

// Local when the sysop himself sits at the console (named SYSOP with no carrier on
// the port), when the caller's speed says local, or when the board runs without a
// modem ("COM0"). The SYSOP name always stands for the configured sysop's names,
// but for a door server's caller: he is whoever his board says. Gives why the
// caller is local, the last rule that made him so; empty for a remote caller.
std::string decide_local(DoorSession& s) {
    std::string why;
    s.local_mode = false;
    if (s.first_name == "SYSOP" && s.board_tag.empty()) {
        if (s.modem_status_port == 0 || !platform::port_carrier(s.com_port)) {
            s.local_mode = true;
            why = "the caller is SYSOP and the port has no carrier";
        }
        s.first_name = s.sysop_first_name;
        s.last_name = s.sysop_last_name;
    }
    if (double speed = parse_number(s.connect_speed); speed < 1) {
        s.local_mode = true;
        // The drop file's own mark of a local caller, unless /M= gave the speed.
        why = !s.local_mark.empty() && !s.forced_baud_given
                  ? s.local_mark
                  : "the caller's speed is " + decimal_text(speed);
    }
    if (s.com_port == "COM0") {
        platform::local_screen().clear_window();
        local_line("");
        local_line("Local Workstation Mode");
        s.local_mode = true;
        why = "line 4 is COM0";
    }
    return why;
}

// The caller's line. A board that hands over a telnet connection in DOOR32.SYS has
// negotiated it; otherwise the door owns the connection and asks for character
// mode itself (elsewhere that asks nothing).
void open_line(DoorSession& s) {
    naming_subject("port", [&] {
        s.serial_port = platform::open_serial_line(
            s.com_port, line_speed(parse_number(s.connect_speed)), s.eight_bit_line);
    });
    if (drop_file_kind(s.drop_file_path) != DropFileKind::door32_sys)
        s.serial_port->offer_character_mode();
}

}  // namespace

void split_name(DoorSession& s) {
    const std::string& name = s.user_name;
    std::size_t blank = name.find(' ');
    if (blank == std::string::npos) {
        // Only a completely filled name field has no blank: it is all first name.
        s.first_name = name;
        s.last_name.clear();
        return;
    }
    // The last name runs to a double blank, so the filling of a fixed-width field
    // stays out of it; the appended pair makes sure there is one.
    std::string padded = name + "  ";
    std::size_t end = padded.find("  ", blank + 1);
    s.first_name = name.substr(0, blank);
    s.last_name = padded.substr(blank + 1, end - (blank + 1));
}

void setup_session(DoorSession& s) {
    split_name(s);
    settle_speed(s);
    s.warn_minutes = 5;
    std::string why_local = decide_local(s);
    // A local visit is played at the console; only the file output needs none.
    if (s.local_mode && s.output_options.find("/O") == std::string::npos)
        require_console("a local caller (" + why_local + ")");
    // A door server's line is open already: the caller came with it.
    if (!s.local_mode && !s.serial_port)
        open_line(s);
    start_clock(s);
    s.page_lines = 0;
    capitalize_name(s.first_name);
    capitalize_name(s.last_name);
    if (s.snoop || s.local_mode)
        status_line(s);
    else
        platform::local_screen().set_window_shown(false);
    // From here on F8 and F9 act on a complete session.
    s.terminal->setup_finished = true;
}
