// The real program end to end, in a temporary directory, on pseudo-terminals: one
// stands for the sysop's console (the program's standard input and output), a
// second pair for the serial line, whose slave path is the configured port.
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/caller_bytes.h"
#include "tests/support/door_harness.h"
#include "tests/support/pty_pair.h"

namespace {

using namespace door_test;

// A local start at the console: the sysop types his name and plays the door
// through; it ends with status 0, his terminal as it was, and his sign stored.
TEST(EndToEndTest, ALocalStartAtTheConsole) {
    DoorDirectory directory;
    PtyPair console;
    termios before = modes_of(console.master());
    auto door = start_on_console(directory, console, {"LOCAL"});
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
    DoorEnd end = door->wait_end(3000);
    EXPECT_TRUE(end.exited_with_zero()) << end.status;
    screen.stop();
    expect_same_modes(modes_of(console.master()), before);
    std::string shown = screen.text();
    EXPECT_NE(shown.find("\x1b[?1049l"), std::string::npos);
    EXPECT_EQ(directory.read("SIDERIX.DAT"),
              store_record("Sysop Local", 0) + store_record("John Smith", 7));
}

// Wait until the caller has received `expected`, exactly, from position `from` on;
// the position just past it, or npos.
std::size_t expect_received(Transcript& caller, std::size_t from, const std::string& expected) {
    std::size_t end = caller.wait_for(expected, from);
    if (end != from + expected.size()) {
        std::string got = caller.text();
        EXPECT_EQ(from <= got.size() ? got.substr(from) : "", expected);
        return std::string::npos;
    }
    return end;
}

// How far the caller's visit goes: to the pause after the title, to the sign menu,
// to the pause after his horoscope, or to the end of the door.
enum class VisitPoint { title, sign_menu, horoscope, end };

// Play a remote ANSI caller's visit on `caller` (his keys written to `keys_fd`)
// until `point`, checking every byte he receives but the day's texts: the title
// block, the pause prompt, the menu, where he presses G for Leo, Leo's horoscope,
// and the closing lines. `at_title` runs once the title block is there. The
// transcript position reached, or npos.
std::size_t play_visit(Transcript& caller, int keys_fd, VisitPoint point,
                       const std::function<void()>& at_title = {}) {
    using namespace caller_bytes;
    std::size_t at =
        expect_received(caller, 0, clear + title_block("Welcome to the stars.") + pause_prompt());
    if (at == std::string::npos)
        return at;
    if (at_title)
        at_title();
    if (point == VisitPoint::title)
        return at;
    pty_test::write_all(keys_fd, " ");
    at = expect_received(caller, at, pause_prompt_wiped() + sign_menu());
    if (at == std::string::npos || point == VisitPoint::sign_menu)
        return at;
    pty_test::write_all(keys_fd, "G");
    // The key is echoed, two empty lines follow, then the moon and date sentence.
    at = expect_received(caller, at, "G" + line("1;31", "") + line("1;31", "") + color("1;34"));
    if (at == std::string::npos)
        return at;
    at = caller.wait_for(
        line("1;34", "") + printed("1;37", "Leo (Jul 23 - Aug 22)") + color("1;33"), at);
    EXPECT_NE(at, std::string::npos) << caller.text();
    if (at == std::string::npos)
        return at;
    at = caller.wait_for(line("1;33", "") + pause_prompt(), at);
    EXPECT_NE(at, std::string::npos) << caller.text();
    if (at == std::string::npos || point == VisitPoint::horoscope)
        return at;
    pty_test::write_all(keys_fd, " ");
    return expect_received(caller, at, pause_prompt_wiped() + closing("The Test Board"));
}

// A remote visit: the caller at the far end of the line gets the title block in
// colour, every line ending in CR, the reset and LF, exactly as sent; he picks his
// sign and reads his horoscope; the door ends with status 0 and his sign is stored.
TEST(EndToEndTest, ARemoteCallerVisits) {
    DoorDirectory directory;
    PtyPair console, line;
    termios line_before = modes_of(line.slave());
    write_board_files(directory, line.path());
    auto door = start_on_console(directory, console, {"1"}, true);
    Transcript screen(console.master());
    Transcript caller(line.master());
    std::size_t end = play_visit(caller, line.master(), VisitPoint::end);
    ASSERT_NE(end, std::string::npos);
    EXPECT_TRUE(door->wait_end(3000).exited_with_zero());
    caller.stop();
    std::string received = caller.text();
    // Nothing after the closing lines, and nothing of the console's terminal handling.
    EXPECT_EQ(received.size(), end);
    EXPECT_EQ(received.find("\x1b[?"), std::string::npos) << received;
    // The date line is wrapped to the screen; the date itself is in one piece.
    EXPECT_NE(received.find("The Date was Friday, December 21, 1990"), std::string::npos)
        << received;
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
    auto door = start_on_console(directory, console, {"1"});
    Transcript screen(console.master());
    {
        Transcript caller(line.master());
        ASSERT_NE(caller.wait_for("to continue: ", 0), std::string::npos) << caller.text();
    }
    line.close_slave();
    Clock::time_point hung_up = Clock::now();
    line.close_master();
    DoorEnd end = door->wait_end(3000);
    EXPECT_TRUE(end.exited_with_zero()) << end.status;
    EXPECT_LT(milliseconds_since(hung_up), 1000);
    screen.stop();
    expect_same_modes(modes_of(console.master()), console_before);
    EXPECT_EQ(directory.read("SIDERIX.DAT"),
              store_record("Sysop Local", 0) + store_record("Mary Caller", 0));
}

// A board that puts the caller on the door's standard input and output: the caller
// gets the session byte for byte and nothing of the sysop's screen, in raw mode,
// and his terminal is as it was once the door has ended.
TEST(EndToEndTest, ACallerOnStandardInputAndOutput) {
    DoorDirectory directory;
    PtyPair line;
    termios before = modes_of(line.master());
    write_board_files(directory, "STDIO");
    auto door = start_on_console(directory, line, {"1"});
    Transcript caller(line.master());
    std::size_t end = play_visit(caller, line.master(), VisitPoint::end, [&] {
        EXPECT_EQ(modes_of(line.master()).c_lflag & (ECHO | ICANON | ISIG), 0u);
    });
    ASSERT_NE(end, std::string::npos);
    EXPECT_TRUE(door->wait_end(3000).exited_with_zero());
    caller.stop();
    // From the door's own clear screen to its closing line, and nothing of the
    // sysop's screen.
    EXPECT_EQ(caller.text().size(), end);
    EXPECT_EQ(caller.text().find("\x1b[?"), std::string::npos) << caller.text();
    expect_same_modes(modes_of(line.master()), before);
    EXPECT_EQ(directory.read("SIDERIX.DAT"),
              store_record("Sysop Local", 0) + store_record("Mary Caller", 7));
}

// Where the door has its caller: at the far end of a device line, or on its
// standard input and output (the console's terminal then being the caller's).
enum class CallerLine { device, standard_io };

// One run of the door for a remote caller on either kind of line.
struct RemoteDoor {
    DoorDirectory directory;
    PtyPair console, line;
    CallerLine kind;
    termios console_before{}, line_before{};
    std::unique_ptr<Door> door;

