// The session clock and the watches that run after every text: the time limit,
// the time-left warning and the carrier.
#include "terminal/watches.h"

#include <gtest/gtest.h>

#include "platform/console.h"
#include "terminal/exit_door.h"
#include "terminal/output.h"
#include "terminal/session_clock.h"
#include "tests/support/session_fixture.h"

namespace {

class WatchesTest : public FakePlatformTest {};

TEST_F(WatchesTest, StartClockSetsTheDeadlineAndTheColourFlag) {
    DoorSession s = remote_session(true);
    s.max_minutes = 30;
    s.ansi_enabled = false;
    start_clock(s);
    EXPECT_EQ(s.session_deadline, 14 * 3600 + 5 * 60 + 9 + 30 * 60);
    EXPECT_TRUE(s.ansi_enabled);
    s.color_mode = 1;
    start_clock(s);
    EXPECT_FALSE(s.ansi_enabled);
}

TEST_F(WatchesTest, TheTimeLimitMessageIsSentOnceAndEndsTheSession) {
    DoorSession s = remote_session(false);
    s.max_minutes = 10;
    s.warn_minutes = 0;  // no warnings in this test
    start_clock(s);
    fake::advance_clock(600);
    send_line(s, "on time");
    fake::advance_clock(1);
    EXPECT_TRUE(ends_session([&] { send_line(s, "late"); }));
    EXPECT_EQ(fake::line_output(), "on time\r\nlate\r\nTIME LIMIT EXCEEDED!\r\n");
    EXPECT_FALSE(fake::line_closed()) << "the immediate end closes nothing itself";
}

TEST_F(WatchesTest, TheDeadlineIsReachedAcrossMidnight) {
    fake::set_clock(1990, 12, 31, 23 * 3600 + 58 * 60);
    DoorSession s = remote_session(false);
    s.max_minutes = 5;
    s.warn_minutes = 0;
    start_clock(s);
    fake::advance_clock(300);  // 00:03:00 on 1 January: the deadline itself
    send_line(s, "still here");
    fake::advance_clock(1);
    EXPECT_TRUE(ends_session([&] { send_line(s, "past"); }));
    EXPECT_EQ(fake::line_output(), "still here\r\npast\r\nTIME LIMIT EXCEEDED!\r\n");
}

TEST_F(WatchesTest, TheCallerIsWarnedAtTwoOneAndNoMinutesLeft) {
    DoorSession s = remote_session(false);
    s.max_minutes = 3;
    start_clock(s);
    double previous = 0;
    for (double elapsed : {0.0, 1.0, 30.0, 61.0, 90.0, 121.0, 179.0, 180.0}) {
        fake::advance_clock(elapsed - previous);
        previous = elapsed;
        send_line(s, "t" + std::to_string(static_cast<int>(elapsed)));
    }
    fake::advance_clock(1);
    EXPECT_TRUE(ends_session([&] { send_line(s, "t181"); }));
    EXPECT_EQ(visible(fake::line_output()),
              visible("t0\r\n"
                      "t1\r\n\a\r** YOU HAVE 2 MINUTES REMAINING!! **\r\n"
                      "t30\r\n"
                      "t61\r\n\a\r** YOU HAVE 1 MINUTES REMAINING!! **\r\n"
                      "t90\r\n"
                      "t121\r\n\a\r** YOU HAVE 0 MINUTES REMAINING!! **\r\n"
                      "t179\r\n"
                      "t180\r\n"
                      "t181\r\n"
                      "TIME LIMIT EXCEEDED!\r\n"));
    EXPECT_EQ(s.warn_minutes, 0);
}

TEST_F(WatchesTest, ALocalSessionSeesTheWarningWithoutTheBell) {
    DoorSession s = local_session();
    s.max_minutes = 2;
    start_clock(s);
    send_line(s, "x");
    EXPECT_EQ(platform::local_screen().row_text(1), "x" + std::string(79, ' '));
    std::string warning = "** YOU HAVE 2 MINUTES REMAINING!! **";
    EXPECT_EQ(platform::local_screen().row_text(2),
              warning + std::string(80 - warning.size(), ' '));
    EXPECT_EQ(fake::line_output(), "");
}

TEST_F(WatchesTest, CarrierLostInTheMiddleOfAnOutputEndsTheSession) {
    for (bool snoop : {true, false}) {
        fake::reset();
        DoorSession s = remote_session(false, snoop);
        fake::drop_carrier(0);
        try {
            send_line(s, "text");
            ADD_FAILURE() << "the output returned";
        } catch (const DoorExit& e) {
            EXPECT_EQ(e.kind, ExitKind::close_all) << snoop;
        }
        EXPECT_EQ(fake::line_output(), "text\r\n") << "the text has been written by then";
        EXPECT_TRUE(fake::line_closed());
        std::string shown =
            "text\n" + (snoop ? "(**CARRIER DROPPED**)\n" + std::string(23, '\n') : std::string(24, '\n'));
        EXPECT_EQ(platform::local_screen().dump(), shown) << snoop;
    }
}

TEST_F(WatchesTest, ALocalSessionHasNoCarrierToWatch) {
    DoorSession s = local_session();
    fake::drop_carrier(0);
    EXPECT_FALSE(ends_session([&] {
        send_line(s, "fine");
        check_carrier(s);
    }));
    EXPECT_EQ(platform::local_screen().row_text(1), "fine" + std::string(76, ' '));
}

}  // namespace
