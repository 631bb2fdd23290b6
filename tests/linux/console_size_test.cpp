// The sysop's screen as a person sees it: the real program on a pseudo-terminal of
// any size, its output shown by a real terminal emulator (tmux), read back row by
// row and compared whole. The status rows stand on the terminal's last two rows, the
// mirror of the caller's screen fills the rows above; a resize redraws it all; F9
// off and on again shows the caller's screen as it is by then.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/door_harness.h"
#include "tests/support/pty_pair.h"
#include "tests/support/tmux_screen.h"

namespace {

using namespace door_test;

const std::string f9 = "\x1b[20~";

// The caller's screen at the pause after the title, rows 1-13; the cursor stands
// after the prompt on row 13.
const std::vector<std::string> title_rows = {
    "                              Your Daily Horoscope!",
    "                                  Version 2.1",
    "",
    "                              Written by Orrin Vale",
    "                        Distributed by Vantorine Software",
    "",
    "                          (C) 1991 Vantorine Software",
    "                              All rights reserved.",
    "",
    "                  Bringing you another fine Vantorine Program!",
    "",
    "                              Welcome to the stars.",
    "",
    "Press ANY KEY to continue:",
};

// The status row; its figure counts down while a test runs, and is masked.
const std::string status_row =
    " Mary Caller             Your Siderix! - Version 2.1            (Remote) TL: 30";
const std::string key_help_row = " (F8)Exit (F9)Snoop    Another Fine Vantorine Program!";

// `text` cut to `columns`, trailing blanks removed, as the emulator gives a row.
std::string clipped(const std::string& text, int columns) {
    std::string row = text.substr(0, static_cast<std::size_t>(columns));
    row.erase(row.find_last_not_of(' ') + 1);
    return row;
}

// A whole screen of `columns`: the caller's rows `first` on (1 the top, blank past
// the last) on all rows but the last two, which hold `status` and `key_help`.
std::string screen_of(const std::vector<std::string>& caller_rows, int first, int columns,
                      int rows, const std::string& status = status_row,
                      const std::string& key_help = key_help_row) {
    std::string text;
    int mirror_rows = std::max(rows - 2, 0);
    for (int r = 0; r < mirror_rows; ++r) {
        std::size_t index = static_cast<std::size_t>(first - 1 + r);
        text += clipped(index < caller_rows.size() ? caller_rows[index] : "", columns) + "\n";
    }
    std::vector<std::string> status_rows = {status, key_help};
    for (int r = std::max(2 - rows, 0); r < 2; ++r) text += clipped(status_rows[r], columns) + "\n";
    return text;
}

// The screen's rows as lines.
std::vector<std::string> rows_of(const std::string& screen) {
    std::vector<std::string> rows;
    for (std::size_t start = 0; start < screen.size();) {
        std::size_t end = screen.find('\n', start);
        rows.push_back(screen.substr(start, end - start));
        start = end == std::string::npos ? screen.size() : end + 1;
    }
    return rows;
}

// The rows with what the clock moves while the test runs masked: the time-left
// figure of the status row (the next to last) and the time of the date line.
std::vector<std::string> masked(std::vector<std::string> rows) {
    if (rows.size() >= 2 && rows[rows.size() - 2].size() > 76)
        rows[rows.size() - 2].replace(76, std::string::npos, "###");
    const std::string time_label = "the time was ";
    for (std::string& row : rows)
        if (std::size_t at = row.find(time_label); at != std::string::npos)
            row.replace(at + time_label.size(), 8, "##:##:##");
    return rows;
}

// The screen as text with what the clock moves masked.
std::string masked_text(const std::string& screen) {
    std::string text;
    for (const std::string& row : masked(rows_of(screen))) text += row + "\n";
    return text;
}

// Wait until `screen` shows `expected` but for what the clock moves; what it shows.
std::string wait_for_screen(tmux_test::TmuxScreen& screen, const std::string& expected) {
    return screen.wait_until(
        [&](const std::string& now) { return masked_text(now) == masked_text(expected); });
}

// A remote ANSI caller's door on a device line, its console a terminal of
// `columns` x `rows` that tmux shows.
struct ConsoleDoor {
    DoorDirectory directory;
    PtyPair console, line;
    tmux_test::TmuxScreen screen;
    std::unique_ptr<Door> door;
    std::unique_ptr<Transcript> caller;