    explicit RemoteDoor(CallerLine kind) : kind(kind) {
        console_before = modes_of(console.master());
        line_before = modes_of(line.slave());
        if (kind == CallerLine::device) {
            write_board_files(directory, line.path());
            door = start_on_console(directory, console, {"1"});
        } else {
            write_board_files(directory, "STDIO");
            door = start_on_console(directory, console, {"1"});
        }
    }
    // The caller's end of the line.
    int caller_fd() const { return kind == CallerLine::device ? line.master() : console.master(); }
    // Close the caller's end: he hangs up.
    void hang_up() {
        line.close_slave();
        if (kind == CallerLine::device)
            line.close_master();
        else
            console.close_master();
    }
    DoorEnd wait_for_end() { return door->wait_end(3000); }
};

struct HangUpCase {
    const char* name;
    CallerLine line;
    VisitPoint point;
    int stored_code;  // his record's sign code as the door leaves it
};

// The caller hangs up in the middle of his visit, at the sign menu or while his
// horoscope is shown: the door notices at once and ends with status 0, the sysop's
// terminal is given back, and the sign store holds exactly its two records as they
// stood: no sign yet at the menu, Leo once he has chosen it.
TEST(EndToEndTest, ACallerWhoHangsUpMidVisitEndsTheDoorAtOnce) {
    const HangUpCase cases[] = {
        {"device line, at the sign menu", CallerLine::device, VisitPoint::sign_menu, 0},
        {"device line, at his horoscope", CallerLine::device, VisitPoint::horoscope, 7},
        {"standard I/O, at the sign menu", CallerLine::standard_io, VisitPoint::sign_menu, 0},
        {"standard I/O, at his horoscope", CallerLine::standard_io, VisitPoint::horoscope, 7},
    };
    for (const HangUpCase& c : cases) {
        SCOPED_TRACE(c.name);
        RemoteDoor door(c.line);
        std::unique_ptr<Transcript> screen;
        if (c.line == CallerLine::device)
            screen = std::make_unique<Transcript>(door.console.master());
        {
            Transcript caller(door.caller_fd());
            ASSERT_NE(play_visit(caller, door.caller_fd(), c.point), std::string::npos);
        }
        door.hang_up();
        DoorEnd end = door.wait_for_end();
        EXPECT_TRUE(end.exited_with_zero()) << end.status;
        EXPECT_LT(end.milliseconds, 1000);
        if (screen) {
            screen->stop();
            expect_same_modes(modes_of(door.console.master()), door.console_before);
        }
        EXPECT_EQ(door.directory.read("SIDERIX.DAT"),
                  store_record("Sysop Local", 0) + store_record("Mary Caller", c.stored_code));
    }
}

struct SignalCase {
    const char* name;
    CallerLine line;
    int sig;
};

// The board or the system ends the door with a signal while the caller is at the
// sign menu: SIGTERM and SIGINT end it as closing everything does, SIGHUP as a lost
// carrier. It ends at once with status 0, sends the caller nothing more, and leaves
// the sysop's terminal, the caller's terminal or line, and the store as they were.
TEST(EndToEndTest, ASignalEndsTheDoorWithEverythingGivenBack) {
    const SignalCase cases[] = {
        {"device line, SIGTERM", CallerLine::device, SIGTERM},
        {"device line, SIGINT", CallerLine::device, SIGINT},
        {"device line, SIGHUP", CallerLine::device, SIGHUP},
        {"standard I/O, SIGTERM", CallerLine::standard_io, SIGTERM},
        {"standard I/O, SIGHUP", CallerLine::standard_io, SIGHUP},
    };
    for (const SignalCase& c : cases) {
        SCOPED_TRACE(c.name);
        RemoteDoor door(c.line);
        std::unique_ptr<Transcript> screen;
        if (c.line == CallerLine::device)
            screen = std::make_unique<Transcript>(door.console.master());
        Transcript caller(door.caller_fd());
        std::size_t at = play_visit(caller, door.caller_fd(), VisitPoint::sign_menu);
        ASSERT_NE(at, std::string::npos);
        door.door->signal(c.sig);
        DoorEnd end = door.wait_for_end();
        EXPECT_TRUE(end.exited_with_zero()) << end.status;
        EXPECT_LT(end.milliseconds, 1000);
        caller.stop();
        EXPECT_EQ(caller.text().substr(at), "");
        if (screen)
            screen->stop();
        expect_same_modes(modes_of(door.console.master()), door.console_before);
        if (c.line == CallerLine::device) {
            termios line_after = modes_of(door.line.slave());
            expect_same_modes(line_after, door.line_before);
            EXPECT_EQ(line_after.c_cflag & HUPCL, 0u);
        }
        EXPECT_EQ(door.directory.read("SIDERIX.DAT"),
                  store_record("Sysop Local", 0) + store_record("Mary Caller", 0));
    }
}

}  // namespace
