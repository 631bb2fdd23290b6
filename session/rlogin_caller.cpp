// Taking the caller from the rlogin start-up and the board file.
#include "session/rlogin_caller.h"

#include <chrono>

#include "platform/door_error.h"
#include "platform/rlogin_line.h"
#include "platform/system_log.h"
#include "session/board_file.h"
#include "session/door_session.h"
#include "session/refusal_tally.h"
#include "session/text_conversions.h"

const char* const unknown_board_line = "This door server does not know your board.\r\n";

namespace {

// The whole start-up must come within this: a client that sends it a byte at a
// time, or never, holds a door no longer. A board sends it the moment it has
// connected (over TLS, its stunnel the moment the handshake is done, before which
// no door starts), so the bound leaves room for a lost packet or two on a slow
// line and no more: each stalled connection holds one of the listener's doors for
// this long.
constexpr std::chrono::seconds startup_deadline{3};
constexpr long nominal_speed = 38400;
constexpr std::size_t longest_logged = 40;

// Send the refusing line, close the connection, say why and from where in the
// system's log and end in the error trap with `code`, whose words (on the
// listener's standard error) say the same. The secret is never part of `why`.
[[noreturn]] void refuse(DoorSession& s, const std::string& peer, const std::string& why,
                         int code) {
    s.serial_port->write(unknown_board_line);
    s.serial_port->close();
    std::string refusal = "refused rlogin connection from " + peer + ": " + why;
    platform::log_refusal(refusal);
    throw DoorError(code, refusal);
}

// Refuse a connection that has shown no board's secret: as refuse() does, but
// counted in the tally instead of a line of the door's logs each, so that
// strangers cannot grow its files; the system's log has it as every refusal.
[[noreturn]] void refuse_stranger(DoorSession& s, const std::string& peer, const std::string& why,
                                  int code) {
    count_refusal(s, peer, why);
    s.refused_stranger = true;
    refuse(s, peer, why, code);
}

// A caller's name as a board sends it: a blank-free or blank-separated name of
// visible characters (code page 437 letters included); no control bytes, which
// would reach the sysop's log and the store.
bool acceptable_name(const std::string& name) {
    if (name.find_first_not_of(' ') == std::string::npos)
        return false;
    for (char c : name) {
        unsigned char b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F)
            return false;
    }
    return true;
}

// The name as the door keeps it: blanks before and after it dropped and each run of
// blanks inside it made one. A board's name field may be padded, and the door's
// split of a name ends the last name at two blanks, which would make "John Smith
// Evil Twin" with two blanks after Smith the John Smith of his board; taken whole,
// he is another caller.
std::string single_blanked(const std::string& name) {
    std::string kept;
    for (char c : name) {
        if (c == ' ' && (kept.empty() || kept.back() == ' '))
            continue;
        kept += c;
    }
    if (!kept.empty() && kept.back() == ' ')
        kept.pop_back();
    return kept;
}

}  // namespace

std::string printable(const std::string& text, std::size_t longest) {
    std::string shown;
    for (std::size_t i = 0; i < text.size() && i < longest; ++i)
        shown += text[i] >= ' ' && text[i] <= '~' ? text[i] : '?';
    if (text.size() > longest)
        shown += "...";
    return shown;
}

bool ansi_terminal(const std::string& type) {
    std::string t = upper_case(type);
    if (t.find("ANSI") != std::string::npos)
        return true;
    for (const char* family : {"XTERM", "LINUX", "SCREEN", "TMUX", "RXVT", "PUTTY", "SYNCTERM"})
        if (t.starts_with(family))
            return true;
    return false;
}

void read_rlogin_caller(DoorSession& s) {
    int fd = platform::rlogin_port_descriptor(s.com_port);
    platform::RloginConnection c = platform::open_rlogin_line(fd, startup_deadline);
    s.serial_port = std::move(c.line);
    switch (c.outcome) {
        case platform::RloginOutcome::hung_up:
            s.serial_port->close();
            platform::log_refusal("rlogin connection from " + c.peer +
                                  " ended before its start-up was complete");
            count_refusal(s, c.peer, "ended before its start-up was complete");
            s.refused_stranger = true;
            throw DoorError(error_code::input_past_end,
                            "rlogin start-up from " + c.peer + " cut short");
        case platform::RloginOutcome::timed_out:
            refuse_stranger(s, c.peer,
                            "start-up not complete within " +
                                std::to_string(startup_deadline.count()) + " seconds",
                            error_code::device_timeout);
        case platform::RloginOutcome::malformed:
            refuse_stranger(s, c.peer, "no rlogin start-up", error_code::permission_denied);
        case platform::RloginOutcome::started:
            break;
    }

    BoardFile board_file = read_board_file(s.program_stem + ".BRD");
    if (!board_file.fault.empty())
        refuse_stranger(s, c.peer, board_file.fault, error_code::permission_denied);
    BoardVerdict verdict = check_board(board_file.boards, c.startup.client_user());
    std::string tag = printable(verdict.tag, longest_logged);
    if (verdict.check == BoardCheck::unknown_board)
        refuse_stranger(s, c.peer,
                        verdict.tag.empty() ? "no board tag" : "unknown board \"" + tag + "\"",
                        error_code::permission_denied);
    if (verdict.check == BoardCheck::wrong_secret)
        refuse_stranger(s, c.peer, "wrong secret for board " + tag, error_code::permission_denied);
    // A certificate the relay verified must be the board's own, its subject the tag's
    // common name alone; a board that has one comes with it or not at all.
    if (!c.certificate.empty() && c.certificate != "CN=" + verdict.tag)
        refuse(s, c.peer,
               "certificate \"" + printable(c.certificate, longest_logged) + "\" is not board " +
                   tag + "'s",
               error_code::permission_denied);
    if (c.certificate.empty() && verdict.needs_certificate)
        refuse(s, c.peer,
               "board " + tag + " came without its certificate" +
                   (c.certificate_not_believed
                        ? " (SSL_CLIENT_DN not believed: the connection is not that of a "
                          "relay that started the door)"
                        : ""),
               error_code::permission_denied);
    const std::string& name = c.startup.server_user();
    if (!acceptable_name(name))
        refuse(s, c.peer,
               "caller's name \"" + printable(name, longest_logged) + "\" of board " + tag +
                   " is blank or holds control bytes",
               error_code::permission_denied);

    s.board_tag = verdict.tag;
    s.user_name = single_blanked(name);
    long long speed = c.startup.terminal_speed();
    s.connect_speed = decimal_text(speed > 0 ? speed : nominal_speed);
    s.color_mode = ansi_terminal(c.startup.terminal_type()) ? 2 : 1;
    s.eight_bit_line = true;
    s.snoop = false;
    platform::log_notice("rlogin caller \"" + printable(s.user_name, longest_logged) +
                         "\" of board " + tag + " from " + c.peer);
}
