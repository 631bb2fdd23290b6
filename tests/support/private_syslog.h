// A system log of a test's own, or none at all. The door is started in a mount
// namespace of its own in which /dev is an overlay of the real one: with the test's
// Unix datagram socket at /dev/log (PrivateSyslog), so what the door sends to
// syslog(3) reaches the test and never the machine's journal, or without /dev/log
// (AbsentSyslog), as in a container where nothing listens. Needs the right to make
// mount namespaces (root, as the tests run); where that is missing, usable() says so
// and why.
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
#include <functional>
#include <string>
#include <system_error>
#include <vector>

namespace syslog_test {

// The overlay on /dev in a mount namespace of the door's own, and its directories.
class DevOverlay {
  public:
    explicit DevOverlay(const char* name_template) {
        std::string name = name_template;
        if (::mkdtemp(name.data()) == nullptr) {
            why_not_ = "cannot make a temporary directory";
            return;
        }
        directory_ = name;
        std::string upper = directory_ + "/upper", work = directory_ + "/work";
        options_ = "lowerdir=/dev,upperdir=" + upper + ",workdir=" + work;
        ::mkdir(upper.c_str(), 0755);
        ::mkdir(work.c_str(), 0755);
    }
    ~DevOverlay() {
        std::error_code ignored;
        if (!directory_.empty())
            std::filesystem::remove_all(directory_, ignored);
    }
    DevOverlay(const DevOverlay&) = delete;
    DevOverlay& operator=(const DevOverlay&) = delete;

    bool usable() const { return why_not_.empty(); }
    const std::string& why_not() const { return why_not_; }
    // For DoorLaunch::in_child.
    std::function<bool()> in_child() const {
        return [this] { return enter_namespace(); };
    }

  protected:
    // The door's way in, tried once in a child of its own; usable() says how it went.
    void try_namespace() {
        if (!usable())
            return;
        pid_t pid = ::fork();
        if (pid == 0)
            ::_exit(enter_namespace() ? 0 : 1);
        int status = -1;
        ::waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            why_not_ = "no private mount namespace with an overlay on /dev can be made here";
    }
    // In the calling process: a private mount namespace and /dev an overlay of the
    // real one; then what the log is to be made there.
    bool enter_namespace() const {
        return ::unshare(CLONE_NEWNS) == 0 &&
               ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
               ::mount("overlay", "/dev", "overlay", 0, options_.c_str()) == 0 && make_log();
    }
    // Put /dev/log in the overlay as the test wants it (system calls only).
    virtual bool make_log() const = 0;

    std::string directory_;
    std::string why_not_;

  private:
    std::string options_;
};

// The test's own socket bound over an empty /dev/log.
class PrivateSyslog : public DevOverlay {
  public:
    PrivateSyslog() : DevOverlay("/tmp/siderix-syslog-XXXXXX") {
        if (!usable())
            return;
        socket_path_ = directory_ + "/log";
        fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socket_path_.c_str(), sizeof address.sun_path - 1);
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            why_not_ = std::string("cannot bind a datagram socket: ") + std::strerror(errno);
            return;
        }
        try_namespace();
    }
    ~PrivateSyslog() {
        if (fd_ >= 0)
            ::close(fd_);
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
    bool make_log() const override {
        int fd = ::open("/dev/log", O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;
        ::close(fd);
        return ::mount(socket_path_.c_str(), "/dev/log", nullptr, MS_BIND, nullptr) == 0;
    }

    std::string socket_path_;
    int fd_ = -1;
};

// No /dev/log: taken away where the real /dev has one.
class AbsentSyslog : public DevOverlay {
  public:
    AbsentSyslog() : DevOverlay("/tmp/siderix-nolog-XXXXXX") { try_namespace(); }

  private:
    bool make_log() const override { return ::unlink("/dev/log") == 0 || errno == ENOENT; }
};

}  // namespace syslog_test
