// The layout of the screen model on a terminal of any size; see console_view.h.
#include "platform/console_view.h"

#include <algorithm>

namespace platform {

void ScrollHistory::watch(ScreenModel& screen) {
    screen.watch_scrolling({[this](const ScreenRow& row) { add(row); }, [this] { clear(); }});
}

void ScrollHistory::add(const ScreenRow& row) {
    rows_.push_back(row);
    if (rows_.size() > limit)
        rows_.pop_front();
}

ConsoleView lay_out(const ScreenModel& screen, const ScrollHistory& history, int terminal_rows) {
    ConsoleView view;
    int rows = std::max(terminal_rows, 0);
    view.rows.assign(static_cast<std::size_t>(rows), nullptr);
    int window_rows = screen.window_bottom();
    int status_rows = std::min(screen_rows - window_rows, rows);
    int mirror_rows = rows - status_rows;
    int first_status = screen_rows - status_rows + 1;
    for (int i = 0; i < status_rows; ++i)
        view.rows[static_cast<std::size_t>(mirror_rows + i)] = &screen.row(first_status + i);
    int cursor = screen.cursor_row();
    if (cursor > window_rows) {
        if (cursor >= first_status)
            view.cursor_row = mirror_rows + cursor - first_status;
        if (!screen.window_shown())
            return view;
    } else if (!screen.window_shown()) {
        return view;
    }

    // The mirror's lines: the history, then the window's rows.
    int kept = history.size();
    int lines = kept + window_rows;
    int cursor_line = kept + cursor - 1;
    int first = 0;
    if (lines > mirror_rows) {
        if (mirror_rows >= window_rows)
            first = lines - mirror_rows;
        else
            first = std::clamp(cursor_line - mirror_rows + 1, kept, lines - mirror_rows);
    }
    for (int t = 0; t < mirror_rows && first + t < lines; ++t) {
        int line = first + t;
        view.rows[static_cast<std::size_t>(t)] =
            line < kept ? &history.row(line) : &screen.row(line - kept + 1);
    }
    if (cursor <= window_rows && cursor_line >= first && cursor_line < first + mirror_rows)
        view.cursor_row = cursor_line - first;
    return view;
}

}  // namespace platform
