// The wait for input on a pseudo-terminal line, and the signals that end a run
// (each in a child process, since the flags they set last for the process).
#include "platform/process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "platform/door_error.h"
#include "platform/files.h"
#include "platform/serial_line.h"
#include "tests/support/child_process.h"
#include "tests/support/forwarding_line.h"
#include "tests/support/pty_pair.h"

namespace {

using Clock = std::chrono::steady_clock;
using pty_test::PtyPair;

long milliseconds_since(Clock::time_point start) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// The time one wait takes.
long timed_wait(platform::SerialLine* line, int timeout_ms) {
    Clock::time_point start = Clock::now();
    platform::wait_for_input(line, timeout_ms);
    return milliseconds_since(start);
}

TEST(WaitForInputTest, ReturnsWhenTheCallerSends) {
    PtyPair pty;
    auto line = platform::open_serial_line(pty.path(), 2400, true);
    std::thread caller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        pty_test::write_all(pty.master(), "k");
    });
    long waited = timed_wait(line.get(), 3000);
    caller.join();
    EXPECT_GE(waited, 80);
    EXPECT_LT(waited, 1500);
    EXPECT_EQ(line->read_byte(), 'k');
}

TEST(WaitForInputTest, SleepsForTheTimeoutWhenNothingComes) {
    PtyPair pty;
    auto line = platform::open_serial_line(pty.path(), 2400, true);
    for (platform::SerialLine* waited_on :
         {line.get(), static_cast<platform::SerialLine*>(nullptr)}) {
        SCOPED_TRACE(waited_on ? "line" : "no line");
        long waited = timed_wait(waited_on, 200);
        EXPECT_GE(waited, 190);
        EXPECT_LT(waited, 1000);
    }
}

TEST(WaitForInputTest, DoesNotSleepOnBytesAlreadyTakenFromTheDevice) {
    PtyPair pty;
    auto line = platform::open_serial_line(pty.path(), 2400, true);
    pty_test::write_all(pty.master(), "ab");
    platform::wait_for_input(line.get(), 1000);
    ASSERT_EQ(line->read_byte(), 'a');
    // "b" has left the device for the line's own buffer: nothing is left to poll.
    EXPECT_LT(timed_wait(line.get(), 2000), 100);
    EXPECT_EQ(line->read_byte(), 'b');
}

TEST(WaitForInputTest, AHungUpLineEndsCarrierAndEveryWaitAtOnce) {
    PtyPair pty;
    auto line = platform::open_serial_line(pty.path(), 2400, true);
    pty.close_master();
    long first = timed_wait(line.get(), 10000);
    EXPECT_LT(first, 1000);
    EXPECT_FALSE(line->carrier());
    // The line has no descriptor left to wake a wait: a wait on it must not sleep
    // through the loss (the door's carrier check after the wait ends the session).
    for (int i = 0; i < 3; ++i) EXPECT_LT(timed_wait(line.get(), 10000), 100);
}

// A pseudo-terminal line that says its carrier must be asked for every 100 ms, as a
// serial port with modem signals does.
class TickingLine : public ForwardingLine {
  public:
    using ForwardingLine::ForwardingLine;
    int carrier_tick_ms() override { return 100; }
};

// A line whose hang-up wakes the poll lets a wait sleep its whole timeout; one with a
// carrier tick is waited on for no longer than the tick.
TEST(WaitForInputTest, ALongWaitLastsNoLongerThanTheLinesCarrierTick) {
    PtyPair pty;
    auto line = platform::open_serial_line(pty.path(), 2400, true);
    EXPECT_EQ(line->carrier_tick_ms(), 0);
    long whole = timed_wait(line.get(), 400);
    EXPECT_GE(whole, 390);
    TickingLine ticking(std::move(line));
    long waited = timed_wait(&ticking, 10000);
    EXPECT_GE(waited, 90);
    EXPECT_LT(waited, 1000);
}

struct SignalCase {
    int sig;
    bool hangup;
    bool termination;
};

