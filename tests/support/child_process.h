// Child processes for tests that need their own standard input and output or their
// own controlling terminal, so that nothing touches the test runner's.
#pragma once

#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <thread>

namespace child_test {

// Start `body` in a child with standard input `in_fd` and standard output
// `out_fd`, after closing the descriptors in `close_in_child`; the child ends with
// the status body returns. With `new_session`, the child leads a session of its own
// whose controlling terminal is `in_fd`.
inline pid_t start_child(int in_fd, int out_fd, std::initializer_list<int> close_in_child,
                         const std::function<int()>& body, bool new_session = false) {
    pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    if (new_session) {
        ::setsid();
        ::ioctl(in_fd, TIOCSCTTY, 0);
    }
    ::dup2(in_fd, STDIN_FILENO);
    ::dup2(out_fd, STDOUT_FILENO);
    for (int fd : close_in_child)
        if (fd > STDERR_FILENO)
            ::close(fd);
    if (in_fd > STDERR_FILENO)
        ::close(in_fd);
    if (out_fd > STDERR_FILENO && out_fd != in_fd)
        ::close(out_fd);
    ::_exit(body());
}

// The child's wait status once it has ended, or -1 (after killing it) when it is
// still running after `limit_ms`.
inline int wait_child(pid_t pid, int limit_ms = 5000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    for (;;) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return status;
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace child_test
