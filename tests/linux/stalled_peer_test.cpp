// The real program with a peer that stops reading: a caller whose line takes no
// more bytes, and a sysop's terminal that takes no more output. Neither keeps the
// door past its deadlines: the session still ends on its time limit or its
// inactivity allowance, and the door exits a few seconds after that, with status 0
// and every terminal's modes given back. A line that takes nothing for half a
// minute is error 24, logged at once, and the door is gone a moment later.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/door_harness.h"
#include "tests/support/pty_pair.h"

namespace {

using namespace door_test;

// A session's limits of a few seconds: 0.05 minutes are 3 seconds, and each limit
// strikes in the first whole second past it.
constexpr long limit_ms = 3000;
// How late the door may end after a limit: the second in which the limit strikes,
// the two seconds' grace a stalled caller is given for the closing line, and room
// for a busy machine.
constexpr long late_ms = 1000 + 2000 + 3000;

// A caller whose line is full before the door starts: every write waits for room
// that never comes. The caller's time runs out while the title is still waiting.
TEST(StalledPeerTest, ACallerWhoTakesNothingEndsOnTheTimeLimit) {
    DoorDirectory directory;
    PtyPair console, line;
    directory.write("SIDERIX.CFG", board_config("dorinfo1.def", line.path(), "5", "0.05"));
    directory.write("DORINFO1.DEF", dorinfo("MARY", "CALLER"));
    ASSERT_GT(fill_output(line.slave()), 0u);
    auto door = start_on_console(directory, console, {"1"});
    Transcript screen(console.master());
    DoorEnd end = door->wait_end(30000);
    long took = milliseconds_since(door->started());
    EXPECT_TRUE(end.exited_with_zero()) << end.status;
    EXPECT_GE(took, limit_ms - 500);
    EXPECT_LT(took, limit_ms + late_ms);
    screen.stop();
    EXPECT_NE(screen.text().find("TIME LIMIT EXCEEDED!"), std::string::npos);
    EXPECT_FALSE(directory.exists("QELMO.ERR")) << directory.read("QELMO.ERR");
}

// A caller who reads the title and then neither reads nor answers, his line filling
// up: the inactivity allowance still logs him off on time, though the log-off line
// cannot reach him.
TEST(StalledPeerTest, ACallerWhoStopsReadingIsLoggedOffOnTime) {
    DoorDirectory directory;
    PtyPair console, line;
    directory.write("SIDERIX.CFG", board_config("dorinfo1.def", line.path(), "0.05", "30"));
    directory.write("DORINFO1.DEF", dorinfo("MARY", "CALLER"));
    auto door = start_on_console(directory, console, {"1"});
    Transcript screen(console.master());
    {
        Transcript caller(line.master());
        ASSERT_NE(caller.wait_for("to continue: ", 0), std::string::npos) << caller.text();
    }
    Clock::time_point at_prompt = Clock::now();
    ASSERT_GT(fill_output(line.slave()), 0u);
    DoorEnd end = door->wait_end(30000);
    long took = milliseconds_since(at_prompt);
    EXPECT_TRUE(end.exited_with_zero()) << end.status;
    EXPECT_LT(took, limit_ms + late_ms);
    screen.stop();
    EXPECT_NE(screen.text().find("NO INPUT IN 0.05 MINUTES! YOU'RE LOGGED OFF!"),
              std::string::npos);
    EXPECT_FALSE(directory.exists("QELMO.ERR")) << directory.read("QELMO.ERR");
}

// The sysop's terminal is full before the door starts and is never read: the door
// gives the console up after its five seconds, the caller gets his session and is
// logged off on time, and the terminal's modes are put back.
TEST(StalledPeerTest, ASysopsTerminalThatTakesNothingDoesNotHoldTheDoor) {
    DoorDirectory directory;
    PtyPair console, line;
    termios console_before = modes_of(console.master());
    directory.write("SIDERIX.CFG", board_config("dorinfo1.def", line.path(), "0.05", "30"));
    directory.write("DORINFO1.DEF", dorinfo("MARY", "CALLER"));
    ASSERT_GT(fill_output(console.slave()), 0u);
    auto door = start_on_console(directory, console, {"1"});
    Transcript caller(line.master());
    constexpr long console_stall_ms = 5000;
    DoorEnd end = door->wait_end(60000);
    long took = milliseconds_since(door->started());
    EXPECT_TRUE(end.exited_with_zero()) << end.status;
    EXPECT_GE(took, console_stall_ms) << "the terminal was full from the start";
    EXPECT_LT(took, console_stall_ms + limit_ms + late_ms);
    caller.stop();
    EXPECT_NE(caller.text().find("NO INPUT IN 0.05 MINUTES! YOU'RE LOGGED OFF!"), std::string::npos)
        << caller.text();
    expect_same_modes(modes_of(console.master()), console_before);
    EXPECT_FALSE(directory.exists("QELMO.ERR")) << directory.read("QELMO.ERR");
}

// A caller whose line is full before the door starts and whose time limit is under
// three minutes away: after 30 seconds without a byte taken the line is given up as
// error 24. The log line comes at once, before anything is tried on the dead line,
// and the door is gone a second later, having tried that line for a second in all,
// though the failure's line, the time-left warning and a colour reset are for it.
TEST(StalledPeerTest, ALineThatTakesNothingIsLoggedAtOnceAndGivenUp) {
    constexpr long stall_limit_ms = 30000;
    DoorDirectory directory;
    PtyPair console, line;
    directory.write("SIDERIX.CFG", board_config("dorinfo1.def", line.path(), "5", "2.9"));
    directory.write("DORINFO1.DEF", dorinfo("MARY", "CALLER"));
    ASSERT_GT(fill_output(line.slave()), 0u);
    auto door = start_on_console(directory, console, {"1"});
    Transcript screen(console.master());
    long logged_at = -1;
    while (logged_at < 0 && !door->ended_now() &&
           milliseconds_since(door->started()) < stall_limit_ms + 20000) {
        if (!directory.read("QELMO.ERR").empty())
            logged_at = milliseconds_since(door->started());
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    DoorEnd end = door->wait_end(20000);
    long ended_at = milliseconds_since(door->started());
    EXPECT_TRUE(end.exited_with_zero()) << end.status;
    // The log at the failure, the end after the one second's try; each with room
    // for a busy machine.
    EXPECT_GE(logged_at, stall_limit_ms);
    EXPECT_LT(logged_at, stall_limit_ms + 1500);
    EXPECT_LT(ended_at, stall_limit_ms + 1000 + 1500);
    screen.stop();
    std::vector<std::string> lines = crlf_lines(directory.read("QELMO.ERR"));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(is_error_line(lines[0], 24)) << lines[0];
    std::printf("logged %ld ms, ended %ld ms after the start\n", logged_at, ended_at);
}

}  // namespace
