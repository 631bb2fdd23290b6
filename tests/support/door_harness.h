// The real program run end to end: a working directory of its own, the door
// started there on pseudo-terminals or pipes that the test holds, what each end
// receives, and how and when the door ended. The door leads a session and a
// process group of its own, so a test can tell that nothing of it is left behind.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/pty_pair.h"

extern char** environ;

namespace door_test {

using Clock = std::chrono::steady_clock;
using pty_test::PtyPair;

inline long milliseconds_since(Clock::time_point start) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// Everything one end of a pseudo-terminal or pipe is sent, read in the background
// until stopped or until the far end has gone. Stop it before closing its
// descriptor.
class Transcript {
  public:
    explicit Transcript(int fd) : fd_(fd), reader_([this] { read_all(); }) {}
    ~Transcript() { stop(); }
    Transcript(const Transcript&) = delete;
    Transcript& operator=(const Transcript&) = delete;
    void stop() {
        stopping_ = true;
        if (reader_.joinable())
            reader_.join();
    }
    std::string text() {
        std::lock_guard<std::mutex> lock(mutex_);
        return text_;
    }
    std::size_t size() {
        std::lock_guard<std::mutex> lock(mutex_);
        return text_.size();
    }
    // Wait until `marker` has come at or after `from`; the position just past it, or
    // std::string::npos when it has not come within `limit_ms`.
    std::size_t wait_for(const std::string& marker, std::size_t from, int limit_ms = 3000) {
        Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limit_ms);
        for (;;) {
            std::size_t at = find(marker, from);
            if (at != std::string::npos)
                return at;
            if (Clock::now() > deadline)
                return std::string::npos;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // The position just past the first `marker` at or after `from`, or npos.
    std::size_t find(const std::string& marker, std::size_t from) {
        std::lock_guard<std::mutex> lock(mutex_);
        std::size_t at = from <= text_.size() ? text_.find(marker, from) : std::string::npos;
        return at == std::string::npos ? at : at + marker.size();
    }
    // Wait until nothing has come for `quiet_ms`.
    void wait_quiet(int quiet_ms = 250, int limit_ms = 3000) {
        Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limit_ms);
        std::size_t last_size = size();
        Clock::time_point last_change = Clock::now();
        while (Clock::now() < deadline &&
               Clock::now() - last_change < std::chrono::milliseconds(quiet_ms)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            std::size_t now = size();
            if (now != last_size) {
                last_size = now;
                last_change = Clock::now();
            }
        }
    }

  private:
    void read_all() {
        while (!stopping_) {
            pollfd p{fd_, POLLIN, 0};
            int ready = ::poll(&p, 1, 20);
            if (ready <= 0)
                continue;
            char chunk[4096];
            ssize_t n = ::read(fd_, chunk, sizeof chunk);
            if (n <= 0)
                return;
            std::lock_guard<std::mutex> lock(mutex_);
            text_.append(chunk, static_cast<std::size_t>(n));
        }
    }

