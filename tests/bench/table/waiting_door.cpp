// What a door waiting for its caller costs the machine. The real door is started
// for a remote caller on a pseudo-terminal, the sysop's console on a second one,
// and left at the pause prompt; its CPU time and its wake-ups (context switches)
// over the wait are set beside those of `sleep` over the same wait: a process
// blocked for the whole time, read through the same counters, so the baseline is
// what those counters show for no work at all.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "tests/bench/table/measures.h"
#include "tests/bench/table/process_cost.h"
#include "tests/bench/table/program_run.h"
#include "tests/bench/table/scratch_directory.h"
#include "tests/support/caller_bytes.h"
#include "tests/support/pty_pair.h"

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;

// Read what the door sends to the console and to the caller until `until`, or until
// the caller has received `marker` when one is given; true when it has.
bool read_screens(int console, int line, std::string& caller, const std::string& marker,
                  Clock::time_point until) {
    int fds[2] = {console, line};
    for (;;) {
        if (!marker.empty() && caller.find(marker) != std::string::npos)
            return true;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p[2] = {{fds[0], POLLIN, 0}, {fds[1], POLLIN, 0}};
        if (::poll(p, 2, static_cast<int>(left.count())) <= 0)
            continue;
        for (int i = 0; i < 2; ++i) {
            if (p[i].revents == 0)
                continue;
            char chunk[4096];
            ssize_t n = (p[i].revents & POLLIN) ? ::read(fds[i], chunk, sizeof chunk) : 0;
            if (n <= 0)
                fds[i] = -1;  // that end is gone: poll ignores it from now on
            else if (i == 1)
                caller.append(chunk, static_cast<std::size_t>(n));
        }
    }
}

// True while `pid` has not ended; it is not reaped.
bool still_running(pid_t pid) {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == 0;
}

}  // namespace

std::vector<TableRow> measure_waiting_door(int seconds) {
    ScratchDirectory directory;
    pty_test::PtyPair console, line;
    directory.write("SIDERIX.CFG", "Sam\r\nSysop\r\nDORINFO1.DEF\r\n" + line.path() +
                                       "\r\nIdle Board\r\n30\r\n60\r\nWaiting.\r\n");
    directory.write("DORINFO1.DEF",
                    "IDLE BOARD\r\nSAM\r\nSYSOP\r\nCOM1\r\n2400 BAUD,N,8,1\r\n0\r\nJANE\r\n"
                    "DOE\r\nCITY\r\n2\r\n100\r\n60\r\n-1\r\n");

    // The baseline starts first and sleeps well past the wait; it is ended after it.
    pid_t sleeper = -1;
    {
        Command sleep_command{{"sleep", std::to_string(seconds + 60)}, directory.path(), {}};
        int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        sleeper = start_command(sleep_command, null, null, {}, false);
        ::close(null);
    }

    winsize size{25, 80, 0, 0};
    ::ioctl(console.master(), TIOCSWINSZ, &size);
    Command door_command{
        {SIDERIX_BINARY, "1"}, directory.path(), {{"TERM", "xterm"}, {"LC_ALL", "C.UTF-8"}}};
    // The door opens the line by its path; it inherits none of the pairs' ends.
    pid_t door = start_command(door_command, console.slave(), console.slave(),
                               {console.master(), line.master(), line.slave()}, true);
    console.close_slave();

    std::string caller;
    std::string failure;
    ProcessCost door_before{}, sleep_before{}, door_after{}, sleep_after{};
    double elapsed = 0;
    if (!read_screens(console.master(), line.master(), caller, caller_bytes::pause_prompt(),
                      Clock::now() + std::chrono::seconds(10))) {
        failure = "the door did not reach the pause prompt within 10 s (the caller received " +
                  std::to_string(caller.size()) + " bytes)";
    } else {
        try {
            door_before = cost_of(door);
            sleep_before = cost_of(sleeper);
            Clock::time_point start = Clock::now();
            read_screens(console.master(), line.master(), caller, "",
                         start + std::chrono::seconds(seconds));
            door_after = cost_of(door);
            sleep_after = cost_of(sleeper);
            elapsed = std::chrono::duration<double>(Clock::now() - start).count();
            if (!still_running(door))
                failure = "the door ended while it should have been waiting";
            else if (!still_running(sleeper))
                failure = "sleep ended before the wait was over";
        } catch (const std::exception& error) {
            failure = error.what();
        }
    }

    ::kill(sleeper, SIGKILL);
    wait_for_end(sleeper, 5000);
    // The caller hangs up; the door ends on its own.
    line.close_slave();
    line.close_master();
    pty_test::drain(console.master(), 200);
    try {
        ProgramEnd end = wait_for_end(door, 5000);
        if (!exited_cleanly(end))
            std::fprintf(stderr, "bench: the waiting door ended with status %d\n", end.status);
    } catch (const std::runtime_error& error) {
        std::fprintf(stderr, "bench: after the hang-up, %s\n", error.what());
    }
    if (!failure.empty())
        throw std::runtime_error(failure);

    std::string against = "sleep, the same " + std::to_string(seconds) + " s";
    return {
        {"door waiting at the pause prompt: CPU s per s",
         (door_after.cpu_seconds - door_before.cpu_seconds) / elapsed, against,
         (sleep_after.cpu_seconds - sleep_before.cpu_seconds) / elapsed},
        {"door waiting at the pause prompt: wake-ups per s",
         static_cast<double>(door_after.switches() - door_before.switches()) / elapsed, against,
         static_cast<double>(sleep_after.switches() - sleep_before.switches()) / elapsed},
    };
}

}  // namespace bench
