// The real program ended by a signal at points where it waits: for room on the
// line of a caller who takes nothing, for the sign store's lock that another node
// holds, and for the caller's key. SIGHUP (the line or the board hung up), SIGTERM
// and SIGINT each end it at once and cleanly: status 0, nothing of it left
// running, nothing logged, the sysop's terminal in its modes with its cursor shown
// and its normal screen back, the line in its modes with HUPCL still cleared (so
// DTR stays up for the board) and still carrying bytes both ways, the store whole.
// So does each of them a local visit at its pause prompt.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/support/door_harness.h"
#include "tests/support/pty_pair.h"

namespace {

using namespace door_test;

// Where the door is when the signal comes.
enum class WaitPoint { stalled_write, store_lock, pause_prompt };

struct SignalCase {
    const char* name;
    WaitPoint point;
    int sig;
};

// xterm's sequences for the cursor and the alternate screen.
const std::string cursor_hidden = "\x1b[?25l";
const std::string cursor_shown = "\x1b[?25h";
const std::string screen_entered = "\x1b[?1049h";
const std::string screen_left = "\x1b[?1049l";

// Whether the last of `on` comes after the last of `off` in `shown`: the terminal
// was left with `on` in force.
bool left_with(const std::string& shown, const std::string& on, const std::string& off) {
    std::size_t last_on = shown.rfind(on);
    std::size_t last_off = shown.rfind(off);
    return last_on != std::string::npos && (last_off == std::string::npos || last_off < last_on);
}

// Take the store's lock as another node would, for as long as `fd` stays open.
int hold_store_lock(const DoorDirectory& directory) {
    int fd = ::open(directory.path_of("SIDERIX.DAT").c_str(), O_RDWR);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    EXPECT_EQ(::fcntl(fd, F_SETLK, &lock), 0);
    return fd;
}

TEST(SignalFaultTest, ASignalWhileTheDoorWaitsEndsItCleanly) {
    std::vector<SignalCase> cases;
    for (int sig : {SIGHUP, SIGTERM, SIGINT}) {
        cases.push_back({"a write to a caller who takes nothing", WaitPoint::stalled_write, sig});
        cases.push_back({"the store's lock held by another node", WaitPoint::store_lock, sig});
        cases.push_back({"the pause prompt", WaitPoint::pause_prompt, sig});
    }
    const std::string earlier_store =
        store_record("Sysop Local", 0) + store_record("Earlier Caller", 3);
    for (const SignalCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", signal " + std::to_string(c.sig));
        DoorDirectory directory;
        PtyPair console, line;
        termios console_before = modes_of(console.master());
        termios line_before = modes_of(line.slave());
        write_board_files(directory, line.path());
        directory.write("SIDERIX.DAT", earlier_store);
        int lock_fd = c.point == WaitPoint::store_lock ? hold_store_lock(directory) : -1;
        if (c.point == WaitPoint::stalled_write) {
            ASSERT_GT(fill_output(line.slave()), 0u);
        }

        auto door = start_on_console(directory, console, {"1"});
        Transcript screen(console.master());
        if (c.point == WaitPoint::pause_prompt) {
            Transcript caller(line.master());
            ASSERT_NE(caller.wait_for("to continue: ", 0), std::string::npos) << caller.text();
        } else {
            // The status line is drawn just before the store is opened and the title
            // sent; give the door a moment to reach its wait (its end must be clean
            // wherever the signal finds it).
            ASSERT_NE(screen.wait_for("(Remote)", 0), std::string::npos) << screen.text();
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        door->signal(c.sig);
        DoorEnd end = door->wait_end(5000);
        EXPECT_TRUE(end.exited_with_zero()) << end.status;
        EXPECT_LT(end.milliseconds, 1000);
        EXPECT_TRUE(process_group_gone(door->pid()));
        screen.stop();
        if (lock_fd >= 0)
            ::close(lock_fd);

        std::string shown = screen.text();
        expect_same_modes(modes_of(console.master()), console_before);
        EXPECT_TRUE(left_with(shown, cursor_shown, cursor_hidden)) << "the cursor is shown";
        EXPECT_TRUE(left_with(shown, screen_left, screen_entered)) << "the normal screen is back";

        termios line_after = modes_of(line.slave());
        expect_same_modes(line_after, line_before);
        EXPECT_EQ(line_after.c_cflag & HUPCL, 0u);
        pty_test::drain(line.master(), 50);
        pty_test::write_all(line.master(), "still there\n");
        EXPECT_EQ(pty_test::read_bytes(line.slave(), 12), "still there\n");

        EXPECT_FALSE(directory.exists("QELMO.ERR")) << directory.read("QELMO.ERR");
        EXPECT_EQ(directory.read("SIDERIX.DAT"),
                  c.point == WaitPoint::store_lock
                      ? earlier_store
                      : earlier_store + store_record("Mary Caller", 0));
    }
}

// A local visit at the pause prompt after the title: each signal ends it at once, as
// it ends a remote one, with the terminal given back and nothing logged.
TEST(SignalFaultTest, ASignalAtALocalPausePromptEndsTheVisit) {
    for (int sig : {SIGHUP, SIGTERM, SIGINT}) {
        SCOPED_TRACE("signal " + std::to_string(sig));
        DoorDirectory directory;
        PtyPair console;
        termios console_before = modes_of(console.master());
        auto door = start_on_console(directory, console, {"LOCAL"});
        Transcript screen(console.master());
        std::size_t at = screen.wait_for("Enter First and Last name: ", 0);
        ASSERT_NE(at, std::string::npos) << screen.text();
        pty_test::write_all(console.master(), "John Smith\r");
        at = screen.wait_for("(Y/n)? ", at);
        ASSERT_NE(at, std::string::npos) << screen.text();
        pty_test::write_all(console.master(), "Y");
        ASSERT_NE(screen.wait_for("to continue: ", at), std::string::npos) << screen.text();
        screen.wait_quiet();
        door->signal(sig);
        DoorEnd end = door->wait_end(5000);
        EXPECT_TRUE(end.exited_with_zero()) << end.status;
        EXPECT_LT(end.milliseconds, 1000);
        EXPECT_TRUE(process_group_gone(door->pid()));
        screen.stop();
        std::string shown = screen.text();
        expect_same_modes(modes_of(console.master()), console_before);
        EXPECT_TRUE(left_with(shown, cursor_shown, cursor_hidden)) << "the cursor is shown";
        EXPECT_TRUE(left_with(shown, screen_left, screen_entered)) << "the normal screen is back";
        EXPECT_FALSE(directory.exists("QELMO.ERR")) << directory.read("QELMO.ERR");
        EXPECT_EQ(directory.read("SIDERIX.DAT"),
                  store_record("Sysop Local", 0) + store_record("John Smith", 0));
    }
}

}  // namespace
