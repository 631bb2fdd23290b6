// The dialogue at the sysop's console before a session exists: the name prompt of
// a local start and the two-page help.
#include "visit/local_console.h"

#include <string>

#include "horoscope/display.h"
#include "platform/console.h"
#include "platform/door_error.h"
#include "platform/process.h"
#include "session/door_session.h"
#include "session/text_conversions.h"
#include "terminal/exit_door.h"
#include "terminal/raw_output.h"
#include "terminal/sysop_key_service.h"

namespace {

constexpr char enter_key = 13;
constexpr char backspace_key = 8;
constexpr int key_wait_ms = 50;  // F8/F9 and signals are looked at this often

// One key from the local keyboard, waiting for it without spinning. F8 and F9 go to
// their service, which drops them before the set-up: there is no session yet for
// them to act on. A request to end the run (SIGTERM, SIGINT, a hang-up) ends it
// here, as the waits of the session do, and so does a console without a keyboard,
// where no key can ever come.
std::string wait_for_key(DoorSession& s) {
    for (;;) {
        service_sysop_keys(s);
        if (platform::termination_signalled() || platform::hangup_signalled() ||
            !platform::console_has_keyboard())
            exit_door(s, ExitKind::close_all);
        std::string key = platform::console_poll_key();
        if (!key.empty())
            return key;
        platform::wait_for_input(nullptr, key_wait_ms);
    }
}

// One line typed at the local keyboard, echoed, Backspace erasing, ended by Enter.
std::string read_local_line(DoorSession& s) {
    std::string line;
    for (;;) {
        std::string key = wait_for_key(s);
        if (key.size() != 1)
            continue;  // extended keys take no part in a name
        char c = key[0];
        if (c == enter_key) {
            local_line("");
            return line;
        }
        if (c == backspace_key) {
            if (!line.empty()) {
                line.pop_back();
                local_erase();
            }
        } else if (c >= ' ' && c <= '~') {
            line.push_back(c);
            local_text(key);
        }
    }
}

}  // namespace

void require_console(const std::string& purpose) {
    if (!platform::console_has_keyboard())
        throw DoorError(error_code::device_unavailable,
                        "no console for " + purpose + ": " + platform::console_missing_reason());
}

std::string prompt_local_name(DoorSession& s) {
    for (;;) {
        local_line("");
        local_text("Enter First and Last name: ");
        std::string name = upper_case(read_local_line(s));
        if (name.empty())
            name = "SYSOP LOCAL";
        if (name.find(' ') != std::string::npos)
            return name;
    }
}

void show_help(DoorSession& s) {
    const std::string& stem = s.program_stem;
    const std::string page_one[] = {
        s.title,
        std::string(author_credit),
        std::string(distributor_credit),
        "",
        "This program will require your First and Last name to play in LOCAL mode.",
        "The existence of a file " + stem + ".CFG is assumed, in the current directory.",
        "This is a plain ASCII text file, with 8 lines as follows:",
        "   1. Sysop's First Name",
        "   2. Sysop's Last Name",
        "   3. The Drive:Path\\filename of the file holding information about the",
        "      caller. (e.g.: C:BBS\\DOORS\\CALLINFO.BBS)",
        "       [Systems supported by this program:",
        "       MESSAGES      -- RBBS system",
        "       CALLINFO.BBS  -- Wildcat!",
        "       DORINFOx.DEF  -- QBBS and others",
        "       PCBOARD.SYS   -- PCBoard 12 & 14]",
        "   4. COM1 or COM2 (No ':')",
        "   5. The BBS name running the door",
        "   6. # min. allowed before 'DISCONNECT' if no input is received from user.",
        "   7. Max # minutes user's are allowed in door.",
        "   8. Special prompt for sysop messages! <NEW!> (80 chrs max).",
        "",
    };
    const std::string page_two[] = {
        "If you are running PCBoard 14 then the parameter /P=14 must appear on",
        "the command line. (e.g.: " + stem + " /P=14)  If the modem is 'LOCKED' at some",
        "speed (speed between BBS system and modem is constant, speed negotiated with",
        "user by modem -- as might be done with an HST 9600) then the parameter /C",
        "alone forces port to 19200, or you may specify the speed too. (e.g.: /C=19200)",
        "",
        "If you are running a RBBS system with more than 1 Node, then place the # of the",
        "node first on the command line. (e.g.: " + stem + " 2 /C=19200)  Use /M to allow the",
        "program to determine the baud rate of the user or you may specify the baud",
        "rate. (e.g.: /M=1200)  Use /M if setting this program up as a Door.",
        "",
        "Copy all data files that came with this program along with this program to its",
        "own directory.  When writing the Batch file for this door make sure to make",
        "the " + stem + " directory the current one, or it may not find the data files.",
        "",
        "Just typing " + stem + " or " + stem + " LOCAL will put you in LOCAL mode.  Using the",
        "command " + stem + " ? will give you these instructions.",
        "",
    };
    for (const std::string& line : page_one) local_line(line);
    local_text("Press any key to continue");
    wait_for_key(s);
    platform::local_screen().clear_window();
    for (const std::string& line : page_two) local_line(line);
    local_text("Would you like to enter the game in LOCAL mode? (Y/n): ");
    if (upper_case(wait_for_key(s)) == "N") {
        local_line("");
        local_line("Thanks for trying out this program and I hope you enjoy it!");
        exit_door(s, ExitKind::close_all);
    }
}