    ConsoleDoor(int columns, int rows, bool fixed_clock = false) : screen(columns, rows) {
        write_board_files(directory, line.path());
        DoorLaunch launch = on_console(console, {"1"});
        launch.fixed_clock = fixed_clock;
        set_size(columns, rows);
        door = std::make_unique<Door>(directory, launch);
        console.close_slave();
        screen.follow(console.master());
        caller = std::make_unique<Transcript>(line.master());
    }
    ~ConsoleDoor() { screen.stop_following(); }
    void set_size(int columns, int rows) {
        winsize size{static_cast<unsigned short>(rows), static_cast<unsigned short>(columns), 0, 0};
        ::ioctl(console.master(), TIOCSWINSZ, &size);
    }
    // The window resized: the emulator first, then the door's terminal, whose
    // kernel sends the door SIGWINCH.
    void resize(int columns, int rows) {
        screen.resize(columns, rows);
        set_size(columns, rows);
    }
    // Wait until the caller has had `marker` after `from` and the door is quiet.
    std::size_t caller_reached(const std::string& marker, std::size_t from = 0) {
        std::size_t at = caller->wait_for(marker, from, 10000);
        caller->wait_quiet();
        return at;
    }
};

struct SizeCase {
    int columns, rows;
    int first;  // the caller's first row shown on the top row
};

// At the pause after the title: the mirror shows the caller's rows nearest the
// cursor (row 13) when it is shorter than his window, the whole window with blanks
// below when it is taller; the status rows are always the last two; a narrow
// terminal shows the left part; 80 x 4 keeps two rows of mirror.
TEST(ConsoleSizeTest, TheStatusRowsStandAtTheBottomOfAnySize) {
    if (!tmux_test::tmux_installed())
        GTEST_SKIP() << "tmux not installed";
    const SizeCase cases[] = {
        {80, 25, 1}, {80, 24, 1}, {80, 50, 1}, {40, 10, 7}, {80, 4, 13},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows));
        ConsoleDoor door(c.columns, c.rows);
        ASSERT_TRUE(door.screen.ready());
        ASSERT_NE(door.caller_reached("continue: "), std::string::npos) << door.caller->text();
        std::string expected = screen_of(title_rows, c.first, c.columns, c.rows);
        EXPECT_EQ(masked_text(wait_for_screen(door.screen, expected)), masked_text(expected));
    }
}

// LINES and COLUMNS in the environment (a shell's, stale after the first resize)
// do not override the terminal's own size.
TEST(ConsoleSizeTest, TheTerminalsOwnSizeWinsOverLinesAndColumns) {
    if (!tmux_test::tmux_installed())
        GTEST_SKIP() << "tmux not installed";
    ::setenv("LINES", "10", 1);
    ::setenv("COLUMNS", "40", 1);
    ConsoleDoor door(80, 24);
    ::unsetenv("LINES");
    ::unsetenv("COLUMNS");
    ASSERT_TRUE(door.screen.ready());
    ASSERT_NE(door.caller_reached("continue: "), std::string::npos) << door.caller->text();
    std::string expected = screen_of(title_rows, 1, 80, 24);
    EXPECT_EQ(masked_text(wait_for_screen(door.screen, expected)), masked_text(expected));
}

// Resized mid-visit, smaller and then taller, the screen is drawn again at each new
// size, the caller's side unchanged.
TEST(ConsoleSizeTest, AResizeMidVisitRedrawsEverythingAtTheNewSize) {
    if (!tmux_test::tmux_installed())
        GTEST_SKIP() << "tmux not installed";
    ConsoleDoor door(80, 25);
    ASSERT_TRUE(door.screen.ready());
    ASSERT_NE(door.caller_reached("continue: "), std::string::npos) << door.caller->text();
    std::string expected = screen_of(title_rows, 1, 80, 25);
    ASSERT_EQ(masked_text(wait_for_screen(door.screen, expected)), masked_text(expected));
    std::size_t sent = door.caller->text().size();
    const SizeCase sizes[] = {{40, 10, 7}, {80, 50, 1}, {80, 4, 13}, {20, 1, 1}, {80, 24, 1}};
    for (const SizeCase& c : sizes) {
        SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows));
        door.resize(c.columns, c.rows);
        expected = screen_of(title_rows, c.first, c.columns, c.rows);
        EXPECT_EQ(masked_text(wait_for_screen(door.screen, expected)), masked_text(expected));
    }
    EXPECT_EQ(door.caller->text().size(), sent) << "the caller was sent nothing more";
}

