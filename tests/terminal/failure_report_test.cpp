// Where the words of a trapped failure go once the run is over: standard error, the
// system's log, the journal once, and the door's own log only where nothing else
// would reach the sysop.
#include "terminal/failure_report.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "terminal/error_trap.h"
#include "tests/support/session_fixture.h"
#include "visit/run_session.h"

namespace {

class FailureReportTest : public FakePlatformTest {};

using platform::ErrorStream;

const std::string told = "siderix: node 1: error 53: cannot open drop file /bbs/DORINFO1.DEF";

// A session whose run the error trap ended with `told` (its QELMO.ERR line stamped
// 12-21-1990/14:05:09).
DoorSession trapped_session() {
    DoorSession s = local_session();
    try {
        error_trap(s, 53, "cannot open drop file /bbs/DORINFO1.DEF");
    } catch (const DoorExit&) {
    }
    return s;
}

// Each place standard error can lead, with and without a system log: the line is
// told at least once, on standard error where the sysop reads it, to the log where
// one listens, and never twice into the journal. The door's own log takes it only
// where neither reaches him.
TEST_F(FailureReportTest, TheLineGoesWhereTheSysopReadsItAndIntoTheJournalOnce) {
    struct Case {
        const char* name;
        ErrorStream stream;
        bool reaches_caller;
        bool system_log;
        bool on_standard_error;
        bool in_system_log;
        bool in_own_log;
    };
    const Case cases[] = {
        {"a terminal or a board's log", ErrorStream::readable, false, true, true, true, false},
        {"a terminal, no system log", ErrorStream::readable, false, false, true, false, false},
        {"the journal", ErrorStream::journal, false, true, false, true, false},
        {"the journal, no system log", ErrorStream::journal, false, false, true, false, false},
        {"the caller's line", ErrorStream::readable, true, true, false, true, false},
        {"the caller's line, no system log", ErrorStream::readable, true, false, false, false,
         true},
        {"/dev/null", ErrorStream::discarded, false, true, false, true, false},
        {"/dev/null, no system log", ErrorStream::discarded, false, false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake::reset();
        std::filesystem::remove("SIDERIX.LOG");
        DoorSession s = trapped_session();
        fake::set_standard_error_stream(c.stream);
        fake::set_standard_error_reaches_caller(c.reaches_caller);
        fake::set_system_log_reachable(c.system_log);
        tell_failure(s);
        EXPECT_EQ(fake::standard_error(), c.on_standard_error ? told + "\n" : "");
        EXPECT_EQ(fake::system_log(), c.in_system_log ? std::vector<std::string>{"error: " + told}
                                                      : std::vector<std::string>{});
        EXPECT_EQ(read_file("SIDERIX.LOG"),
                  c.in_own_log ? "12-21-1990/14:05:09 " + told + "\r\n" : "");
    }
}

// A board that reads its doors' standard error through a pipe or a socket may show
// it to the caller (Synchronet does for a door on standard I/O). With the caller on
// standard I/O, or perhaps there (the configuration was never read), the line there
// leaves the file out and says where the whole line is: the system log, else
// SIDERIX.LOG, which then takes it; a pointer to a log that could not be written is
// left off. A terminal other than the caller's, the journal, and a caller on another
// line keep the rules above, and so does a line that names no file.
TEST_F(FailureReportTest, WhereTheCallerMayReadStandardErrorTheFileIsLeftOut) {
    const std::string path_words =
        "cannot open drop file /bbs/DORINFO1.DEF: No such file or directory";
    const std::string brief_words = "cannot open drop file: No such file or directory";
    const std::string whole = "siderix: node 1: error 53: " + path_words;
    const std::string brief = "siderix: node 1: error 53: " + brief_words;
    const std::string no_file = "siderix: node 1: error 53: no drop file named: /D= gives no path";
    struct Case {
        const char* name;
        std::string port;
        ErrorStream stream;
        bool system_log;
        bool own_log_writable;
        bool names_a_file;
        std::string said;
        bool in_system_log;
        std::string in_own_log;
    };
    const std::string stamp = "12-21-1990/14:05:09 ";
    const Case cases[] = {
        {"standard I/O, a pipe", "STDIO", ErrorStream::relay, true, true, true,
         brief + " (the whole line is in the system log)\n", true, ""},
        {"standard I/O, a pipe, no system log", "STDIO", ErrorStream::relay, false, true, true,
         brief + " (the whole line is in SIDERIX.LOG)\n", false, stamp + whole + "\r\n"},
        {"standard I/O, a pipe, no log that takes it", "STDIO", ErrorStream::relay, false, false,
         true, brief + "\n", false, ""},
        {"configuration not read, a pipe", "", ErrorStream::relay, true, true, true,
         brief + " (the whole line is in the system log)\n", true, ""},
        {"standard I/O, a terminal of the sysop's", "STDIO", ErrorStream::readable, true, true,
         true, whole + "\n", true, ""},
        {"standard I/O, the journal", "STDIO", ErrorStream::journal, true, true, true, "", true,
         ""},
        {"a serial line, a pipe", "COM1", ErrorStream::relay, true, true, true, whole + "\n", true,
         ""},
        {"a telnet connection, a pipe, no system log", "TELNET:3", ErrorStream::relay, false, true,
         true, whole + "\n", false, ""},
        {"standard I/O, a pipe, words that name no file", "STDIO", ErrorStream::relay, true, true,
         false, no_file + "\n", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake::reset();
        std::filesystem::remove_all("SIDERIX.LOG");
        if (!c.own_log_writable)
            std::filesystem::create_directory("SIDERIX.LOG");
        DoorSession s = local_session();
        s.com_port = c.port;
        try {
            if (c.names_a_file) {
                error_trap(s, 53, path_words, brief_words);
            } else {
                error_trap(s, 53, "no drop file named: /D= gives no path");
            }
        } catch (const DoorExit&) {
        }
        fake::set_standard_error_stream(c.stream);
        fake::set_system_log_reachable(c.system_log);
        tell_failure(s);
        EXPECT_EQ(fake::standard_error(), c.said);
        std::string told_whole = c.names_a_file ? whole : no_file;
        EXPECT_EQ(fake::system_log(), c.in_system_log
                                          ? std::vector<std::string>{"error: " + told_whole}
                                          : std::vector<std::string>{});
        if (c.own_log_writable) {
            EXPECT_EQ(read_file("SIDERIX.LOG"), c.in_own_log);
        }
        std::filesystem::remove_all("SIDERIX.LOG");
    }
}

// The own log is appended to, one line per failure, with QELMO.ERR's date and time
// (question marks for a clock that could not be read), and a control byte in the
// words shows as "?" so that a line stays one line.
TEST_F(FailureReportTest, TheOwnLogGainsOnePlainLinePerFailure) {
    fake::set_standard_error_stream(ErrorStream::discarded);
    fake::set_system_log_reachable(false);
    DoorSession first = local_session();
    try {
        error_trap(first, 76, "cannot open drop file /bbs/\r\nX\x1b[2J\x7f.DEF");
    } catch (const DoorExit&) {
    }
    tell_failure(first);
    fake::fail_clock();
    DoorSession second = new_session();
    run_session(second, "/O");
    EXPECT_EQ(read_file("SIDERIX.LOG"),
              "12-21-1990/14:05:09 siderix: node 1: error 76: cannot open drop file "
              "/bbs/??X?[2J?.DEF\r\n"
              "?\?-?\?-?\?\?\?/?\?:?\?:?\? siderix: node 1: error 6: clock cannot be read\r\n");
    EXPECT_EQ(fake::standard_error(), "");
}

// A run that ended without a failure tells nothing anywhere.
TEST_F(FailureReportTest, NoFailureNoWords) {
    fake::set_system_log_reachable(false);
    fake::set_standard_error_stream(ErrorStream::discarded);
    tell_failure(local_session());
    EXPECT_EQ(fake::standard_error(), "");
    EXPECT_TRUE(fake::system_log().empty());
    EXPECT_FALSE(std::filesystem::exists("SIDERIX.LOG"));
}

}  // namespace
