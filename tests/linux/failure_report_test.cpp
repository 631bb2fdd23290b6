// The real program failing at start-up, as a sysop meets it: QELMO.ERR gains its
// line as before, and once the terminal is given back one plain line goes to
// standard error and the same line to the system log (ident siderix, the user
// facility): the node, the error number, what failed in words, the file or port,
// and the system's reason. A caller whose line the board handed over open sees the
// log line. The system log is the test's own (a private /dev/log), never the
// machine's journal.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/door_harness.h"
#include "tests/support/private_syslog.h"
#include "tests/support/pty_pair.h"
#include "tests/support/socket_connection.h"

namespace {

using namespace door_test;

// Everything read from `fd` until its writers have all gone (or `limit_ms`).
std::string read_to_end(int fd, int limit_ms = 5000) {
    std::string bytes;
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limit_ms);
    while (Clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0)
            continue;
        char chunk[4096];
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n <= 0)
            break;
        bytes.append(chunk, static_cast<std::size_t>(n));
    }
    return bytes;
}

// A pipe whose ends close on exec; the door gets one end by dup2.
struct Pipe {
    int read_end = -1, write_end = -1;
    Pipe() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) == 0) {
            read_end = fds[0];
            write_end = fds[1];
        }
    }
    ~Pipe() {
        close_write();
        if (read_end >= 0)
            ::close(read_end);
    }
    void close_write() {
        if (write_end >= 0)
            ::close(write_end);
        write_end = -1;
    }
};

// The entry that glibc's syslog(3) sends for `line` at the error priority of the
// user facility: "<11>", the time as "Mmm dd hh:mm:ss", " siderix[pid]: ", the line.
bool is_syslog_entry(const std::string& entry, pid_t pid, const std::string& line) {
    std::string after_time = " siderix[" + std::to_string(pid) + "]: " + line;
    const std::string time_shape = "Aaa ?d dd:dd:dd";
    if (entry.size() != 4 + time_shape.size() + after_time.size() || !entry.starts_with("<11>") ||
        !entry.ends_with(after_time))
        return false;
    for (std::size_t i = 0; i < time_shape.size(); ++i) {
        char c = entry[4 + i], want = time_shape[i];
        bool digit = c >= '0' && c <= '9';
        if ((want == 'd' && !digit) || (want == '?' && !digit && c != ' ') ||
            (want == 'A' && !(c >= 'A' && c <= 'Z')) || (want == 'a' && !(c >= 'a' && c <= 'z')) ||
            ((want == ' ' || want == ':') && c != want))
            return false;
    }
    return true;
}

// One start that fails: the files of the door's directory (a name mapped to its
// bytes; "@" in a file stands for the directory's path), the arguments, the code,
// and the words after "siderix: node N: error C: " ("@" again the directory).
struct StartFailure {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::string> arguments;
    int code;
    std::string node;
    std::string words;
};

std::string with_directory(std::string text, const std::string& directory) {
    for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at))
        text.replace(at, 1, directory), at += directory.size();
    return text;
}

// A DORINFO1.DEF that ends after its first `lines` lines.
std::string dorinfo_lines(int lines) {
    std::string full = dorinfo("MARY", "CALLER"), cut;
    std::size_t at = 0;
    for (int i = 0; i < lines; ++i) {
        std::size_t end = full.find("\r\n", at) + 2;
        cut += full.substr(at, end - at);
        at = end;
    }
    return cut;
}

