// The keys of real terminals end to end: the real program, a remote caller on a
// device line (a pseudo-terminal), on standard input and output (a pseudo-terminal)
// and on the board's telnet connection (a TCP socket), pressing cursor and function
// keys whose escape sequences come whole, split across reads and a byte at a time.
#include <gtest/gtest.h>
#include <time.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/caller_bytes.h"
#include "tests/support/door_harness.h"
#include "tests/support/pty_pair.h"
#include "tests/support/socket_connection.h"

namespace {

using namespace door_test;
using namespace caller_bytes;
using namespace std::string_literals;

const std::string esc = "\x1b";

// Where the caller is: at the far end of a device line, on the door's standard
// input and output, or at the far end of the board's telnet connection.
enum class CallerLine { device, standard_io, telnet };

const char* name_of(CallerLine kind) {
    switch (kind) {
        case CallerLine::device:
            return "device line";
        case CallerLine::standard_io:
            return "standard I/O";
        case CallerLine::telnet:
            return "telnet";
    }
    return "";
}

// One run of the door for the remote caller Mary Caller on `kind` of line.
struct KeysDoor {
    DoorDirectory directory;
    PtyPair console, line;
    socket_test::Connection connection{socket_test::Transport::tcp_loopback};
    CallerLine kind;
    std::unique_ptr<Door> door;

    // `graphics`: the drop file's graphics number, 2 for ANSI colour, 0 for plain text.
    explicit KeysDoor(CallerLine kind, const std::string& graphics = "2") : kind(kind) {
        int inherited = -1;
        std::string port = "STDIO";
        if (kind == CallerLine::device) {
            port = line.path();
        } else if (kind == CallerLine::telnet) {
            port = connection.port();
            inherited = connection.door();
        }
        directory.write("SIDERIX.CFG", board_config("dorinfo1.def", port));
        directory.write("DORINFO1.DEF", dorinfo("MARY", "CALLER", graphics));
        door = start_on_console(directory, console, {"1"}, false, inherited);
    }
    int caller_fd() const {
        if (kind == CallerLine::telnet)
            return connection.caller();
        return kind == CallerLine::device ? line.master() : console.master();
    }
    // What the caller receives before the title: the offer of character mode where
    // the door owns the telnet connection.
    std::string opening() const { return kind == CallerLine::telnet ? character_mode_offer : ""; }
    // The caller's bytes, each piece sent 20 ms after the one before: the door reads
    // them apart, well within the quarter second an ESC waits.
    void send(const std::vector<std::string>& pieces) const {
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            if (i > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            pty_test::write_all(caller_fd(), pieces[i]);
        }
    }
    // The caller hangs up: his end of the line closes.
    void hang_up() {
        if (kind == CallerLine::telnet) {
            connection.close_caller();
        } else if (kind == CallerLine::device) {
            line.close_slave();
            line.close_master();
        } else {
            console.close_master();
        }
    }
};

// Wait until the caller has received `expected`, exactly, from `from` on; the
// position just past it, or npos.
std::size_t expect_received(Transcript& caller, std::size_t from, const std::string& expected) {
    std::size_t end = caller.wait_for(expected, from);
    if (end != from + expected.size()) {
        std::string got = caller.text();
        EXPECT_EQ(from <= got.size() ? got.substr(from) : "", expected);
        return std::string::npos;
    }
    return end;
}

// Wait until the caller of an ANSI door has received the title block and the
// first pause prompt, exactly; the position just past them, or npos.
std::size_t expect_first_pause(const KeysDoor& door, Transcript& caller) {
    return expect_received(
        caller, 0, door.opening() + clear + title_block("Welcome to the stars.") + pause_prompt());
}

// Nothing more has come to the caller than the `received` bytes, once the door has
// had time to answer what he sent.
void expect_nothing_more(Transcript& caller, std::size_t received) {
    caller.wait_quiet(400);
    std::string got = caller.text();
    EXPECT_EQ(got.size() > received ? got.substr(received) : "", "");
}

// The sign menu's answer G, echoed, and what follows it up to the pause after Leo's
// horoscope.
std::size_t expect_leo(Transcript& caller, std::size_t at) {
    at = expect_received(caller, at, "G" + line("1;31", "") + line("1;31", "") + color("1;34"));
    if (at == std::string::npos)
        return at;
    at = caller.wait_for(line("1;33", "") + pause_prompt(), at);
    EXPECT_NE(at, std::string::npos) << caller.text();
    return at;
}

// What a plain-text caller receives of `ansi`, the same texts in colour: the colour
// sequences gone and the screen cleared by a form feed.
std::string plain(std::string ansi) {
    for (std::size_t at = ansi.find(clear); at != std::string::npos; at = ansi.find(clear, at))
        ansi.replace(at, clear.size() - 1, "\f");
    std::string text;
    for (std::size_t i = 0; i < ansi.size(); ++i) {
        if (ansi.compare(i, 2, esc + "[") == 0) {
            std::size_t end = ansi.find('m', i);
            if (end != std::string::npos) {
                i = end;
                continue;
            }
        }
        text += ansi[i];
    }
    return text;
}

// The colour question of a caller whose board reports plain text, up to where his
// answer is awaited.
std::string colour_question() {
    return line("33", "") +
           line("33", "Your color selection mode indicates that in the main BBS you prefer plain") +
           line("33", "ASCII text. Color is recommended for this game.  You may change to color") +
           line("33", "mode inside this game (affects this game only and this session only)") +
           line("34", "") +
           line("34", "Your system is capable of supporting Ansi-Color if this paragraph is") +
           line("34", "a different color than the last  -- or if the question below blinks.") +
           line("34", "") + text("1;5;37", "      Use COLOR (Y/n)? ") + text("37", "") +
           color("37");
}

// What a process has cost so far: its CPU time, and its wake-ups (the context
// switches of all its threads).
struct ProcessCost {
    double cpu_seconds = 0;
    long wakeups = 0;
};

ProcessCost cost_of(pid_t pid) {
    ProcessCost cost;
    clockid_t cpu_clock;
    timespec used{};
    if (::clock_getcpuclockid(pid, &cpu_clock) == 0 && ::clock_gettime(cpu_clock, &used) == 0)
        cost.cpu_seconds =
            static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) / 1e9;
    std::error_code gone;
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", gone)) {
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);)
            if (line.starts_with("voluntary_ctxt_switches:") ||
                line.starts_with("nonvoluntary_ctxt_switches:"))
                cost.wakeups += std::stol(line.substr(line.find(':') + 1));
    }
    return cost;
}

