// The real program with keys waiting on the caller's line before it starts, as a
// board leaves them (the Enter that chose the door at its menu): on standard I/O
// over a pseudo-terminal and over pipes, on a serial device, and on the board's
// telnet socket, where a telnet command among them is still answered. They answer
// nothing: the title page waits for the caller's next key. A hang-up behind them is
// still noticed at once.
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/caller_bytes.h"
#include "tests/support/door_harness.h"
#include "tests/support/pty_pair.h"
#include "tests/support/socket_connection.h"

namespace {

using namespace door_test;
using namespace std::string_literals;

// Keys typed ahead: an Enter as telnet and rlogin clients send it, a blank, an Enter.
const std::string typed_ahead = "\r\0 \r"s;
// How long the title page is watched for the door going on by itself.
constexpr int quiet_ms = 700;

// What a remote ANSI caller receives first: the cleared screen, the title block with
// the sysop's line of board_config, and the pause prompt.
std::string title_screen() {
    using namespace caller_bytes;
    return clear + title_block("Welcome to the stars.") + pause_prompt();
}

// DORINFO1.DEF of Mary Caller in colour on `port` at 2400.
std::string dorinfo_on(const std::string& port) {
    return "THE TEST BOARD\r\nJOHN\r\nSYSOP\r\n" + port +
           "\r\n2400 BAUD,N,8,1\r\n0\r\nMARY\r\nCALLER\r\nANYTOWN\r\n2\r\n100\r\n30\r\n";
}

// The files of a board that runs the door on standard I/O: SIDERIX.CFG, and
// DORINFO1.DEF of Mary Caller on COM0.
void write_stdio_board(const DoorDirectory& directory) {
    directory.write("SIDERIX.CFG", board_config("dorinfo1.def", "STDIO"));
    directory.write("DORINFO1.DEF", dorinfo_on("COM0"));
}

// DOOR32.SYS of Mary Caller in ANSI on the board's telnet socket `fd`.
std::string door32_on_socket(int fd) {
    return "2\n" + std::to_string(fd) +
           "\n38400\nSynchronet 3.20\n12\nMary Caller\nMC\n50\n30\n1\n1\n";
}

// Both ends of a pseudo-terminal raw, as a board sets them: what is typed ahead is
// neither echoed nor held for a line.
void make_raw(PtyPair& pty) {
    termios t{};
    ::tcgetattr(pty.slave(), &t);
    ::cfmakeraw(&t);
    ::tcsetattr(pty.slave(), TCSANOW, &t);
}

void send_all(int fd, const std::string& bytes) {
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// The caller sees `before` and his title page, and nothing follows it while he types
// nothing; his blank then ends the pause and the sign menu comes.
void expect_title_waits(Transcript& caller, int caller_fd, const std::string& before = "") {
    using namespace caller_bytes;
    const std::string first = before + title_screen();
    EXPECT_EQ(caller.wait_for(first, 0, 10000), first.size()) << caller.text();
    caller.wait_quiet(quiet_ms, quiet_ms + 3000);
    EXPECT_EQ(caller.text(), first);
    send_all(caller_fd, " ");
    const std::string menu = first + pause_prompt_wiped() + sign_menu();
    EXPECT_EQ(caller.wait_for(menu, 0, 10000), menu.size()) << caller.text();
    EXPECT_EQ(caller.text().substr(0, menu.size()), menu);
}

// The store once Mary Caller has reached the sign menu: the operator's record and
// hers, with no sign yet.
std::string store_of_mary() {
    return store_record("Sysop Local", 0) + store_record("Mary Caller", 0);
}

// Mary Caller's visit on the line of a door just started for her, reading
// `screen_fd` and typing on `keys_fd`: her title page waits after `before` as
// expect_title_waits says, her record is stored once the menu has come, and when
// `hang_up` has ended her line the door ends on its own within `end_ms`, having
// logged nothing.
void expect_title_waits_until_hang_up(Door& door, const DoorDirectory& directory, int screen_fd,
                                      int keys_fd, const std::function<void()>& hang_up,
                                      int end_ms = 3000, const std::string& before = "") {
    Transcript caller(screen_fd);
    expect_title_waits(caller, keys_fd, before);
    EXPECT_EQ(directory.read("SIDERIX.DAT"), store_of_mary());
    caller.stop();
    hang_up();
    EXPECT_TRUE(door.wait_end(end_ms).exited_with_zero());
    EXPECT_FALSE(directory.exists("QELMO.ERR"));
}

TEST(TypeAheadTest, OnStandardIoOverAPseudoTerminalKeysTypedAheadAnswerNothing) {
    DoorDirectory directory;
    write_stdio_board(directory);
    PtyPair line;
    make_raw(line);
    send_all(line.master(), typed_ahead);
    auto door = start_on_console(directory, line, {"1"});
    expect_title_waits_until_hang_up(*door, directory, line.master(), line.master(),
                                     [&] { line.close_master(); });
}

TEST(TypeAheadTest, OnStandardIoOverPipesKeysTypedAheadAnswerNothing) {
    DoorDirectory directory;
    write_stdio_board(directory);
    pty_test::Pipe input, output;
    send_all(input.write_end, typed_ahead);
    auto door = start_on_pipes(directory, input, output, {"1"});
    expect_title_waits_until_hang_up(*door, directory, output.read_end, input.write_end,
                                     [&] { input.close_write(); });
}

TEST(TypeAheadTest, OnASerialDeviceKeysTypedAheadAnswerNothing) {
    DoorDirectory directory;
    PtyPair console, line;
    make_raw(line);
    directory.write("SIDERIX.CFG", board_config("DORINFO1.DEF", line.path()));
    directory.write("DORINFO1.DEF", dorinfo_on("COM1"));
    send_all(line.master(), typed_ahead);
    auto door = start_on_console(directory, console, {"1"});
    Transcript screen(console.master());
    expect_title_waits_until_hang_up(
        *door, directory, line.master(), line.master(), [&] { line.close_master(); }, 5000);
}

// On the board's telnet socket the keys are dropped, but a telnet command among them
// is still the protocol's: DO TIMING-MARK is answered with WILL TIMING-MARK before the
// title page. The Enter is CR NUL, split from its NUL by a command.
TEST(TypeAheadTest, OnTheBoardsTelnetSocketKeysAreDroppedAndCommandsAnswered) {
    DoorDirectory directory;
    socket_test::Connection connection{socket_test::Transport::tcp_loopback};
    directory.write("SIDERIX.CFG", board_config("door32.sys", "STDIO"));
    directory.write("door32.sys", door32_on_socket(connection.door()));
    send_all(connection.caller(), "\r\xff\xfd\x06\0 \r\n"s);
    PtyPair standard_io;
    auto door = start_on_console(directory, standard_io, {"1"}, false, connection.door());
    expect_title_waits_until_hang_up(
        *door, directory, connection.caller(), connection.caller(),
        [&] { connection.close_caller(); }, 3000, "\xff\xfb\x06");
}

// A caller who typed ahead and hung up before the door could show him anything is
// gone: the dropped keys do not hide the end of file of a pipe or the hang-up of a
// pseudo-terminal, and the door ends at once, not at its inactivity limit.
TEST(TypeAheadTest, AHangUpBehindKeysTypedAheadEndsTheDoorAtOnce) {
    {
        SCOPED_TRACE("a pipe's end of file");
        DoorDirectory directory;
        write_stdio_board(directory);
        pty_test::Pipe input, output;
        send_all(input.write_end, typed_ahead);
        input.close_write();
        auto door = start_on_pipes(directory, input, output, {"1"});
        Transcript caller(output.read_end);
        DoorEnd end = door->wait_end(3000);
        EXPECT_TRUE(end.exited_with_zero());
        caller.wait_quiet();
        EXPECT_EQ(caller.text(), "");
        EXPECT_FALSE(directory.exists("QELMO.ERR"));
    }
    {
        SCOPED_TRACE("a pseudo-terminal's hang-up");
        DoorDirectory directory;
        write_stdio_board(directory);
        PtyPair line;
        make_raw(line);
        send_all(line.master(), typed_ahead);
        // Not its controlling terminal: a SIGHUP at its start would end it before it
        // looked at its line.
        DoorLaunch launch = on_console(line, {"1"});
        launch.controlling_terminal = false;
        Door door(directory, launch);
        line.close_slave();
        line.close_master();
        EXPECT_TRUE(door.wait_end(3000).exited_with_zero());
        EXPECT_FALSE(directory.exists("QELMO.ERR")) << directory.read("QELMO.ERR");
    }
}

}  // namespace
