// The real program under boards on Linux as they are: doors run on a pseudo-terminal
// as their standard input and output (STDIO on configuration line 4), with the drop
// files those boards write: DOOR32.SYS of comm type 0 or a handle the door does not
// have, DORINFO1.DEF and DOOR.SYS of a "local" caller, WWIV's CHAIN.TXT, a MESSAGES
// file of text lines, and one directory with one SIDERIX.CFG for every node, each
// node's drop file named on its command line with /D=.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/caller_bytes.h"
#include "tests/support/door_harness.h"
#include "tests/support/private_syslog.h"
#include "tests/support/pty_pair.h"
#include "tests/support/socket_connection.h"

namespace {

using namespace door_test;

// What a remote ANSI caller receives first: the cleared screen, the title block with
// the sysop's line of board_config, and the pause prompt.
std::string title_screen() {
    using namespace caller_bytes;
    return clear + title_block("Welcome to the stars.") + pause_prompt();
}

// The store once `name` has reached his title screen: the operator's record and his,
// with no sign yet.
std::string store_with(const std::vector<std::string>& names) {
    std::string store = store_record("Sysop Local", 0);
    for (const std::string& name : names) store += store_record(name, 0);
    return store;
}

// DOOR32.SYS as a board on Linux writes it (LF line ends): comm type, handle, speed,
// the board, the user record, the caller's real name, his handle, security, 30
// minutes, ANSI, node 1.
std::string door32(const std::string& type, const std::string& handle, const std::string& speed,
                   const std::string& name = "Mary Caller") {
    return type + "\n" + handle + "\n" + speed + "\nSynchronet 3.20\n12\n" + name +
           "\nMC\n50\n30\n1\n1\n";
}

// CHAIN.TXT as Synchronet writes it: 30 lines, LF, the first six in capitals; the
// caller `name` on a telnet node, whose COM port is 0, at `speed`.
std::string synchronet_chain_txt(const std::string& speed,
                                 const std::string& name = "MARY CALLER") {
    // 1-6 number, handle, real name, call sign, age, sex; 7-15 gold, last call,
    // columns, rows, security, co-sysop, sysop, ANSI, remote; 16-21 seconds left,
    // directories, log, speed, COM port; 22-30 board, sysop, times, transfers, 8N1.
    return "12\nMC\n" + name + "\n\n34\nF\n" + "0\n12/20/90\n80\n24\n50\n0\n0\n1\n1\n" +
           "1800\n/sbbs/node1/\n/sbbs/data/\nnode.log\n" + speed + "\n0\n" +
           "The Test Board\nJohn Sysop\n0\n0\n0\n0\n0\n0\n8N1\n";
}

// CHAIN.TXT as WWIV writes it: 37 lines, CR LF here, the seconds left as "%8ld.00",
// the caller on COM1 at `speed`.
std::string wwiv_chain_txt(const std::string& speed) {
    // As Synchronet's to line 30, then the COM port's speed, the WWIVnet node, three
    // flags and the caller's two sets of restrictions.
    return "1\r\nMC\r\nMary Caller\r\n\r\n34\r\nF\r\n" +
           std::string("      0.00\r\n12/20/90\r\n80\r\n25\r\n20\r\n0\r\n0\r\n1\r\n1\r\n") +
           "    1800.00\r\n/wwiv/gfiles/\r\n/wwiv/data/\r\n901221.log\r\n" + speed + "\r\n1\r\n" +
           "The Test Board\r\nJohn Sysop\r\n50709\r\n0\r\n0\r\n0\r\n0\r\n0\r\n8N1\r\n" + speed +
           "\r\n0\r\nN\r\nN\r\nN\r\n0\r\n0\r\n";
}

// DORINFO1.DEF of the caller Mary Caller in colour on `port` at `speed`.
std::string dorinfo_on(const std::string& port, const std::string& speed) {
    return "THE TEST BOARD\r\nJOHN\r\nSYSOP\r\n" + port + "\r\n" + speed +
           " BAUD,N,8,1\r\n0\r\nMARY\r\nCALLER\r\nANYTOWN\r\n2\r\n100\r\n30\r\n";
}

// The caller on `line` reaches his title screen and is in the store; then he hangs
// up and the door ends with status 0.
void expect_title_then_hang_up(Door& door, PtyPair& line, Transcript& caller,
                               const DoorDirectory& directory,
                               const std::vector<std::string>& stored) {
    std::size_t at = caller.wait_for(title_screen(), 0);
    EXPECT_EQ(at, title_screen().size()) << caller.text();
    EXPECT_EQ(caller.text().substr(0, title_screen().size()), title_screen());
    EXPECT_EQ(directory.read("SIDERIX.DAT"), store_with(stored));
    caller.stop();
    line.close_master();
    EXPECT_TRUE(door.wait_end(3000).exited_with_zero());
    EXPECT_FALSE(directory.exists("QELMO.ERR")) << directory.read("QELMO.ERR");
}

// With STDIO on line 4 the caller is on the door's standard input and output however
// the board marks him local or names a line the door does not have: DOOR32.SYS of
// comm type 0 (with the descriptor of the board's own socket, and with that socket
// inherited too) or of a telnet handle -1, DORINFO1.DEF of COM0 at 0 baud, DOOR.SYS
// of COM0: at 0. He plays remote from the first byte, and is stored by his name.
TEST(BoardDropFileTest, OnStandardIoALocalMarkOrALineTheDoorDoesNotHaveIsTheCallerThere) {
    struct Case {
        const char* name;
        const char* file;
        std::string bytes;
        bool inherit_socket;
    };
    socket_test::Connection board_socket{socket_test::Transport::tcp_loopback};
    std::string socket_fd = std::to_string(board_socket.door());
    const std::vector<Case> cases = {
        {"DOOR32.SYS of comm type 0 and the board's socket", "door32.sys",
         door32("0", socket_fd, "38400"), false},
        {"DOOR32.SYS of comm type 0, the socket inherited", "door32.sys",
         door32("0", socket_fd, "115200"), true},
        {"DOOR32.SYS of comm type 2 and handle -1", "door32.sys", door32("2", "-1", "38400"),
         false},
        {"DOOR32.SYS of comm type 2, no speed, handle 0 on a terminal", "door32.sys",
         door32("2", "0", "0"), false},
        {"DORINFO1.DEF of COM0 at 0 baud", "dorinfo1.def", dorinfo_on("COM0", "0"), false},
        {"DOOR.SYS of COM0: at 0", "door.sys", door_sys_on("COM0:", "0"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DoorDirectory directory;
        directory.write("SIDERIX.CFG", board_config(c.file, "STDIO"));
        directory.write(c.file, c.bytes);
        PtyPair line;
        auto door = start_on_console(directory, line, {"1"}, false,
                                     c.inherit_socket ? board_socket.door() : -1);
        Transcript caller(line.master());
        expect_title_then_hang_up(*door, line, caller, directory, {"Mary Caller"});
    }
}

// A DOOR32.SYS handle that is the board's connected socket, which the door has open,
// still names the caller's line under STDIO: he plays there, and nothing reaches the
// door's standard output.
TEST(BoardDropFileTest, OnStandardIoADoor32SysSocketTheDoorHasIsStillTheLine) {
    DoorDirectory directory;
    socket_test::Connection connection{socket_test::Transport::tcp_loopback};
    directory.write("SIDERIX.CFG", board_config("door32.sys", "STDIO"));
    directory.write("door32.sys", door32("2", std::to_string(connection.door()), "115200"));
    PtyPair line;
    auto door = start_on_console(directory, line, {"1"}, false, connection.door());
    Transcript standard_output(line.master());
    Transcript caller(connection.caller());
    EXPECT_EQ(caller.wait_for(title_screen(), 0), title_screen().size()) << caller.text();
    EXPECT_EQ(directory.read("SIDERIX.DAT"), store_with({"Mary Caller"}));
    connection.close_caller();
    EXPECT_TRUE(door->wait_end(3000).exited_with_zero());
    standard_output.stop();
    EXPECT_EQ(standard_output.text(), "");
}

// The bytes of a drop file a real board wrote, kept in tests/fixtures/boards.
std::string board_fixture(const std::string& board, const std::string& name) {
    std::ifstream file(
        std::string(SIDERIX_SOURCE_DIR) + "/tests/fixtures/boards/" + board + "/" + name,
        std::ios::binary);
    EXPECT_TRUE(file) << board << "/" << name;
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// WWIV's own PCBOARD.SYS, the PCBoard 14 record with its text fields ended by NUL
// bytes: with /P=14 on WWIV's standard I/O the caller is JOHN SMITH, stored as John
// Smith, and sees his title screen.
TEST(BoardDropFileTest, WwivsOwnPcboardSysReadsWithP14) {
    DoorDirectory directory;
    directory.write("SIDERIX.CFG", board_config("pcboard.sys", "STDIO"));
    directory.write("pcboard.sys", board_fixture("wwiv", "pcboard.sys"));
    PtyPair line;
    auto door = start_on_console(directory, line, {"1", "/P=14"});
    Transcript caller(line.master());
    expect_title_then_hang_up(*door, line, caller, directory, {"John Smith"});
}

// CHAIN.TXT, told by its name in any case: Synchronet's 30 lines on standard I/O (a
// telnet node writes COM port 0, which on STDIO is the caller there) and WWIV's 37 on
// a serial line at 2400. The caller is Mary Caller from line 3 in both.
TEST(BoardDropFileTest, ChainTxtAsSynchronetAndWwivWriteIt) {
    {
        SCOPED_TRACE("Synchronet, standard I/O");
        DoorDirectory directory;
        directory.write("SIDERIX.CFG", board_config("chain.txt", "STDIO"));
        directory.write("chain.txt", synchronet_chain_txt("38400"));
        PtyPair line;
        auto door = start_on_console(directory, line, {"1"});
        Transcript caller(line.master());
        expect_title_then_hang_up(*door, line, caller, directory, {"Mary Caller"});
    }
    {
        SCOPED_TRACE("WWIV, a serial line");
        DoorDirectory directory;
        PtyPair console, line;
        directory.write("SIDERIX.CFG", board_config("CHAIN.TXT", line.path()));
        directory.write("Chain.Txt", wwiv_chain_txt("2400"));
        auto door = start_on_console(directory, console, {"1"});
        Transcript screen(console.master());
        Transcript caller(line.master());
        expect_title_then_hang_up(*door, line, caller, directory, {"Mary Caller"});
    }
}

// A caller name with control bytes is a bad drop file: a MESSAGES file of text lines
// (a CHAIN.TXT under that name) and a DOOR32.SYS whose name holds an escape sequence.
// The caller on his handed-over line sees the log line and nothing else, QELMO.ERR
// gains error 5, the sysop reads why in words, and no store is made.
TEST(BoardDropFileTest, ANameWithControlBytesIsRefusedAsABadDropFile) {
    syslog_test::PrivateSyslog log;
    struct Case {
        const char* name;
        const char* file;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"MESSAGES of text lines", "MESSAGES", synchronet_chain_txt("38400")},
        {"DOOR32.SYS with an escape in the name", "DOOR32.SYS",
         door32("0", "0", "38400", "Mary\x1b[2JCaller")},
        // Read at the PCBoard 12 positions, WWIV's record has binary numbers in the name.
        {"WWIV's PCBOARD.SYS without /P=14", "PCBOARD.SYS", board_fixture("wwiv", "pcboard.sys")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DoorDirectory directory;
        directory.write("SIDERIX.CFG", board_config(c.file, "STDIO"));
        directory.write(c.file, c.bytes);
        pty_test::Pipe output, error;
        DoorLaunch launch;
        launch.arguments = {"1"};
        launch.out_fd = output.write_end;
        launch.err_fd = error.write_end;
        if (log.usable())
            launch.in_child = log.in_child();
        Door door(directory, launch);
        output.close_write();
        error.close_write();
        Transcript seen(output.read_end);
        Transcript said(error.read_end);
        ASSERT_TRUE(door.wait_end(5000).exited_with_zero());
        seen.wait_quiet();
        said.wait_quiet();
        std::vector<std::string> logged = crlf_lines(directory.read("QELMO.ERR"));
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_TRUE(is_error_line(logged[0], 5)) << logged[0];
        EXPECT_EQ(seen.text(), logged[0] + "\r\n");
        std::string words = "siderix: node 1: error 5: bad drop file " + directory.path_of(c.file) +
                            ": the caller's name holds control bytes";
        // Standard error is a pipe beside the caller's standard I/O, which a board
        // may show him: the line there names no file and says where the whole line
        // is (the machine's own log, or none, where the test's cannot be had).
        std::string brief =
            "siderix: node 1: error 5: bad drop file: the caller's name holds control bytes (the "
            "whole line is in ";
        std::string in_system_log = brief + "the system log)\n";
        std::string in_own_log = brief + "SIDERIX.LOG)\n";
        if (log.usable()) {
            EXPECT_EQ(said.text(), in_system_log);
        } else {
            EXPECT_TRUE(said.text() == in_system_log || said.text() == in_own_log) << said.text();
        }
        if (log.usable()) {
            std::vector<std::string> entries = log.entries();
            ASSERT_EQ(entries.size(), 1u);
            EXPECT_TRUE(entries[0].ends_with("]: " + words)) << entries[0];
        }
        EXPECT_FALSE(directory.exists("SIDERIX.DAT"));
    }
}

// What the door says of a file it read as a kind other than the board meant, and of
// a DOOR32.SYS handle of -1 on a port other than STDIO, with the sysop's console
// elsewhere: Synchronet's TRIBBS.SYS read as PCBOARD.SYS by its name's end; handle -1
// with a telnet comm type, which names no line; and with comm type 0, a local caller
// for want of a line, not for want of a speed.
TEST(BoardDropFileTest, TheWordsSayWhichKindAFileWasReadAsAndWhatHandleMinusOneIs) {
    struct Case {
        const char* name;
        const char* file;
        std::string bytes;
        int code;
        std::string words;  // after "siderix: node 1: error N: "
    };
    const std::string tribbs = "1\nMary Caller\n\n30\n1\n";
    const std::vector<Case> cases = {
        {"TRIBBS.SYS read as PCBOARD.SYS", "TRIBBS.SYS", tribbs, 62,
         "cannot read record 1 of drop file @/TRIBBS.SYS: it is shorter than one record (read as "
         "PCBOARD.SYS, the kind of a name ending in SYS)"},
        {"DOOR32.SYS of comm type 2 and handle -1", "DOOR32.SYS", door32("2", "-1", "38400"), 68,
         "DOOR32.SYS handle -1 names no open line: a board writes it for a door on its standard "
         "I/O (line 4 STDIO)"},
        {"DOOR32.SYS of comm type 0 and handle -1", "DOOR32.SYS", door32("0", "-1", "38400"), 68,
         "no console for a local caller (the drop file's comm type, line 1, is 0): standard "
         "input is no terminal"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DoorDirectory directory;
        directory.write("SIDERIX.CFG", board_config(c.file, "COM1"));
        directory.write(c.file, c.bytes);
        pty_test::Pipe error;
        DoorLaunch launch;
        launch.arguments = {"1"};
        launch.err_fd = error.write_end;
        Door door(directory, launch);
        error.close_write();
        Transcript said(error.read_end);
        ASSERT_TRUE(door.wait_end(5000).exited_with_zero());
        said.wait_quiet();
        std::vector<std::string> logged = crlf_lines(directory.read("QELMO.ERR"));
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_TRUE(is_error_line(logged[0], c.code)) << logged[0];
        std::string words = c.words;
        if (std::size_t at = words.find('@'); at != std::string::npos)
            words.replace(at, 1, directory.path());
        EXPECT_EQ(said.text(),
                  "siderix: node 1: error " + std::to_string(c.code) + ": " + words + "\n");
    }
}

// One directory, one SIDERIX.CFG for every node: each node's door is given its drop
// file with /D=, an absolute Linux path (under /tmp, whose "/T" is no option), a DOS
// path of folders in lower case on the disk, and a path with a blank in double
// quotes. Line 3 names node 1's file, a DOOR.SYS of a remote caller as Mystic writes
// it, which none of the others reads. Three callers at once, each in the store by
// his own name.
TEST(BoardDropFileTest, OneDirectoryServesEveryNodeWithTheDropFileOnTheCommandLine) {
    DoorDirectory directory;
    std::filesystem::create_directories(directory.path_of("nodes/node1"));
    std::filesystem::create_directories(directory.path_of("nodes/node2"));
    std::filesystem::create_directories(directory.path_of("nodes/node 3"));
    directory.write("SIDERIX.CFG",
                    board_config(directory.path_of("nodes/node1/door.sys"), "STDIO"));
    directory.write("nodes/node1/door.sys", door_sys_on("COM1:", "38400"));
    directory.write("nodes/node2/door32.sys", door32("0", "0", "38400", "John Caller"));
    directory.write("nodes/node 3/chain.txt", synchronet_chain_txt("57600", "ANN CALLER"));
    struct Node {
        std::vector<std::string> arguments;
        PtyPair line;
        std::unique_ptr<Door> door;
        std::unique_ptr<Transcript> caller;
    };
    Node nodes[3];
    nodes[0].arguments = {"1", "/D=" + directory.path_of("nodes/node1/DOOR.SYS")};
    nodes[1].arguments = {"/D=NODES\\NODE2\\DOOR32.SYS", "2"};
    nodes[2].arguments = {"3", "/D=\"" + directory.path_of("nodes/node 3/CHAIN.TXT") + "\""};
    // Node 2 and 3 first: the first caller stored is the second node's.
    for (int n : {1, 2, 0}) {
        nodes[n].door = start_on_console(directory, nodes[n].line, nodes[n].arguments);
        nodes[n].caller = std::make_unique<Transcript>(nodes[n].line.master());
        EXPECT_EQ(nodes[n].caller->wait_for(title_screen(), 0), title_screen().size())
            << "node " << n + 1 << ": " << nodes[n].caller->text();
    }
    EXPECT_EQ(directory.read("SIDERIX.DAT"),
              store_with({"John Caller", "Ann Caller", "Mary Caller"}));
    for (Node& node : nodes) {
        node.caller->stop();
        node.line.close_master();
        EXPECT_TRUE(node.door->wait_end(3000).exited_with_zero());
    }
    EXPECT_FALSE(directory.exists("QELMO.ERR")) << directory.read("QELMO.ERR");
}

}  // namespace
