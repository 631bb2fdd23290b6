// The handlers of F8 and F9.
#include "terminal/sysop_keys.h"

#include "session/door_session.h"
#include "terminal/closing.h"
#include "terminal/output.h"
#include "terminal/status_line.h"
#include "terminal/terminal_state.h"

namespace {

void handle_sysop_key(DoorSession& s, platform::SysopKey key) {
    if (key == platform::SysopKey::f9)
        toggle_snoop(s);
    else if (!s.terminal->f8_taken)
        sysop_exit(s);
}

}  // namespace

void arm_sysop_keys(DoorSession& s) {
    s.terminal->sysop_key_handler = handle_sysop_key;
}

void toggle_snoop(DoorSession& s) {
    if (s.local_mode)
        return;
    s.terminal->f9_running = true;
    if (!s.snoop) {
        show_status_line(s);
        s.snoop = true;
    } else {
        hide_status_line();
        s.snoop = false;
    }
    s.terminal->f9_running = false;
}

void sysop_exit(DoorSession& s) {
    TerminalState& t = *s.terminal;
    t.f8_taken = true;
    clear_screen(s);
    t.text_color = 14;
    send_text(s, "The Sysop wants you to ");
    t.text_color = 15;
    send_text(s, "RETURN ");
    t.text_color = 14;
    send_text(s, "to the ");
    t.text_color = 9;
    send_text(s, s.bbs_name);
    t.text_color = 14;
    send_line(s, ".");
    end_session(s);
}
