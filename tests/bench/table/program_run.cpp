// Program runs by fork and exec; the end is awaited on a process descriptor, so a
// timed run is reaped the moment it ends, and a hung one is killed after its limit.
#include "tests/bench/table/program_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>

#include "tests/support/child_process.h"

namespace bench {

pid_t start_command(const Command& command, int in_fd, int out_fd,
                    std::initializer_list<int> close_in_child, bool new_session) {
    // Everything the child needs is ready before the fork.
    std::vector<std::string> words = command.argv;
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = child_test::start_child(
        in_fd, out_fd, close_in_child,
        [&] {
            if (::chdir(command.directory.c_str()) != 0)
                return 126;
            for (const auto& [name, value] : command.environment)
                ::setenv(name.c_str(), value.c_str(), 1);
            ::execvp(argv[0], argv.data());
            return 127;
        },
        new_session);
    if (pid < 0)
        throw std::runtime_error("fork failed");
    return pid;
}

ProgramEnd wait_for_end(pid_t pid, int limit_ms) {
    ProgramEnd end;
    // By system call: the C library's header of this call lacks C linkage in C++.
    int process = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (process < 0)
        throw std::runtime_error("pidfd_open failed");
    pollfd p{process, POLLIN, 0};
    int ready = ::poll(&p, 1, limit_ms);
    ::close(process);
    if (ready <= 0)
        ::kill(pid, SIGKILL);
    if (::wait4(pid, &end.status, 0, &end.usage) != pid)
        throw std::runtime_error("wait4 failed");
    if (ready <= 0)
        throw std::runtime_error("a program was still running after " + std::to_string(limit_ms) +
                                 " ms: " + std::to_string(pid));
    return end;
}

ProgramEnd run_timed(const Command& command, int limit_ms) {
    int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null < 0)
        throw std::runtime_error("cannot open /dev/null");
    auto start = std::chrono::steady_clock::now();
    pid_t pid = start_command(command, null, null, {}, false);
    ProgramEnd end = wait_for_end(pid, limit_ms);
    end.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ::close(null);
    return end;
}

bool exited_cleanly(const ProgramEnd& end) {
    return WIFEXITED(end.status) && WEXITSTATUS(end.status) == 0;
}

}  // namespace bench
