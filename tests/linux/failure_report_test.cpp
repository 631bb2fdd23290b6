// The real program failing at start-up, as a sysop meets it: QELMO.ERR gains its
// line as before, and once the terminal is given back one plain line goes to
// standard error and the same line to the system log (ident siderix, the user
// facility): the node, the error number, what failed in words, the file or port,
// and the system's reason. A caller whose line the board handed over open sees the
// log line. The system log is the test's own (a private /dev/log), never the
// machine's journal, or there is none, and the words go to SIDERIX.LOG beside
// QELMO.ERR where nothing else would take them; standard error that is the journal
// is left to the system log. A start that cannot be played for want of a console
// says so, and nothing of the sysop's screen is drawn on the caller's terminal.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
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
// the words after "siderix: node N: error C: " ("@" again the directory), and
// those that standard error shows instead where it may be the caller's to read
// (empty: the same words).
struct StartFailure {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::string> arguments;
    int code;
    std::string node;
    std::string words;
    std::string said = "";
};

// The date and time of an error log line: what follows "  Date> ".
std::string stamp_of(const std::string& logged) {
    return logged.substr(logged.rfind("  Date> ") + 8);
}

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
// reads the failure on standard error and in the log. Until the configuration is
// read the caller may be on standard I/O, where a board may show him standard
// error (a pipe here): there the line names no file and points to the log. A drop
// file that is not there is named as the configuration or /D= writes it.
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
         "cannot open configuration file @/SIDERIX.CFG: No such file or directory",
         "cannot open configuration file: No such file or directory (the whole line is in the "
         "system log)"},
        {"a configuration file of three lines",
         {{cfg, "John\r\nSysop\r\ndorinfo1.def\r\n"}},
         {"1"},
         62,
         "1",
         "cannot read line 4 of configuration file @/SIDERIX.CFG: it has only 3 lines",
         "cannot read line 4 of configuration file: it has only 3 lines (the whole line is in the "
         "system log)"},
        {"an empty configuration file",
         {{cfg, ""}},
         {"1"},
         62,
         "1",
         "cannot read line 1 of configuration file @/SIDERIX.CFG: it is empty",
         "cannot read line 1 of configuration file: it is empty (the whole line is in the system "
         "log)"},
        {"a drop file in a directory that is not there",
         {{cfg, board_config("nodes/node1/dorinfo1.def", "@/line")}},
         {"2"},
         76,
         "2",
         "cannot open drop file @/nodes/node1/dorinfo1.def: No such file or directory"},
        {"a drop file named by /D= in a folder that is not there",
         {{cfg, board_config("dorinfo1.def", "@/line")}},
         {"3", "/D=Nowhere/Door32.sys"},
         76,
         "3",
         "cannot open drop file @/Nowhere/Door32.sys: No such file or directory"},
        {"a drop file under a plain file",
         {{cfg, board_config("plain/dorinfo1.def", "@/line")}, {"plain", "x"}},
         {"1"},
         76,
         "1",
         "cannot open drop file @/plain/dorinfo1.def: Not a directory"},
        {"no drop file, no node number",
         {{cfg, board_config("dorinfo1.def", "@/line")}},
         {"/M"},
         53,
         "1",
         "cannot open drop file @/dorinfo1.def: No such file or directory"},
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
        std::string front = "siderix: node " + c.node + ": error " + std::to_string(c.code) + ": ";
        std::string line = front + with_directory(c.words, directory.path());
        EXPECT_EQ(said, (c.said.empty() ? line : front + c.said) + "\n");
        std::vector<std::string> entries = log.entries();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_TRUE(is_syslog_entry(entries[0], door.pid(), line)) << entries[0];
        std::vector<std::string> logged = crlf_lines(directory.read("QELMO.ERR"));
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_TRUE(is_error_line(logged[0], c.code)) << logged[0];
        EXPECT_FALSE(directory.exists("SIDERIX.LOG"));
    }
}

