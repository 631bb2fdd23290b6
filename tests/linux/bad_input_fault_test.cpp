// The real program given files it cannot make sense of: a configuration or drop
// file of random bytes, of no bytes, of one enormous line without an end, with NUL
// bytes, with numbers out of range; and callers whose names and keys hold escape
// sequences, other control bytes and 8-bit bytes. The door never crashes: it ends
// with exit status 0 within a few seconds, a failure stands as one whole line in
// QELMO.ERR, and nothing of a caller reaches the sysop's terminal as a control
// sequence or the error log at all.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/support/caller_bytes.h"
#include "tests/support/door_harness.h"
#include "tests/support/pty_pair.h"
#include "tests/support/socket_connection.h"

namespace {

using namespace door_test;
using namespace std::string_literals;

// What a run must leave in QELMO.ERR.
constexpr int no_failure = 0;    // no log at all: the visit ended its own way
constexpr int any_failure = -1;  // no log, or one error line of any code

// One run: the files the door finds (the configuration's port is the test's
// line), its command line, and the code of the line it must log.
struct InputCase {
    std::string name;
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::string> arguments;
    int logged_code;
    std::string caller_sees = "";  // a text the caller must have received, if any
};

// The configuration of these runs: the drop file `drop_file` on the test's line,
// with no inactivity allowance, so that a visit that does start ends at its first
// wait.
std::string config_for(const std::string& drop_file, const std::string& port) {
    return board_config(drop_file, port, "0", "30");
}

// Run the door without a console (stdin and stdout not a terminal) in a fresh
// directory with `c`'s files, the caller's end of the line drained.
void check_input_case(const InputCase& c) {
    SCOPED_TRACE(c.name);
    DoorDirectory directory;
    PtyPair line;
    for (const auto& [name, bytes] : c.files) {
        std::string text = bytes;
        for (std::size_t at = text.find("@PORT@"); at != std::string::npos;
             at = text.find("@PORT@"))
            text.replace(at, 6, line.path());
        directory.write(name, text);
    }
    DoorLaunch launch;
    launch.arguments = c.arguments;
    Door door(directory, launch);
    Transcript caller(line.master());
    DoorEnd end = door.wait_end(8000);
    caller.stop();
    EXPECT_TRUE(end.exited_with_zero()) << "status " << end.status;
    EXPECT_TRUE(process_group_gone(door.pid()));

    std::string log = directory.read("QELMO.ERR");
    std::vector<std::string> lines = crlf_lines(log);
    if (c.logged_code == no_failure) {
        EXPECT_FALSE(directory.exists("QELMO.ERR")) << log;
    } else if (c.logged_code == any_failure && lines.empty()) {
        EXPECT_FALSE(directory.exists("QELMO.ERR") && !log.empty()) << log;
    } else {
        ASSERT_EQ(lines.size(), 1u) << log;
        EXPECT_TRUE(log.ends_with("\r\n"));
        if (c.logged_code == any_failure)
            EXPECT_TRUE(is_any_error_line(lines[0])) << lines[0];
        else
            EXPECT_TRUE(is_error_line(lines[0], c.logged_code)) << lines[0];
    }
    EXPECT_EQ(directory.read("SIDERIX.DAT").size() % 43, 0u);
    if (!c.caller_sees.empty()) {
        EXPECT_NE(caller.text().find(c.caller_sees), std::string::npos) << caller.text();
    }
}

// The four drop-file families, by the name the configuration gives.
const std::vector<std::string> drop_files = {"DORINFO1.DEF", "CALLINFO.BBS", "PCBOARD.SYS",
                                             "MESSAGES"};

// A valid drop file of each family: a remote caller at 2400.
std::string valid_drop_file(const std::string& name) {
    if (name == "DORINFO1.DEF")
        return dorinfo("MARY", "CALLER");
    if (name == "MESSAGES")
        return messages_record("MARY CALLER");
    if (name == "PCBOARD.SYS") {
        std::string record(128, ' ');
        record.replace(0, 2, "-1");
        record.replace(10, 4, "2400");
        record.replace(14, 11, "MARY CALLER");
        record.replace(56, 2, " 1");
        return record;
    }
    std::string callinfo;
    for (int i = 1; i <= 31; ++i)
        callinfo += (i == 1    ? "MARY CALLER"
                     : i == 6  ? "COLOR"
                     : i == 27 ? "8"
                     : i == 31 ? "2400"
                               : "X") +
                    std::string("\r\n");
    return callinfo;
}

std::string random_bytes(std::mt19937& random, std::size_t length) {
    std::uniform_int_distribution<int> byte(0, 255);
    std::string bytes;
    for (std::size_t i = 0; i < length; ++i) bytes.push_back(static_cast<char>(byte(random)));
    return bytes;
}

const std::string enormous_line(16 << 20, 'x');

// No bytes, one enormous line without an end, NUL bytes in the drop file's path,
// numbers beyond any limit: each a failure of its own code, or a visit that ends
// its own way.
TEST(BadInputFaultTest, AConfigurationFileThatMakesNoSense) {
    const std::string drop = dorinfo("MARY", "CALLER");
    auto config = [](std::string drop_path, std::string inactivity, std::string max_minutes) {
        return "John\r\nSys\0op\r\n"s + drop_path + "\r\n@PORT@\r\nThe \0Board\r\n"s + inactivity +
               "\r\n" + max_minutes + "\r\nWelcome\0.\r\n"s;
    };
    const std::vector<InputCase> cases = {
        {"no bytes", {{"SIDERIX.CFG", ""}, {"DORINFO1.DEF", drop}}, {"1"}, 62},
        {"one enormous line", {{"SIDERIX.CFG", enormous_line}, {"DORINFO1.DEF", drop}}, {"1"}, 62},
        {"seven lines", {{"SIDERIX.CFG", "a\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng"}}, {"1"}, 62},
        // A name with a NUL byte is one the file system does not take; one longer
        // than it takes is a name too long.
        {"a NUL byte in the drop file's path",
         {{"SIDERIX.CFG", config("dorinfo1.def\0.sys"s, "0", "30")}, {"DORINFO1.DEF", drop}},
         {"1"},
         52},
        {"a NUL byte in a drop-file path of 50 characters",
         {{"SIDERIX.CFG", config("./" + std::string(36, 'd') + "/dorinfo1.def\0X"s, "0", "30")},
          {"DORINFO1.DEF", drop}},
         {"1"},
         52},
        {"a drop-file path too long for the file system",
         {{"SIDERIX.CFG", config(std::string(300, 'd') + ".def", "0", "30")},
          {"DORINFO1.DEF", drop}},
         {"1"},
         64},
        // A port with a NUL byte in it is a port that does not exist, however much of
        // a real one stands before it.
        {"a NUL byte in the port",
         {{"SIDERIX.CFG", board_config("dorinfo1.def", "@PORT@\0X"s, "0", "30")},
          {"DORINFO1.DEF", drop}},
         {"1"},
         68},
        // The caller's time is up before the first text has gone out, or he is
        // logged off at the first wait: however far off the limits lie.
        {"a time limit of minus 10^30 minutes",
         {{"SIDERIX.CFG", config("dorinfo1.def", "1e40", "-1e30")}, {"DORINFO1.DEF", drop}},
         {"1"},
         no_failure,
         "TIME LIMIT EXCEEDED!"},
        {"a time limit of 10^30 minutes",
         {{"SIDERIX.CFG", config("dorinfo1.def", "0", "1e30")}, {"DORINFO1.DEF", drop}},
         {"1"},
         no_failure,
         "NO INPUT IN 0 MINUTES! YOU'RE LOGGED OFF!"},
        {"a time limit beyond a long, in hexadecimal",
         {{"SIDERIX.CFG", config("dorinfo1.def", "-0", "&HFFFFFFFFFFFFFFFF")},
          {"DORINFO1.DEF", drop}},
         {"1"},
         no_failure,
         "NO INPUT IN -0 MINUTES! YOU'RE LOGGED OFF!"},
    };
    for (const InputCase& c : cases) check_input_case(c);
}

// Each family's drop file with no bytes, an enormous line, NUL bytes in its fields
// and numbers out of range.
TEST(BadInputFaultTest, ADropFileThatMakesNoSense) {
    std::vector<InputCase> cases;
    for (const std::string& name : drop_files) {
        std::string config = config_for(name, "@PORT@");
        cases.push_back({name + ", no bytes", {{"SIDERIX.CFG", config}, {name, ""}}, {"1"}, 62});
        cases.push_back({name + ", one enormous line",
                         {{"SIDERIX.CFG", config}, {name, enormous_line}},
                         {"1"},
                         name == "PCBOARD.SYS" || name == "MESSAGES" ? any_failure : 62});
        std::string with_nuls = valid_drop_file(name);
        for (std::size_t i = 3; i < with_nuls.size(); i += 7) with_nuls[i] = '\0';
        cases.push_back({name + ", NUL bytes",
                         {{"SIDERIX.CFG", config}, {name, with_nuls}},
                         {"1"},
                         any_failure});
    }
    std::string config = config_for("DORINFO1.DEF", "@PORT@");
    cases.push_back({"a speed of 10^11",
                     {{"SIDERIX.CFG", config},
                      {"DORINFO1.DEF",
                       "B\r\nJ\r\nS\r\nCOM1\r\n99999999999 BAUD,N,8,1\r\n0\r\nMARY\r\nCALLER\r\n"
                       "X\r\n1e400\r\n0\r\n0\r\n"}},
                     {"1"},
                     5});
    cases.push_back({"a node number of 10^30",
                     {{"SIDERIX.CFG", config_for("MESSAGES", "@PORT@")},
                      {"MESSAGES", messages_record("MARY CALLER")}},
                     {"1e30"},
                     63});
    cases.push_back({"a node beyond the file",
                     {{"SIDERIX.CFG", config_for("MESSAGES", "@PORT@")},
                      {"MESSAGES", messages_record("MARY CALLER")}},
                     {"7"},
                     62});
    for (const InputCase& c : cases) check_input_case(c);
}

// Random bytes for the configuration and for each family's drop file, of random
// lengths: whatever they say, the door ends by itself with status 0 and at most one
// whole error line.
TEST(BadInputFaultTest, RandomBytesForAnyFile) {
    std::mt19937 random(fault_seed());
    std::uniform_int_distribution<std::size_t> length(0, 4096);
    std::vector<InputCase> cases;
    for (int round = 0; round < 3; ++round) {
        cases.push_back({"random configuration " + std::to_string(round),
                         {{"SIDERIX.CFG", random_bytes(random, length(random))},
                          {"DORINFO1.DEF", dorinfo("MARY", "CALLER")}},
                         {"1"},
                         any_failure});
        for (const std::string& name : drop_files)
            cases.push_back({"random " + name + " " + std::to_string(round),
                             {{"SIDERIX.CFG", config_for(name, "@PORT@")},
                              {name, random_bytes(random, length(random))}},
                             {"1"},
                             any_failure});
    }
    for (const InputCase& c : cases) check_input_case(c);
}

// Sequences a terminal acts on: a window-title command, a cursor-position request
// (whose answer would come back as keys), enquiry, an 8-bit CSI, a device-control
// string, the bell.
const std::vector<std::string> terminal_commands = {"\x1b]0;",
                                                    "\x1b[6n",
                                                    "\x05",
                                                    "\x9b"
                                                    "6n",
                                                    "\x1bP",
                                                    "\x07"};

// Whether `bytes` hold any of the terminal commands.
std::string command_in(const std::string& bytes) {
    for (const std::string& command : terminal_commands)
        if (bytes.find(command) != std::string::npos)
            return command;
    return "";
}

// A caller whose name holds 8-bit sequences (a CSI, a device-control string) and
// who types terminal commands: the sysop's terminal shows the name in glyphs (the
// CSI as a cent sign) and never receives one of them; the caller's own echo carries
// none either; and a failure after his name is known leaves the error log its line
// and nothing of him. A name with a control byte in it (Esc, the bell) is refused
// with the drop file: error 5, and nothing of it on either screen or in a file.
TEST(BadInputFaultTest, ControlBytesOfACallerNeverReachTheSysopsTerminal) {
    const std::string shown_name =
        "EVIL\x9b"
        "6n";
    const std::string shown_last_name =
        "\x9b"
        "5n\x90q\xff";
    const std::string refused_name = "EVIL\x1b]0;PWNED\x07";
    const std::string refused_last_name =
        "\x05\x1b[6n\x9b"
        "6n\x1bP1$q\xff";
    const std::string typed =
        "\x1b]0;TYPED\x07\x1b[6n\x05\x9b"
        "5n\x90q\x1b\\\x7f\x80\xfe";
    const std::string name_in_glyphs = "Evil\u00a26N";
    enum class Outcome { store_fails, caller_types, refused };
    for (Outcome outcome : {Outcome::store_fails, Outcome::caller_types, Outcome::refused}) {
        SCOPED_TRACE(outcome == Outcome::store_fails    ? "the store cannot be opened"
                     : outcome == Outcome::caller_types ? "the caller types them"
                                                        : "a name with control bytes");
        bool refused = outcome == Outcome::refused;
        DoorDirectory directory;
        PtyPair console, line;
        directory.write("SIDERIX.CFG", board_config("dorinfo1.def", line.path()));
        directory.write("DORINFO1.DEF", refused ? dorinfo(refused_name, refused_last_name)
                                                : dorinfo(shown_name, shown_last_name));
        if (outcome == Outcome::store_fails)
            std::filesystem::create_directory(directory.path_of("SIDERIX.DAT"));
        auto door = start_on_console(directory, console, {"1"});
        Transcript screen(console.master());
        Transcript caller(line.master());
        if (outcome == Outcome::caller_types) {
            std::size_t at = caller.wait_for("to continue: ", 0);
            ASSERT_NE(at, std::string::npos) << caller.text();
            pty_test::write_all(line.master(), typed);
            ASSERT_NE(caller.wait_for("What is your sign? ", at), std::string::npos);
            pty_test::write_all(line.master(), typed);
            caller.wait_quiet();
            caller.stop();
            line.close_slave();
            line.close_master();
        }
        EXPECT_TRUE(door->wait_end(5000).exited_with_zero());
        screen.stop();
        caller.stop();
        std::string shown = screen.text();
        EXPECT_EQ(shown.find(name_in_glyphs) != std::string::npos, !refused) << shown;
        EXPECT_EQ(shown.find("\u2190]0;"), std::string::npos) << shown;
        EXPECT_EQ(command_in(shown), "") << shown;
        EXPECT_EQ(command_in(caller.text()), "") << caller.text();
        if (outcome == Outcome::caller_types) {
            EXPECT_FALSE(directory.exists("QELMO.ERR"));
        } else {
            std::string log = directory.read("QELMO.ERR");
            std::vector<std::string> lines = crlf_lines(log);
            ASSERT_EQ(lines.size(), 1u) << log;
            EXPECT_TRUE(is_error_line(lines[0], refused ? 5 : 75)) << lines[0];
        }
        if (refused) {
            EXPECT_FALSE(directory.exists("SIDERIX.DAT"));
        }
    }
}

// DOOR32.SYS of a remote ANSI caller whose line is `handle` of comm type `type`,
// with no inactivity allowance left to wait on (the configuration's line 6 is 0).
std::string door32_sys(const std::string& type, const std::string& handle) {
    return type + "\r\n" + handle + "\r\n38400\r\nThe Test Board\r\n7\r\nMary Caller\r\nMARY\r\n" +
           "10\r\n30\r\n1\r\n1\r\n";
}

// A DOOR32.SYS handle that is not a whole non-negative number, or no open
// descriptor of the kind: error 68, for a serial line (comm type 1) and a telnet
// connection (2). The door's standard input is a terminal for the serial kind and a
// connected socket for the telnet kind, so that a handle taken as descriptor 0
// would find a line there and serve the caller on it; one the board wrote as 0 is.
TEST(BadInputFaultTest, ADoor32SysHandleThatIsNoDescriptor) {
    struct HandleCase {
        std::string handle;
        int logged_code;
    };
    const std::vector<HandleCase> cases = {
        {"abc", 68},
        {"nan", 68},
        {"", 68},
        {" ", 68},
        {"-1", 68},
        {"1e308", 68},
        {"0.5", 68},
        {"+0", 68},
        {"0x0", 68},
        {"&H0", 68},
        {"99999999999999999999", 68},
        {"57", 68},
        {"0", no_failure},
    };
    for (const std::string type : {"1", "2"}) {
        for (const HandleCase& c : cases) {
            SCOPED_TRACE("comm type " + type + ", handle \"" + c.handle + "\"");
            DoorDirectory directory;
            directory.write("SIDERIX.CFG", board_config("door32.sys", "COM1", "0", "30"));
            directory.write("DOOR32.SYS", door32_sys(type, c.handle));
            PtyPair console;
            socket_test::Connection connection(socket_test::Transport::local_pair);
            std::unique_ptr<Door> door;
            std::unique_ptr<Transcript> received;
            if (type == "1") {
                door = start_on_console(directory, console, {"1"});
                received = std::make_unique<Transcript>(console.master());
            } else {
                DoorLaunch launch;
                launch.arguments = {"1"};
                launch.in_fd = connection.door();
                launch.out_fd = connection.door();
                door = std::make_unique<Door>(directory, launch);
                received = std::make_unique<Transcript>(connection.caller());
            }
            DoorEnd end = door->wait_end(8000);
            received->stop();
            EXPECT_TRUE(end.exited_with_zero()) << end.status;
            EXPECT_TRUE(process_group_gone(door->pid()));
            std::string log = directory.read("QELMO.ERR");
            if (c.logged_code == no_failure) {
                EXPECT_FALSE(directory.exists("QELMO.ERR")) << log;
                EXPECT_NE(received->text().find("NO INPUT IN 0 MINUTES! YOU'RE LOGGED OFF!"),
                          std::string::npos)
                    << received->text();
            } else {
                std::vector<std::string> lines = crlf_lines(log);
                EXPECT_EQ(lines.size(), 1u) << log;
                EXPECT_TRUE(!lines.empty() && is_error_line(lines[0], c.logged_code)) << log;
                EXPECT_EQ(received->text().find("Mary"), std::string::npos) << received->text();
            }
        }
    }
}

// DOOR.SYS of a remote ANSI caller at 2400 on the configured port, the sysop
// watching, with `minutes_left` on line 19.
std::string door_sys(const std::string& minutes_left) {
    std::string text;
    for (int n = 1; n <= 20; ++n)
        text += (n == 1    ? "COM1:"
                 : n == 2  ? "2400"
                 : n == 3  ? "8"
                 : n == 6  ? "Y"
                 : n == 10 ? "MARY CALLER"
                 : n == 19 ? minutes_left
                 : n == 20 ? "GR"
                           : "1") +
                std::string("\r\n");
    return text;
}

// The time-left figure the sysop's terminal was last sent for the status line (row
// 24 from column 77), its colour sequences left out and an erase to the end of the
// row taken as the blanks it leaves.
std::string last_time_left_figure(const std::string& shown) {
    const std::string figure_place = "\x1b[24;77H";
    std::size_t at = shown.rfind(figure_place);
    if (at == std::string::npos)
        return "(not drawn)";
    std::string figure;
    for (at += figure_place.size(); at < shown.size() && figure.size() < 4;) {
        if (shown.compare(at, 3, "\x1b[K") == 0) {
            figure.resize(4, ' ');
        } else if (shown[at] == '\x1b') {
            // A colour or character-set sequence: skipped; anything else ends the figure.
            std::size_t end = shown.find_first_of("mB", at + 1);
            if (end == std::string::npos || shown.find_first_of("HdGCr\r\n", at + 1) < end)
                break;
            at = end + 1;
            continue;
        } else if (shown[at] < ' ') {
            break;
        } else {
            figure.push_back(shown[at]);
        }
        ++at;
    }
    return figure;
}

// A time limit that is spent before the visit starts: a negative limit on the
// configuration's line 7, or negative minutes left in DOOR32.SYS or DOOR.SYS. The
// caller is told as at the time limit, after the first line of the title, and the
// door ends as it ends there; the sysop's status line shows no minutes left, not a
// negative figure.
TEST(BadInputFaultTest, ANegativeTimeLimitIsSpentAtOnce) {
    using namespace caller_bytes;
    enum class Drop { dorinfo, door32_sys, door_sys };
    struct LimitCase {
        const char* name;
        Drop drop;
        std::string max_minutes;   // the configuration's line 7
        std::string minutes_left;  // the drop file's, where it has them
    };
    const std::vector<LimitCase> cases = {
        {"a limit of -1 minutes on line 7", Drop::dorinfo, "-1", ""},
        {"a limit of -0.5 minutes on line 7", Drop::dorinfo, "-0.5", ""},
        {"-5 minutes left in DOOR32.SYS", Drop::door32_sys, "30", "-5"},
        {"-900 minutes left in DOOR.SYS", Drop::door_sys, "30", "-900"},
    };
    const std::string told = clear + printed("1;5;37", "Your Daily Horoscope!") +
                             "TIME LIMIT EXCEEDED!\r" + reset + "\n" + color("1;5;37") + reset;
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.name);
        DoorDirectory directory;
        PtyPair console, line;
        socket_test::Connection connection(socket_test::Transport::local_pair);
        std::unique_ptr<Door> door;
        int caller_fd = line.master();
        if (c.drop == Drop::dorinfo) {
            directory.write("SIDERIX.CFG",
                            board_config("dorinfo1.def", line.path(), "5", c.max_minutes));
            directory.write("DORINFO1.DEF", dorinfo("MARY", "CALLER"));
            door = start_on_console(directory, console, {"1"});
        } else if (c.drop == Drop::door_sys) {
            directory.write("SIDERIX.CFG",
                            board_config("door.sys", line.path(), "5", c.max_minutes));
            directory.write("DOOR.SYS", door_sys(c.minutes_left));
            door = start_on_console(directory, console, {"1"});
        } else {
            directory.write("SIDERIX.CFG", board_config("door32.sys", "COM1", "5", c.max_minutes));
            directory.write(
                "DOOR32.SYS",
                "2\r\n" + std::to_string(connection.door()) +
                    "\r\n38400\r\nThe Test Board\r\n7\r\nMary Caller\r\nMARY\r\n10\r\n" +
                    c.minutes_left + "\r\n1\r\n1\r\n");
            door = start_on_console(directory, console, {"1"}, false, connection.door());
            caller_fd = connection.caller();
        }
        Transcript screen(console.master());
        Transcript caller(caller_fd);
        DoorEnd end = door->wait_end(5000);
        EXPECT_TRUE(end.exited_with_zero()) << end.status;
        caller.wait_quiet();
        caller.stop();
        screen.stop();
        EXPECT_EQ(caller.text(), told);
        EXPECT_EQ(last_time_left_figure(screen.text()), "  0 ");
        EXPECT_FALSE(directory.exists("QELMO.ERR")) << directory.read("QELMO.ERR");
    }
}

}  // namespace
