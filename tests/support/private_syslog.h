// A system log of a test's own. The door is started in a mount namespace of its own
// in which /dev is an overlay of the real one with the test's Unix datagram socket
// at /dev/log, so what the door sends to syslog(3) reaches the test and never the
// machine's journal. Needs the right to make mount namespaces (root, as the tests
// run); where that is missing, usable() says so and why.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <functional>
#include <string>
#include <vector>

namespace syslog_test {

class PrivateSyslog {
  public:
    PrivateSyslog() {
        char name[] = "/tmp/siderix-syslog-XXXXXX";
        if (::mkdtemp(name) == nullptr) {
            why_not_ = "cannot make a temporary directory";
            return;
        }
        directory_ = name;
        socket_path_ = directory_ + "/log";
        upper_ = directory_ + "/upper";
        work_ = directory_ + "/work";
        options_ = "lowerdir=/dev,upperdir=" + upper_ + ",workdir=" + work_;
        ::mkdir(upper_.c_str(), 0755);
        ::mkdir(work_.c_str(), 0755);
        fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socket_path_.c_str(), sizeof address.sun_path - 1);
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            why_not_ = std::string("cannot bind a datagram socket: ") + std::strerror(errno);
            return;
        }
        // The door's way in, tried once in a child of its own.
        pid_t pid = ::fork();
        if (pid == 0)
            ::_exit(enter_namespace() ? 0 : 1);
        int status = -1;
        ::waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            why_not_ = "no private mount namespace with an overlay on /dev can be made here";
    }
    ~PrivateSyslog() {
        if (fd_ >= 0)
            ::close(fd_);
        std::error_code ignored;
        if (!directory_.empty())
            std::filesystem::remove_all(directory_, ignored);
    }
    PrivateSyslog(const PrivateSyslog&) = delete;
    PrivateSyslog& operator=(const PrivateSyslog&) = delete;

    bool usable() const { return why_not_.empty(); }
    const std::string& why_not() const { return why_not_; }
    // For DoorLaunch::in_child.
    std::function<bool()> in_child() const {
        return [this] { return enter_namespace(); };
    }
    // The entries that have come, waiting up to `limit_ms` for the first and then
    // until none has come for `quiet_ms`.
    std::vector<std::string> entries(int limit_ms = 3000, int quiet_ms = 200) const {
        std::vector<std::string> got;
        int wait = limit_ms;
        for (;;) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, wait) <= 0)
                return got;
            char buffer[4096];
            ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n < 0)
                return got;
            got.emplace_back(buffer, static_cast<std::size_t>(n));
            wait = quiet_ms;
        }
    }

  private:
    // In the calling process: a private mount namespace, /dev an overlay of the real
    // one, and the test's socket bound over an empty /dev/log in it.
    bool enter_namespace() const {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("overlay", "/dev", "overlay", 0, options_.c_str()) != 0)
            return false;
        int fd = ::open("/dev/log", O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;
        ::close(fd);
        return ::mount(socket_path_.c_str(), "/dev/log", nullptr, MS_BIND, nullptr) == 0;
    }

    std::string directory_, socket_path_, upper_, work_, options_;
    std::string why_not_;
    int fd_ = -1;
};

// No system log at all: the door is started in a mount namespace of its own in
// which /dev is an overlay of the real one without /dev/log, as in a container
// where nothing listens. Needs what PrivateSyslog needs.
class AbsentSyslog {
  public:
    AbsentSyslog() {
        char name[] = "/tmp/siderix-nolog-XXXXXX";
        if (::mkdtemp(name) == nullptr) {
            why_not_ = "cannot make a temporary directory";
            return;
        }
        directory_ = name;
        std::string upper = directory_ + "/upper", work = directory_ + "/work";
        options_ = "lowerdir=/dev,upperdir=" + upper + ",workdir=" + work;
        ::mkdir(upper.c_str(), 0755);
        ::mkdir(work.c_str(), 0755);
        pid_t pid = ::fork();
        if (pid == 0)
            ::_exit(enter_namespace() ? 0 : 1);
        int status = -1;
        ::waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            why_not_ = "no private mount namespace with an overlay on /dev can be made here";
    }
    ~AbsentSyslog() {
        std::error_code ignored;
        if (!directory_.empty())
            std::filesystem::remove_all(directory_, ignored);
    }
    AbsentSyslog(const AbsentSyslog&) = delete;
    AbsentSyslog& operator=(const AbsentSyslog&) = delete;

    bool usable() const { return why_not_.empty(); }
    const std::string& why_not() const { return why_not_; }
    // For DoorLaunch::in_child.
    std::function<bool()> in_child() const {
        return [this] { return enter_namespace(); };
    }

  private:
    // In the calling process: a private mount namespace, /dev an overlay of the real
    // one with /dev/log taken away where the real one has it.
    bool enter_namespace() const {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("overlay", "/dev", "overlay", 0, options_.c_str()) != 0)
            return false;
        return ::unlink("/dev/log") == 0 || errno == ENOENT;
    }

    std::string directory_, options_;
    std::string why_not_;
};

}  // namespace syslog_test
