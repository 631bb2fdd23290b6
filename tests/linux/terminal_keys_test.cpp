// The keys of real terminals end to end: the real program, a remote caller on a
// device line (a pseudo-terminal), on standard input and output (a pseudo-terminal)
// and on the board's telnet connection (a TCP socket), pressing cursor and function
// keys whose escape sequences come whole, split across reads and a byte at a time.
#include <gtest/gtest.h>

#include <chrono>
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

// One run of the door for the remote ANSI caller Mary Caller on `kind` of line.
struct KeysDoor {
    DoorDirectory directory;
    PtyPair console, line;
    socket_test::Connection connection{socket_test::Transport::tcp_loopback};
    CallerLine kind;
    std::unique_ptr<Door> door;

    explicit KeysDoor(CallerLine kind) : kind(kind) {
        int inherited = -1;
        if (kind == CallerLine::device) {
            write_board_files(directory, line.path());
        } else if (kind == CallerLine::telnet) {
            write_board_files(directory, connection.port());
            inherited = connection.door();
        } else {
            write_board_files(directory, "STDIO");
        }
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

// A whole visit played with keys of real terminals: Down ends the first pause, at
// the menu Up, PgDn, Ctrl-Right, F1, the Linux console's F1 and a flood of parameter
// bytes show nothing and choose nothing, whole or split across reads (over telnet
// with commands inside a sequence, taken out before the keys are decoded); G
// chooses Leo, and F5 a byte at a time ends the last pause.
TEST(TerminalKeysTest, ACallerPlaysHisVisitWithCursorAndFunctionKeys) {
    for (CallerLine kind : {CallerLine::device, CallerLine::standard_io, CallerLine::telnet}) {
        SCOPED_TRACE(name_of(kind));
        KeysDoor door(kind);
        Transcript caller(door.caller_fd());
        std::size_t at = expect_received(
            caller, 0,
            door.opening() + clear + title_block("Welcome to the stars.") + pause_prompt());
        ASSERT_NE(at, std::string::npos);
        door.send({esc + "[B"});
        at = expect_received(caller, at, pause_prompt_wiped() + sign_menu());
        ASSERT_NE(at, std::string::npos);
        door.send({esc + "[A" + esc + "[6~", esc + "[1", ";5C", esc, "OP", esc + "[[A"});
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

// The Escape key alone stays what it was: it does nothing at the pause, and a "["
// typed a second after it is a "[" (no sign: the menu comes again), not the start
// of a key that would take the next letter.
TEST(TerminalKeysTest, TheEscapeKeyAloneIsNoStartOfAKey) {
    for (CallerLine kind : {CallerLine::device, CallerLine::telnet}) {
        SCOPED_TRACE(name_of(kind));
        KeysDoor door(kind);
        Transcript caller(door.caller_fd());
        std::size_t at = expect_received(
            caller, 0,
            door.opening() + clear + title_block("Welcome to the stars.") + pause_prompt());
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
        door.send({"G"});
        ASSERT_NE(expect_leo(caller, at), std::string::npos);
        door.send({" "});
        EXPECT_TRUE(door.door->wait_end(3000).exited_with_zero());
        EXPECT_EQ(door.directory.read("SIDERIX.DAT"),
                  store_record("Sysop Local", 0) + store_record("Mary Caller", 7));
    }
}

}  // namespace