// A signal ends a long wait at once and sets its flag, and only its flag.
TEST(SignalTest, EachSignalWakesTheWaitAndSetsItsFlag) {
    const SignalCase cases[] = {
        {SIGHUP, true, false},
        {SIGPIPE, true, false},
        {SIGTERM, false, true},
        {SIGINT, false, true},
    };
    for (const SignalCase& c : cases) {
        SCOPED_TRACE(c.sig);
        PtyPair pty;
        pid_t child = child_test::start_child(pty.slave(), pty.slave(), {pty.master()}, [] {
            platform::install_signal_handlers();
            if (platform::hangup_signalled() || platform::termination_signalled())
                return 9;
            Clock::time_point start = Clock::now();
            platform::wait_for_input(nullptr, 5000);
            int code = milliseconds_since(start) < 2500 ? 4 : 0;
            if (platform::hangup_signalled())
                code |= 1;
            if (platform::termination_signalled())
                code |= 2;
            return code;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ::kill(child, c.sig);
        int status = child_test::wait_child(child);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 4 | (c.hangup ? 1 : 0) | (c.termination ? 2 : 0));
    }
}

// A signal that came after the read loop last looked at the flags, but before its
// wait began, still ends that wait at once instead of at its timeout.
TEST(SignalTest, ASignalJustBeforeTheWaitEndsItAtOnce) {
    for (int sig : {SIGHUP, SIGPIPE, SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        PtyPair pty;
        pid_t child = child_test::start_child(pty.slave(), pty.slave(), {pty.master()}, [sig] {
            platform::install_signal_handlers();
            ::raise(sig);
            Clock::time_point start = Clock::now();
            platform::wait_for_input(nullptr, 5000);
            return milliseconds_since(start) < 2500 ? 0 : 1;
        });
        int status = child_test::wait_child(child);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
}

// A signal that ends the run also ends a wait for the sign store's lock, which
// another node holds: at once, with 70 for the trap, long before the wait's bound.
TEST(SignalTest, EachSignalEndsAWaitForTheStoreLock) {
    char directory[] = "/tmp/siderix-lock-XXXXXX";
    ASSERT_NE(::mkdtemp(directory), nullptr);
    std::string store = std::string(directory) + "/SIDERIX.DAT";
    platform::RecordFile held(store, 43);
    held.lock(platform::LockKind::exclusive, std::chrono::seconds(1));
    for (int sig : {SIGHUP, SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        pid_t child = child_test::start_child(STDIN_FILENO, STDOUT_FILENO, {}, [&] {
            platform::install_signal_handlers();
            platform::RecordFile file(store, 43);
            Clock::time_point start = Clock::now();
            int code = 0;
            try {
                file.lock(platform::LockKind::exclusive, std::chrono::seconds(20));
            } catch (const DoorError& e) {
                code = e.code;
            }
            return code == error_code::permission_denied && milliseconds_since(start) < 5000 ? 0
                                                                                             : 1;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ::kill(child, sig);
        int status = child_test::wait_child(child, 10000);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    held.close();
    ::unlink(store.c_str());
    ::rmdir(directory);
}

// A file that would grow past the sysop's file-size limit fails its write as a full
// disk does, for the error trap, instead of the limit's signal ending the program.
TEST(SignalTest, AFileSizeLimitIsADiskFullFailure) {
    char directory[] = "/tmp/siderix-fsize-XXXXXX";
    ASSERT_NE(::mkdtemp(directory), nullptr);
    std::string log = std::string(directory) + "/QELMO.ERR";
    pid_t child = child_test::start_child(STDIN_FILENO, STDOUT_FILENO, {}, [&] {
        platform::install_signal_handlers();
        rlimit size{};
        ::getrlimit(RLIMIT_FSIZE, &size);
        size.rlim_cur = 100;
        ::setrlimit(RLIMIT_FSIZE, &size);
        try {
            for (int i = 0; i < 10; ++i) platform::append_line(log, std::string(30, 'x'));
        } catch (const DoorError& e) {
            return e.code;
        }
        return 0;
    });
    int status = child_test::wait_child(child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == error_code::disk_full) << status;
    ::unlink(log.c_str());
    ::rmdir(directory);
}

}  // namespace
