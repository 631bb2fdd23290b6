// The hold on the last screen at the end of a remote session.
#include "terminal/last_screen.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <string>

#include "platform/console.h"
#include "platform/door_error.h"
#include "platform/process.h"
#include "platform/serial_line.h"
#include "session/door_session.h"
#include "session/parse_number.h"
#include "terminal/pause_prompt_text.h"
#include "terminal/raw_output.h"
#include "terminal/session_clock.h"
#include "terminal/terminal_state.h"

namespace {

// The hold's bound when the idle limit is not known (the configuration was not
// read): that of a local start.
constexpr double unknown_idle_seconds = 180;
// The longest single wait: the caller's key, his hang-up and every signal end a
// wait at once, so this is only a safety net.
constexpr int longest_wait_ms = 30000;
// The most of the caller's bytes dropped before the prompt; more than a flood of
// them that came in the meantime is left to the prompt.
constexpr int type_ahead_limit = 4096;

bool caller_gone(DoorSession& s) {
    return platform::hangup_signalled() || platform::termination_signalled() ||
           !s.serial_port->carrier();
}

// The hold's bound in seconds: the idle limit of configuration line 6.
double hold_limit(const DoorSession& s) {
    double seconds = s.inactivity_minutes.empty() ? unknown_idle_seconds
                                                  : parse_number(s.inactivity_minutes) * 60.0;
    return std::clamp(seconds, 1.0, 86400.0);
}

void drop_typed_ahead(DoorSession& s) {
    s.terminal->type_ahead.clear();
    for (int i = 0; i < type_ahead_limit &&
                    !s.terminal->caller_keys.next_key(*s.serial_port, session_time(s)).empty();
         ++i) {
    }
    while (!platform::console_poll_key().empty()) {
    }
}

void show_prompt(DoorSession& s) {
    TerminalState& t = *s.terminal;
    for (const PromptPiece& piece : pause_prompt_pieces) {
        t.text_color = piece.text_color;
        t.back_color = piece.back_color;
        put_text(s, piece.text, false);
    }
}

// A key of the sysop's: an ordinary one, or F8, which sends the caller back.
bool sysop_pressed() {
    if (!platform::console_poll_key().empty())
        return true;
    std::deque<platform::SysopKey>& presses = platform::console_sysop_keys();
    bool f8 = std::find(presses.begin(), presses.end(), platform::SysopKey::f8) != presses.end();
    presses.clear();
    return f8;
}

// Whether a key came before the limit; false also when the caller has gone.
bool wait_for_key(DoorSession& s) {
    platform::SerialLine& line = *s.serial_port;
    // On the session's clock, which counts on across midnight.
    double give_up = session_time(s) + hold_limit(s);
    for (;;) {
        if (caller_gone(s))
            return false;
        if (sysop_pressed() || !s.terminal->caller_keys.next_key(line, session_time(s)).empty())
            return true;
        double now = session_time(s);
        if (now >= give_up)
            return false;
        double left_ms = std::ceil((give_up - now) * 1000.0);
        int wait = static_cast<int>(std::clamp(left_ms, 1.0, static_cast<double>(longest_wait_ms)));
        int escape_ms = s.terminal->caller_keys.wait_ms(now);
        if (escape_ms >= 0)
            wait = std::min(wait, escape_ms);
        platform::wait_for_input(&line, wait);
    }
}

}  // namespace

void hold_last_screen(DoorSession& s) {
    TerminalState& t = *s.terminal;
    if (!s.keep_last_screen || s.local_mode || !s.serial_port || t.holding_last_screen)
        return;
    t.holding_last_screen = true;
    try {
        if (caller_gone(s))
            return;
        drop_typed_ahead(s);
        show_prompt(s);
        if (wait_for_key(s))
            wipe_pause_prompt(s);
    } catch (const DoorError&) {
        // The line failed under the hold: the run ends as it would have without it.
    }
}
