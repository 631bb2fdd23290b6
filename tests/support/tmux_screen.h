// What a person sees on the sysop's terminal: everything the door draws there,
// followed from the pseudo-terminal's master and fed to a real terminal emulator, a
// tmux server of the test's own with one pane of the terminal's size, whose screen
// is then read back as text, one line a row.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace tmux_test {

// Run tmux with `arguments` on the server at `socket`, nothing of the test's
// descriptors inherited; its standard output, or "" when it failed.
inline std::string run_tmux(const std::string& socket, const std::vector<std::string>& arguments,
                            bool* ok = nullptr) {
    std::vector<std::string> words = {"tmux", "-S", socket};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    int out[2];
    if (::pipe(out) != 0)
        return "";
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        int null_fd = ::open("/dev/null", O_RDWR);
        ::dup2(null_fd, STDIN_FILENO);
        ::close_range(STDERR_FILENO + 1, ~0U, 0);
        ::setenv("LC_ALL", "C.UTF-8", 1);
        ::execvp("tmux", argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    std::string text;
    char chunk[4096];
    for (ssize_t n; (n = ::read(out[0], chunk, sizeof chunk)) > 0;)
        text.append(chunk, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (ok != nullptr)
        *ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return text;
}

// Whether tmux can be run here.
inline bool tmux_installed() {
    return std::system("command -v tmux >/dev/null 2>&1") == 0;
}

// A terminal of `columns` x `rows` that shows what is fed to it, until destroyed.
class TmuxScreen {
  public:
    TmuxScreen(int columns, int rows) {
        char name[] = "/tmp/siderix-tmux-XXXXXX";
        if (::mkdtemp(name) == nullptr)
            return;
        directory_ = name;
        socket_ = directory_ + "/socket";
        std::string fifo = directory_ + "/screen";
        std::string config = directory_ + "/tmux.conf";
        std::ofstream(config) << "set -g status off\nset -g remain-on-exit on\n";
        if (::mkfifo(fifo.c_str(), 0600) != 0)
            return;
        // The pane's terminal passes every byte on as it is: no output processing.
        run_tmux(socket_,
                 {"-f", config, "new-session", "-d", "-s", "door", "-x", std::to_string(columns),
                  "-y", std::to_string(rows), "stty raw -echo; exec cat " + fifo},
                 &ready_);
        // Read and write, so that opening waits for no reader.
        feed_fd_ = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
        ready_ = ready_ && feed_fd_ >= 0;
    }
    ~TmuxScreen() {
        stop_following();
        if (!socket_.empty())
            run_tmux(socket_, {"kill-server"});
        if (feed_fd_ >= 0)
            ::close(feed_fd_);
        std::error_code ignored;
        if (!directory_.empty())
            std::filesystem::remove_all(directory_, ignored);
    }
    TmuxScreen(const TmuxScreen&) = delete;
    TmuxScreen& operator=(const TmuxScreen&) = delete;

    bool ready() const { return ready_; }

    // Feed everything that comes from `fd` (the master of the sysop's terminal) to
    // the screen, in the background, until stopped or until the far end has gone.
    void follow(int fd) {
        follower_ = std::thread([this, fd] {
            while (!stopping_) {
                pollfd p{fd, POLLIN, 0};
                if (::poll(&p, 1, 20) <= 0)
                    continue;
                char chunk[4096];
                ssize_t n = ::read(fd, chunk, sizeof chunk);
                if (n <= 0)
                    return;
                for (ssize_t done = 0; done < n;) {
                    ssize_t w = ::write(feed_fd_, chunk + done, static_cast<std::size_t>(n - done));
                    if (w <= 0)
                        return;
                    done += w;
                }
            }
        });
    }
    void stop_following() {
        stopping_ = true;
        if (follower_.joinable())
            follower_.join();
    }

    // The screen's size changed, as a window's is.
    void resize(int columns, int rows) {
        run_tmux(socket_, {"resize-window", "-t", "door", "-x", std::to_string(columns), "-y",
                           std::to_string(rows)});
    }

    // The screen as text: one line a row, its trailing blanks removed.
    std::string capture() { return run_tmux(socket_, {"capture-pane", "-p", "-t", "door"}); }

    // Wait until the screen as text satisfies `done`, at most `limit_ms`; the last
    // capture.
    std::string wait_until(const std::function<bool(const std::string&)>& done,
                           int limit_ms = 10000) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
        std::string shown = capture();
        while (!done(shown) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            shown = capture();
        }
        return shown;
    }
    // Wait until the screen reads `expected`.
    std::string wait_for(const std::string& expected, int limit_ms = 10000) {
        return wait_until([&](const std::string& shown) { return shown == expected; }, limit_ms);
    }
    // Wait until the screen holds `text` somewhere.
    std::string wait_for_text(const std::string& text, int limit_ms = 10000) {
        return wait_until(
            [&](const std::string& shown) { return shown.find(text) != std::string::npos; },
            limit_ms);
    }

  private:
    std::string directory_, socket_;
    int feed_fd_ = -1;
    bool ready_ = false;
    std::atomic<bool> stopping_{false};
    std::thread follower_;
};

}  // namespace tmux_test