// F9 off: the mirror and row 24 blank, the keys on row 25. The caller moves on to
// the sign menu. F9 on: at once his screen as it stands, exactly as a sysop who
// snooped all along sees it, with the minutes left on the status row.
TEST(ConsoleSizeTest, SnoopOffAndOnAgainShowsTheCallersScreenAsItIs) {
    if (!tmux_test::tmux_installed())
        GTEST_SKIP() << "tmux not installed";
    ConsoleDoor watched(80, 25), door(80, 25);
    ASSERT_TRUE(watched.screen.ready() && door.screen.ready());
    ASSERT_NE(door.caller_reached("continue: "), std::string::npos) << door.caller->text();
    pty_test::write_all(door.console.master(), f9);
    std::string off = screen_of({}, 1, 80, 25, "", key_help_row);
    ASSERT_EQ(door.screen.wait_for(off), off);

    std::size_t at = door.caller->size();
    pty_test::write_all(door.line.master(), " ");
    ASSERT_NE(door.caller_reached("What is your sign? ", at), std::string::npos)
        << door.caller->text();
    EXPECT_EQ(door.screen.capture(), off) << "nothing is shown while the sysop does not snoop";

    ASSERT_NE(watched.caller_reached("continue: "), std::string::npos);
    pty_test::write_all(watched.line.master(), " ");
    ASSERT_NE(watched.caller_reached("What is your sign? "), std::string::npos);
    std::string menu = watched.screen.wait_for_text("What is your sign?");
    ASSERT_NE(menu.find("(Remote) TL: "), std::string::npos) << menu;

    pty_test::write_all(door.console.master(), f9);
    std::vector<std::string> shown = rows_of(wait_for_screen(door.screen, menu));
    EXPECT_EQ(masked(shown), masked(rows_of(menu)));
    // The minutes left are there at once: "TL:", a blank, two digits.
    ASSERT_EQ(shown.size(), 25u);
    const std::string& status = shown[23];
    EXPECT_TRUE(status.size() == 79 && status.substr(73, 4) == "TL: " &&
                std::isdigit(static_cast<unsigned char>(status[77])) &&
                std::isdigit(static_cast<unsigned char>(status[78])))
        << status;
}

// Play the visit of the door's caller to the pause after his horoscope.
void play_to_horoscope(ConsoleDoor& door) {
    ASSERT_NE(door.caller_reached("continue: "), std::string::npos) << door.caller->text();
    pty_test::write_all(door.line.master(), " ");
    ASSERT_NE(door.caller_reached("What is your sign? "), std::string::npos);
    std::size_t at = door.caller->size();
    pty_test::write_all(door.line.master(), "G");
    ASSERT_NE(door.caller_reached("continue: ", at), std::string::npos) << door.caller->text();
}

// On a terminal taller than the caller's screen the mirror fills the rows above the
// status rows: the top of the sign menu, which has scrolled out of the caller's
// window by the time his horoscope is shown, stands above that window.
TEST(ConsoleSizeTest, ATallTerminalShowsWhatScrolledOutAboveTheCallersScreen) {
    SKIP_WITHOUT_FAKETIME();
    if (!tmux_test::tmux_installed())
        GTEST_SKIP() << "tmux not installed";
    ConsoleDoor pc(80, 25, true), tall(80, 50, true);
    ASSERT_TRUE(pc.screen.ready() && tall.screen.ready());
    play_to_horoscope(pc);
    play_to_horoscope(tall);
    std::vector<std::string> screen = rows_of(pc.screen.wait_for_text("Press ANY KEY"));
    ASSERT_EQ(screen.size(), 25u);
    std::vector<std::string> expected = {
        "         This program will need to know your sign.  Once you have input",
        "            your sign, you will not have to do it again and when you",
        "            activate this door, the horoscope sign you choose will be",
        "                  displayed everytime you enter this program!",
        "",
        "                    A - Aquarius (Jan 20 - Feb 18)",
        "                    B - Pisces (Feb 19 - Mar 20)",
        "                    C - Aries (Mar 21 - Apr 19)",
        "                    D - Taurus (Apr 20 - May 20)",
    };
    EXPECT_EQ(screen[0], "                    E - Gemini (May 21 - Jun 20)");
    expected.insert(expected.end(), screen.begin(), screen.begin() + 23);
    expected.resize(48);
    expected.insert(expected.end(), screen.begin() + 23, screen.end());
    EXPECT_EQ(masked(rows_of(tall.screen.wait_for_text("Press ANY KEY"))), masked(expected));
}

}  // namespace