// A whole visit played with keys of real terminals: Down ends the first pause, at
// the menu Up, PgDn, Ctrl-Right, F1, Left, the Linux console's F1 and a flood of parameter
// bytes show nothing and choose nothing, whole or split across reads (over telnet
// with commands inside a sequence, taken out before the keys are decoded); G
// chooses Leo, and F5 a byte at a time ends the last pause.
TEST(TerminalKeysTest, ACallerPlaysHisVisitWithCursorAndFunctionKeys) {
    for (CallerLine kind : {CallerLine::device, CallerLine::standard_io, CallerLine::telnet}) {
        SCOPED_TRACE(name_of(kind));
        KeysDoor door(kind);
        Transcript caller(door.caller_fd());
        std::size_t at = expect_first_pause(door, caller);
        ASSERT_NE(at, std::string::npos);
        door.send({esc + "[B"});
        at = expect_received(caller, at, pause_prompt_wiped() + sign_menu());
        ASSERT_NE(at, std::string::npos);
        door.send(
            {esc + "[A" + esc + "[6~", esc + "[1", ";5C", esc, "OP", esc + "[", "D", esc + "[[A"});
        door.send({esc + "[" + std::string(20000, '1') + "~"});
        if (kind == CallerLine::telnet)
            door.send({esc + "[\xff\xf1"
                             "B",
                       esc + "\xff\xfb\x18"
                             "OQ"s});
        expect_nothing_more(caller, at);
        door.send({"G"});
        at = expect_leo(caller, at);
        ASSERT_NE(at, std::string::npos);
        door.send({esc, "[", "1", "5", "~"});
        at = expect_received(caller, at, pause_prompt_wiped() + closing("The Test Board"));
        ASSERT_NE(at, std::string::npos);
        EXPECT_TRUE(door.door->wait_end(3000).exited_with_zero());
        EXPECT_EQ(door.directory.read("SIDERIX.DAT"),
                  store_record("Sysop Local", 0) + store_record("Mary Caller", 7));
    }
}

