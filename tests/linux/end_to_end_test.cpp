// The real program end to end, in a temporary directory, on pseudo-terminals: one
// stands for the sysop's console (the program's standard input and output), a
// second pair for the serial line, whose slave path is the configured port.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/linux/child_process.h"
#include "tests/linux/pty_pair.h"

namespace {

using Clock = std::chrono::steady_clock;
using pty_test::PtyPair;

// Everything one end of a pseudo-terminal is sent, read in the background until
// stopped or until the far end has gone.
class Transcript {
  public:
    explicit Transcript(int fd) : fd_(fd), reader_([this] { read_all(); }) {}
    ~Transcript() { stop(); }
    void stop() {
        stopping_ = true;
        if (reader_.joinable())
            reader_.join();
    }
    std::string text() {
        std::lock_guard<std::mutex> lock(mutex_);
        return text_;
    }
    // Wait until `marker` has come at or after `from`; the position just past it, or
    // std::string::npos when it has not come within `limit_ms`.
    std::size_t wait_for(const std::string& marker, std::size_t from, int limit_ms = 3000) {
        Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limit_ms);
        for (;;) {
            std::string seen = text();
            std::size_t at = from <= seen.size() ? seen.find(marker, from) : std::string::npos;
            if (at != std::string::npos)
                return at + marker.size();
            if (Clock::now() > deadline)
                return std::string::npos;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // Wait until nothing has come for `quiet_ms`.
    void wait_quiet(int quiet_ms = 250, int limit_ms = 3000) {
        Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limit_ms);
        std::size_t size = text().size();
        Clock::time_point last_change = Clock::now();
        while (Clock::now() < deadline &&
               Clock::now() - last_change < std::chrono::milliseconds(quiet_ms)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            std::size_t now = text().size();
            if (now != size) {
                size = now;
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

// A fresh working directory for one run of the door, removed afterwards.
class DoorDirectory {
  public:
    DoorDirectory() {
        char name[] = "/tmp/siderix-e2e-XXXXXX";
        if (::mkdtemp(name) != nullptr)
            path_ = name;
    }
    ~DoorDirectory() {
        if (!path_.empty())
            std::system(("rm -rf '" + path_ + "'").c_str());
    }
    const std::string& path() const { return path_; }
    void write(const std::string& name, const std::string& bytes) const {
        std::ofstream(path_ + "/" + name, std::ios::binary) << bytes;
    }
    std::string read(const std::string& name) const {
        std::ifstream in(path_ + "/" + name, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

  private:
    std::string path_;
};

// One record of the sign store: the name blank-filled to 40 bytes, the sign code,
// the reserved field.
std::string store_record(const std::string& name, int sign_code) {
    std::string record = name;
    record.resize(40, ' ');
    record += static_cast<char>(sign_code);
    record += std::string(2, '\0');
    return record;
}

// The door started in `directory` with `arguments`, its console on `console`'s
// slave (25 x 80, xterm, UTF-8), in a session of its own, the clock at 21 December
// 1990 14:05:09 UTC when `fixed_clock`. The line's descriptors are the test's own:
// the door opens the line by its path.
pid_t start_door(const DoorDirectory& directory, PtyPair& console, PtyPair* line,
                 const std::vector<std::string>& arguments, bool fixed_clock) {
    winsize size{25, 80, 0, 0};
    ::ioctl(console.master(), TIOCSWINSZ, &size);
    pid_t pid = child_test::start_child(
        console.slave(), console.slave(),
        {console.master(), line ? line->master() : -1, line ? line->slave() : -1},
        [&] {
            if (::chdir(directory.path().c_str()) != 0)
                return 126;
            ::setenv("TERM", "xterm", 1);
            ::setenv("LC_ALL", "C.UTF-8", 1);
            ::setenv("TZ", "UTC", 1);
            std::vector<std::string> command;
            if (fixed_clock) {
                command = {"faketime", "1990-12-21 14:05:09"};
                // faketime's preloaded library comes before a sanitizer's runtime,
                // which a sanitized build then has to be told to accept.
                const char* options = std::getenv("ASAN_OPTIONS");
                std::string asan = options ? std::string(options) + ":" : "";
                ::setenv("ASAN_OPTIONS", (asan + "verify_asan_link_order=0").c_str(), 1);
            }
            command.push_back(SIDERIX_BINARY);
            command.insert(command.end(), arguments.begin(), arguments.end());
            std::vector<char*> argv;
            for (std::string& word : command) argv.push_back(word.data());
            argv.push_back(nullptr);
            ::execvp(argv[0], argv.data());
            return 127;
        },
        true);
    console.close_slave();
    return pid;
}

bool exited_cleanly(int status) {
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

termios modes_of(int fd) {
    termios t{};
    EXPECT_EQ(::tcgetattr(fd, &t), 0);
    return t;
}

void expect_same_modes(const termios& after, const termios& before) {
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
}

// A local start at the console: the sysop types his name and plays the door
// through; it ends with status 0, his terminal as it was, and his sign stored.
TEST(EndToEndTest, ALocalStartAtTheConsole) {
    DoorDirectory directory;
    PtyPair console;
    termios before = modes_of(console.master());
    pid_t door = start_door(directory, console, nullptr, {"LOCAL"}, false);
    Transcript screen(console.master());
    std::size_t at = screen.wait_for("Enter First and Last name: ", 0);
    ASSERT_NE(at, std::string::npos) << screen.text();
    EXPECT_EQ(modes_of(console.master()).c_lflag & (ECHO | ICANON), 0u);
    // The name, the colour answer, the key after the title, the sign, the key after
    // the horoscope: each once the door has drawn its screen and waits.
    for (const char* key : {"John Smith\r", "Y", " ", "G", " "}) {
        screen.wait_quiet();
        pty_test::write_all(console.master(), key);
    }
    int status = child_test::wait_child(door, 3000);
    EXPECT_TRUE(exited_cleanly(status)) << status;
    screen.stop();
    expect_same_modes(modes_of(console.master()), before);
    std::string shown = screen.text();
    EXPECT_NE(shown.find("\x1b[?1049l"), std::string::npos);
    EXPECT_EQ(directory.read("SIDERIX.DAT"),
              store_record("Sysop Local", 0) + store_record("John Smith", 7));
}

// The configuration and drop file of a board start for a remote ANSI caller at
// 2400 bits per second on `port`.
void write_board_files(const DoorDirectory& directory, const std::string& port) {
    directory.write("SIDERIX.CFG", "John\r\nSysop\r\ndorinfo1.def\r\n" + port +
                                       "\r\nThe Test Board\r\n5\r\n30\r\nWelcome to the "
                                       "stars.\r\n");
    directory.write("DORINFO1.DEF",
                    "THE TEST BOARD\r\nJOHN\r\nSYSOP\r\nCOM1\r\n2400 BAUD,N,8,1\r\n0\r\nMARY\r\n"
                    "CALLER\r\nANYTOWN\r\n2\r\n100\r\n30\r\n");
}

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// A remote visit: the caller at the far end of the line sees the title block in
// colour, picks his sign and reads his horoscope; the door ends with status 0 and
// his sign is stored.
TEST(EndToEndTest, ARemoteCallerVisits) {
    DoorDirectory directory;
    PtyPair console, line;
    termios line_before = modes_of(line.slave());
    write_board_files(directory, line.path());
    pid_t door = start_door(directory, console, &line, {"1"}, true);
    Transcript screen(console.master());
    Transcript caller(line.master());
    std::size_t title_end = caller.wait_for("to continue: ", 0);
    ASSERT_NE(title_end, std::string::npos) << caller.text();
    std::string title = caller.text().substr(0, title_end);
    // The screen is cleared, every line comes in its colour and ends in CR, the
    // reset and LF, exactly as sent: nothing of the console's terminal handling.
    EXPECT_EQ(title.substr(0, 4), "\x1b[2J");
    EXPECT_NE(title.find("\x1b[0;1;5;37;40m"), std::string::npos) << title;
    EXPECT_NE(title.find("Welcome to the stars.\r\x1b[0m\n"), std::string::npos) << title;
    EXPECT_GE(count(title, "\n"), 10u);
    EXPECT_EQ(count(title, "\n"), count(title, "\r\x1b[0m\n"));
    EXPECT_EQ(title.find("\x1b[?"), std::string::npos);

    pty_test::write_all(line.master(), " ");
    std::size_t menu_end = caller.wait_for("What is your sign? ", title_end);
    ASSERT_NE(menu_end, std::string::npos) << caller.text();
    pty_test::write_all(line.master(), "G");
    std::size_t horoscope_end = caller.wait_for("to continue: ", menu_end);
    ASSERT_NE(horoscope_end, std::string::npos) << caller.text();
    std::string horoscope = caller.text().substr(menu_end, horoscope_end - menu_end);
    // The date line is wrapped to the screen; the date itself is in one piece.
    EXPECT_NE(horoscope.find("The Date was Friday, December 21, 1990"), std::string::npos)
        << horoscope;
    EXPECT_NE(horoscope.find("Leo (Jul 23 - Aug 22)"), std::string::npos) << horoscope;

    pty_test::write_all(line.master(), " ");
    int status = child_test::wait_child(door, 3000);
    EXPECT_TRUE(exited_cleanly(status)) << status;
    caller.stop();
    EXPECT_NE(caller.text().find("Returning to The Test Board"), std::string::npos);
    EXPECT_EQ(directory.read("SIDERIX.DAT"),
              store_record("Sysop Local", 0) + store_record("Mary Caller", 7));
    // The line's own modes are back, and closing it did not arm a hang-up.
    termios line_after = modes_of(line.slave());
    expect_same_modes(line_after, line_before);
    EXPECT_EQ(line_after.c_cflag & HUPCL, 0u);
}

// The caller hangs up at the first prompt: the door notices at once, ends with
// status 0, gives the sysop's terminal back, and the record it added stays.
TEST(EndToEndTest, ACallerWhoHangsUpEndsTheDoorAtOnce) {
    DoorDirectory directory;
    PtyPair console, line;
    termios console_before = modes_of(console.master());
    write_board_files(directory, line.path());
    pid_t door = start_door(directory, console, &line, {"1"}, false);
    Transcript screen(console.master());
    {
        Transcript caller(line.master());
        ASSERT_NE(caller.wait_for("to continue: ", 0), std::string::npos) << caller.text();
    }
    line.close_slave();
    Clock::time_point hung_up = Clock::now();
    line.close_master();
    int status = child_test::wait_child(door, 3000);
    long took = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - hung_up).count());
    EXPECT_TRUE(exited_cleanly(status)) << status;
    EXPECT_LT(took, 1000);
    screen.stop();
    expect_same_modes(modes_of(console.master()), console_before);
    EXPECT_EQ(directory.read("SIDERIX.DAT"),
              store_record("Sysop Local", 0) + store_record("Mary Caller", 0));
}

// A board that puts the caller on the door's standard input and output: the caller
// gets the session and nothing of the sysop's screen, in raw mode, and his terminal
// is as it was once the door has ended.
TEST(EndToEndTest, ACallerOnStandardInputAndOutput) {
    DoorDirectory directory;
    PtyPair line;
    termios before = modes_of(line.master());
    write_board_files(directory, "STDIO");
    pid_t door = start_door(directory, line, nullptr, {"1"}, false);
    Transcript caller(line.master());
    std::size_t title_end = caller.wait_for("to continue: ", 0);
    ASSERT_NE(title_end, std::string::npos) << caller.text();
    EXPECT_EQ(modes_of(line.master()).c_lflag & (ECHO | ICANON | ISIG), 0u);
    std::string title = caller.text().substr(0, title_end);
    // The first byte the caller gets is the door's own clear screen.
    EXPECT_EQ(title.substr(0, 4), "\x1b[2J");
    EXPECT_EQ(title.find("\x1b[?"), std::string::npos) << title;
    EXPECT_EQ(count(title, "\n"), count(title, "\r\x1b[0m\n"));
    pty_test::write_all(line.master(), " ");
    std::size_t menu_end = caller.wait_for("What is your sign? ", title_end);
    ASSERT_NE(menu_end, std::string::npos) << caller.text();
    pty_test::write_all(line.master(), "G");
    ASSERT_NE(caller.wait_for("to continue: ", menu_end), std::string::npos) << caller.text();
    pty_test::write_all(line.master(), " ");
    int status = child_test::wait_child(door, 3000);
    EXPECT_TRUE(exited_cleanly(status)) << status;
    caller.stop();
    std::string all = caller.text();
    EXPECT_EQ(all.find("\x1b[?"), std::string::npos) << all;
    EXPECT_NE(all.find("Thanks for calling"), std::string::npos) << all;
    expect_same_modes(modes_of(line.master()), before);
    EXPECT_EQ(directory.read("SIDERIX.DAT"),
              store_record("Sysop Local", 0) + store_record("Mary Caller", 7));
}

}  // namespace
