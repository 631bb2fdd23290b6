// A board-like host: the real program run the way a real Linux board runs a door,
// as measured on Envy, ENiGMA½, WWIV, Synchronet and Mystic, with that board's own
// drop file (tests/fixtures/boards/<board>/, byte for byte as the board wrote it).
// It is no copy of a board: only what the door can tell of one, its descriptors,
// terminal modes, window size, inherited sockets and signals, and how the board
// moves the door's output to the caller and what it shows once the door has ended.
//
// The caller's screen here is every byte the board moved to him, in order, then the
// board's own screen after the door (a clear, for the boards that clear at once).
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/caller_bytes.h"
#include "tests/support/door_harness.h"
#include "tests/support/pty_pair.h"
#include "tests/support/socket_connection.h"

namespace board_host {

using door_test::Clock;

// The caller's line as the door is given it.
enum class DoorLine {
    pty,     // a pseudo-terminal the board opened; the board relays its master
    pipes,   // pipes on standard input, output and error
    socket,  // the caller's connected socket inherited; standard input and output /dev/null
};

// How the board moves the door's output to the caller.
enum class Pump {
    relay,                // all of it, until the door has ended and nothing is left
    one_byte_until_exit,  // one byte per select(), returning the moment waitpid() says the
                          // door is gone: what is still in the pty is lost
};

// The board's way of running a door.
struct BoardOptions {
    std::string board;      // the fixture folder: envy, enigma, wwiv, synchronet, mystic
    std::string drop_file;  // its drop file there, named as the board writes it
    DoorLine line = DoorLine::pty;
    // pty: the caller's cooked modes (icanon echo isig icrnl onlcr); else both
    // ends raw.
    bool cooked = false;
    unsigned short rows = 24;  // pty: the window size the board sets
    unsigned short columns = 80;
    // pty: descriptor 2 is the pty too; else it is the board's own console (a pipe
    // the host reads as standard_error()).
    bool pty_on_standard_error = true;
    bool controlling_terminal = true;  // pty: the door's session has it (TIOCSCTTY)
    // pipes: what the door writes on standard error is shown to the caller too.
    bool standard_error_to_caller = false;
    int leaked_sockets = 0;      // connected sockets of the board's that the door inherits
    int socket_fd = -1;          // socket: the descriptor the drop file names
    bool through_shell = false;  // the command runs through /bin/sh -c
    Pump pump = Pump::relay;
    int pump_byte_us = 0;  // one_byte_until_exit: the time the board takes per byte
    // The board's own screen (a clear) this long after the door has ended; -1: none.
    int board_screen_after_ms = -1;
    bool sighup_on_hang_up = false;  // the board signals the door when the caller hangs up
    std::vector<std::string> environment;
    std::string idle_minutes = "5";  // line 6 of SIDERIX.CFG
};

// What the boards that clear at once send when the door has ended.
inline const std::string board_clear = "\x1b[2J\x1b[H";

// The hold of /K to an ANSI caller: the pause prompt's words in their colours.
inline std::string held_prompt() {
    using namespace caller_bytes;
    return color("1;33") + "Press " + reset + "\x1b[0;30;47mANY KEY" + reset + color("1;33") +
           " to continue: " + reset;
}

// The bytes of the fixture `board`/`name`.
inline std::string fixture(const std::string& board, const std::string& name) {
    std::ifstream in(
        std::string(SIDERIX_SOURCE_DIR) + "/tests/fixtures/boards/" + board + "/" + name,
        std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

class BoardHost {
  public:
    // Start the door with `arguments` as the board in `options` does, in a fresh
    // directory holding SIDERIX.CFG (line 3 the drop file, line 4 STDIO) and the
    // board's drop file.
    BoardHost(const BoardOptions& options, std::vector<std::string> arguments) : options_(options) {
        std::string name = options.drop_file.substr(options.drop_file.rfind('/') + 1);
        drop_file_bytes_ = fixture(options.board, options.drop_file);
        directory_.write(name, drop_file_bytes_);
        directory_.write("SIDERIX.CFG",
                         door_test::board_config(name, "STDIO", options.idle_minutes));

        door_test::DoorLaunch launch;
        launch.arguments = std::move(arguments);
        launch.environment = options.environment;
        launch.through_shell = options.through_shell;
        for (int i = 0; i < options.leaked_sockets; ++i) {
            leaked_.push_back(
                std::make_unique<socket_test::Connection>(socket_test::Transport::tcp_loopback));
            launch.more_inherited_fds.push_back(leaked_.back()->door());
        }
        int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        if (options.line == DoorLine::pty) {
            termios modes{};
            ::tcgetattr(pty_.slave(), &modes);
            if (!options.cooked)
                ::cfmakeraw(&modes);
            ::tcsetattr(pty_.slave(), TCSANOW, &modes);
            ::tcsetattr(pty_.master(), TCSANOW, &modes);
            winsize size{options.rows, options.columns, 0, 0};
            ::ioctl(pty_.master(), TIOCSWINSZ, &size);
            launch.in_fd = launch.out_fd = pty_.slave();
            launch.controlling_terminal = options.controlling_terminal;
            launch.err_fd = options.pty_on_standard_error ? pty_.slave() : console_.write_end;
            output_fd_ = pty_.master();
            input_fd_ = pty_.master();
        } else if (options.line == DoorLine::pipes) {
            launch.in_fd = input_.read_end;
            launch.out_fd = output_.write_end;
            launch.err_fd = console_.write_end;
            output_fd_ = output_.read_end;
            input_fd_ = input_.write_end;
        } else {
            caller_ =
                std::make_unique<socket_test::Connection>(socket_test::Transport::tcp_loopback);
            // The socket under the number the drop file names, kept only for the
            // start: the door inherits it there.
            named_socket_ = ::fcntl(options.socket_fd, F_GETFD) < 0 &&
                                    ::dup2(caller_->door(), options.socket_fd) == options.socket_fd
                                ? options.socket_fd
                                : -1;
            launch.inherited_fd = named_socket_;
            launch.in_fd = launch.out_fd = null_fd;
            launch.err_fd = console_.write_end;
            output_fd_ = caller_->caller();
            input_fd_ = caller_->caller();
        }
        door_ = std::make_unique<door_test::Door>(directory_, launch);
        ::close(null_fd);
        // The board keeps only its own ends.
        pty_.close_slave();
        input_.close_read();
        output_.close_write();
        console_.close_write();
        if (named_socket_ >= 0)
            ::close(named_socket_);
        ::fcntl(output_fd_, F_SETFL, ::fcntl(output_fd_, F_GETFL) | O_NONBLOCK);
        ::fcntl(console_.read_end, F_SETFL, ::fcntl(console_.read_end, F_GETFL) | O_NONBLOCK);
        pump_ = std::thread([this] { pump(); });
    }
    ~BoardHost() {
        stopping_ = true;
        if (pump_.joinable())
            pump_.join();
    }
    BoardHost(const BoardHost&) = delete;
    BoardHost& operator=(const BoardHost&) = delete;

    // Whether the descriptor the drop file names could be given the socket.
    bool socket_named() const { return named_socket_ >= 0; }
    const std::string& drop_file_bytes() const { return drop_file_bytes_; }
    const door_test::DoorDirectory& directory() const { return directory_; }

    std::string caller_screen() {
        std::lock_guard<std::mutex> lock(mutex_);
        return screen_;
    }
    // What the door wrote on standard error where the board keeps it (its console).
    std::string standard_error() {
        std::lock_guard<std::mutex> lock(mutex_);
        return console_text_;
    }
    // The position just past `marker` at or after `from` once it has come, or npos.
    std::size_t wait_for(const std::string& marker, std::size_t from, int limit_ms = 5000) {
        Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limit_ms);
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                std::size_t at =
                    from <= screen_.size() ? screen_.find(marker, from) : std::string::npos;
                if (at != std::string::npos)
                    return at + marker.size();
            }
            if (Clock::now() > deadline)
                return std::string::npos;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    // The caller's keys, as the board passes them on.
    void type(const std::string& keys) {
        if (!hung_up_)
            (void)!::write(input_fd_, keys.data(), keys.size());
    }
    // The caller hangs up: the board closes its end of his line (and signals the
    // door, where it does so).
    void hang_up() {
        hung_up_ = true;
        hang_up_asked_ = true;
    }
    bool door_ended() { return pump_done_; }
    // Wait until the board has seen the door end and shown its own screen; the
    // door's end, and the milliseconds the wait took.
    door_test::DoorEnd wait_end(int limit_ms) {
        Clock::time_point start = Clock::now();
        Clock::time_point deadline = start + std::chrono::milliseconds(limit_ms);
        while (!pump_done_ && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (!pump_done_) {
            stopping_ = true;
            pump_.join();
        }
        door_test::DoorEnd end = door_->wait_end(0);
        end.milliseconds = door_test::milliseconds_since(start);
        return end;
    }
    // The modes of the door's pseudo-terminal as the slave has them now (opened
    // anew by its name, which the board's master keeps alive).
    termios door_terminal_modes() const {
        termios modes{};
        int fd = ::open(pty_.path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (fd >= 0) {
            ::tcgetattr(fd, &modes);
            ::close(fd);
        }
        return modes;
    }
    // The CPU time the door has used, in clock ticks.
    long door_cpu_ticks() const {
        std::ifstream in("/proc/" + std::to_string(door_->pid()) + "/stat");
        std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::istringstream fields(stat.substr(stat.rfind(')') + 2));
        std::string field;
        long utime = 0, stime = 0;
        for (int n = 3; fields >> field; ++n) {
            if (n == 14)
                utime = std::stol(field);
            if (n == 15) {
                stime = std::stol(field);
                break;
            }
        }
        return utime + stime;
    }

  private:
    void append(const char* bytes, std::size_t count) {
        std::lock_guard<std::mutex> lock(mutex_);
        screen_.append(bytes, count);
    }
    void read_console() {
        char chunk[4096];
        ssize_t n;
        while ((n = ::read(console_.read_end, chunk, sizeof chunk)) > 0) {
            std::lock_guard<std::mutex> lock(mutex_);
            console_text_.append(chunk, static_cast<std::size_t>(n));
            if (options_.standard_error_to_caller)
                screen_.append(chunk, static_cast<std::size_t>(n));
        }
    }
    // Move what the door's output holds now: all of it, or one byte.
    bool move(bool one_byte) {
        char chunk[4096];
        ssize_t n = ::read(output_fd_, chunk, one_byte ? 1 : sizeof chunk);
        if (n <= 0)
            return false;
        append(chunk, static_cast<std::size_t>(n));
        return true;
    }
    void take_hang_up() {
        if (!hang_up_asked_.exchange(false))
            return;
        if (options_.line == DoorLine::pty)
            pty_.close_master();
        else if (options_.line == DoorLine::pipes) {
            input_.close_write();
            output_.close_read();
        } else {
            caller_->close_caller();
        }
        output_fd_ = input_fd_ = -1;
        if (options_.sighup_on_hang_up)
            door_->signal(SIGHUP);
    }
    void pump() {
        bool one_byte = options_.pump == Pump::one_byte_until_exit;
        while (!stopping_) {
            take_hang_up();
            if (door_->ended_now())
                break;
            pollfd fds[2] = {{output_fd_, POLLIN, 0}, {console_.read_end, POLLIN, 0}};
            ::poll(fds, 2, 5);
            read_console();
            if (output_fd_ >= 0 && (fds[0].revents & POLLIN) != 0 && move(one_byte) && one_byte &&
                options_.pump_byte_us > 0) {
                timespec pace{0, options_.pump_byte_us * 1000L};
                ::nanosleep(&pace, nullptr);
            }
        }
        if (options_.line == DoorLine::socket) {
            finish_on_socket();
            return;
        }
        // The door is gone: a relay moves what is left; the one-byte pump returns.
        if (!one_byte && output_fd_ >= 0)
            while (move(false)) {
            }
        read_console();
        if (options_.board_screen_after_ms >= 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(options_.board_screen_after_ms));
            append(board_clear.data(), board_clear.size());
        }
        pump_done_ = true;
    }

    // On the caller's own socket the board sends its screen after the door's
    // bytes, which the connection carries to him in order: he reads until it has
    // come (or, where the board sends none, until the connection is quiet).
    void finish_on_socket() {
        if (options_.board_screen_after_ms >= 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(options_.board_screen_after_ms));
            (void)!::send(caller_->door(), board_clear.data(), board_clear.size(), MSG_NOSIGNAL);
        }
        Clock::time_point give_up = Clock::now() + std::chrono::seconds(2);
        Clock::time_point last_byte = Clock::now();
        while (output_fd_ >= 0 && Clock::now() < give_up &&
               Clock::now() - last_byte < std::chrono::milliseconds(100)) {
            pollfd p{output_fd_, POLLIN, 0};
            ::poll(&p, 1, 10);
            if (move(false))
                last_byte = Clock::now();
            std::lock_guard<std::mutex> lock(mutex_);
            if (options_.board_screen_after_ms >= 0 && screen_.ends_with(board_clear))
                break;
        }
        pump_done_ = true;
    }

    BoardOptions options_;
    door_test::DoorDirectory directory_;
    std::string drop_file_bytes_;
    pty_test::PtyPair pty_;
    pty_test::Pipe input_, output_, console_;
    std::unique_ptr<socket_test::Connection> caller_;
    std::vector<std::unique_ptr<socket_test::Connection>> leaked_;
    int named_socket_ = -1;
    int output_fd_ = -1;  // where the board reads the door's output
    int input_fd_ = -1;   // where it writes the caller's keys
    std::unique_ptr<door_test::Door> door_;
    std::mutex mutex_;
    std::string screen_;
    std::string console_text_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> pump_done_{false};
    std::atomic<bool> hung_up_{false};
    std::atomic<bool> hang_up_asked_{false};
    std::thread pump_;
};

}  // namespace board_host
