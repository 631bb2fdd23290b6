// Raw output: the local copy of a text and its bytes for the line in one write.
#include "terminal/raw_output.h"

#include "session/door_session.h"
#include "terminal/ansi_color.h"
#include "terminal/terminal_state.h"

namespace {

constexpr std::string_view cr = "\r";
constexpr std::string_view lf = "\n";
constexpr std::string_view reset_sequence = "\x1b[0m";

}  // namespace

void put_text(DoorSession& s, std::string_view text, bool line_end) {
    if (uses_ansi_color(s))
        ansi_color(s, s.terminal->text_color, s.terminal->back_color, s.local_mode);
    if (s.local_mode || s.snoop) {
        platform::local_screen().write_text(text);
        if (line_end)
            platform::local_screen().new_line();
    }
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
    s.serial_port->write(bytes);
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
