// The error trap: the line the caller and the sysop see, the log it appends to,
// and how it ends, in a running session and during start-up.
#include "terminal/error_trap.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/console.h"
#include "platform/door_error.h"
#include "tests/support/session_fixture.h"
#include "visit/run_session.h"

namespace {

class ErrorTrapTest : public FakePlatformTest {};

const std::string logged_53 =
    "Error>  53  File> Your Siderix! - Version 2.1  Date> 12-21-1990/14:05:09";

// Runs the trap and gives back how it ended.
ExitKind trap_exit(DoorSession& s, int code, const std::string& words = "a failure") {
    try {
        error_trap(s, code, words);
    } catch (const DoorExit& e) {
        return e.kind;
    }
    ADD_FAILURE() << "the trap returned";
    return ExitKind::close_all;
}

std::string padded(const std::string& text) {
    return text + std::string(80 - text.size(), ' ');
}

TEST_F(ErrorTrapTest, TheLogLineHasItsFieldsAndDateFormat) {
    DoorSession s = local_session();
    platform::ClockReading morning = platform::clock_reading_for(2003, 1, 5, 7 * 3600 + 4 * 60 + 3);
    EXPECT_EQ(error_log_line(s, 62, morning),
              "Error>  62  File> Your Siderix! - Version 2.1  Date> 01-05-2003/07:04:03");
    platform::ClockReading evening =
        platform::clock_reading_for(1991, 12, 31, 23 * 3600 + 59 * 60 + 59);
    EXPECT_EQ(error_log_line(s, 5, evening),
              "Error>  5  File> Your Siderix! - Version 2.1  Date> 12-31-1991/23:59:59");
}

TEST_F(ErrorTrapTest, ARemoteFailureIsShownToTheCallerLoggedAndEndsAtOnce) {
    DoorSession s = remote_session(false, true);
    EXPECT_EQ(trap_exit(s, 53), ExitKind::immediate);
    EXPECT_EQ(fake::line_output(), logged_53 + "\r\n");
    EXPECT_EQ(platform::local_screen().row_text(1), padded(logged_53));
    EXPECT_EQ(read_file("QELMO.ERR"), logged_53 + "\r\n");
}

TEST_F(ErrorTrapTest, TheLogIsAppendedToAndNeverTruncated) {
    write_file("QELMO.ERR", "an earlier line\r\n");
    DoorSession first = local_session();
    trap_exit(first, 53);
    fake::advance_clock(3600);
    DoorSession second = local_session();
    trap_exit(second, 57);
    EXPECT_EQ(read_file("QELMO.ERR"),
              "an earlier line\r\n" + logged_53 +
                  "\r\n"
                  "Error>  57  File> Your Siderix! - Version 2.1  Date> 12-21-1990/15:05:09\r\n");
}

TEST_F(ErrorTrapTest, ALostCallerEndsTheSessionQuietly) {
    DoorSession s = remote_session(false, true);
    fake::drop_carrier(0);
    EXPECT_EQ(trap_exit(s, 53), ExitKind::close_all);
    EXPECT_EQ(fake::line_output(), "");
    EXPECT_TRUE(fake::line_closed());
    EXPECT_FALSE(std::filesystem::exists("QELMO.ERR"));
}

TEST_F(ErrorTrapTest, BeforeSetUpTheLineIsShownLocallyAndStillLogged) {
    DoorSession s = new_session();
    s.title = "Your Siderix! - Version 2.1";
    EXPECT_EQ(trap_exit(s, 53), ExitKind::immediate);
    EXPECT_EQ(platform::local_screen().row_text(1), padded(logged_53));
    EXPECT_EQ(read_file("QELMO.ERR"), logged_53 + "\r\n");
    EXPECT_FALSE(fake::line_open());
}

TEST_F(ErrorTrapTest, ABoardStartWithoutItsConfigurationIsLogged) {
    EXPECT_EQ(run_session("1"), 0);
    EXPECT_EQ(read_file("QELMO.ERR"), logged_53 + "\r\n");
    EXPECT_EQ(platform::local_screen().row_text(1), padded(logged_53));
    EXPECT_EQ(fake::line_output(), "");
}

TEST_F(ErrorTrapTest, AFailureInsideTheTrapEndsTheRunWithoutASecondAttempt) {
    std::filesystem::create_directory("QELMO.ERR");  // the log cannot be opened
    DoorSession s = remote_session(false);
    try {
        error_trap(s, 53, "a failure");
        FAIL() << "the trap returned";
    } catch (const DoorError&) {
    } catch (const DoorExit&) {
        FAIL() << "the trap ended as if the log had been written";
    }
    EXPECT_EQ(fake::line_output(), logged_53 + "\r\n") << "shown once";
}

// The log is written before the line is shown, so the time limit that ends the
// session on the way out leaves the failure logged.
TEST_F(ErrorTrapTest, APassedTimeLimitEndsTheSessionAfterTheLogIsWritten) {
    DoorSession s = remote_session(false);
    s.warn_minutes = 0;
    fake::advance_clock(999 * 60 + 1);
    const std::string logged =
        "Error>  53  File> Your Siderix! - Version 2.1  Date> 12-22-1990/06:44:10";
    EXPECT_EQ(trap_exit(s, 53), ExitKind::immediate);
    EXPECT_EQ(fake::line_output(), logged + "\r\nTIME LIMIT EXCEEDED!\r\n");
    EXPECT_EQ(read_file("QELMO.ERR"), logged + "\r\n");
}

TEST_F(ErrorTrapTest, TheSysopKeysWaitWhileTheTrapRecordsTheFailure) {
    DoorSession s = remote_session(false);
    fake::sysop_key(platform::SysopKey::f8, 0);
    EXPECT_EQ(trap_exit(s, 53), ExitKind::immediate);
    EXPECT_EQ(fake::line_output(), logged_53 + "\r\n");
    EXPECT_EQ(read_file("QELMO.ERR"), logged_53 + "\r\n");
}

// Before set-up has opened the line, a caller whose line the board handed over open
// (standard I/O, a telnet socket) is sent the log line plain; one on a serial port
// is not, since his speed is not known yet.
TEST_F(ErrorTrapTest, BeforeSetUpOnlyAHandedOverLineIsSentTheLogLine) {
    for (const char* port : {"STDIO", "TELNET:5", "COM1", "/dev/ttyUSB0", ""}) {
        SCOPED_TRACE(port);
        fake::reset();
        DoorSession s = new_session();
        s.title = "Your Siderix! - Version 2.1";
        s.com_port = port;
        EXPECT_EQ(trap_exit(s, 53), ExitKind::immediate);
        bool handed_over = std::string(port) == "STDIO" || std::string(port) == "TELNET:5";
        EXPECT_EQ(fake::line_open(), handed_over);
        EXPECT_EQ(fake::line_output(), handed_over ? logged_53 + "\r\n" : "");
        if (handed_over) {
            EXPECT_EQ(fake::line_port(), port);
        }
    }
}

// The words of the failure are kept for the sysop with the node and the number, and
// told once the run has given the terminal back; a start without a node number is
// node 1, a fractional node stands as given.
TEST_F(ErrorTrapTest, TheFailureIsToldInWordsOnceTheRunIsOver) {
    DoorSession s = remote_session(false);
    s.node_number = 2.5f;
    trap_exit(s, 61, "cannot write /bbs/SIDERIX.DAT: No space left on device");
    EXPECT_EQ(
        s.terminal->failure_report,
        "siderix: node 2.5: error 61: cannot write /bbs/SIDERIX.DAT: No space left on device");
    EXPECT_EQ(failure_report_line(new_session(), 53, "a failure"),
              "siderix: node 1: error 53: a failure");

    DoorSession run = new_session();
    run_session(run, "7");
    const std::string told = "siderix: node 7: error 53: cannot open configuration file " +
                             directory_ + "/SIDERIX.CFG: No such file or directory";
    EXPECT_EQ(fake::standard_error(), told + "\n");
    EXPECT_EQ(fake::system_log(), std::vector<std::string>{"error: " + told});
}

}  // namespace
