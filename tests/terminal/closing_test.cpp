// The pause prompt and its wipe, and the closing lines, as the caller receives
// them and the local screen shows them.
#include "terminal/closing.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/clock.h"
#include "platform/console.h"
#include "terminal/input.h"
#include "terminal/terminal_state.h"
#include "tests/support/session_fixture.h"

namespace {

class ClosingTest : public FakePlatformTest {};

const std::string esc = "\x1b";
const std::string reset = esc + "[0m";

std::string wipe() {
    std::string bytes;
    for (int i = 0; i < 27; ++i) bytes += "\b \b";
    return bytes;
}

TEST_F(ClosingTest, ThePausePromptWaitsForAKeyAndWipesItselfInOneWrite) {
    DoorSession s = remote_session(false, true);
    fake::remote_keys("q");
    pause_prompt(s);
    const std::vector<std::string> expected = {"Press ", "ANY KEY", " to continue: ", wipe()};
    EXPECT_EQ(fake::line_writes(), expected);
    const platform::ScreenModel& screen = platform::local_screen();
    EXPECT_EQ(screen.row_text(1), std::string(80, ' '));
    EXPECT_EQ(screen.cursor_row(), 1);
    EXPECT_EQ(screen.cursor_column(), 1);
    EXPECT_EQ(s.terminal->text_color, 14);
    EXPECT_EQ(s.terminal->back_color, 0);
    EXPECT_EQ(s.terminal->type_ahead, "");
}

TEST_F(ClosingTest, InColourThePromptsMiddleWordIsBlackOnWhite) {
    DoorSession s = remote_session(true);
    fake::remote_keys("q");
    pause_prompt(s);
    std::string yellow = esc + "[0;1;33;40m";
    EXPECT_EQ(visible(fake::line_output()),
              visible(yellow + "Press " + reset + esc + "[0;30;47mANY KEY" + reset + yellow +
                      " to continue: " + reset + yellow + wipe()));
}

// The local screen keeps the caller's screen whether or not the sysop watches it.
TEST_F(ClosingTest, TheLocalWipeIsMadeWhetherOrNotTheSysopSnoops) {
    for (bool snoop : {true, false}) {
        fake::reset();
        DoorSession s = remote_session(false, snoop);
        platform::ScreenModel& screen = platform::local_screen();
        screen.set_window(1, 23);
        screen.set_cursor(5, 1);
        screen.write_text(std::string(40, '#'));
        fake::remote_keys("q");
        pause_prompt(s);
        EXPECT_EQ(screen.row_text(5), std::string(40, '#') + std::string(40, ' ')) << snoop;
        EXPECT_EQ(screen.cursor_column(), 41) << snoop;
    }
}

TEST_F(ClosingTest, ALocalPausePromptSendsNothingToTheLine) {
    DoorSession s = local_session();
    fake::local_keys("q");
    pause_prompt(s);
    EXPECT_EQ(fake::line_output(), "");
    EXPECT_EQ(platform::local_screen().row_text(1), std::string(80, ' '));
}

// A cursor or function key is a key for "Press ANY KEY": the caller's sequence (the
// first of two Down keys pressed together; the second is the key of the pass that
// ends the read) or the sysop's extended key ends the pause, echoes nothing, and
// leaves nothing of itself for the next read. The Escape key alone is a control
// byte, which no read counts: the pause waits on for a key.
TEST_F(ClosingTest, ThePausePromptTakesACursorOrFunctionKeyAsItsKey) {
    struct Case {
        const char* name;
        std::string caller_sends;
        char sysop_scan_code;      // 0: none
        std::string letter_after;  // typed 10 seconds later; "": none
        std::string ended_at;      // the time of day when the pause had its key
    };
    const Case cases[] = {
        {"the caller's Down key twice", esc + "[B" + esc + "[B", 0, "", "14:05:10"},
        {"the caller's F1", esc + "OP", 0, "", "14:05:10"},
        {"the caller's Ctrl-F5", esc + "[15;5~", 0, "", "14:05:10"},
        {"the sysop's Up key", "", 72, "", "14:05:10"},
        {"the Escape key, then a letter", esc, 0, "q", "14:05:20"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake::reset();
        DoorSession s = remote_session(false);
        if (!c.caller_sends.empty())
            fake::remote_bytes(c.caller_sends);
        if (c.sysop_scan_code != 0)
            fake::local_extended_key(c.sysop_scan_code);
        if (!c.letter_after.empty())
            fake::remote_keys(c.letter_after, 10);
        pause_prompt(s);
        EXPECT_EQ(platform::time_text(platform::read_clock()), c.ended_at);
        EXPECT_EQ(fake::line_output(), "Press ANY KEY to continue: " + wipe());
        fake::clear_line_output();
        fake::remote_keys("g", 5);
        EXPECT_EQ(read_line(s, "", 1, false), "g");
        EXPECT_EQ(fake::line_output(), "g\r\n");
    }
}

TEST_F(ClosingTest, ASemicolonAtThePromptMakesTheNextOneKeyReadReturnAtOnce) {
    DoorSession s = remote_session(false);
    fake::remote_keys(";");
    pause_prompt(s);
    fake::clear_line_output();
    long waits_before = fake::waits();
    EXPECT_EQ(read_line(s, "", 1, false), "");
    EXPECT_EQ(fake::waits(), waits_before);
    EXPECT_EQ(fake::line_output(), "\r\n");
}

TEST_F(ClosingTest, ACallerWhoLetsThePromptWaitIsLoggedOff) {
    DoorSession s = remote_session(false);
    EXPECT_TRUE(ends_session([&] { pause_prompt(s); }));
    EXPECT_EQ(fake::line_output(),
              "Press ANY KEY to continue: NO INPUT IN 3 MINUTES! YOU'RE LOGGED OFF!\r\n");
}

TEST_F(ClosingTest, EndSessionShowsTheClosingLinesAndClosesEverything) {
    DoorSession s = remote_session(false);
    EXPECT_TRUE(ends_session([&] { end_session(s); }));
    EXPECT_EQ(fake::line_output(),
              "\x0c\r"
              "Returning to The Example Board\r\n"
              "Closing the DOOR... Try out some of these boards:\r\n"
              "\r\n"
              "The Starlight Exchange  (555) 010-4477\r\n"
              "Harbor Lights Online  (555) 013-2290\r\n"
              "\r\n"
              "Thanks for calling, and may your stars be kind!\r\n");
    EXPECT_TRUE(fake::line_closed());
}

TEST_F(ClosingTest, AfterALocalStartTheCallerReturnsToDosInTheClosingColours) {
    DoorSession s = local_session();
    s.color_mode = 2;
    s.ansi_enabled = true;
    EXPECT_TRUE(ends_session([&] { end_session(s); }));
    const platform::ScreenModel& screen = platform::local_screen();
    EXPECT_EQ(screen.row_text(1), "Returning to DOS" + std::string(64, ' '));
    EXPECT_EQ(screen.cell(1, 1).attribute, 0x09);
    EXPECT_EQ(screen.cell(2, 1).attribute, 0x0E);
    EXPECT_EQ(screen.cell(4, 1).attribute, 0x0F);
    EXPECT_EQ(screen.cell(7, 1).attribute, 0x09);
}

// Each closing line of a colour session is followed by its colour once more, and the
// attribute reset comes last, so that the caller's terminal goes back plain.
TEST_F(ClosingTest, WhileSnoopingAColourSessionEachLineIsFollowedByItsColourOnceMore) {
    DoorSession s = remote_session(true, true);
    EXPECT_TRUE(ends_session([&] { end_session(s); }));
    std::string blue = esc + "[0;1;34;40m";
    std::string yellow = esc + "[0;1;33;40m";
    std::string white = esc + "[0;1;37;40m";
    auto line = [&](const std::string& colour, const std::string& text) {
        return colour + text + "\r" + reset + "\n" + colour;
    };
    EXPECT_EQ(visible(fake::line_output()),
              visible(esc + "[2J" + esc + "[H\r" + line(blue, "Returning to The Example Board") +
                      line(yellow, "Closing the DOOR... Try out some of these boards:") +
                      line(yellow, "") + line(white, "The Starlight Exchange  (555) 010-4477") +
                      line(white, "Harbor Lights Online  (555) 013-2290") + line(white, "") +
                      line(blue, "Thanks for calling, and may your stars be kind!") + reset));
    EXPECT_TRUE(fake::line_closed());
}

}  // namespace