    int fd_;
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::string text_;
    std::thread reader_;
};

// A fresh working directory for the door, removed afterwards.
class DoorDirectory {
  public:
    DoorDirectory() {
        char name[] = "/tmp/siderix-door-XXXXXX";
        if (::mkdtemp(name) != nullptr)
            path_ = name;
    }
    ~DoorDirectory() {
        std::error_code ignored;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ignored);
    }
    DoorDirectory(const DoorDirectory&) = delete;
    DoorDirectory& operator=(const DoorDirectory&) = delete;
    const std::string& path() const { return path_; }
    std::string path_of(const std::string& name) const { return path_ + "/" + name; }
    void write(const std::string& name, const std::string& bytes) const {
        std::ofstream(path_of(name), std::ios::binary) << bytes;
    }
    // Write a file that only its owner may read and write, as the board file must be.
    void write_private(const std::string& name, const std::string& bytes) const {
        write(name, bytes);
        std::filesystem::permissions(path_of(name), std::filesystem::perms::owner_read |
                                                        std::filesystem::perms::owner_write);
    }
    std::string read(const std::string& name) const {
        std::ifstream in(path_of(name), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }
    bool exists(const std::string& name) const {
        return ::access(path_of(name).c_str(), F_OK) == 0;
    }
    // The names in the directory, sorted.
    std::vector<std::string> names() const;

  private:
    std::string path_;
};

// One record of the sign store: the name blank-filled to 40 bytes, the sign code,
// the reserved field.
inline std::string store_record(const std::string& name, int sign_code) {
    std::string record = name;
    record.resize(40, ' ');
    record += static_cast<char>(sign_code);
    record += std::string(2, '\0');
    return record;
}

// SIDERIX.CFG of a board start: sysop John Sysop, the drop file, the port, "The Test
// Board", the inactivity and time limits in minutes as written, the sysop's line.
inline std::string board_config(const std::string& drop_file, const std::string& port,
                                const std::string& inactivity = "5",
                                const std::string& max_minutes = "30") {
    return "John\r\nSysop\r\n" + drop_file + "\r\n" + port + "\r\nThe Test Board\r\n" + inactivity +
           "\r\n" + max_minutes + "\r\nWelcome to the stars.\r\n";
}

// DORINFO1.DEF of a remote caller at 2400 bits per second, by default in ANSI colour
// (graphics 2; 0 is plain text).
inline std::string dorinfo(const std::string& first_name, const std::string& last_name,
                           const std::string& graphics = "2") {
    return "THE TEST BOARD\r\nJOHN\r\nSYSOP\r\nCOM1\r\n2400 BAUD,N,8,1\r\n0\r\n" + first_name +
           "\r\n" + last_name + "\r\nANYTOWN\r\n" + graphics + "\r\n100\r\n30\r\n";
}

// DOOR.SYS of a board, 52 lines: the port, speed, data bits, node 1, the sysop's
// screen, the caller Mary Caller, a password that must go nowhere, 30 minutes left
// and ANSI graphics.
inline std::string door_sys_on(const std::string& port, const std::string& speed) {
    std::string lines[53];
    for (int n = 1; n <= 52; ++n) lines[n] = "0";
    lines[1] = port;
    lines[2] = speed;
    lines[3] = "8";
    lines[4] = "1";
    lines[6] = "Y";
    lines[10] = "MARY CALLER";
    lines[14] = "SECRET-PASSWORD";
    lines[19] = "30";
    lines[20] = "GR";
    std::string text;
    for (int n = 1; n <= 52; ++n) text += lines[n] + "\r\n";
    return text;
}

// The configuration and drop file of a board start for the remote ANSI caller Mary
// Caller at 2400 bits per second on `port`.
inline void write_board_files(const DoorDirectory& directory, const std::string& port) {
    directory.write("SIDERIX.CFG", board_config("dorinfo1.def", port));
    directory.write("DORINFO1.DEF", dorinfo("MARY", "CALLER"));
}

// One 128-byte MESSAGES record: a remote ANSI caller `name` on an 8-bit line at
// 2400 bits per second, the sysop not watching.
inline std::string messages_record(const std::string& name) {
    std::string record(128, ' ');
    record.replace(0, name.size(), name);
    record.replace(41, 2, "-1");
    record.replace(52, 2, " 2");
    record.replace(57, 2, " 0");
    record.replace(59, 4, "2400");
    return record;
}

// The lines of `text` without their CR LF; a last piece without one is kept too.
inline std::vector<std::string> crlf_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// The error log's line for `code` up to its date: "Error>  53  File> Your Siderix! -
// Version 2.1  Date> ".
inline std::string error_line_head(int code) {
    return "Error>  " + std::to_string(code) + "  File> Your Siderix! - Version 2.1  Date> ";
}

// Whether `line` is the error log's line for `code` (without its CR LF), whatever
// its date and time (mm-dd-yyyy/hh:mm:ss).
inline bool is_error_line(const std::string& line, int code) {
    std::string head = error_line_head(code);
    const std::string shape = "dd-dd-dddd/dd:dd:dd";
    if (line.size() != head.size() + shape.size() || !line.starts_with(head))
        return false;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        char c = line[head.size() + i];
        bool digit = c >= '0' && c <= '9';
        if (shape[i] == 'd' ? !digit : c != shape[i])
            return false;
    }
    return true;
}

// Whether `bytes` (what a peer received) hold the error log's line for `code`.
inline bool holds_error_line(const std::string& bytes, int code) {
    std::string head = error_line_head(code);
    for (std::size_t at = bytes.find(head); at != std::string::npos; at = bytes.find(head, at + 1))
        if (is_error_line(bytes.substr(at, head.size() + 19), code))
            return true;
    return false;
}

