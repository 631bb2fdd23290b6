// The real program end to end, in a temporary directory, on pseudo-terminals: one
// stands for the sysop's console (the program's standard input and output), a
// second pair for the serial line, whose slave path is the configured port.
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/caller_bytes.h"
#include "tests/support/door_harness.h"
#include "tests/support/pty_pair.h"
#include "tests/support/socket_connection.h"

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
                       const std::string& opening = "",
                       const std::function<void()>& at_title = {}) {
    using namespace caller_bytes;
    std::size_t at = expect_received(
        caller, 0, opening + clear + title_block("Welcome to the stars.") + pause_prompt());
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
    SKIP_WITHOUT_FAKETIME();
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
    std::size_t end = play_visit(caller, line.master(), VisitPoint::end, "", [&] {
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

// Where the door has its caller: at the far end of a device line, on its standard
// input and output (the console's terminal then being the caller's), at the far end
// of the board's telnet connection named as the configured port, or at the far end
// of that connection named by a DOOR32.SYS (written in lower case, as boards on
// Linux do; the configured port is then a serial port the door must not use).
enum class CallerLine { device, standard_io, telnet, door32_telnet };

// A board start from DOOR32.SYS, in lower case as boards on Linux write it: the
// caller on the telnet connection the board has open as `socket_fd`, with ANSI and
// 30 minutes left. The configured port is COM2, which the door must not touch.
void write_door32_files(const DoorDirectory& directory, int socket_fd) {
    directory.write("SIDERIX.CFG", board_config("door32.sys", "COM2"));
    directory.write("door32.sys", "2\n" + std::to_string(socket_fd) +
                                      "\n115200\nThe Test Board 1.0\n12\nMary Caller\nMC\n20\n"
                                      "30\n1\n1\n");
}

// One run of the door for a remote caller on any kind of line.
struct RemoteDoor {
    DoorDirectory directory;
    PtyPair console, line;
    // The board's connection: the test keeps the board's end open, as a board does,
    // and the door inherits it.
    socket_test::Connection connection{socket_test::Transport::tcp_loopback};
    CallerLine kind;
    termios console_before{}, line_before{};
    std::unique_ptr<Door> door;

    explicit RemoteDoor(CallerLine kind) : kind(kind) {
        console_before = modes_of(console.master());
        line_before = modes_of(line.slave());
        int inherited = -1;
        if (kind == CallerLine::device) {
            write_board_files(directory, line.path());
        } else if (kind == CallerLine::telnet) {
            write_board_files(directory, connection.port());
            inherited = connection.door();
        } else if (kind == CallerLine::door32_telnet) {
            write_door32_files(directory, connection.door());
            inherited = connection.door();
        } else {
            write_board_files(directory, "STDIO");
        }
        door = start_on_console(directory, console, {"1"}, false, inherited);
    }
    bool telnet() const { return kind == CallerLine::telnet || kind == CallerLine::door32_telnet; }
    // What the caller receives before the first screen: the offer of character mode
    // where the door owns the telnet connection.
    std::string opening() const {
        return kind == CallerLine::telnet ? caller_bytes::character_mode_offer : "";
    }
    // The caller's end of the line.
    int caller_fd() const {
        if (telnet())
            return connection.caller();
        return kind == CallerLine::device ? line.master() : console.master();
    }
    // The sysop's screen is a terminal of its own (not the caller's).
    bool has_screen() const { return kind != CallerLine::standard_io; }
    // Close the caller's end: he hangs up; over telnet with a reset when `reset`.
    void hang_up(bool reset = false) {
        line.close_slave();
        if (telnet() && reset)
            connection.reset_caller();
        else if (telnet())
            connection.close_caller();
        else if (kind == CallerLine::device)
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
    int stored_code;     // his record's sign code as the door leaves it
    bool reset = false;  // a telnet caller's connection reset instead of closed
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
        {"telnet, closed at the sign menu", CallerLine::telnet, VisitPoint::sign_menu, 0},
        {"telnet, reset at his horoscope", CallerLine::telnet, VisitPoint::horoscope, 7, true},
        {"DOOR32.SYS telnet, closed at the sign menu", CallerLine::door32_telnet,
         VisitPoint::sign_menu, 0},
    };
    for (const HangUpCase& c : cases) {
        SCOPED_TRACE(c.name);
        RemoteDoor door(c.line);
        std::unique_ptr<Transcript> screen;
        if (door.has_screen())
            screen = std::make_unique<Transcript>(door.console.master());
        {
            Transcript caller(door.caller_fd());
            ASSERT_NE(play_visit(caller, door.caller_fd(), c.point, door.opening()),
                      std::string::npos);
        }
        door.hang_up(c.reset);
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
// carrier. It ends at once with status 0, sends the caller nothing more than the
// reset of his attributes, and leaves the sysop's terminal, the caller's terminal or
// line, and the store as they were.
TEST(EndToEndTest, ASignalEndsTheDoorWithEverythingGivenBack) {
    const SignalCase cases[] = {
        {"device line, SIGTERM", CallerLine::device, SIGTERM},
        {"device line, SIGINT", CallerLine::device, SIGINT},
        {"device line, SIGHUP", CallerLine::device, SIGHUP},
        {"standard I/O, SIGTERM", CallerLine::standard_io, SIGTERM},
        {"standard I/O, SIGHUP", CallerLine::standard_io, SIGHUP},
        {"telnet, SIGTERM", CallerLine::telnet, SIGTERM},
    };
    for (const SignalCase& c : cases) {
        SCOPED_TRACE(c.name);
        RemoteDoor door(c.line);
        std::unique_ptr<Transcript> screen;
        if (door.has_screen())
            screen = std::make_unique<Transcript>(door.console.master());
        Transcript caller(door.caller_fd());
        std::size_t at =
            play_visit(caller, door.caller_fd(), VisitPoint::sign_menu, door.opening());
        ASSERT_NE(at, std::string::npos);
        door.door->signal(c.sig);
        DoorEnd end = door.wait_for_end();
        EXPECT_TRUE(end.exited_with_zero()) << end.status;
        EXPECT_LT(end.milliseconds, 1000);
        caller.stop();
        EXPECT_EQ(caller.text().substr(at), caller_bytes::reset);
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

// A remote visit over a telnet connection named on configuration line 4: the door
// opens with its offer of character mode, the caller's client answers it, sends its
// window size and more negotiation while he plays; after the offer he receives byte
// for byte what a caller on a serial line receives, and nothing of telnet; the
// connection is still there for its owner once the door has ended.
TEST(EndToEndTest, ARemoteCallerVisitsOverTelnet) {
    using namespace std::string_literals;
    RemoteDoor door(CallerLine::telnet);
    Transcript screen(door.console.master());
    Transcript caller(door.caller_fd());
    std::size_t end = play_visit(caller, door.caller_fd(), VisitPoint::end, door.opening(), [&] {
        pty_test::write_all(door.caller_fd(),
                            "\xff\xfd\x01\xff\xfd\x03\xff\xfb\x1f\xff\xfa\x1f\x00\x50\x00\x19"
                            "\xff\xf0\xff\xfb\x18\xff\xf1"s);
    });
    ASSERT_NE(end, std::string::npos);
    EXPECT_TRUE(door.wait_for_end().exited_with_zero());
    EXPECT_EQ(door.directory.read("SIDERIX.DAT"),
              store_record("Sysop Local", 0) + store_record("Mary Caller", 7));
    pty_test::write_all(door.connection.door(), "back at the board");
    caller.wait_quiet();
    caller.stop();
    EXPECT_EQ(caller.text().substr(end), "back at the board");
}

// A board start from DOOR32.SYS: the caller on the board's telnet connection sends
// negotiation, an IAC IAC (a 0xFF, which is no key) at the menu, and ends the pauses
// with CR NUL and CR LF, each one Enter; he receives byte for byte the serial visit,
// and the door ends at once when he hangs up at the second pause.
TEST(EndToEndTest, ADoor32SysCallerOnTheBoardsTelnetConnection) {
    using namespace std::string_literals;
    using namespace caller_bytes;
    RemoteDoor door(CallerLine::door32_telnet);
    Transcript screen(door.console.master());
    Transcript caller(door.caller_fd());
    int keys = door.caller_fd();
    std::size_t at =
        expect_received(caller, 0, clear + title_block("Welcome to the stars.") + pause_prompt());
    ASSERT_NE(at, std::string::npos);
    pty_test::write_all(keys, "\xff\xfb\x18\xff\xfa\x18\x00xterm\xff\xf0\r\0"s);
    at = expect_received(caller, at, pause_prompt_wiped() + sign_menu());
    ASSERT_NE(at, std::string::npos);
    pty_test::write_all(keys, "\xff\xffG"s);
    at = expect_received(caller, at, "G" + line("1;31", "") + line("1;31", "") + color("1;34"));
    ASSERT_NE(at, std::string::npos);
    at = caller.wait_for(line("1;33", "") + pause_prompt(), at);
    ASSERT_NE(at, std::string::npos) << caller.text();
    pty_test::write_all(keys, "\r\n");
    at = expect_received(caller, at, pause_prompt_wiped() + closing("The Test Board"));
    ASSERT_NE(at, std::string::npos);
    EXPECT_TRUE(door.wait_for_end().exited_with_zero());
    EXPECT_EQ(door.directory.read("SIDERIX.DAT"),
              store_record("Sysop Local", 0) + store_record("Mary Caller", 7));
}

// The caller on DOOR32.SYS hangs up at the sign menu: the door ends within a second.
TEST(EndToEndTest, ADoor32SysCallerWhoHangsUpEndsTheDoorAtOnce) {
    RemoteDoor door(CallerLine::door32_telnet);
    Transcript screen(door.console.master());
    Transcript caller(door.caller_fd());
    ASSERT_NE(play_visit(caller, door.caller_fd(), VisitPoint::sign_menu), std::string::npos);
    door.hang_up();
    DoorEnd end = door.wait_for_end();
    EXPECT_LT(end.milliseconds, 1000);
    EXPECT_TRUE(end.exited_with_zero()) << end.status;
}

// A remote DOOR.SYS caller on a device line plays the visit byte for byte; his
// password appears nowhere, not on the line, the sysop's screen or in a file.
TEST(EndToEndTest, ADoorSysCallerOnALine) {
    DoorDirectory directory;
    PtyPair console, line;
    directory.write("SIDERIX.CFG", "John\r\nSysop\r\nDOOR.SYS\r\n" + line.path() +
                                       "\r\nThe Test Board\r\n5\r\n60\r\nWelcome to the "
                                       "stars.\r\n");
    directory.write("DOOR.SYS", door_sys_on("COM1:", "38400"));
    auto door = start_on_console(directory, console, {"1"});
    Transcript screen(console.master());
    Transcript caller(line.master());
    ASSERT_NE(play_visit(caller, line.master(), VisitPoint::end), std::string::npos);
    EXPECT_TRUE(door->wait_end(3000).exited_with_zero());
    screen.stop();
    caller.stop();
    EXPECT_EQ(caller.text().find("SECRET"), std::string::npos);
    EXPECT_EQ(screen.text().find("SECRET"), std::string::npos);
    EXPECT_EQ(directory.read("SIDERIX.DAT"),
              store_record("Sysop Local", 0) + store_record("Mary Caller", 7));
}

// A local DOOR.SYS caller (COM0:) plays at the console; the configured line is not
// opened.
TEST(EndToEndTest, ADoorSysLocalCallerAtTheConsole) {
    DoorDirectory directory;
    PtyPair console;
    directory.write("SIDERIX.CFG",
                    "John\r\nSysop\r\ndoor.sys\r\n/dev/siderix-no-such-line\r\nThe Test "
                    "Board\r\n5\r\n60\r\nWelcome.\r\n");
    directory.write("door.sys", door_sys_on("COM0:", "0"));
    auto door = start_on_console(directory, console, {"1"});
    Transcript screen(console.master());
    ASSERT_NE(screen.wait_for("Press", 0), std::string::npos) << screen.text();
    for (const char* key : {" ", "G", " "}) {
        screen.wait_quiet();
        pty_test::write_all(console.master(), key);
    }
    EXPECT_TRUE(door->wait_end(3000).exited_with_zero());
    screen.stop();
    EXPECT_EQ(directory.read("QELMO.ERR"), "");
    EXPECT_EQ(directory.read("SIDERIX.DAT"),
              store_record("Sysop Local", 0) + store_record("Mary Caller", 7));
}

// /O in a directory without a store writes both bulletin files and creates the
// store with the local operator's record alone, as the first visit would.
TEST(EndToEndTest, FileOutputCreatesAMissingStoreWithTheOperatorsRecord) {
    DoorDirectory directory;
    PtyPair console;
    auto door = start_on_console(directory, console, {"/O"});
    Transcript screen(console.master());
    EXPECT_TRUE(door->wait_end(5000).exited_with_zero());
    screen.stop();
    EXPECT_EQ(directory.names(),
              (std::vector<std::string>{"SIDERIX.ANS", "SIDERIX.DAT", "SIDERIX.TXT"}));
    EXPECT_EQ(directory.read("SIDERIX.DAT"), store_record("Sysop Local", 0));
}

}  // namespace