// Every way a board start can fail before the caller's visit begins. The caller's
// line is no line the board hands over open here, so he sees nothing; the sysop
// reads the failure on standard error and in the log.
TEST(FailureReportTest, EveryStartUpFailureIsToldInWordsOnStandardErrorAndInTheLog) {
    syslog_test::PrivateSyslog log;
    if (!log.usable())
        GTEST_SKIP() << log.why_not();
    const std::string cfg = "SIDERIX.CFG";
    const std::vector<StartFailure> cases = {
        {"no configuration file",
         {},
         {"1"},
         53,
         "1",
         "cannot open configuration file @/SIDERIX.CFG: No such file or directory"},
        {"a configuration file of three lines",
         {{cfg, "John\r\nSysop\r\ndorinfo1.def\r\n"}},
         {"1"},
         62,
         "1",
         "cannot read line 4 of configuration file @/SIDERIX.CFG: it has only 3 lines"},
        {"an empty configuration file",
         {{cfg, ""}},
         {"1"},
         62,
         "1",
         "cannot read line 1 of configuration file @/SIDERIX.CFG: it is empty"},
        {"a drop file in a directory that is not there",
         {{cfg, board_config("nodes/node1/dorinfo1.def", "@/line")}},
         {"2"},
         76,
         "2",
         "cannot open drop file @/NODES/NODE1/DORINFO1.DEF: No such file or directory"},
        {"a drop file under a plain file",
         {{cfg, board_config("plain/dorinfo1.def", "@/line")}, {"plain", "x"}},
         {"1"},
         76,
         "1",
         "cannot open drop file @/plain/DORINFO1.DEF: Not a directory"},
        {"no drop file, no node number",
         {{cfg, board_config("dorinfo1.def", "@/line")}},
         {"/M"},
         53,
         "1",
         "cannot open drop file @/DORINFO1.DEF: No such file or directory"},
        {"a DORINFO1.DEF of four lines",
         {{cfg, board_config("dorinfo1.def", "@/line")}, {"dorinfo1.def", dorinfo_lines(4)}},
         {"1"},
         62,
         "1",
         "cannot read line 5 of drop file @/dorinfo1.def: it has only 4 lines"},
        {"a DOOR32.SYS of two lines",
         {{cfg, board_config("door32.sys", "@/line")}, {"DOOR32.SYS", "2\r\n5\r\n"}},
         {"1"},
         62,
         "1",
         "cannot read line 3 of drop file @/DOOR32.SYS: it has only 2 lines"},
        {"a DOOR.SYS of ten lines",
         {{cfg, board_config("door.sys", "@/line")},
          {"DOOR.SYS", "COM1:\r\n2400\r\n8\r\n1\r\nN\r\nY\r\nY\r\nY\r\nY\r\nMARY CALLER\r\n"}},
         {"1"},
         62,
         "1",
         "cannot read line 11 of drop file @/DOOR.SYS: it has only 10 lines"},
        {"a CALLINFO.BBS of one line",
         {{cfg, board_config("callinfo.bbs", "@/line")}, {"CALLINFO.BBS", "MARY CALLER\r\n"}},
         {"1"},
         62,
         "1",
         "cannot read line 2 of drop file @/CALLINFO.BBS: it has only 1 line"},
        {"an empty PCBOARD.SYS",
         {{cfg, board_config("pcboard.sys", "@/line")}, {"PCBOARD.SYS", ""}},
         {"1", "/P=14"},
         62,
         "1",
         "cannot read record 1 of drop file @/PCBOARD.SYS: it is empty"},
        {"a MESSAGES file without the node's record",
         {{cfg, board_config("messages", "@/line")},
          {"MESSAGES", messages_record("MARY CALLER") + messages_record("JOHN DOE")}},
         {"3"},
         62,
         "3",
         "cannot read record 3 of drop file @/MESSAGES: it has only 2 records"},
        {"a port that is not there",
         {{cfg, board_config("dorinfo1.def", "@/no-such-line")},
          {"dorinfo1.def", dorinfo("MARY", "CALLER")}},
         {"1"},
         68,
         "1",
         "cannot open port @/no-such-line: No such file or directory"},
        {"a port that is a plain file",
         {{cfg, board_config("dorinfo1.def", "@/plain")},
          {"plain", ""},
          {"dorinfo1.def", dorinfo("MARY", "CALLER")}},
         {"1"},
         68,
         "1",
         "cannot use port @/plain: it is no serial line (Inappropriate ioctl for device)"},
        {"a port of no known kind",
         {{cfg, board_config("dorinfo1.def", "LPT1")}, {"dorinfo1.def", dorinfo("MARY", "CALLER")}},
         {"1"},
         68,
         "1",
         "cannot open port LPT1: no such port (COM1, COM2, a device path, STDIO or TELNET:n)"},
        {"a telnet port on no socket",
         {{cfg, board_config("dorinfo1.def", "TELNET:9")},
          {"dorinfo1.def", dorinfo("MARY", "CALLER")}},
         {"1"},
         68,
         "1",
         "cannot use port TELNET:9: descriptor 9 is no open stream socket"},
    };
    for (const StartFailure& c : cases) {
        SCOPED_TRACE(c.name);
        DoorDirectory directory;
        for (const auto& [name, bytes] : c.files)
            directory.write(name, with_directory(bytes, directory.path()));
        Pipe error;
        DoorLaunch launch;
        launch.arguments = c.arguments;
        launch.err_fd = error.write_end;
        launch.in_child = log.in_child();
        Door door(directory, launch);
        error.close_write();
        std::string said = read_to_end(error.read_end);
        DoorEnd end = door.wait_end(5000);
        ASSERT_TRUE(end.exited_with_zero()) << end.status;
        std::string line = "siderix: node " + c.node + ": error " + std::to_string(c.code) + ": " +
                           with_directory(c.words, directory.path());
        EXPECT_EQ(said, line + "\n");
        std::vector<std::string> entries = log.entries();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_TRUE(is_syslog_entry(entries[0], door.pid(), line)) << entries[0];
        std::vector<std::string> logged = crlf_lines(directory.read("QELMO.ERR"));
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_TRUE(is_error_line(logged[0], c.code)) << logged[0];
    }
}