// At the colour question, the answer of a caller whose board reports plain text,
// his cursor and function keys are ignored, whole or split across reads: his N
// after them keeps plain text. A caller who hangs up in the middle of a key's
// sequence at the pause that follows has dropped his carrier like any other: the
// door ends at once, with status 0 and nothing in the error log.
TEST(TerminalKeysTest, TheColourQuestionIgnoresKeysAndAHangUpInsideAKeyIsADrop) {
    for (CallerLine kind : {CallerLine::device, CallerLine::standard_io, CallerLine::telnet}) {
        SCOPED_TRACE(name_of(kind));
        KeysDoor door(kind, "0");
        Transcript caller(door.caller_fd());
        std::size_t at = expect_received(caller, 0, door.opening() + colour_question());
        ASSERT_NE(at, std::string::npos);
        door.send({esc + "[A", esc, "[", "B", esc + "OP" + esc + "[3~"});
        expect_nothing_more(caller, at);
        door.send({"n"});
        at = expect_received(
            caller, at,
            "n" + line("37", "") +
                plain(clear + title_block("Welcome to the stars.") + pause_prompt()));
        ASSERT_NE(at, std::string::npos);
        door.send({esc + "[1"});
        expect_nothing_more(caller, at);
        caller.stop();
        auto hung_up = std::chrono::steady_clock::now();
        door.hang_up();
        EXPECT_TRUE(door.door->wait_end(3000).exited_with_zero());
        EXPECT_LT(std::chrono::steady_clock::now() - hung_up, std::chrono::seconds(1));
        EXPECT_FALSE(door.directory.exists("QELMO.ERR"));
        EXPECT_EQ(door.directory.read("SIDERIX.DAT"),
                  store_record("Sysop Local", 0) + store_record("Mary Caller", 0));
    }
}

// A key cut short, the caller's ESC alone or the first bytes of a sequence, leaves
// the door asleep at the pause while it waits: over two seconds it takes no CPU time
// to speak of and wakes a handful of times (the ESC's quarter second once), not the
// thousands of a spin. The rest of the key, when it comes, ends the pause.
TEST(TerminalKeysTest, AKeyCutShortIsAwaitedWithoutSpinning) {
    for (CallerLine kind : {CallerLine::device, CallerLine::telnet}) {
        for (const std::string& cut : {esc, esc + "[1;"}) {
            SCOPED_TRACE(std::string(name_of(kind)) + (cut == esc ? ", ESC" : ", ESC [ 1 ;"));
            KeysDoor door(kind);
            Transcript caller(door.caller_fd());
            std::size_t at = expect_first_pause(door, caller);
            ASSERT_NE(at, std::string::npos);
            door.send({cut});
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ProcessCost before = cost_of(door.door->pid());
            std::this_thread::sleep_for(std::chrono::seconds(2));
            ProcessCost after = cost_of(door.door->pid());
            EXPECT_LT(after.cpu_seconds - before.cpu_seconds, 0.05);
            // Under an emulator its own threads wake on their own account.
            if (launcher_words().empty()) {
                EXPECT_LT(after.wakeups - before.wakeups, 20);
            }
            EXPECT_EQ(caller.text().substr(at), "");
            door.send({"A"});
            at = expect_received(caller, at, pause_prompt_wiped() + sign_menu());
            ASSERT_NE(at, std::string::npos);
            caller.stop();
            door.hang_up();
            EXPECT_TRUE(door.door->wait_end(3000).exited_with_zero());
        }
    }
}

// The Escape key alone stays what it was: it does nothing at the pause, a "["
// typed a second after it is a "[" (no sign: the menu comes again), not the start
// of a key that would take the next letter, and a letter right after it is that
// letter.
TEST(TerminalKeysTest, TheEscapeKeyAloneIsNoStartOfAKey) {
    for (CallerLine kind : {CallerLine::device, CallerLine::standard_io, CallerLine::telnet}) {
        SCOPED_TRACE(name_of(kind));
        KeysDoor door(kind);
        Transcript caller(door.caller_fd());
        std::size_t at = expect_first_pause(door, caller);
        ASSERT_NE(at, std::string::npos);
        door.send({esc});
        expect_nothing_more(caller, at);
        door.send({" "});
        at = expect_received(caller, at, pause_prompt_wiped() + sign_menu());
        ASSERT_NE(at, std::string::npos);
        door.send({esc});
        std::this_thread::sleep_for(std::chrono::seconds(1));
        door.send({"["});
        at = expect_received(caller, at, "[" + line("1;31", "") + sign_menu());
        ASSERT_NE(at, std::string::npos);
        door.send({esc + "G"});
        ASSERT_NE(expect_leo(caller, at), std::string::npos);
        door.send({" "});
        EXPECT_TRUE(door.door->wait_end(3000).exited_with_zero());
        EXPECT_EQ(door.directory.read("SIDERIX.DAT"),
                  store_record("Sysop Local", 0) + store_record("Mary Caller", 7));
    }
}

}  // namespace
