// The real console on a pseudo-terminal: keys as the program sees them, the sysop
// keys and their hold, what reaches the terminal, and the terminal given back on
// every way out. Each case runs in a child process whose terminal is the slave, so
// the test runner's own terminal is never touched.
#include "platform/console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "platform/process.h"
#include "terminal/sysop_key_service.h"
#include "tests/support/child_process.h"
#include "tests/support/pty_pair.h"

namespace {

using Clock = std::chrono::steady_clock;
using platform::SysopKey;
using pty_test::PtyPair;

// Everything the terminal is sent, collected while the test goes on (so that the
// console never blocks on a full pseudo-terminal) until every slave is closed.
class TerminalScreen {
  public:
    explicit TerminalScreen(int master) : master_(master) {
        reader_ = std::thread([this] { output_ = pty_test::drain(master_, 4000); });
    }
    // What the terminal was sent, once the child has ended.
    std::string output() {
        if (reader_.joinable())
            reader_.join();
        return output_;
    }
    ~TerminalScreen() {
        if (reader_.joinable())
            reader_.join();
    }

  private:
    int master_;
    std::string output_;
    std::thread reader_;
};

void say(int report_fd, const std::string& text) {
    std::string line = text + "\n";
    ssize_t written = ::write(report_fd, line.data(), line.size());
    (void)written;
}

// A child that runs `body` as the console's program on `pty`, with `term` and
// `locale` (TERM unset when null), in a session of its own whose controlling
// terminal is the slave. Body may report on the pipe it is given; what it returns
// is reported last. The test's own slave is closed, so the master reads until the
// child has gone.
struct ConsoleChild {
    pid_t pid = -1;
    int report = -1;  // the test's end of the report pipe

