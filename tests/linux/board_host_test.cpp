// The real program under a board-like host for each of five real Linux boards
// (tests/support/board_host.h), each with its own drop file: a whole visit of a new
// caller who quits at the sign menu, and what the caller's screen got. Without /K
// the closing lines reach him whole on every board, the one-byte pump that stops at
// the door's exit included; with /K the door holds them under the pause prompt
// until his key, so a board that clears at once clears only after he has read them.
// A hang-up ends the door at once, held or not.
#include "tests/support/board_host.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/caller_bytes.h"

namespace {

using namespace board_host;

std::string visible(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c >= 32 && c < 127) {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "<%02x>", c);
            out += hex;
        }
    }
    return out;
}

// Each board's way of running a door, as measured.
struct Board {
    const char* name;
    BoardOptions options;
};

BoardOptions envy() {
    BoardOptions o;
    o.board = "envy";
    o.drop_file = "door32.sys";
    o.pty_on_standard_error = false;  // Servo's console
    o.leaked_sockets = 1;
    o.board_screen_after_ms = 2;
    return o;
}

BoardOptions enigma() {
    BoardOptions o;
    o.board = "enigma";
    o.drop_file = "door32.sys";
    o.environment = {"TERM=xterm"};
    o.sighup_on_hang_up = true;
    o.board_screen_after_ms = 1;
    return o;
}

BoardOptions wwiv() {
    BoardOptions o;
    o.board = "wwiv";
    o.drop_file = "chain.txt";
    o.pump = Pump::one_byte_until_exit;
    o.pump_byte_us = 100;  // some 8 bytes a millisecond, as measured
    o.board_screen_after_ms = 0;
    return o;
}

BoardOptions synchronet_standard_io() {
    BoardOptions o;
    o.board = "synchronet";
    o.drop_file = "standard-io/DOOR32.SYS";
    o.line = DoorLine::pipes;
    o.standard_error_to_caller = true;
    o.board_screen_after_ms = 0;
    return o;
}

BoardOptions synchronet_socket() {
    BoardOptions o;
    o.board = "synchronet";
    o.drop_file = "socket-io/DOOR32.SYS";
    o.line = DoorLine::socket;
    o.socket_fd = 17;  // the descriptor its DOOR32.SYS names
    o.board_screen_after_ms = 0;
    return o;
}

BoardOptions mystic() {
    BoardOptions o;
    o.board = "mystic";
    o.drop_file = "door32.sys";
    o.cooked = true;
    o.rows = 0;
    o.columns = 0;
    o.controlling_terminal = false;  // the pty is the session of Mystic's own process
    o.leaked_sockets = 2;            // its server's and the caller's
    o.through_shell = true;
    return o;  // it shows nothing of its own after a door
}

const std::vector<Board>& boards() {
    static const std::vector<Board> all = {
        {"Envy", envy()},
        {"ENiGMA", enigma()},
        {"WWIV", wwiv()},
        {"Synchronet on standard I/O", synchronet_standard_io()},
        {"Synchronet on its socket", synchronet_socket()},
        {"Mystic", mystic()},
    };
    return all;
}

// The board's own screen after the door: a clear on those that clear at once.
std::string board_screen(const BoardOptions& o) {
    return o.board_screen_after_ms >= 0 ? board_clear : "";
}

// A new caller's visit up to his Q at the sign menu: a key at the title page's
// prompt, then Q. The position just past the menu's question.
std::size_t quit_at_the_menu(BoardHost& host) {
    std::size_t at = host.wait_for(" to continue: ", 0);
    if (at == std::string::npos)
        return at;
    host.type(" ");
    at = host.wait_for("What is your sign? ", at);
    if (at != std::string::npos)
        host.type("Q");
    return at;
}

std::string wipe() {
    std::string bytes;
    for (int i = 0; i < 27; ++i) bytes += "\b \b";
    return bytes;
}