// The line the board hands over is open before the door starts: on standard I/O
// and on the board's telnet connection the caller sees the log line, CR LF, and
// nothing more, though set-up never got so far as to open his line. Where standard
// error is his line too (a board that gives the door his terminal or connection
// for all three, inetd), the words go to the system log only; where it is a pipe
// beside his standard I/O, which the board may show him, it names no file there.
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
                           directory.path_of("dorinfo1.def") + ": No such file or directory";
        std::string brief =
            "siderix: node 4: error 53: cannot open drop file: No such file or directory (the "
            "whole line is in the system log)";
        EXPECT_EQ(said, shared_error ? "" : (telnet ? line : brief) + "\n");
        std::vector<std::string> entries = log.entries();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_TRUE(is_syslog_entry(entries[0], door.pid(), line)) << entries[0];
        EXPECT_FALSE(directory.exists("SIDERIX.LOG"));
    }
}

// Two boards that run the door on standard I/O, with the caller's pseudo-terminal on
// descriptors 0 and 1. One reads the door's standard error through a pipe, logs it
// and shows it to the caller as well (Synchronet): nothing of the board's paths may
// go there, so the pipe is told what failed and where the whole line is, and the
// whole line goes to the system log, or to SIDERIX.LOG where none listens. The
// other gives the door its listener's console as standard error, a terminal that is
// not the caller's (Envy): the whole line stays there. The caller himself sees the
// log line and nothing more. The failures are a board's first: a drop file the
// board names with /D= that is not there (named as the board wrote it), and a
// door's script that did not change to the door's directory.
TEST(FailureReportTest, WhereTheBoardShowsStandardErrorToTheCallerNoPathGoesThere) {
    syslog_test::PrivateSyslog log;
    syslog_test::AbsentSyslog no_log;
    if (!log.usable() || !no_log.usable())
        GTEST_SKIP() << log.why_not() << no_log.why_not();
    enum class Board { relays_a_pipe, listener_console };
    enum class Failure { no_drop_file, no_configuration };
    struct Case {
        const char* name;
        Board board;
        Failure failure;
        bool system_log;
        std::string words;  // after "siderix: node 2: error C: "; "@" the directory
        std::string brief;  // the same without the file
    };
    const std::string no_drop_file =
        "cannot open drop file @/Nodes/Node2/Door32.Sys: No such file or directory";
    const std::string no_drop_file_brief = "cannot open drop file: No such file or directory";
    const std::string no_configuration =
        "cannot open configuration file @/SIDERIX.CFG: No such file or directory";
    const std::string no_configuration_brief =
        "cannot open configuration file: No such file or directory";
    const Case cases[] = {
        {"a board that relays standard error", Board::relays_a_pipe, Failure::no_drop_file, true,
         no_drop_file, no_drop_file_brief},
        {"a board that relays standard error, no system log", Board::relays_a_pipe,
         Failure::no_drop_file, false, no_drop_file, no_drop_file_brief},
        {"a board that relays standard error, no configuration", Board::relays_a_pipe,
         Failure::no_configuration, true, no_configuration, no_configuration_brief},
        {"a board that relays standard error, no configuration, no system log",
         Board::relays_a_pipe, Failure::no_configuration, false, no_configuration,
         no_configuration_brief},
        {"a listener's console", Board::listener_console, Failure::no_drop_file, true, no_drop_file,
         no_drop_file_brief},
        {"a listener's console, no system log", Board::listener_console, Failure::no_configuration,
         false, no_configuration, no_configuration_brief},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DoorDirectory directory;
        if (c.failure == Failure::no_drop_file)
            directory.write("SIDERIX.CFG", board_config("", "STDIO"));
        int code = c.failure == Failure::no_drop_file ? 76 : 53;
        PtyPair caller, listener;
        Pipe relayed;
        DoorLaunch launch =
            on_console(caller, {"2", "/D=" + directory.path() + "/Nodes/Node2/Door32.Sys"});
        launch.err_fd = c.board == Board::relays_a_pipe ? relayed.write_end : listener.slave();
        launch.in_child = c.system_log ? log.in_child() : no_log.in_child();
        Door door(directory, launch);
        caller.close_slave();
        listener.close_slave();
        relayed.close_write();
        std::string said = c.board == Board::relays_a_pipe ? read_to_end(relayed.read_end) : "";
        ASSERT_TRUE(door.wait_end(5000).exited_with_zero());
        // The door has gone, and the two terminals have no other writer: all it wrote
        // is there to read.
        std::string seen = read_to_end(caller.master());
        std::string console = read_to_end(listener.master());
        std::vector<std::string> logged = crlf_lines(directory.read("QELMO.ERR"));
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_TRUE(is_error_line(logged[0], code)) << logged[0];
        // Without the configuration the door does not know the caller's line.
        EXPECT_EQ(seen, c.failure == Failure::no_drop_file ? logged[0] + "\r\n" : "");
        std::string front = "siderix: node 2: error " + std::to_string(code) + ": ";
        std::string line = front + with_directory(c.words, directory.path());
        if (c.board == Board::relays_a_pipe) {
            EXPECT_EQ(said, front + c.brief + " (the whole line is in " +
                                (c.system_log ? "the system log" : "SIDERIX.LOG") + ")\n");
            EXPECT_EQ(said.find(directory.path()), std::string::npos);
            EXPECT_EQ(console, "");
        } else {
            // The pseudo-terminal turns the line end into CR LF.
            EXPECT_EQ(console, line + "\r\n");
        }
        // Without a system log the door had no /dev/log to send to.
        if (c.system_log) {
            std::vector<std::string> entries = log.entries();
            ASSERT_EQ(entries.size(), 1u);
            EXPECT_TRUE(is_syslog_entry(entries[0], door.pid(), line)) << entries[0];
        }
        bool in_own_log = !c.system_log && c.board == Board::relays_a_pipe;
        EXPECT_EQ(directory.read("SIDERIX.LOG"),
                  in_own_log ? stamp_of(logged[0]) + " " + line + "\r\n" : "");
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
                       directory.path_of("dorinfo1.def") + ": No such file or directory";
    // The pseudo-terminal turns the line end into CR LF.
    std::size_t left = shown.rfind("\x1b[?1049l");
    ASSERT_NE(left, std::string::npos) << shown;
    EXPECT_TRUE(shown.ends_with(line + "\r\n")) << shown;
    EXPECT_LT(left, shown.size() - line.size() - 2);
    EXPECT_EQ(log.entries().size(), 1u);
}

// Where a start's standard input and output lead.
enum class Seat {
    nowhere,        // /dev/null: a board that runs the door without a terminal
    pipes,          // the caller on standard I/O, the board's pipes
    console,        // the sysop's pseudo-terminal, TERM as the case sets it
    keyboard_only,  // standard input that pseudo-terminal, standard output a pipe
};

// A board start that ended without a word: the files, the arguments, where standard
// I/O leads, the environment, and the words it now ends with.
struct QuietStart {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::string> arguments;
    Seat seat;
    std::vector<std::string> environment;
    std::string words;
};

// Each of these ended at once, with exit status 0 and nothing in QELMO.ERR, on
// standard error or in the log: a caller found local with no console to play on
// (no terminal at all, standard I/O that is the caller's line, a terminal that
// ncurses cannot drive), and a local start or the help without one. Each is now a
// failure 68 that says why, the caller on standard I/O sees its log line, and the
// sysop's terminal is drawn on not at all.
TEST(FailureReportTest, AStartThatCannotBePlayedSaysWhyInsteadOfEndingWithoutAWord) {
    syslog_test::PrivateSyslog log;
    if (!log.usable())
        GTEST_SKIP() << log.why_not();
    const std::string cfg = "SIDERIX.CFG";
    const std::string local_dorinfo =
        "B\r\nJ\r\nS\r\nCOM1\r\n0 BAUD,N,8,1\r\n0\r\nMARY\r\nCALLER\r\nX\r\n2\r\n100\r\n30\r\n";
    const std::string sysop_dorinfo =
        "B\r\nJ\r\nS\r\nCOM1\r\n2400 BAUD,N,8,1\r\n0\r\nSYSOP\r\n\r\nX\r\n2\r\n100\r\n30\r\n";
    // ncurses keeps the few bytes of a terminal it could not set up until the
    // process ends; a sanitized build would count them as a leak of the door's.
    const std::string ncurses_keeps = "LSAN_OPTIONS=detect_leaks=0";
    const std::vector<QuietStart> cases = {
        // On STDIO the drop file's speed 0 is the caller on standard I/O; /M=0 is
        // still a local caller.
        {"a local caller on standard I/O",
         {{cfg, board_config("dorinfo1.def", "STDIO")}, {"DORINFO1.DEF", local_dorinfo}},
         {"1", "/M=0"},
         Seat::pipes,
         {},
         "no console for a local caller (the caller's speed is 0): standard I/O is the "
         "caller's line"},
        {"COM0 without a terminal",
         {{cfg, board_config("dorinfo1.def", "COM0")}, {"DORINFO1.DEF", dorinfo("MARY", "CALLER")}},
         {"2"},
         Seat::nowhere,
         {},
         "no console for a local caller (line 4 is COM0): standard input is no terminal"},
        {"the sysop with no carrier, without a terminal",
         {{cfg, board_config("dorinfo1.def", "@/no-such-line")}, {"DORINFO1.DEF", sysop_dorinfo}},
         {"1"},
         Seat::nowhere,
         {},
         "no console for a local caller (the caller is SYSOP and the port has no carrier): "
         "standard input is no terminal"},
        {"a local caller on a terminal of unknown type",
         {{cfg, board_config("dorinfo1.def", "COM0")}, {"DORINFO1.DEF", dorinfo("MARY", "CALLER")}},
         {"1"},
         Seat::console,
         {"TERM=no-such-terminal", ncurses_keeps},
         "no console for a local caller (line 4 is COM0): TERM names no terminal that ncurses "
         "can drive"},
        {"a local caller on a terminal without TERM",
         {{cfg, board_config("dorinfo1.def", "COM0")}, {"DORINFO1.DEF", dorinfo("MARY", "CALLER")}},
         {"1"},
         Seat::console,
         {"TERM", ncurses_keeps},
         "no console for a local caller (line 4 is COM0): TERM is not set"},
        {"a local caller whose standard output is no terminal",
         {{cfg, board_config("dorinfo1.def", "COM0")}, {"DORINFO1.DEF", dorinfo("MARY", "CALLER")}},
         {"1"},
         Seat::keyboard_only,
         {},
         "no console for a local caller (line 4 is COM0): standard output is no terminal"},
        {"a local start without a terminal",
         {},
         {},
         Seat::nowhere,
         {},
         "no console for a local start: standard input is no terminal"},
        {"LOCAL on a terminal of unknown type",
         {},
         {"LOCAL"},
         Seat::console,
         {"TERM=no-such-terminal", ncurses_keeps},
         "no console for a local start: TERM names no terminal that ncurses can drive"},
        {"the help without a terminal",
         {},
         {"?"},
         Seat::nowhere,
         {},
         "no console for the help screen: standard input is no terminal"},
    };
    for (const QuietStart& c : cases) {
        SCOPED_TRACE(c.name);
        DoorDirectory directory;
        for (const auto& [name, bytes] : c.files)
            directory.write(name, with_directory(bytes, directory.path()));
        Pipe error, input, output;
        PtyPair console;
        DoorLaunch launch;
        if (c.seat == Seat::console || c.seat == Seat::keyboard_only) {
            launch = on_console(console, c.arguments);
            if (c.seat == Seat::keyboard_only)
                launch.out_fd = output.write_end;
        } else if (c.seat == Seat::pipes) {
            launch.in_fd = input.read_end;
            launch.out_fd = output.write_end;
        }
        launch.arguments = c.arguments;
        launch.environment = c.environment;
        launch.err_fd = error.write_end;
        launch.in_child = log.in_child();
        Door door(directory, launch);
        error.close_write();
        output.close_write();
        console.close_slave();
        std::unique_ptr<Transcript> screen;
        if (c.seat == Seat::console || c.seat == Seat::keyboard_only)
            screen = std::make_unique<Transcript>(console.master());
        std::string said = read_to_end(error.read_end);
        DoorEnd end = door.wait_end(5000);
        ASSERT_TRUE(end.exited_with_zero()) << end.status;
        std::string line = "siderix: node " +
                           std::string(c.arguments == std::vector<std::string>{"2"} ? "2" : "1") +
                           ": error 68: " + c.words;
        EXPECT_EQ(said, line + "\n");
        std::vector<std::string> entries = log.entries();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_TRUE(is_syslog_entry(entries[0], door.pid(), line)) << entries[0];
        std::vector<std::string> logged = crlf_lines(directory.read("QELMO.ERR"));
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_TRUE(is_error_line(logged[0], 68)) << logged[0];
        if (c.seat == Seat::pipes) {
            EXPECT_EQ(read_to_end(output.read_end), logged[0] + "\r\n");
        } else if (c.seat == Seat::keyboard_only) {
            EXPECT_EQ(read_to_end(output.read_end), "");
        }
        if (screen) {
            screen->wait_quiet();
            screen->stop();
            EXPECT_EQ(screen->text(), "");
        }
        EXPECT_FALSE(directory.exists("SIDERIX.DAT"));
        EXPECT_FALSE(directory.exists("SIDERIX.LOG"));
    }
}

// The file output needs no console: without a terminal it writes both files and
// logs nothing.
TEST(FailureReportTest, TheFileOutputWithoutATerminalIsNoFailure) {
    DoorDirectory directory;
    Pipe error;
    DoorLaunch launch;
    launch.arguments = {"/O"};
    launch.err_fd = error.write_end;
    Door door(directory, launch);
    error.close_write();
    EXPECT_EQ(read_to_end(error.read_end), "");
    ASSERT_TRUE(door.wait_end(5000).exited_with_zero());
    EXPECT_EQ(directory.names(),
              (std::vector<std::string>{"SIDERIX.ANS", "SIDERIX.DAT", "SIDERIX.TXT"}));
}

// A board that gives the door the caller's pseudo-terminal as standard input,
// output and error, with TELNET:0 on line 4: descriptor 0 is no socket, so the
// start fails with 68, and nothing at all reaches that terminal (the sysop's
// screen is never taken on it, and the words are not the caller's). With a system
// log the words go there; without one (no /dev/log), to SIDERIX.LOG beside
// QELMO.ERR, with QELMO.ERR's date and time.
TEST(FailureReportTest, ATelnetPortOnTheCallersTerminalDrawsNothingThere) {
    syslog_test::PrivateSyslog log;
    syslog_test::AbsentSyslog no_log;
    if (!log.usable() || !no_log.usable())
        GTEST_SKIP() << log.why_not() << no_log.why_not();
    for (bool system_log : {true, false}) {
        SCOPED_TRACE(system_log ? "a system log" : "no system log");
        DoorDirectory directory;
        directory.write("SIDERIX.CFG", board_config("dorinfo1.def", "TELNET:0"));
        directory.write("DORINFO1.DEF", dorinfo("MARY", "CALLER"));
        PtyPair caller;
        DoorLaunch launch = on_console(caller, {"1"});
        launch.err_fd = caller.slave();
        launch.in_child = system_log ? log.in_child() : no_log.in_child();
        Door door(directory, launch);
        caller.close_slave();
        Transcript seen(caller.master());
        ASSERT_TRUE(door.wait_end(5000).exited_with_zero());
        seen.wait_quiet();
        seen.stop();
        EXPECT_EQ(seen.text(), "");
        std::vector<std::string> logged = crlf_lines(directory.read("QELMO.ERR"));
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_TRUE(is_error_line(logged[0], 68)) << logged[0];
        std::string line =
            "siderix: node 1: error 68: cannot use port TELNET:0: descriptor 0 is no open "
            "stream socket";
        if (system_log) {
            std::vector<std::string> entries = log.entries();
            ASSERT_EQ(entries.size(), 1u);
            EXPECT_TRUE(is_syslog_entry(entries[0], door.pid(), line)) << entries[0];
            EXPECT_FALSE(directory.exists("SIDERIX.LOG"));
        } else {
            EXPECT_EQ(directory.read("SIDERIX.LOG"), stamp_of(logged[0]) + " " + line + "\r\n");
        }
    }
}

// Line 4 naming the caller's terminal again as a device path (the board's
// pseudo-terminal, which is also standard I/O): the visit runs on it, and not a byte
// of the sysop's screen goes there; the first bytes are the visit's own.
TEST(FailureReportTest, ADevicePathThatIsTheCallersTerminalGetsNoSysopScreen) {
    DoorDirectory directory;
    directory.write("SIDERIX.CFG", board_config("dorinfo1.def", "/dev/fd/0", "0"));
    directory.write("DORINFO1.DEF", dorinfo("MARY", "CALLER"));
    PtyPair caller;
    Door door(directory, on_console(caller, {"1"}));
    caller.close_slave();
    Transcript seen(caller.master());
    ASSERT_TRUE(door.wait_end(8000).exited_with_zero());
    seen.wait_quiet();
    seen.stop();
    std::string text = seen.text();
    EXPECT_TRUE(text.starts_with("\x1b[2J\x1b[H")) << text.substr(0, 40);
    EXPECT_EQ(text.find("\x1b[?1049h"), std::string::npos);
    EXPECT_TRUE(text.ends_with(
        "NO INPUT IN 0 MINUTES! YOU'RE LOGGED OFF!\r\x1b[0m\n\x1b[0;1;33;40m\x1b[0m"))
        << ::testing::PrintToString(text.substr(text.size() > 120 ? text.size() - 120 : 0));
    EXPECT_FALSE(directory.exists("QELMO.ERR"));
}

// Where no system log listens, the words still reach the sysop once: on standard
// error where that is his (a file of his), else (the caller's line, /dev/null) in
// SIDERIX.LOG, appended with QELMO.ERR's date and time; QELMO.ERR's own line is as
// ever. A pipe beside the caller's standard I/O, which the board may show him, is
// told what failed and that the whole line is in SIDERIX.LOG, which takes it.
TEST(FailureReportTest, WithoutASystemLogTheWordsGoToTheDoorsOwnLogOnlyWhereNothingElseTakesThem) {
    syslog_test::AbsentSyslog no_log;
    if (!no_log.usable())
        GTEST_SKIP() << no_log.why_not();
    enum class Error { sysop_pipe, sysop_file, callers_line, null_device };
    const std::pair<Error, const char*> cases[] = {
        {Error::sysop_pipe, "standard error a pipe"},
        {Error::sysop_file, "standard error a file of the sysop's"},
        {Error::callers_line, "standard error the caller's line"},
        {Error::null_device, "standard error /dev/null"},
    };
    for (auto [error_kind, name] : cases) {
        SCOPED_TRACE(name);
        DoorDirectory directory;
        directory.write("SIDERIX.LOG", "an earlier line\r\n");
        directory.write("SIDERIX.CFG", board_config("dorinfo1.def", "STDIO"));
        Pipe error, input, output;
        int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        std::string error_file = directory.path_of("error.txt");
        int file_fd = ::open(error_file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        DoorLaunch launch;
        launch.arguments = {"4"};
        launch.in_fd = input.read_end;
        launch.out_fd = output.write_end;
        launch.err_fd = error_kind == Error::sysop_pipe     ? error.write_end
                        : error_kind == Error::sysop_file   ? file_fd
                        : error_kind == Error::callers_line ? output.write_end
                                                            : null_fd;
        launch.in_child = no_log.in_child();
        Door door(directory, launch);
        ::close(null_fd);
        ::close(file_fd);
        error.close_write();
        output.close_write();
        std::string said = read_to_end(error.read_end);
        std::string seen = read_to_end(output.read_end);
        ASSERT_TRUE(door.wait_end(5000).exited_with_zero());
        std::vector<std::string> logged = crlf_lines(directory.read("QELMO.ERR"));
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_TRUE(is_error_line(logged[0], 53)) << logged[0];
        EXPECT_EQ(seen, logged[0] + "\r\n");
        std::string line = "siderix: node 4: error 53: cannot open drop file " +
                           directory.path_of("dorinfo1.def") + ": No such file or directory";
        if (error_kind == Error::sysop_file)
            said = directory.read("error.txt");
        EXPECT_EQ(said, error_kind == Error::sysop_file ? line + "\n"
                        : error_kind == Error::sysop_pipe
                            ? "siderix: node 4: error 53: cannot open drop file: No such file or "
                              "directory (the whole line is in SIDERIX.LOG)\n"
                            : "");
        bool in_own_log = error_kind != Error::sysop_file;
        EXPECT_EQ(
            directory.read("SIDERIX.LOG"),
            "an earlier line\r\n" + (in_own_log ? stamp_of(logged[0]) + " " + line + "\r\n" : ""));
    }
}

// Under systemd standard error is the journal's stream, named in JOURNAL_STREAM as
// "device:inode": the line goes to the system's log alone (which carries the ident
// and the error priority), or to standard error alone where no log listens. A
// JOURNAL_STREAM that names another file (inherited by a program whose standard
// error leads elsewhere) changes nothing: both, as everywhere else (the pipe, which
// may lead to a caller on standard I/O before the configuration is read, without
// the file).
TEST(FailureReportTest, WhenStandardErrorIsTheJournalTheLineIsWrittenOnce) {
    syslog_test::PrivateSyslog log;
    syslog_test::AbsentSyslog no_log;
    if (!log.usable() || !no_log.usable())
        GTEST_SKIP() << log.why_not() << no_log.why_not();
    struct Case {
        const char* name;
        bool journal;  // JOURNAL_STREAM names standard error; else another file
        bool system_log;
        bool on_standard_error;
        bool without_the_file;
    };
    const Case cases[] = {
        {"the journal", true, true, false, false},
        {"the journal, no system log", true, false, true, false},
        {"another stream named", false, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DoorDirectory directory;
        Pipe error;
        struct stat named {};
        if (c.journal)
            ASSERT_EQ(::fstat(error.write_end, &named), 0);
        else
            ASSERT_EQ(::stat(directory.path().c_str(), &named), 0);
        DoorLaunch launch;
        launch.arguments = {"1"};
        launch.err_fd = error.write_end;
        launch.environment = {"JOURNAL_STREAM=" + std::to_string(named.st_dev) + ":" +
                              std::to_string(named.st_ino)};
        launch.in_child = c.system_log ? log.in_child() : no_log.in_child();
        Door door(directory, launch);
        error.close_write();
        std::string said = read_to_end(error.read_end);
        ASSERT_TRUE(door.wait_end(5000).exited_with_zero());
        std::string line = "siderix: node 1: error 53: cannot open configuration file " +
                           directory.path_of("SIDERIX.CFG") + ": No such file or directory";
        std::string brief =
            "siderix: node 1: error 53: cannot open configuration file: No such file or directory "
            "(the whole line is in the system log)";
        EXPECT_EQ(said, c.on_standard_error ? (c.without_the_file ? brief : line) + "\n" : "");
        if (c.system_log) {
            std::vector<std::string> entries = log.entries();
            ASSERT_EQ(entries.size(), 1u);
            EXPECT_TRUE(is_syslog_entry(entries[0], door.pid(), line)) << entries[0];
        }
        EXPECT_EQ(crlf_lines(directory.read("QELMO.ERR")).size(), 1u);
        EXPECT_FALSE(directory.exists("SIDERIX.LOG"));
    }
}

}  // namespace
