// read_line: the passes that take one key at a time from the type-ahead queue, the
// local keyboard or the line, with the inactivity timeout and the carrier watch,
// and waits in the platform between passes that find nothing.
#include "terminal/input.h"

#include <algorithm>
#include <cmath>

#include "platform/console.h"
#include "platform/process.h"
#include "platform/serial_line.h"
#include "session/door_session.h"
#include "session/parse_number.h"
#include "terminal/ansi_color.h"
#include "terminal/caller_keys.h"
#include "terminal/exit_door.h"
#include "terminal/output.h"
#include "terminal/raw_output.h"
#include "terminal/session_clock.h"
#include "terminal/sysop_key_service.h"
#include "terminal/terminal_state.h"
#include "terminal/watches.h"

namespace {

constexpr char enter = 13;
constexpr char backspace = 8;
constexpr char bell = 7;
constexpr std::size_t line_capacity = 255;
// The longest wait between passes. A key (F8 and F9 among them), the caller's
// bytes, a hang-up of a pseudo-terminal, standard I/O or a socket, and every signal
// end the wait at once, and the wait ends by itself at the inactivity deadline; a
// line whose carrier is a modem's DCD shortens it to its own tick. Nothing else
// happens inside a read (the time limit and the time-left figure follow output),
// so the bound is only a safety net: a caller who thinks for ten minutes wakes the
// door some twenty times.
constexpr int longest_wait_ms = 30000;

// The read's inactivity deadline in the terminal state while the read runs, so that
// no write to the line during it waits beyond it.
struct ReadDeadline {
    ReadDeadline(TerminalState& t, double deadline) : t(t) { t.read_deadline = deadline; }
    ~ReadDeadline() { t.read_deadline.reset(); }
    ReadDeadline(const ReadDeadline&) = delete;
    ReadDeadline& operator=(const ReadDeadline&) = delete;
    TerminalState& t;
};

// The key of one pass: the type-ahead queue first; else, after the carrier test, the
// local keyboard; else, in a remote session, the caller's next key from the line,
// held to the rate of answers a caller can type when it starts the answer.
std::string next_key(DoorSession& s, KeyUse use) {
    std::string& queued = s.terminal->type_ahead;
    if (!queued.empty()) {
        std::string c = queued.substr(0, 1);
        queued.erase(0, 1);
        return c;
    }
    check_carrier(s);
    std::string key = platform::console_poll_key();
    if (key.empty() && !s.local_mode && s.serial_port)
        key = s.terminal->caller_keys.next_key(*s.serial_port, session_time(s), use);
    return key;
}

// A key that is no character: the sysop's extended key (0 and its scan code) or a
// key of the caller's terminal that sends a sequence. Every character is one byte.
bool extended_key(const std::string& key) {
    return key.size() > 1;
}

// Milliseconds until something can happen: the inactivity timeout, whose clock is
// read in whole seconds, so the start of the first second past the deadline; or the
// end of the wait of an ESC from the caller.
int wait_before(const DoorSession& s, double read_deadline) {
    if (s.local_mode)
        return longest_wait_ms;
    double ms = std::ceil((std::floor(read_deadline) + 1.0 - session_time(s)) * 1000.0);
    int wait = static_cast<int>(std::clamp(ms, 1.0, static_cast<double>(longest_wait_ms)));
    int escape_ms = s.terminal->caller_keys.wait_ms(session_time(s));
    return escape_ms >= 0 ? std::min(wait, escape_ms) : wait;
}

// The end of a hidden read: what follows the first ";" is queued as further
// answers, each ";" in the queue becoming an Enter, and one Enter closes it.
void queue_hidden_answers(DoorSession& s, std::string& buffer) {
    std::string& queued = s.terminal->type_ahead;
    std::size_t semicolon = buffer.find(';');
    if (semicolon == std::string::npos)
        return;
    queued += buffer.substr(semicolon + 1);
    buffer.resize(semicolon);
    std::replace(queued.begin(), queued.end(), ';', enter);
    queued.push_back(enter);
}

}  // namespace

void discard_type_ahead(DoorSession& s) {
    if (s.local_mode || !s.serial_port)
        return;
    s.serial_port->discard_input();
    check_carrier(s);
}

std::string read_line(DoorSession& s, std::string_view prompt, int max_length, bool hidden,
                      ExtendedKeys extended) {
    if (!prompt.empty())
        send_text(s, prompt);
    if (uses_ansi_color(s)) {
        ansi_color(s, s.terminal->text_color, s.terminal->back_color, s.local_mode);
        line_flush(s);
        platform::local_screen().set_cursor_visible(true);
        platform::console_refresh();
    }
    std::string buffer;
    std::size_t counted_keys = 0;  // extended keys taken as typed keys, stored nowhere
    s.page_lines = 0;
    double read_deadline =
        static_cast<double>(session_seconds(s)) + parse_number(s.inactivity_minutes) * 60.0;
    ReadDeadline held(*s.terminal, read_deadline);

    for (;;) {
        service_sysop_keys(s);
        if (!s.local_mode && static_cast<double>(session_seconds(s)) > read_deadline) {
            send_line(s, "NO INPUT IN " + s.inactivity_minutes + " MINUTES! YOU'RE LOGGED OFF!");
            exit_door(s, ExitKind::immediate);
        }
        std::string c = next_key(s, buffer.empty() ? KeyUse::starts_answer : KeyUse::within_answer);
        if (max_length > 0 &&
            buffer.size() + counted_keys == static_cast<std::size_t>(max_length)) {
            c = std::string(1, enter);
            max_length = 0;
        }
        if (c.empty()) {
            // A local session without a keyboard to read has no one to type the
            // answer and no timeout to end the wait: it ends as a lost console does.
            if (s.local_mode && !platform::console_has_keyboard())
                exit_door(s, ExitKind::close_all);
            // A resting line is not waited on: its bytes waiting would end the wait at once.
            bool line_rests = s.local_mode || s.terminal->caller_keys.resting(session_time(s));
            platform::wait_for_input(line_rests ? nullptr : s.serial_port.get(),
                                     wait_before(s, read_deadline));
            continue;
        }
        if (c == std::string(1, enter)) {
            if (hidden)
                break;
            send_line(s, "");
            return buffer;
        }
        if (c == std::string(1, backspace) || c == std::string(1, bell)) {
            if (buffer.empty())
                continue;
            buffer.pop_back();
            local_erase();
            if (!s.local_mode && !hidden)
                line_write(s, "\b \b");
            continue;
        }
        if (extended_key(c)) {
            if (extended == ExtendedKeys::counted)
                ++counted_keys;
            continue;
        }
        unsigned char first = static_cast<unsigned char>(c[0]);
        if (first < 32 || first > 128)
            continue;
        if (!hidden)
            local_text(c);
        if (!s.local_mode && !hidden)
            line_write(s, c);
        if (buffer.size() >= line_capacity)
            continue;
        buffer += c;
        check_carrier(s);
    }

    queue_hidden_answers(s, buffer);
    platform::local_screen().set_cursor_visible(false);
    platform::console_refresh();
    return buffer;
}
