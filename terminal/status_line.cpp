// The status rows at the bottom of the sysop's screen and the time left on them.
#include "terminal/status_line.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "session/door_session.h"
#include "terminal/ansi_color.h"
#include "terminal/session_clock.h"
#include "terminal/terminal_state.h"

namespace {

constexpr int status_row = 24;
constexpr int key_help_row = 25;
constexpr int mode_column = 65;
constexpr int time_label_column = 74;
constexpr int time_figure_column = 77;
constexpr int status_foreground = 11;  // light cyan on blue
constexpr int status_background = 1;
constexpr int figure_foreground = 15;  // the minutes left stand out in white
constexpr std::string_view key_help = " (F8)Exit (F9)Snoop    Another Fine Vantorine Program!    ";

// Write `text` at the cursor, cut so that it ends before `next_column`, then blanks
// up to that column: a long caller's name never runs into the title, nor the title
// into the mode or the time left.
void write_field(platform::ScreenModel& screen, std::string_view text, int next_column) {
    int room = next_column - screen.cursor_column();
    if (room <= 0)
        return;
    std::string field(text.substr(0, static_cast<std::size_t>(room)));
    field.resize(static_cast<std::size_t>(room), ' ');
    screen.write_text(field);
}

// The column at which the title starts: centred on column 40.
int title_column(const DoorSession& s) {
    return static_cast<int>(std::floor(40.0 - static_cast<double>(s.title.size()) / 2.0));
}

// The minutes left as they stand in columns 77-80: right-aligned in three columns
// with one blank after; a longer figure in full, cut at the end of the row.
std::string time_left_field(long minutes) {
    std::string digits = std::to_string(minutes);
    std::string field;
    if (digits.size() < 3)
        field.assign(3 - digits.size(), ' ');
    field += digits + " ";
    field.resize(platform::screen_columns - time_figure_column + 1);
    return field;
}

// The whole minutes in `seconds`, never below 0: a limit that is spent (passed
// just now, or negative as the board or the configuration gave it) leaves no
// minutes. A limit beyond any clock (a configured 10^30 minutes) gives a figure no
// larger than a long can hold, of which the field shows the first digits.
long whole_minutes(double seconds) {
    constexpr double largest = 9.0e18;
    return static_cast<long>(std::clamp(std::floor(seconds / 60.0), 0.0, largest));
}

// The minutes left written on row 24; the window is rows 1-23 after, the colour
// that of the figure.
void write_time_left(DoorSession& s) {
    platform::ScreenModel& screen = platform::local_screen();
    screen.set_color(figure_foreground, status_background);
    screen.set_window(1, status_row);
    screen.set_cursor(status_row, time_figure_column);
    screen.write_text(time_left_field(whole_minutes(seconds_left(s))));
    screen.set_window(1, status_row - 1);
}

// The colour of a PC attribute byte set again.
void set_attribute(platform::ScreenModel& screen, std::uint8_t attribute) {
    int foreground = (attribute & 0x0F) + ((attribute & 0x80) != 0 ? 16 : 0);
    screen.set_color(foreground, (attribute >> 4) & 0x07);
}

// Rows 24 and 25 drawn in the model; the window then rows 1-23, cursor at its top
// left, colour 7 on 0.
void draw_status_rows(DoorSession& s) {
    platform::ScreenModel& screen = platform::local_screen();
    screen.set_window(1, platform::screen_rows);
    screen.set_color(status_foreground, status_background);
    screen.set_cursor(status_row, 1);
    write_field(screen, " " + s.first_name + " " + s.last_name, title_column(s));
    write_field(screen, s.title, mode_column);
    write_field(screen, s.local_mode ? "(Local)" : "(Remote)", time_label_column);
    screen.write_text("TL:    ");
    screen.set_cursor(key_help_row, 1);
    screen.write_text(std::string(platform::screen_columns, ' '));
    screen.set_cursor(key_help_row, 1);
    screen.write_text(key_help);
    screen.set_window(1, status_row - 1);
    screen.set_color(7, 0);
}

}  // namespace

void status_line(DoorSession& s) {
    draw_status_rows(s);
    platform::console_refresh();
}

void show_status_line(DoorSession& s) {
    platform::ScreenModel& screen = platform::local_screen();
    platform::CursorState cursor = screen.saved_cursor();
    std::uint8_t attribute = screen.attribute();
    // Without the status line the window spans all 25 rows: text standing on the
    // rows the status line takes is scrolled up into the window first, so the
    // newest of the caller's screen stays in sight and the cursor on it.
    int covered = cursor.row - (status_row - 1);
    if (covered > 0) {
        screen.set_cursor(screen.window_bottom(), 1);
        for (int i = 0; i < covered; ++i) screen.new_line();
        cursor.row -= covered;
    }
    draw_status_rows(s);
    write_time_left(s);
    screen.restore_cursor(cursor);
    set_attribute(screen, attribute);
    screen.set_window_shown(true);
    platform::console_refresh();
}

void refresh_time_left(DoorSession& s) {
    if (!s.snoop)
        return;
    platform::ScreenModel& screen = platform::local_screen();
    platform::CursorState cursor = screen.saved_cursor();
    write_time_left(s);
    screen.restore_cursor(cursor);
    if (s.ansi_enabled)
        ansi_color(s, s.terminal->text_color, s.terminal->back_color, s.local_mode);
    else
        screen.set_color(7, 0);
    platform::console_refresh();
}

void hide_status_line() {
    platform::ScreenModel& screen = platform::local_screen();
    platform::CursorState cursor = screen.saved_cursor();
    screen.set_window(1, status_row);
    screen.set_cursor(status_row, 1);
    screen.write_text(std::string(platform::screen_columns, ' '));
    screen.set_window(1, status_row - 1);
    screen.restore_cursor(cursor);
    screen.set_window_shown(false);
    platform::console_refresh();
}
