// The layout of the screen model on terminals of any size: which row of the model
// or of its history each terminal row shows, and where the cursor goes.
#include "platform/console_view.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::ConsoleView;
using platform::ScreenModel;
using platform::ScrollHistory;

// A row's text, trailing blanks removed.
std::string text_of(const platform::ScreenRow& row) {
    std::string line;
    for (const platform::ScreenCell& cell : row) line.push_back(static_cast<char>(cell.byte));
    line.erase(line.find_last_not_of(' ') + 1);
    return line;
}

// The view as text: each terminal row's text, then the cursor's terminal row.
std::string shown(const ConsoleView& view) {
    std::string text;
    for (const platform::ScreenRow* row : view.rows)
        text += (row != nullptr ? text_of(*row) : "") + "\n";
    return text + "cursor " + std::to_string(view.cursor_row);
}

// "line a" to "line b", one a row.
std::string lines(int a, int b) {
    std::string text;
    for (int n = a; n <= b; ++n) text += "line " + std::to_string(n) + "\n";
    return text;
}

std::string blank(int rows) {
    return std::string(static_cast<std::size_t>(rows), '\n');
}

const std::string status = "status\nkeys\n";

struct ViewCase {
    const char* name;
    int terminal_rows;
    int written;             // lines written into the window, "line 1" on
    bool status_rows = true;  // the window is rows 1-23 under two status rows
    std::string expected;
};

TEST(ConsoleViewTest, TheStatusRowsGoLastAndTheMirrorFillsTheRowsAbove) {
    const ViewCase cases[] = {
        {"80x25 after scrolling: the window as it is", 25, 30, true,
         lines(8, 30) + status + "cursor 22"},
        {"50 rows: what scrolled out stands above the window, from the top", 50, 30, true,
         lines(1, 30) + blank(18) + status + "cursor 29"},
        {"50 rows, more than fits: the newest", 50, 60, true,
         lines(13, 60) + status + "cursor 47"},
        {"24 rows, the cursor high: the window's top rows", 24, 10, true,
         lines(1, 10) + blank(12) + status + "cursor 9"},
        {"24 rows, the cursor on the last row: the rows nearest it", 24, 30, true,
         lines(9, 30) + status + "cursor 21"},
        {"4 rows: two of mirror, by the cursor", 4, 5, true, lines(4, 5) + status + "cursor 1"},
        {"2 rows: the status rows only", 2, 5, true, status + "cursor -1"},
        {"1 row: the last status row", 1, 5, true, "keys\ncursor -1"},
        {"no rows", 0, 5, true, "cursor -1"},
        {"no status rows: all 25 are the window", 24, 30, false, lines(7, 30) + "cursor 23"},
    };
    for (const ViewCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenModel screen;
        ScrollHistory history;
        history.watch(screen);
        if (c.status_rows) {
            screen.set_cursor(24, 1);
            screen.write_text("status");
            screen.set_cursor(25, 1);
            screen.write_text("keys");
            screen.set_window(1, 23);
        }
        for (int n = 1; n <= c.written; ++n) {
            if (n > 1)
                screen.new_line();
            screen.write_text("line " + std::to_string(n));
        }
        EXPECT_EQ(shown(platform::lay_out(screen, history, c.terminal_rows)), c.expected);
    }
}

// Clearing the window forgets what had scrolled out: a tall terminal then shows
// the fresh screen from its top row. A hidden window shows blank rows, no cursor.
TEST(ConsoleViewTest, ClearingForgetsTheHistoryAndAHiddenWindowIsBlank) {
    ScreenModel screen;
    ScrollHistory history;
    history.watch(screen);
    screen.set_window(1, 23);
    for (int n = 1; n <= 40; ++n) {
        screen.write_text("line " + std::to_string(n));
        screen.new_line();
    }
    EXPECT_EQ(history.size(), 18);
    screen.clear_window();
    screen.write_text("after");
    EXPECT_EQ(history.size(), 0);
    EXPECT_EQ(shown(platform::lay_out(screen, history, 30)), "after\n" + blank(29) + "cursor 0");
    screen.set_window_shown(false);
    EXPECT_EQ(shown(platform::lay_out(screen, history, 30)), blank(30) + "cursor -1");
}

// The history keeps the newest rows up to its limit.
TEST(ConsoleViewTest, TheHistoryIsBounded) {
    ScreenModel screen;
    ScrollHistory history;
    history.watch(screen);
    const int written = static_cast<int>(ScrollHistory::limit) + 100;
    for (int n = 1; n <= written; ++n) {
        screen.write_text("line " + std::to_string(n));
        screen.new_line();
    }
    // The window holds the last 24 lines and an empty row; before them, the limit.
    int limit = static_cast<int>(ScrollHistory::limit);
    ASSERT_EQ(history.size(), limit);
    EXPECT_EQ(text_of(screen.row(1)), "line " + std::to_string(written - 23));
    EXPECT_EQ(text_of(history.row(limit - 1)), "line " + std::to_string(written - 24));
    EXPECT_EQ(text_of(history.row(0)), "line " + std::to_string(written - 23 - limit));
}

}  // namespace
