// The output layer: what the caller receives for each text, byte for byte, and what
// the local screen shows.
#include "terminal/output.h"

#include <gtest/gtest.h>

#include "platform/console.h"
#include "platform/door_error.h"
#include "terminal/error_trap.h"
#include "terminal/input.h"
#include "terminal/session_clock.h"
#include "terminal/terminal_state.h"
#include "tests/support/session_fixture.h"

namespace {

class OutputTest : public FakePlatformTest {};

const std::string esc = "\x1b";

TEST_F(OutputTest, EachTextReachesTheCallerAsItsBytesWithLineEndsAndResets) {
    struct Case {
        const char* name;
        bool color;
        int text_color;
        bool line;
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"send_line plain", false, 7, true, "Hi", "Hi\r\n"},
        {"send_text plain", false, 7, false, "Hi", "Hi"},
        {"send_line empty plain", false, 7, true, "", "\r\n"},
        {"send_line colour", true, 14, true, "Hi", esc + "[0;1;33;40mHi\r" + esc + "[0m\n"},
        {"send_text empty colour", true, 7, false, "", esc + "[0;37;40m" + esc + "[0m"},
        {"send_line empty colour", true, 9, true, "", esc + "[0;1;34;40m\r" + esc + "[0m\n"},
    };
    for (const Case& c : cases) {
        fake::reset();
        DoorSession s = remote_session(c.color);
        s.terminal->text_color = c.text_color;
        if (c.line)
            send_line(s, c.text);
        else
            send_text(s, c.text);
        EXPECT_EQ(visible(fake::line_output()), visible(c.expected)) << c.name;
        EXPECT_EQ(fake::line_writes().size(), 1u) << c.name << ": one write per text";
    }
}

TEST_F(OutputTest, ClearScreenSendsTheClearOfTheModeAndCr) {
    DoorSession plain = remote_session(false);
    clear_screen(plain);
    EXPECT_EQ(fake::line_output(), "\x0c\r");
    fake::reset();
    DoorSession color = remote_session(true);
    clear_screen(color);
    EXPECT_EQ(fake::line_output(), esc + "[2J" + esc + "[H\r");
}

TEST_F(OutputTest, LocalModeWritesNothingToTheLineAndShowsTheTextLocally) {
    DoorSession s = local_session();
    s.color_mode = 2;
    s.ansi_enabled = true;
    s.terminal->text_color = 14;
    send_text(s, "Hello ");
    send_line(s, "there");
    send_line(s, "next");
    EXPECT_EQ(fake::line_output(), "");
    EXPECT_EQ(platform::local_screen().row_text(1).substr(0, 12), "Hello there ");
    EXPECT_EQ(platform::local_screen().row_text(2).substr(0, 5), "next ");
    EXPECT_EQ(platform::local_screen().cell(1, 1).attribute, 0x0E);
    EXPECT_EQ(platform::local_screen().cursor_row(), 3);
}

// Unseen while the sysop does not snoop, the caller's screen is kept for his F9.
TEST_F(OutputTest, ARemoteSessionWithoutSnoopKeepsTheCallersScreenUnseen) {
    DoorSession s = remote_session(false, false);
    platform::local_screen().set_window(1, 23);
    platform::local_screen().write_text("old text ");
    send_line(s, "for the caller");
    EXPECT_EQ(platform::local_screen().row_text(1).substr(0, 24), "old text for the caller ");
    EXPECT_FALSE(platform::local_screen().window_shown());
    clear_screen(s);
    EXPECT_EQ(platform::local_screen().row_text(1), std::string(80, ' '));
    EXPECT_EQ(fake::line_output(), "for the caller\r\n\x0c\r");
}

TEST_F(OutputTest, ASnoopedRemoteSessionMirrorsTheTextLocally) {
    DoorSession s = remote_session(false, true);
    send_line(s, "both screens");
    EXPECT_EQ(platform::local_screen().row_text(1).substr(0, 13), "both screens ");
    EXPECT_EQ(fake::line_output(), "both screens\r\n");
}

TEST_F(OutputTest, TextAfterAFullRowGoesOnTheNextRowAfterTheTimeLeftRefresh) {
    DoorSession s = local_session();
    platform::local_screen().set_window(1, 23);
    send_text(s, std::string(80, 'a'));
    send_text(s, "Z");
    EXPECT_EQ(platform::local_screen().row_text(1), std::string(80, 'a'));
    EXPECT_EQ(platform::local_screen().row_text(2).substr(0, 2), "Z ");
}

TEST_F(OutputTest, PlainModeLeavesTheLocalColourAsItWas) {
    DoorSession s = local_session();
    platform::local_screen().set_color(3, 0);
    s.terminal->text_color = 14;
    send_text(s, "x");
    EXPECT_EQ(platform::local_screen().cell(1, 1).attribute, 0x03);
}

TEST_F(OutputTest, APassingDeviceErrorIsRetriedAndNothingIsLost) {
    DoorSession s = remote_session(false);
    fake::fail_line_writes(2);
    send_line(s, "retried");
    EXPECT_EQ(fake::line_output(), "retried\r\n");
}

TEST_F(OutputTest, ADeviceErrorThatKeepsFailingIsPassedOn) {
    DoorSession s = remote_session(false);
    fake::fail_line_writes(1000);
    try {
        send_line(s, "lost");
        FAIL() << "the write error was swallowed";
    } catch (const DoorError& e) {
        EXPECT_EQ(e.code, error_code::device_io);
    }
}

// A caller who takes nothing holds a write no longer than to the session's next
// deadline and two seconds beyond: its time limit for a text, the inactivity
// deadline for the echo and the line end of a read; in the error trap one second
// for all its writes together. At 14:05:09 with 30 minutes to go, the limit strikes at 14:35:10; a
// read started then times out at 14:08:10; the caller's key comes at 14:05:10.
TEST_F(OutputTest, AWriteMayWaitForRoomUntilTheSessionsNextDeadline) {
    DoorSession s = remote_session(false);
    s.max_minutes = 30;
    start_clock(s);
    send_text(s, "x");
    fake::remote_keys("G");
    EXPECT_EQ(read_line(s, "", 1, false), "G");
    EXPECT_TRUE(ends_session([&] { error_trap(s, 53, "a failure"); }));
    EXPECT_EQ(fake::line_output(),
              "xG\r\n" + error_log_line(s, 53, platform::read_clock()) + "\r\n");
    EXPECT_EQ(fake::write_allowances(), (std::vector<long>{1803000, 182000, 182000, 1000}));
}

}  // namespace
