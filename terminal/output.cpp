// The output layer: the sysop's keys, the text through the raw output, the
// carrier, then the watches.
#include "terminal/output.h"

#include "session/door_session.h"
#include "terminal/raw_output.h"
#include "terminal/status_line.h"
#include "terminal/sysop_key_service.h"
#include "terminal/terminal_state.h"
#include "terminal/watches.h"

namespace {

// Clearing the caller's screen. ANSI.SYS-style clients home the cursor on ESC [ 2 J
// by themselves; xterm-family terminals (telnet or ssh in a window, picocom) do not,
// so the home sequence follows, or every screen after a clear would start wherever
// the cursor last stood. A plain-text caller gets a form feed.
constexpr std::string_view ansi_clear = "\x1b[2J\x1b[H";
constexpr std::string_view plain_clear = "\x0c";

void send(DoorSession& s, std::string_view text, bool line) {
    service_sysop_keys(s);
    put_text(s, text, line);
    if (!s.local_mode)
        check_carrier(s);
    after_output(s);
}

}  // namespace

void send_text(DoorSession& s, std::string_view text) {
    send(s, text, false);
}

void send_line(DoorSession& s, std::string_view text) {
    send(s, text, true);
}

void clear_screen(DoorSession& s) {
    service_sysop_keys(s);
    platform::local_screen().clear_window();
    s.page_lines = 0;
    if (!s.local_mode) {
        s.terminal->line_pending.append(uses_ansi_color(s) ? ansi_clear : plain_clear);
        s.terminal->line_pending.append("\r");
        line_flush(s);
    }
    platform::console_refresh();
}

void after_output(DoorSession& s) {
    check_time_limit(s);
    refresh_time_left(s);
}