// The codes of the error log's table.
inline const std::vector<int> error_codes = {5,  6,  7,  9,  14, 24, 25, 52, 53, 54, 55, 57,
                                             61, 62, 63, 64, 67, 68, 69, 70, 71, 72, 75, 76};

// Whether `line` is the error log's line for any code of the table.
inline bool is_any_error_line(const std::string& line) {
    for (int code : error_codes)
        if (is_error_line(line, code))
            return true;
    return false;
}

// The seed of a test's random choices: SIDERIX_FAULT_SEED when it is set, else the
// clock. Printed, so that a failing run can be made again.
inline unsigned fault_seed() {
    const char* given = std::getenv("SIDERIX_FAULT_SEED");
    unsigned seed = given != nullptr
                        ? static_cast<unsigned>(std::strtoul(given, nullptr, 10))
                        : static_cast<unsigned>(Clock::now().time_since_epoch().count());
    std::printf("SIDERIX_FAULT_SEED=%u\n", seed);
    std::fflush(stdout);
    return seed;
}

// faketime's library as the build found it; empty when it is not installed.
inline constexpr std::string_view faketime_library = SIDERIX_FAKETIME_LIBRARY;

// At the top of a test that fixes the clock: skips it, saying why, when faketime is
// not installed.
#define SKIP_WITHOUT_FAKETIME()              \
    if (door_test::faketime_library.empty()) \
    GTEST_SKIP() << "faketime not installed"

// How a door is started.
struct DoorLaunch {
    std::vector<std::string> arguments;
    int in_fd = -1;                     // standard input; -1: /dev/null
    int out_fd = -1;                    // standard output; -1: /dev/null
    bool controlling_terminal = false;  // in_fd becomes the door's controlling terminal
    bool fixed_clock = false;           // 21 December 1990 14:05:09 UTC, by faketime
    // With fixed_clock, faketime's setting: "@" and a moment start the clock there
    // and let it run; a moment alone makes it stand still there.
    std::string faketime = "@1990-12-21 14:05:09";
    long long file_size_limit = -1;  // RLIMIT_FSIZE in bytes; -1: none
    int inherited_fd = -1;           // a descriptor the door keeps under its number
                                     // (the board's telnet connection); -1: none
    // More descriptors the door keeps under their numbers (sockets a board leaks).
    std::vector<int> more_inherited_fds;
    // Run the door's command line through `/bin/sh -c`, as a board that runs a
    // door's command does; each word is quoted.
    bool through_shell = false;
    int err_fd = -1;  // standard error; -1: the test's own
    // Entries "NAME=value" that take the place of the environment's NAME (TERM
    // among them); "NAME" alone takes NAME away.
    std::vector<std::string> environment;
    // Run in the child before anything else (system calls only); false: the child
    // ends with status 125 and the door never starts.
    std::function<bool()> in_child;
    // Words that start the door in front of it, a tracer such as strace with its
    // options; found on PATH. The door is then the tracer's child.
    std::vector<std::string> tracer;
};

// How a door ended: on its own within the wait (else it was killed), its wait
// status, and the milliseconds the wait took.
struct DoorEnd {
    bool ended = false;
    int status = -1;
    long milliseconds = 0;
    bool exited_with_zero() const { return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0; }
};

// The words that start the program before its path: the emulator of a cross
// build (its words hold no blanks), none for a native build.
inline std::vector<std::string> launcher_words() {
    std::vector<std::string> words;
    std::istringstream launcher(SIDERIX_LAUNCHER);
    for (std::string word; launcher >> word;) words.push_back(word);
    return words;
}

// No process of the group `pgid` is left.
inline bool process_group_gone(pid_t pgid) {
    return ::kill(-pgid, 0) != 0 && errno == ESRCH;
}

