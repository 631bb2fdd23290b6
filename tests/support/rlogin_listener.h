// The door server as a sysop runs it, for end-to-end tests and the benchmark: a
// listener that exists (systemd-socket-activate in inetd mode, one child per
// connection) on a free loopback port, started in a directory of the test's, and
// clients that connect to it and speak rlogin.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace rlogin_test {

using Clock = std::chrono::steady_clock;

inline constexpr const char* socket_activate = "/usr/bin/systemd-socket-activate";

// A port on the loopback address that nothing listens on at this moment.
inline int free_loopback_port() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int port = -1;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    if (fd >= 0)
        ::close(fd);
    return port;
}

// The whole of a file, or "" when it is missing.
inline std::string file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Whether the process `pid`, just started with its log in `log_path`, writes
// `ready` there within `limit`; false at once when it ends first, and `pid` is
// then -1, its end collected.
inline bool logs_ready(pid_t& pid, const std::string& log_path, const std::string& ready,
                       std::chrono::seconds limit) {
    Clock::time_point deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
        if (file_text(log_path).find(ready) != std::string::npos)
            return true;
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// systemd-socket-activate --accept --inetd on 127.0.0.1 running `command` for each
// connection in `directory`, with its own log in `log_path`; `in_child`, when
// given, runs in the listener's process before it starts (false: it does not). A
// port taken by someone else between the choice and the bind is chosen again.
// Stopped, with every child it started, when destroyed.
class Listener {
  public:
    Listener(const std::string& directory, const std::vector<std::string>& command,
             const std::string& log_path, std::function<bool()> in_child = {})
        : log_path_(log_path), in_child_(std::move(in_child)) {
        for (int attempt = 0; attempt < 10 && port_ < 0; ++attempt) {
            int port = free_loopback_port();
            if (start(directory, command, port))
                port_ = port;
            else
                stop();
        }
    }
    ~Listener() { stop(); }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    // The port it listens on, or -1 when it could not be started.
    int port() const { return port_; }
    pid_t pid() const { return pid_; }

    // A new connection to it, or -1.
    int connect() const {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port_));
        if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd);
            fd = -1;
        }
        if (fd >= 0) {
            int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        }
        return fd;
    }

  private:
    bool start(const std::string& directory, const std::vector<std::string>& command, int port) {
        std::vector<std::string> words = {socket_activate, "--accept", "--inetd", "-l",
                                          "127.0.0.1:" + std::to_string(port)};
        words.insert(words.end(), command.begin(), command.end());
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        int log = ::open(log_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        const char* where = directory.c_str();
        pid_ = ::fork();
        if (pid_ == 0) {
            // A process group of its own, so that it and its doors can be ended at once.
            ::setpgid(0, 0);
            ::dup2(null_fd, STDIN_FILENO);
            ::dup2(null_fd, STDOUT_FILENO);
            ::dup2(log, STDERR_FILENO);
            ::close_range(STDERR_FILENO + 1, ~0U, 0);
            if (::chdir(where) != 0 || (in_child_ && !in_child_()))
                ::_exit(126);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(log);
        ::close(null_fd);
        // Ready once it says it listens; gone at once when the port was taken.
        return logs_ready(pid_, log_path_, "Listening on 127.0.0.1:" + std::to_string(port),
                          std::chrono::seconds(10));
    }

    void stop() {
        if (pid_ <= 0)
            return;
        ::kill(-pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }

    std::string log_path_;
    std::function<bool()> in_child_;
    pid_t pid_ = -1;
    int port_ = -1;
};

// The start-up an rlogin client sends: NUL, client user, server user, terminal.
inline std::string startup(const std::string& client_user, const std::string& server_user,
                           const std::string& terminal) {
    return std::string(1, '\0') + client_user + '\0' + server_user + '\0' + terminal + '\0';
}

// One end of a connection to the door server, as a scripted rlogin client.
class Client {
  public:
    explicit Client(int fd) : fd_(fd) {}
    ~Client() { close(); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool connected() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    bool send(const std::string& bytes) {
        return fd_ >= 0 && ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
                               static_cast<ssize_t>(bytes.size());
    }
    // Read until `marker` is among what came at or after `from`; the position just
    // past it, or npos when it has not come within `limit_ms` or the door closed.
    std::size_t wait_for(const std::string& marker, std::size_t from = 0, int limit_ms = 10000) {
        Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limit_ms);
        for (;;) {
            std::size_t at =
                from <= received_.size() ? received_.find(marker, from) : std::string::npos;
            if (at != std::string::npos)
                return at + marker.size();
            if (closed_ || !read_some(deadline))
                return std::string::npos;
        }
    }
    // Read until at least `count` bytes have come; whether they did within `limit_ms`.
    bool wait_for_bytes(std::size_t count, int limit_ms = 10000) {
        Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limit_ms);
        while (received_.size() < count)
            if (closed_ || !read_some(deadline))
                return false;
        return true;
    }
    // Read until the door closes the connection; whether it did within `limit_ms`.
    bool wait_closed(int limit_ms = 10000) {
        Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limit_ms);
        while (!closed_)
            if (!read_some(deadline))
                return false;
        return true;
    }
    // Close with a reset instead of an orderly end.
    void reset() {
        linger no_linger{1, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &no_linger, sizeof no_linger);
        close();
    }
    void close() {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }
    const std::string& received() const { return received_; }
    bool closed_by_door() const { return closed_; }

  private:
    // One read, waiting at most until `deadline`; false when the time is up.
    bool read_some(Clock::time_point deadline) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0 || fd_ < 0)
            return false;
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            return Clock::now() < deadline;
        char chunk[4096];
        ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n <= 0)
            closed_ = true;
        else
            received_.append(chunk, static_cast<std::size_t>(n));
        return true;
    }

    int fd_;
    std::string received_;
    bool closed_ = false;
};

// The words of a process's command line, or none when it has gone or is a zombie.
inline std::vector<std::string> command_line_of(const std::filesystem::path& process) {
    std::vector<std::string> words;
    std::string text = file_text((process / "cmdline").string());
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\0', at);
        if (end == std::string::npos)
            end = text.size();
        words.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return words;
}

// The processes whose command line begins with the words of `command` and whose
// working directory is `directory`. Found by the command line, not by
// /proc/PID/exe, so that a door run by an emulator (its launcher's words, then the
// door's path) is found as a native one is; the listener, whose command line only
// ends with those words, is not among them.
inline std::vector<pid_t> processes_in(const std::vector<std::string>& command,
                                       const std::string& directory) {
    std::vector<pid_t> found;
    std::error_code error;
    std::string want_cwd = std::filesystem::canonical(directory, error).string();
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::error_code e;
        auto cwd = std::filesystem::read_symlink(entry.path() / "cwd", e);
        if (e || cwd.string() != want_cwd)
            continue;
        std::vector<std::string> words = command_line_of(entry.path());
        if (words.size() >= command.size() &&
            std::equal(command.begin(), command.end(), words.begin()))
            found.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return found;
}

// The memory `processes` take together, in KiB: the sum of their proportional set
// sizes (Pss of /proc/PID/smaps_rollup), so that pages they share are counted once
// among them rather than once for each; those gone count nothing.
inline long pss_kib(const std::vector<pid_t>& processes) {
    long total = 0;
    for (pid_t pid : processes) {
        std::istringstream rollup(file_text("/proc/" + std::to_string(pid) + "/smaps_rollup"));
        for (std::string line; std::getline(rollup, line);)
            if (line.starts_with("Pss:"))
                total += std::stol(line.substr(4));
    }
    return total;
}

}  // namespace rlogin_test
