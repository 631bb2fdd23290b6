// How much a waiting door costs the machine. Starts the real door for a remote
// caller on a pseudo-terminal (the sysop's console on a second one), lets it wait
// at the pause prompt for a while (60 s unless given as the first argument), and
// reports the CPU time it used and how often it woke up; then hangs up the caller
// and reports how long the door took to notice and end.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

struct ProcessCost {
    double cpu_seconds = 0;
    long wakeups = 0;  // voluntary plus involuntary context switches
};

// CPU time by the process's own CPU-time clock (nanoseconds), and the context switches.
ProcessCost cost_of(pid_t pid) {
    ProcessCost cost;
    clockid_t cpu_clock;
    timespec used{};
    if (::clock_getcpuclockid(pid, &cpu_clock) == 0 && ::clock_gettime(cpu_clock, &used) == 0)
        cost.cpu_seconds =
            static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) / 1e9;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("voluntary_ctxt_switches:") ||
            line.starts_with("nonvoluntary_ctxt_switches:"))
            cost.wakeups += std::stol(line.substr(line.find(':') + 1));
    }
    return cost;
}

void write_text(const std::string& name, const std::string& text) {
    std::ofstream out(name, std::ios::binary);
    out << text;
}

}  // namespace

int main(int argc, char** argv) {
    int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    std::string dir = (std::filesystem::temp_directory_path() / "siderix-idle-XXXXXX").string();
    if (::mkdtemp(dir.data()) == nullptr)
        return 1;
    std::filesystem::current_path(dir);

    int line_master = -1, line_slave = -1;
    char line_name[256];
    if (::openpty(&line_master, &line_slave, line_name, nullptr, nullptr) != 0)
        return 1;
    // The door opens the line by its name; it must not inherit the caller's end.
    ::fcntl(line_master, F_SETFD, FD_CLOEXEC);
    ::fcntl(line_slave, F_SETFD, FD_CLOEXEC);
    write_text("SIDERIX.CFG", std::string("Sam\r\nSysop\r\nDORINFO1.DEF\r\n") + line_name +
                                  "\r\nIdle Board\r\n30\r\n60\r\nWaiting.\r\n");
    write_text("DORINFO1.DEF",
               "IDLE BOARD\r\nSAM\r\nSYSOP\r\nCOM1\r\n2400 BAUD,N,8,1\r\n0\r\nJANE\r\nDOE\r\n"
               "CITY\r\n2\r\n100\r\n60\r\n-1\r\n");

    int console_master = -1;
    pid_t door = ::forkpty(&console_master, nullptr, nullptr, nullptr);
    if (door == 0) {
        ::setenv("TERM", "xterm", 1);
        ::execl(SIDERIX_BINARY, SIDERIX_BINARY, "1", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(line_slave);

    // Drain both screens so the door never waits on a full pseudo-terminal.
    std::atomic<bool> draining = true;
    std::atomic<long> caller_bytes = 0;
    std::atomic<bool> line_open = true;
    std::thread drain([&] {
        while (draining) {
            pollfd fds[2] = {{console_master, POLLIN, 0},
                             {line_open ? line_master : -1, POLLIN, 0}};
            if (::poll(fds, 2, 100) <= 0)
                continue;
            char buffer[4096];
            if (fds[0].revents & POLLIN)
                (void)!::read(console_master, buffer, sizeof buffer);
            if (fds[1].revents & POLLIN) {
                ssize_t n = ::read(line_master, buffer, sizeof buffer);
                if (n > 0)
                    caller_bytes += n;
            }
        }
    });

    std::this_thread::sleep_for(std::chrono::seconds(3));  // the title block, then the pause
    long bytes_before = caller_bytes;
    ProcessCost before = cost_of(door);
    auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    ProcessCost after = cost_of(door);
    double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    double cpu_percent = 100.0 * (after.cpu_seconds - before.cpu_seconds) / elapsed;
    double wakeups_per_second = static_cast<double>(after.wakeups - before.wakeups) / elapsed;
    std::printf(
        "waiting %.1f s at the pause prompt (caller had %ld bytes, %ld more while waiting)\n",
        elapsed, bytes_before, caller_bytes - bytes_before);
    std::printf("door CPU: %.4f%% of one core (%.3f s)\n", cpu_percent,
                after.cpu_seconds - before.cpu_seconds);
    std::printf("door wake-ups: %.2f per second\n", wakeups_per_second);

    // Hang up the caller: the door must notice at once and end with status 0.
    line_open = false;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    auto hangup = std::chrono::steady_clock::now();
    ::close(line_master);
    int status = 0;
    for (;;) {
        pid_t done = ::waitpid(door, &status, WNOHANG);
        if (done == door)
            break;
        if (std::chrono::steady_clock::now() - hangup > std::chrono::seconds(10)) {
            std::printf("door still running 10 s after the hang-up\n");
            ::kill(door, SIGKILL);
            ::waitpid(door, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    double to_exit =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - hangup).count();
    std::printf("after the hang-up the door ended in %.3f s with status %d\n", to_exit,
                WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    draining = false;
    drain.join();
    ::close(console_master);
    std::filesystem::current_path("/");
    std::filesystem::remove_all(dir);
    return 0;
}