// A door started in `directory` as `launch` says, in a session of its own, with
// TERM xterm, a UTF-8 locale and the clock in UTC. Killed with its whole group if
// it is still running when destroyed.
class Door {
  public:
    Door(const DoorDirectory& directory, const DoorLaunch& launch) {
        std::vector<std::string> command;
        std::vector<std::string> environment;
        for (char** e = environ; *e != nullptr; ++e) {
            std::string entry = *e;
            for (const char* name : {"TERM=", "LC_ALL=", "TZ=", "ASAN_OPTIONS="})
                if (entry.starts_with(name))
                    entry.clear();
            if (!entry.empty())
                environment.push_back(entry);
        }
        environment.push_back("TERM=xterm");
        environment.push_back("LC_ALL=C.UTF-8");
        environment.push_back("TZ=UTC");
        const char* asan = std::getenv("ASAN_OPTIONS");
        std::string asan_options = asan ? asan : "";
        std::vector<std::string> launcher = launcher_words();
        if (launch.fixed_clock && faketime_library.empty())
            ADD_FAILURE() << "a fixed clock needs faketime: SKIP_WITHOUT_FAKETIME() first";
        if (launch.fixed_clock) {
            environment.push_back("LD_PRELOAD=" + std::string(faketime_library));
            environment.push_back("FAKETIME=" + launch.faketime);
            // faketime's preloaded library comes before a sanitizer's runtime, which a
            // sanitized build then has to be told to accept.
            if (launcher.empty())
                asan_options +=
                    (asan_options.empty() ? "" : ":") + std::string("verify_asan_link_order=0");
        }
        if (!asan_options.empty())
            environment.push_back("ASAN_OPTIONS=" + asan_options);
        for (const std::string& given : launch.environment) {
            std::string name = given.substr(0, given.find('=')) + "=";
            std::erase_if(environment, [&](const std::string& e) { return e.starts_with(name); });
            if (given.find('=') != std::string::npos)
                environment.push_back(given);
        }
        command.insert(command.end(), launch.tracer.begin(), launch.tracer.end());
        command.insert(command.end(), launcher.begin(), launcher.end());
        // Under the emulator the emulator's clock is shifted, which the door reads
        // through its system calls; the door itself is not given the preload.
        if (launch.fixed_clock && !launcher.empty())
            command.insert(command.end(), {"-U", "LD_PRELOAD"});
        command.push_back(SIDERIX_BINARY);
        command.insert(command.end(), launch.arguments.begin(), launch.arguments.end());
        if (launch.through_shell) {
            std::string line = "exec";
            for (const std::string& word : command) {
                line += " '";
                for (char c : word) line += c == '\'' ? std::string("'\\''") : std::string(1, c);
                line += "'";
            }
            command = {"/bin/sh", "-c", line};
        }
        std::vector<int> kept_fds = launch.more_inherited_fds;
        if (launch.inherited_fd > STDERR_FILENO)
            kept_fds.push_back(launch.inherited_fd);
        std::sort(kept_fds.begin(), kept_fds.end());

        // Everything the child needs is made before the fork: after it, in a test
        // with threads, the child makes only system calls.
        std::vector<char*> argv, envp;
        for (std::string& word : command) argv.push_back(word.data());
        argv.push_back(nullptr);
        for (std::string& entry : environment) envp.push_back(entry.data());
        envp.push_back(nullptr);
        const char* where = directory.path().c_str();
        int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        int in_fd = launch.in_fd >= 0 ? launch.in_fd : null_fd;
        int out_fd = launch.out_fd >= 0 ? launch.out_fd : null_fd;
        rlimit limit{static_cast<rlim_t>(launch.file_size_limit),
                     static_cast<rlim_t>(launch.file_size_limit)};

        started_ = Clock::now();
        pid_ = ::fork();
        if (pid_ == 0) {
            if (launch.in_child && !launch.in_child())
                ::_exit(125);
            ::setsid();
            if (launch.controlling_terminal)
                ::ioctl(in_fd, TIOCSCTTY, 0);
            ::dup2(in_fd, STDIN_FILENO);
            ::dup2(out_fd, STDOUT_FILENO);
            if (launch.err_fd >= 0)
                ::dup2(launch.err_fd, STDERR_FILENO);
            // Nothing else of the test's is inherited (but the board's connection
            // when there is one): a door holding another door's line open would keep
            // that caller from hanging up.
            unsigned next = STDERR_FILENO + 1;
            for (int kept : kept_fds) {
                if (kept < static_cast<int>(next))
                    continue;
                if (static_cast<unsigned>(kept) > next)
                    ::close_range(next, static_cast<unsigned>(kept) - 1, 0);
                ::fcntl(kept, F_SETFD, 0);
                next = static_cast<unsigned>(kept) + 1;
            }
            ::close_range(next, ~0U, 0);
            if (launch.file_size_limit >= 0)
                ::setrlimit(RLIMIT_FSIZE, &limit);
            if (::chdir(where) != 0)
                ::_exit(126);
            ::execvpe(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        ::close(null_fd);
    }
    ~Door() {
        if (running_) {
            ::kill(-pid_, SIGKILL);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }
    Door(const Door&) = delete;
    Door& operator=(const Door&) = delete;

    pid_t pid() const { return pid_; }
    Clock::time_point started() const { return started_; }
    void signal(int sig) const { ::kill(pid_, sig); }
    // Wait up to `limit_ms` for the door to end; after that it is killed with its
    // group and the end says so.
    DoorEnd wait_end(int limit_ms) {
        DoorEnd end;
        Clock::time_point start = Clock::now();
        if (running_) {
            reaped_status_ = child_test::wait_child(pid_, limit_ms);
            if (reaped_status_ == -1)
                ::kill(-pid_, SIGKILL);
            running_ = false;
        }
        end.status = reaped_status_;
        end.ended = end.status != -1;
        end.milliseconds = milliseconds_since(start);
        return end;
    }
    // Whether the door has ended, without waiting (wait_end then gives its end).
    bool ended_now() {
        if (!running_)
            return true;
        if (::waitpid(pid_, &reaped_status_, WNOHANG) != pid_)
            return false;
        running_ = false;
        return true;
    }

  private:
    pid_t pid_ = -1;
    bool running_ = true;
    int reaped_status_ = -1;  // the wait status once reaped
    Clock::time_point started_;
};

// The launch of a door whose console is `console`'s slave, 25 x 80, as its
// controlling terminal.
inline DoorLaunch on_console(PtyPair& console, std::vector<std::string> arguments) {
    winsize size{25, 80, 0, 0};
    ::ioctl(console.master(), TIOCSWINSZ, &size);
    DoorLaunch launch;
    launch.arguments = std::move(arguments);
    launch.in_fd = console.slave();
    launch.out_fd = console.slave();
    launch.controlling_terminal = true;
    return launch;
}

// A door started on `console` as on_console says, keeping `inherited_fd` when it is
// one; the test keeps only the console's master.
inline std::unique_ptr<Door> start_on_console(const DoorDirectory& directory, PtyPair& console,
                                              std::vector<std::string> arguments,
                                              bool fixed_clock = false, int inherited_fd = -1) {
    DoorLaunch launch = on_console(console, std::move(arguments));
    launch.fixed_clock = fixed_clock;
    launch.inherited_fd = inherited_fd;
    auto door = std::make_unique<Door>(directory, launch);
    console.close_slave();
    return door;
}

// A door started with `arguments` on two pipes, as a board that runs its doors on
// standard I/O without a terminal: it reads `keys` and writes `screen`. The test
// keeps only the caller's ends, the write end of `keys` and the read end of `screen`.
inline std::unique_ptr<Door> start_on_pipes(const DoorDirectory& directory, pty_test::Pipe& keys,
                                            pty_test::Pipe& screen,
                                            std::vector<std::string> arguments) {
    DoorLaunch launch;
    launch.arguments = std::move(arguments);
    launch.in_fd = keys.read_end;
    launch.out_fd = screen.write_end;
    auto door = std::make_unique<Door>(directory, launch);
    keys.close_read();
    screen.close_write();
    return door;
}

inline termios modes_of(int fd) {
    termios t{};
    EXPECT_EQ(::tcgetattr(fd, &t), 0);
    return t;
}

inline void expect_same_modes(const termios& after, const termios& before) {
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
}

// Fill the output of the pseudo-terminal whose slave is `slave_fd` until it takes
// no more: whatever the door then writes there waits for a reader who never comes.
// The kernel moves written bytes on to the master's side a moment later, which
// makes room again, so the filling goes on until no room has come for a while.
inline std::size_t fill_output(int slave_fd) {
    int flags = ::fcntl(slave_fd, F_GETFL);
    ::fcntl(slave_fd, F_SETFL, flags | O_NONBLOCK);
    std::size_t total = 0;
    const std::string filler(256, '.');
    for (;;) {
        while (::write(slave_fd, filler.data(), filler.size()) > 0) total += filler.size();
        pollfd p{slave_fd, POLLOUT, 0};
        if (::poll(&p, 1, 300) <= 0)
            break;
    }
    ::fcntl(slave_fd, F_SETFL, flags);
    return total;
}

inline std::vector<std::string> DoorDirectory::names() const {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(path_))
        found.push_back(entry.path().filename().string());
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace door_test