// Whether `screen` ends in `tail`, shown whole when it does not.
::testing::AssertionResult ends_with(const std::string& screen, const std::string& tail) {
    if (screen.size() >= tail.size() &&
        screen.compare(screen.size() - tail.size(), tail.size(), tail) == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "the screen ends\n  "
           << visible(screen.substr(
                  screen.size() > tail.size() + 40 ? screen.size() - tail.size() - 40 : 0))
           << "\nnot in\n  " << visible(tail);
}

const std::string closing = caller_bytes::closing("The Test Board");

TEST(BoardHostTest, EveryBoardsCallerGetsTheWholeClosingScreen) {
    for (const Board& board : boards()) {
        SCOPED_TRACE(board.name);
        BoardHost host(board.options, {"1"});
        if (board.options.line == DoorLine::socket) {
            ASSERT_TRUE(host.socket_named()) << "descriptor 17 is taken in the test";
        }
        ASSERT_NE(quit_at_the_menu(host), std::string::npos) << visible(host.caller_screen());
        door_test::DoorEnd end = host.wait_end(5000);
        EXPECT_TRUE(end.exited_with_zero());
        // The door's linger after the closing lines, and the board's own screen.
        std::printf("%s: the door ended and the board's screen came %ld ms after the Q\n",
                    board.name, end.milliseconds);
        std::string screen = host.caller_screen();
        EXPECT_TRUE(ends_with(screen, closing + board_screen(board.options)));
        // Nothing of the door's standard error reached the caller or the console.
        EXPECT_EQ(host.standard_error(), "");
    }
}

TEST(BoardHostTest, WithKTheClosingScreenStaysUntilTheCallersKey) {
    for (const Board& board : boards()) {
        SCOPED_TRACE(board.name);
        BoardHost host(board.options, {"1", "/K"});
        ASSERT_NE(quit_at_the_menu(host), std::string::npos) << visible(host.caller_screen());
        std::size_t held = host.wait_for(closing + held_prompt(), 0);
        ASSERT_NE(held, std::string::npos) << visible(host.caller_screen());
        // The closing screen is readable: the door waits, asleep, and the board has
        // not cleared it.
        long ticks = host.door_cpu_ticks();
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        EXPECT_FALSE(host.door_ended());
        EXPECT_LE(host.door_cpu_ticks() - ticks, 2);
        EXPECT_TRUE(ends_with(host.caller_screen(), closing + held_prompt()));
        host.type("x");
        door_test::DoorEnd end = host.wait_end(5000);
        EXPECT_TRUE(end.exited_with_zero());
        EXPECT_TRUE(ends_with(host.caller_screen(),
                              closing + held_prompt() + wipe() + board_screen(board.options)));
    }
}

// The caller hangs up while the door holds the last screen, and at the title page
// without /K: either way the door ends at once.
TEST(BoardHostTest, AHangUpEndsTheDoorAtOnceHeldOrNot) {
    for (const Board& board : {Board{"Envy", envy()}, Board{"ENiGMA", enigma()}}) {
        SCOPED_TRACE(board.name);
        {
            BoardHost host(board.options, {"1", "/K"});
            ASSERT_NE(quit_at_the_menu(host), std::string::npos);
            ASSERT_NE(host.wait_for(held_prompt(), 0), std::string::npos);
            host.hang_up();
            door_test::DoorEnd end = host.wait_end(3000);
            EXPECT_TRUE(end.exited_with_zero());
            std::printf("%s: held, ended %ld ms after the hang-up\n", board.name, end.milliseconds);
            EXPECT_LT(end.milliseconds, 500);
        }
        {
            BoardHost host(board.options, {"1"});
            ASSERT_NE(host.wait_for(" to continue: ", 0), std::string::npos);
            host.hang_up();
            door_test::DoorEnd end = host.wait_end(3000);
            EXPECT_TRUE(end.exited_with_zero());
            std::printf("%s: at the title, ended %ld ms after the hang-up\n", board.name,
                        end.milliseconds);
            EXPECT_LT(end.milliseconds, 500);
        }
    }
}

// With /K the failure's line and the log-off message are held as the closing
// lines are: on Envy a drop file that is not there, on Synchronet a caller who
// types nothing (an idle limit of 0 minutes, which also bounds the hold).
TEST(BoardHostTest, WithKAFailuresLineAndTheLogOffMessageAreHeldToo) {
    {
        BoardHost host(envy(), {"1", "/K", "/D=NOWHERE.SYS"});
        // Before the caller's colour is known, in plain text.
        const std::string plain_prompt = "Press ANY KEY to continue: ";
        std::size_t held = host.wait_for(plain_prompt, 0);
        ASSERT_NE(held, std::string::npos) << visible(host.caller_screen());
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_FALSE(host.door_ended());
        host.type("x");
        EXPECT_TRUE(host.wait_end(3000).exited_with_zero());
        std::string screen = host.caller_screen();
        std::string tail = "\r\n" + plain_prompt + wipe() + board_clear;
        ASSERT_TRUE(ends_with(screen, tail));
        std::string line = screen.substr(0, screen.size() - tail.size());
        line = line.substr(line.rfind("\r\n") == std::string::npos ? 0 : line.rfind("\r\n") + 2);
        EXPECT_TRUE(door_test::is_error_line(line, 53)) << visible(screen);
    }
    {
        BoardOptions o = synchronet_standard_io();
        o.idle_minutes = "0";
        BoardHost host(o, {"1", "/K"});
        ASSERT_NE(host.wait_for(" to continue: ", 0), std::string::npos);
        door_test::DoorEnd end = host.wait_end(6000);
        EXPECT_TRUE(end.exited_with_zero());
        std::string logged_off = "NO INPUT IN 0 MINUTES! YOU'RE LOGGED OFF!";
        EXPECT_TRUE(ends_with(host.caller_screen(), caller_bytes::line("1;33", logged_off) +
                                                        caller_bytes::reset + held_prompt() +
                                                        board_clear));
    }
}

// Mystic's cooked terminal (and its window of 0 x 0) is given back as the door
// found it, for the board's next screen.
TEST(BoardHostTest, MysticsCookedTerminalIsGivenBack) {
    BoardHost host(mystic(), {"1"});
    termios before = host.door_terminal_modes();
    ASSERT_EQ(before.c_lflag & (ICANON | ECHO | ISIG), static_cast<tcflag_t>(ICANON | ECHO | ISIG));
    ASSERT_NE(quit_at_the_menu(host), std::string::npos);
    EXPECT_TRUE(host.wait_end(5000).exited_with_zero());
    EXPECT_TRUE(ends_with(host.caller_screen(), closing));
    termios after = host.door_terminal_modes();
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_NE(after.c_iflag & ICRNL, 0U);
    EXPECT_NE(after.c_oflag & ONLCR, 0U);
}

}  // namespace