// The line the board hands over is open before the door starts: on standard I/O
// and on the board's telnet connection the caller sees the log line, CR LF, and
// nothing more, though set-up never got so far as to open his line. Where standard
// error is his line too (a board that gives the door his terminal or connection
// for all three, inetd), the words go to the system log only.
TEST(FailureReportTest, ACallerOnAHandedOverLineSeesTheLogLine) {
    syslog_test::PrivateSyslog log;
    if (!log.usable())
        GTEST_SKIP() << log.why_not();
    const std::pair<bool, bool> cases[] = {
        {false, false}, {false, true}, {true, false}, {true, true}};
    for (auto [telnet, shared_error] : cases) {
        SCOPED_TRACE(std::string(telnet ? "telnet" : "standard I/O") +
                     (shared_error ? ", standard error on the line" : ""));
        DoorDirectory directory;
        socket_test::Connection connection{socket_test::Transport::tcp_loopback};
        directory.write("SIDERIX.CFG",
                        board_config("dorinfo1.def", telnet ? connection.port() : "STDIO"));
        Pipe error, output;
        DoorLaunch launch;
        launch.arguments = {"4"};
        launch.err_fd = error.write_end;
        launch.in_child = log.in_child();
        if (telnet)
            launch.inherited_fd = connection.door();
        else
            launch.out_fd = output.write_end;
        if (shared_error)
            launch.err_fd = telnet ? connection.door() : output.write_end;
        Door door(directory, launch);
        error.close_write();
        output.close_write();
        std::string said = read_to_end(error.read_end);
        ASSERT_TRUE(door.wait_end(5000).exited_with_zero());
        std::string seen;
        if (telnet) {
            ::close(connection.door());
            seen = read_to_end(connection.caller());
        } else {
            seen = read_to_end(output.read_end);
        }
        std::vector<std::string> logged = crlf_lines(directory.read("QELMO.ERR"));
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_TRUE(is_error_line(logged[0], 53)) << logged[0];
        EXPECT_EQ(seen, logged[0] + "\r\n");
        std::string line = "siderix: node 4: error 53: cannot open drop file " +
                           directory.path_of("DORINFO1.DEF") + ": No such file or directory";
        EXPECT_EQ(said, shared_error ? "" : line + "\n");
        std::vector<std::string> entries = log.entries();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_TRUE(is_syslog_entry(entries[0], door.pid(), line)) << entries[0];
    }
}

// On the sysop's own terminal the line comes after the console's screen has been
// left, on the terminal as it was, where it stays to be read.
TEST(FailureReportTest, OnTheSysopsTerminalTheLineComesAfterTheScreenIsGivenBack) {
    syslog_test::PrivateSyslog log;
    if (!log.usable())
        GTEST_SKIP() << log.why_not();
    DoorDirectory directory;
    directory.write("SIDERIX.CFG", board_config("dorinfo1.def", directory.path_of("line")));
    PtyPair console;
    DoorLaunch launch = on_console(console, {"1"});
    launch.err_fd = console.slave();
    launch.in_child = log.in_child();
    Door door(directory, launch);
    console.close_slave();
    Transcript screen(console.master());
    ASSERT_TRUE(door.wait_end(5000).exited_with_zero());
    screen.wait_quiet();
    screen.stop();
    std::string shown = screen.text();
    std::string line = "siderix: node 1: error 53: cannot open drop file " +
                       directory.path_of("DORINFO1.DEF") + ": No such file or directory";
    // The pseudo-terminal turns the line end into CR LF.
    std::size_t left = shown.rfind("\x1b[?1049l");
    ASSERT_NE(left, std::string::npos) << shown;
    EXPECT_TRUE(shown.ends_with(line + "\r\n")) << shown;
    EXPECT_LT(left, shown.size() - line.size() - 2);
    EXPECT_EQ(log.entries().size(), 1u);
}

}  // namespace