    ConsoleChild(PtyPair& pty, const char* term, const char* locale,
                 const std::function<std::string(int)>& body) {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        report = fds[0];
        int child_end = fds[1];
        pid = child_test::start_child(
            pty.slave(), pty.slave(), {pty.master(), report},
            [&] {
                if (term)
                    ::setenv("TERM", term, 1);
                else
                    ::unsetenv("TERM");
                ::setenv("LC_ALL", locale, 1);
                say(child_end, body(child_end));
                return 0;
            },
            true);
        ::close(child_end);
        pty.close_slave();
    }
    ~ConsoleChild() {
        if (report >= 0)
            ::close(report);
    }
    std::string report_line() { return pty_test::read_until(report, "\n", 4000); }
    int wait() { return child_test::wait_child(pid); }
};

bool exited_cleanly(int status) {
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Wait for a key, at most two seconds.
std::string wait_for_key() {
    Clock::time_point start = Clock::now();
    std::string key;
    while (key.empty() && Clock::now() - start < std::chrono::seconds(2)) {
        platform::wait_for_input(nullptr, 50);
        key = platform::console_poll_key();
    }
    return key;
}

// Report a key as its bytes in hex, an extended key as "[00:nn]".
std::string describe(const std::string& key) {
    std::string text;
    char hex[4];
    for (std::size_t i = 0; i < key.size(); ++i) {
        std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(key[i]));
        text += (i > 0 ? ":" : "") + std::string(hex);
    }
    return key.size() > 1 ? "[" + text + "]" : text;
}

// Collect keys and sysop keys until a "." comes or two seconds pass.
std::string collect_keys() {
    std::string keys, sysop_keys;
    Clock::time_point start = Clock::now();
    while (Clock::now() - start < std::chrono::seconds(2)) {
        SysopKey sysop;
        while (take_sysop_key(platform::console_sysop_keys(), nullptr, sysop))
            sysop_keys += sysop == SysopKey::f8 ? " F8" : " F9";
        std::string key = platform::console_poll_key();
        if (key == ".")
            return "keys" + keys + " sysop" + sysop_keys;
        if (!key.empty())
            keys += " " + describe(key);
        else
            platform::wait_for_input(nullptr, 50);
    }
    return "no end";
}

TEST(ConsoleTest, KeysAreDeliveredAsThePcKeyboardGivesThem) {
    PtyPair pty;
    ConsoleChild child(pty, "xterm", "C.UTF-8", [](int) {
        platform::console_activate();
        if (platform::console_wait_fd() != 0)
            return std::string("not active");
        return collect_keys();
    });
    TerminalScreen screen(pty.master());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // a, Enter as CR and as LF, Backspace as DEL and as BS, F8, cursor up, F9, Tab,
    // Esc alone, é and a character code page 437 lacks, F1, Delete, then the end.
    pty_test::write_all(pty.master(), "a\r\n\x7f\x08\x1b[19~\x1bOA\x1b[20~\t");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    pty_test::write_all(pty.master(), "\x1b");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    pty_test::write_all(pty.master(), "\xc3\xa9\xe2\x82\xac\x1bOP\x1b[3~.");
    EXPECT_EQ(child.report_line(),
              "keys 61 0d 0d 08 08 [00:48] 09 1b 82 [00:3b] [00:53] sysop F8 F9\n");
    EXPECT_TRUE(exited_cleanly(child.wait()));
}

TEST(ConsoleTest, AHeldSysopKeyStaysQueuedWithAllAfterIt) {
    PtyPair pty;
    ConsoleChild child(pty, "xterm", "C.UTF-8", [](int) {
        platform::console_activate();
        // The key typed after the three presses tells that all have come.
        std::string seen = "key " + wait_for_key();
        const SysopKey f8 = SysopKey::f8, f9 = SysopKey::f9;
        const SysopKey* holds[] = {&f8, &f9, &f9, nullptr, nullptr, nullptr};
        for (const SysopKey* hold : holds) {
            SysopKey taken;
            bool got = take_sysop_key(platform::console_sysop_keys(), hold, taken);
            seen += got ? (taken == SysopKey::f8 ? " F8" : " F9") : " -";
        }
        return seen;
    });
    TerminalScreen screen(pty.master());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    pty_test::write_all(pty.master(), "\x1b[19~\x1b[20~\x1b[19~x");
    EXPECT_EQ(child.report_line(), "key x - F8 - F9 F8 -\n");
    EXPECT_TRUE(exited_cleanly(child.wait()));
}

// The UTF-8 text of a code point.
std::string utf8(char32_t c) {
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

struct GlyphCase {
    const char* locale;
    std::string shown;  // how the screen text below reaches the terminal
};

// A caller's name that tries to set the sysop's window title and ring his bell is
// drawn as glyphs; the control bytes themselves never reach the terminal.
TEST(ConsoleTest, ScreenBytesAreDrawnAsGlyphsNeverAsControlCodes) {
    const std::string text = "\x1b]0;OWNED\x07\xb0\xdb";
    const GlyphCase cases[] = {
        {"C.UTF-8", utf8(0x2190) + "]0;OWNED" + utf8(0x2022) + utf8(0x2591) + utf8(0x2588)},
        {"C", "<]0;OWNED*##"},
    };
    for (const GlyphCase& c : cases) {
        SCOPED_TRACE(c.locale);
        PtyPair pty;
        ConsoleChild child(pty, "xterm", c.locale, [&](int) {
            platform::console_activate();
            platform::local_screen().set_cursor(5, 10);
            platform::local_screen().write_text(text);
            platform::console_refresh();
            platform::console_restore();
            return std::string("drawn");
        });
        TerminalScreen screen(pty.master());
        EXPECT_EQ(child.report_line(), "drawn\n");
        EXPECT_TRUE(exited_cleanly(child.wait()));
        std::string output = screen.output();
        EXPECT_EQ(output.find("\x1b]0;"), std::string::npos);
        EXPECT_EQ(output.find('\x07'), std::string::npos);
        EXPECT_NE(output.find(c.shown), std::string::npos) << output;
    }
}

// A terminal smaller than the PC screen shows the rows around the cursor and the
// left columns of the model; what lies beyond them is not sent (it would wrap or
// scroll onto the rows that fit), and a cursor beyond the columns is not placed.
TEST(ConsoleTest, ASmallTerminalShowsWhatFits) {
    PtyPair pty;
    winsize small{10, 40, 0, 0};
    ASSERT_EQ(::ioctl(pty.master(), TIOCSWINSZ, &small), 0);
    ConsoleChild child(pty, "xterm", "C.UTF-8", [](int) {
        platform::console_activate();
        platform::ScreenModel& screen = platform::local_screen();
        screen.set_cursor(1, 1);
        screen.write_text("Left");
        screen.set_cursor(1, 75);
        screen.write_text("Right");
        screen.set_cursor(20, 1);
        screen.write_text("Below");
        screen.set_cursor(5, 60);
        platform::console_refresh();
        platform::console_restore();
        return std::string("drawn");
    });
    TerminalScreen screen(pty.master());
    EXPECT_EQ(child.report_line(), "drawn\n");
    EXPECT_TRUE(exited_cleanly(child.wait()));
    std::string output = screen.output();
    EXPECT_NE(output.find("Left"), std::string::npos) << output;
    EXPECT_EQ(output.find("Right"), std::string::npos) << output;
    EXPECT_EQ(output.find("Below"), std::string::npos) << output;
}

enum class WayOut { restore, exit_call, abort_call, fault, raised, cpu_limit };

struct WayOutCase {
    const char* name;
    WayOut way;
    int sig = 0;  // the signal that ends the program, for raised and cpu_limit
};

// The terminal's modes come back, and the alternate screen is left, however the
// program ends: its own restore, exit() without it, abort(), a crash, any of the
// other signals that end a program with a core dump, sent or raised by the kernel.
TEST(ConsoleTest, TheTerminalIsGivenBackOnEveryWayOut) {
    const WayOutCase cases[] = {
        {"restore", WayOut::restore},
        {"exit", WayOut::exit_call},
        {"abort", WayOut::abort_call},
        {"fault", WayOut::fault},
        {"bad system call", WayOut::raised, SIGSYS},
        {"trace trap", WayOut::raised, SIGTRAP},
        {"quit", WayOut::raised, SIGQUIT},
        {"cpu time limit", WayOut::cpu_limit, SIGXCPU},
    };
    for (const WayOutCase& c : cases) {
        SCOPED_TRACE(c.name);
        PtyPair pty;
        termios before{};
        ASSERT_EQ(::tcgetattr(pty.master(), &before), 0);
        ASSERT_NE(before.c_lflag & ECHO, 0u);
        ConsoleChild child(pty, "xterm", "C.UTF-8", [&](int report) {
            rlimit no_core{0, 0};
            ::setrlimit(RLIMIT_CORE, &no_core);
            platform::console_activate();
            say(report, "up");
            wait_for_key();
            switch (c.way) {
                case WayOut::restore:
                    platform::console_restore();
                    break;
                case WayOut::exit_call:
                    std::exit(0);
                case WayOut::abort_call:
                    std::abort();
                case WayOut::fault:
                    ::raise(SIGSEGV);
                    break;
                case WayOut::raised:
                    ::raise(c.sig);
                    break;
                case WayOut::cpu_limit: {
                    // The kernel's signal at the limit comes while the program runs on.
                    rlimit cpu{};
                    ::getrlimit(RLIMIT_CPU, &cpu);
                    cpu.rlim_cur = 1;
                    ::setrlimit(RLIMIT_CPU, &cpu);
                    volatile unsigned long spins = 0;
                    for (;;) spins = spins + 1;
                }
            }
            return std::string("ended");
        });
        TerminalScreen screen(pty.master());
        ASSERT_EQ(child.report_line(), "up\n");
        termios during{};
        ASSERT_EQ(::tcgetattr(pty.master(), &during), 0);
        EXPECT_EQ(during.c_lflag & (ECHO | ICANON), 0u);
        pty_test::write_all(pty.master(), "g");
        int status = child.wait();
        if (c.way == WayOut::abort_call)
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT) << status;
        else if (c.way == WayOut::raised || c.way == WayOut::cpu_limit)
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.sig) << status;
        else if (c.way == WayOut::fault)
            // The fault reaches the handler that was there before: the default one
            // ends the process by the signal, a sanitizer's reports it and exits.
            EXPECT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV) ||
                        (WIFEXITED(status) && WEXITSTATUS(status) != 0))
                << status;
        else
            EXPECT_TRUE(exited_cleanly(status)) << status;
        termios after{};
        ASSERT_EQ(::tcgetattr(pty.master(), &after), 0);
        EXPECT_EQ(after.c_lflag, before.c_lflag);
        EXPECT_EQ(after.c_iflag, before.c_iflag);
        EXPECT_EQ(after.c_oflag, before.c_oflag);
        std::string output = screen.output();
        EXPECT_NE(output.find("\x1b[?1049l"), std::string::npos) << output;
    }
}

