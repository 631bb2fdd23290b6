// Raw output: the local copy of a text and its bytes for the line in one write.
#include "terminal/raw_output.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "session/door_session.h"
#include "terminal/ansi_color.h"
#include "terminal/session_clock.h"
#include "terminal/terminal_state.h"

namespace {

constexpr std::string_view cr = "\r";
constexpr std::string_view lf = "\n";
constexpr std::string_view reset_sequence = "\x1b[0m";

// How long past a deadline the line that ends the session may wait for room.
constexpr double ending_grace_seconds = 2;
// How long all the writes of the error trap and the end after it may wait for room
// together: the failure may be the line itself, which then gets one short try.
constexpr double trap_grace_seconds = 1;

// How long a write may wait for a caller who takes nothing: until the session's
// next deadline comes (its time limit and, during a read, the read's inactivity
// deadline; each strikes in the first whole second past it) and the grace after
// it. In the error trap what is left of the trap's grace, counted from its first
// write, so that a dead line holds the door's end only that long.
std::chrono::milliseconds write_allowance(DoorSession& s) {
    TerminalState& t = *s.terminal;
    double seconds = ending_grace_seconds;
    if (t.in_trap) {
        if (!t.trap_write_deadline)
            t.trap_write_deadline = session_time(s) + trap_grace_seconds;
        seconds = *t.trap_write_deadline - session_time(s);
    } else {
        double deadline = std::floor(static_cast<double>(s.session_deadline)) + 1;
        if (t.read_deadline)
            deadline = std::min(deadline, std::floor(*t.read_deadline) + 1);
        seconds += deadline - session_time(s);
    }
    // A limit of 10^30 minutes is no limit: a day stands for it.
    seconds = std::clamp(seconds, 0.0, 86400.0);
    return std::chrono::milliseconds(static_cast<long>(std::ceil(seconds * 1000)));
}

}  // namespace

void put_text(DoorSession& s, std::string_view text, bool line_end) {
    if (uses_ansi_color(s))
        ansi_color(s, s.terminal->text_color, s.terminal->back_color, s.local_mode);
    platform::local_screen().write_text(text);
    if (line_end)
        platform::local_screen().new_line();
    if (!s.local_mode) {
        std::string& pending = s.terminal->line_pending;
        pending.append(text);
        if (line_end)
            pending.append(cr);
        if (s.ansi_enabled)
            pending.append(reset_sequence);
        if (line_end)
            pending.append(lf);
        line_flush(s);
    }
    platform::console_refresh();
}

void line_write(DoorSession& s, std::string_view bytes) {
    if (s.local_mode)
        return;
    s.terminal->line_pending.append(bytes);
    line_flush(s);
}

void line_flush(DoorSession& s) {
    std::string bytes = std::move(s.terminal->line_pending);
    s.terminal->line_pending.clear();
    if (bytes.empty() || s.local_mode || !s.serial_port)
        return;
    s.serial_port->limit_write_wait(write_allowance(s));
    s.serial_port->write(bytes);
}

void queue_plain_attributes(DoorSession& s) {
    if (s.ansi_enabled && !s.local_mode)
        s.terminal->line_pending.append(reset_sequence);
}

void local_text(std::string_view text) {
    platform::local_screen().write_text(text);
    platform::console_refresh();
}

void local_line(std::string_view text) {
    platform::local_screen().write_text(text);
    platform::local_screen().new_line();
    platform::console_refresh();
}

void local_erase() {
    platform::ScreenModel& screen = platform::local_screen();
    screen.cursor_left();
    screen.write_text(" ");
    screen.cursor_left();
    platform::console_refresh();
}
