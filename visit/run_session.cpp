// The program's entry: sets up the run, reads the command tail, takes the identity
// by the first route that applies, sets up the session and hands over to the
// horoscope flow. Every end unwinds here as a DoorExit; every failure as a
// DoorError, which goes to the error trap. The flags a Linux user types first
// (--help, --version) are answered before any of it.
#include "visit/run_session.h"

#include <new>
#include <optional>
#include <stdexcept>

#include "horoscope/composition.h"
#include "horoscope/display.h"
#include "horoscope/generator.h"
#include "horoscope/horoscope_state.h"
#include "horoscope/output_options.h"
#include "horoscope/sign_store.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/door_error.h"
#include "platform/process.h"
#include "platform/rlogin_line.h"
#include "platform/serial_line.h"
#include "session/command_line.h"
#include "session/config_file.h"
#include "session/door_session.h"
#include "session/drop_file.h"
#include "session/rlogin_caller.h"
#include "session/text_conversions.h"
#include "terminal/color_choice.h"
#include "terminal/error_trap.h"
#include "terminal/exit_door.h"
#include "terminal/failure_report.h"
#include "terminal/input.h"
#include "terminal/output.h"
#include "terminal/sysop_keys.h"
#include "terminal/terminal_state.h"
#include "visit/local_console.h"
#include "visit/program_flags.h"
#include "visit/setup_session.h"

namespace {

// Leading blanks removed; trailing blanks stay.
std::string without_leading_blanks(const std::string& tail) {
    std::size_t start = tail.find_first_not_of(' ');
    return start == std::string::npos ? "" : tail.substr(start);
}

// The run after its process-wide set-up: the tail, the route, the session set-up and the
// horoscope flow.
void run_steps(DoorSession& s, const std::string& command_tail) {
    std::string written_tail = without_leading_blanks(command_tail);
    std::string tail = upper_case(written_tail);
    platform::local_screen().clear_window();
    std::string rest = parse_command_line(s, tail, written_tail);
    for (;;) {
        StartRoute route = start_route(s, rest);
        if (route == StartRoute::file_output) {
            platform::console_activate();
            apply_local_defaults(s, "SYSOP LOCAL");
        } else if (route == StartRoute::local_start) {
            platform::console_activate();
            require_console("a local start");
            apply_local_defaults(s, prompt_local_name(s));
        } else if (route == StartRoute::help) {
            platform::console_activate();
            require_console("the help screen");
            show_help(s);
            rest.clear();
            continue;
        } else {
            read_board_options(s, rest);
            read_config(s);
            // The sysop's screen is never drawn on the caller's line: not on standard
            // I/O when that is his line, nor on a terminal that line 4 names again.
            bool door_server = platform::rlogin_port_descriptor(s.com_port) >= 0;
            if (s.com_port == "STDIO" || door_server || platform::port_is_console(s.com_port))
                platform::console_detach();
            else
                platform::console_activate();
            if (door_server)
                read_rlogin_caller(s);
            else
                read_drop_file(s);
        }
        break;
    }
    setup_session(s);

    open_for_caller(s);
    if (!s.output_options.empty()) {
        clear_screen(s);
        run_output_options(s);
    }
    // The first page the caller sees is the colour question or the title page: what
    // he typed before it was drawn answers neither.
    discard_type_ahead(s);
    ask_color(s);
    clear_screen(s);
    compose_horoscopes(s);
    horoscope_display(s);
}

// The run-wide state of the terminal and horoscope layers, unless a test gave its own.
void create_run_state(DoorSession& s) {
    if (!s.terminal)
        s.terminal = std::make_shared<TerminalState>();
    if (!s.horoscope)
        s.horoscope = std::make_shared<HoroscopeState>();
}

}  // namespace

int run_session(DoorSession& s, const std::string& command_tail) {
    create_run_state(s);
    arm_sysop_keys(s);
    s.program_stem = "SIDERIX";
    s.title = "Your Siderix! - Version 2.1";
    platform::install_signal_handlers();
    try {
        try {
            seed_generator(s.horoscope->generator,
                           static_cast<float>(platform::read_clock().seconds_since_midnight));
            run_steps(s, command_tail);
        } catch (const DoorError& failure) {
            error_trap(s, failure.code, failure.what(), failure.words_without_object());
        } catch (const std::bad_alloc&) {
            error_trap(s, error_code::out_of_memory, "out of memory");
        } catch (const std::length_error&) {
            error_trap(s, error_code::out_of_string_space, "out of string space");
        }
    } catch (const DoorExit&) {
        // Every end of the run arrives here, its closing done.
    } catch (const DoorError&) {
        // A failure inside the error trap ends the run without a second attempt.
    }
    platform::console_restore();
    // Told only now, on the terminal given back: inside the console's screen the
    // line would be wiped in the same instant.
    tell_failure(s);
    return 0;
}

int run_session(const std::string& command_tail) {
    DoorSession s;
    return run_session(s, command_tail);
}

int run_session(int argc, char** argv) {
    if (std::optional<int> status = answer_program_flag(argc, argv))
        return *status;
    return run_session(platform::command_tail(argc, argv));
}