struct ModelOnlyCase {
    const char* name;
    const char* term;  // null: unset
    bool detach_first;
};

// No terminal ncurses can drive, or a console kept off the terminal: the program
// goes on with its screen in the model, reads no keys and sends the terminal nothing.
TEST(ConsoleTest, WithoutATerminalItCanDriveTheScreenStaysInTheModel) {
    const ModelOnlyCase cases[] = {
        {"unknown TERM", "siderix-no-such-terminal", false},
        {"no TERM", nullptr, false},
        {"detached", "xterm", true},
    };
    for (const ModelOnlyCase& c : cases) {
        SCOPED_TRACE(c.name);
        PtyPair pty;
        ConsoleChild child(pty, c.term, "C.UTF-8", [&](int report) {
            if (c.detach_first)
                platform::console_detach();
            platform::console_activate();
            platform::local_screen().write_text("Hello");
            platform::console_refresh();
            say(report, "up");
            platform::wait_for_input(nullptr, 300);
            SysopKey key;
            bool sysop = take_sysop_key(platform::console_sysop_keys(), nullptr, key);
            return "fd " + std::to_string(platform::console_wait_fd()) + " key '" +
                   platform::console_poll_key() + "' sysop " + (sysop ? "yes" : "no") + " row '" +
                   platform::local_screen().row_text(1).substr(0, 5) + "'";
        });
        TerminalScreen screen(pty.master());
        ASSERT_EQ(child.report_line(), "up\n");
        pty_test::write_all(pty.master(), "x\x1b[19~");
        EXPECT_EQ(child.report_line(), "fd -1 key '' sysop no row 'Hello'\n");
        EXPECT_TRUE(exited_cleanly(child.wait()));
        // The terminal echoes what was typed at it, being left alone; nothing else.
        EXPECT_EQ(screen.output(), "x^[[19~");
    }
}

