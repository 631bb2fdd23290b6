// The output layer: local copy, remote copy in one write, then the watches.
#include "terminal/output.h"

#include "platform/console.h"
#include "platform/door_error.h"
#include "session/door_session.h"
#include "terminal/ansi_color.h"
#include "terminal/status_line.h"
#include "terminal/watches.h"

namespace {

constexpr std::string_view cr = "\r";
constexpr std::string_view lf = "\n";
constexpr std::string_view reset_sequence = "\x1b[0m";
constexpr int write_retries = 5;  // device I/O errors retried while carrier holds

void send(DoorSession& s, std::string_view text, bool line) {
    service_sysop_keys(s);
    if (s.color_mode == 2)
        ansi_color(s, s.terminal.text_color, s.terminal.back_color, s.local_mode);
    if (s.local_mode || s.snoop) {
        platform::local_screen().write_text(text);
        if (line)
            platform::local_screen().new_line();
    }
    if (!s.local_mode) {
        std::string& pending = s.terminal.line_pending;
        pending.append(text);
        if (line)
            pending.append(cr);
        if (s.ansi_enabled)
            pending.append(reset_sequence);
        if (line)
            pending.append(lf);
        line_flush(s);
        check_carrier(s);
    }
    platform::console_refresh();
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
        s.terminal.line_pending.append(s.color_mode == 2 ? "\x1b[2J" : "\x0c");
        s.terminal.line_pending.append(cr);
        line_flush(s);
    }
    platform::console_refresh();
}

void after_output(DoorSession& s) {
    check_time_limit(s);
    refresh_time_left(s);
}

void line_write(DoorSession& s, std::string_view bytes) {
    if (s.local_mode)
        return;
    s.terminal.line_pending.append(bytes);
    line_flush(s);
}

void line_flush(DoorSession& s) {
    std::string bytes = std::move(s.terminal.line_pending);
    s.terminal.line_pending.clear();
    if (bytes.empty() || s.local_mode || !s.serial_port)
        return;
    for (int attempt = 0;; ++attempt) {
        try {
            s.serial_port->write(bytes);
            return;
        } catch (const DoorError& e) {
            if (e.code != error_code::device_io || attempt >= write_retries ||
                !s.serial_port->carrier())
                throw;
        }
    }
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