TEST(ConsoleTest, StandardInputThatIsNoTerminalMeansNoConsole) {
    int null_in = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(null_in, 0);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    pid_t pid = child_test::start_child(null_in, fds[1], {fds[0]}, [] {
        ::setenv("TERM", "xterm", 1);
        platform::console_activate();
        platform::local_screen().write_text("Hello");
        platform::console_refresh();
        platform::wait_for_input(nullptr, 50);
        return platform::console_wait_fd() == -1 && platform::console_poll_key().empty() ? 0 : 1;
    });
    ::close(null_in);
    ::close(fds[1]);
    EXPECT_EQ(pty_test::drain(fds[0], 3000), "");
    ::close(fds[0]);
    EXPECT_TRUE(exited_cleanly(child_test::wait_child(pid)));
}

// When the sysop's terminal hangs up, nobody is left to type at the console: the
// wait notices and the run is asked to end.
TEST(ConsoleTest, AHungUpTerminalEndsTheRun) {
    PtyPair pty;
    ConsoleChild child(pty, "xterm", "C.UTF-8", [](int report) {
        platform::install_signal_handlers();
        platform::console_activate();
        say(report, "up");
        Clock::time_point start = Clock::now();
        while (!platform::termination_signalled() && Clock::now() - start < std::chrono::seconds(3))
            platform::wait_for_input(nullptr, 1000);
        return std::string(platform::termination_signalled() ? "ended" : "still waiting") + " fd " +
               std::to_string(platform::console_wait_fd());
    });
    std::string output = pty_test::drain(pty.master(), 300);
    ASSERT_EQ(child.report_line(), "up\n");
    pty.close_master();
    EXPECT_EQ(child.report_line(), "ended fd -1\n");
    EXPECT_TRUE(exited_cleanly(child.wait()));
}

}  // namespace
