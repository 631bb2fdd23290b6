// read_line through the fake platform: what is returned, what the caller receives
// and what the local screen shows, for keys from the keyboard and from the line.
#include "terminal/input.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/console.h"
#include "terminal/exit_door.h"
#include "terminal/terminal_state.h"
#include "tests/support/session_fixture.h"

namespace {

class InputTest : public FakePlatformTest {};

const std::string esc = "\x1b";

TEST_F(InputTest, AOneKeyReadEndsWithAnImpliedEnterAndLosesASecondKey) {
    DoorSession s = local_session();
    fake::local_burst("ab");
    fake::local_keys("c");
    EXPECT_EQ(read_line(s, "Choice? ", 1, false), "a");
    EXPECT_EQ(read_line(s, "", 1, false), "c");
    const platform::ScreenModel& screen = platform::local_screen();
    EXPECT_EQ(screen.row_text(1), "Choice? a" + std::string(71, ' '));
    EXPECT_EQ(screen.row_text(2), "c" + std::string(79, ' '));
    EXPECT_EQ(screen.cursor_row(), 3);
}

TEST_F(InputTest, ARemoteOneKeyReadEchoesTheKeyAndShowsTheLineEnd) {
    DoorSession s = remote_session(false);
    fake::remote_keys("g");
    EXPECT_EQ(read_line(s, "What is your sign? ", 1, false), "g");
    EXPECT_EQ(fake::line_output(), "What is your sign? g\r\n");
    // Kept for the sysop's F9, not shown while he does not snoop.
    EXPECT_EQ(platform::local_screen().dump(), "What is your sign? g\n" + std::string(24, '\n'));
    EXPECT_FALSE(platform::local_screen().window_shown());
}

TEST_F(InputTest, ASecondKeyFromTheLineBeforeTheImpliedEnterIsLost) {
    DoorSession s = remote_session(true);
    s.terminal->text_color = 7;
    fake::remote_bytes("ab");
    fake::remote_keys("c");
    EXPECT_EQ(read_line(s, "", 1, false), "a");
    EXPECT_EQ(read_line(s, "", 1, false), "c");
    std::string white = esc + "[0;37;40m";
    std::string line_end = white + "\r" + esc + "[0m\n";
    EXPECT_EQ(visible(fake::line_output()),
              visible(white + "a" + line_end + white + "c" + line_end));
}

TEST_F(InputTest, EditingKeysAndIgnoredBytes) {
    struct Case {
        const char* name;
        std::string keys;
        std::string result;
        std::string caller_receives;
    };
    const Case cases[] = {
        {"backspace erases", "ab\bc\r", "ac", "ab\b \bc\r\n"},
        {"bell erases too", "ab\ac\r", "ac", "ab\b \bc\r\n"},
        {"erase on an empty buffer does nothing", "\b\a\bx\r", "x", "x\r\n"},
        {"DEL is text", "a\x7f\r", "a\x7f", "a\x7f\r\n"},
        {"byte 128 is text", "\x80\r", "\x80", "\x80\r\n"},
        {"control bytes and bytes above 128 are ignored",
         "\x01"
         "a\n\x1b\x81\xff\r",
         "a", "a\r\n"},
        {"Enter alone", "\r", "", "\r\n"},
    };
    for (const Case& c : cases) {
        fake::reset();
        DoorSession s = remote_session(false);
        fake::remote_keys(c.keys);
        EXPECT_EQ(visible(read_line(s, "", 0, false)), visible(c.result)) << c.name;
        EXPECT_EQ(visible(fake::line_output()), visible(c.caller_receives)) << c.name;
    }
}

// The caller's bytes as they arrive: each piece `after` seconds after the one before.
struct Arrival {
    std::string bytes;
    double after;
};

// The keys of his terminal that send a sequence are one key each, never echoed nor
// taken for their letters, whole or in pieces, however slowly the rest of a sequence
// comes once its "[" or "O" is there; an ESC that nothing follows within a quarter
// second is the Escape key, ignored as every control byte is.
TEST_F(InputTest, TheCallersCursorAndFunctionKeysAreOneKeyEachAndIgnored) {
    struct Case {
        const char* name;
        std::vector<Arrival> arrivals;
        int max_length;
        std::string result;
        std::string caller_receives;
    };
    const Case cases[] = {
        {"an arrow key before the letter", {{esc + "[Ag", 1}}, 1, "g", "g\r\n"},
        {"every kind of key before the letter",
         {{esc + "[A" + esc + "OB" + esc + "[1~" + esc + "[4~" + esc + "[5~" + esc + "[6~" + esc +
               "[2~" + esc + "[3~" + esc + "OP" + esc + "[15~" + esc + "[1;5C" + esc + "[[A" + esc +
               "[Zg",
           1}},
         1,
         "g",
         "g\r\n"},
        {"split within the ESC's wait, the rest slower",
         {{esc, 1}, {"[", 0.24}, {"1;", 2}, {"5C", 30}, {"g", 1}},
         1,
         "g",
         "g\r\n"},
        {"a byte at a time over a 300 bit/s line",
         {{esc, 1}, {"[", 0.033}, {"1", 0.033}, {"5", 0.033}, {"~", 0.033}, {"g", 0.033}},
         1,
         "g",
         "g\r\n"},
        {"the Escape key, then a letter", {{esc, 1}, {"g", 5}}, 1, "g", "g\r\n"},
        {"the Escape key, then [ after the wait is text",
         {{esc, 1}, {"[A", 0.26}},
         1,
         "[",
         "[\r\n"},
        {"the Escape key twice, then the letter", {{esc + esc, 1}, {"g", 0.3}}, 1, "g", "g\r\n"},
        {"a line: cursor keys move nothing, Delete erases nothing",
         {{"ab" + esc + "[Dc" + esc + "[3~\bd" + esc + "[H\r", 1}},
         0,
         "abd",
         "abc\b \bd\r\n"},
        {"a flood of parameter bytes is one key",
         {{esc + "[" + std::string(20000, '1') + "~g", 1}},
         1,
         "g",
         "g\r\n"},
        {"an Enter cuts a sequence short and is Enter",
         {{"a" + esc + "[1;\r", 1}},
         0,
         "a",
         "a\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake::reset();
        DoorSession s = remote_session(false);
        for (const Arrival& a : c.arrivals) fake::remote_bytes(a.bytes, a.after);
        EXPECT_EQ(visible(read_line(s, "", c.max_length, false)), visible(c.result));
        EXPECT_EQ(visible(fake::line_output()), visible(c.caller_receives));
    }
}

// A sequence whose first bytes come during one read and the rest during the next
// is one key: the first read ends on its letter, the second ignores the key.
TEST_F(InputTest, ASequenceSplitBetweenTwoReadsIsOneKey) {
    DoorSession s = remote_session(false);
    fake::remote_bytes("g" + esc + "[1;");
    fake::remote_bytes("5D", 10);
    fake::remote_keys("h", 1);
    EXPECT_EQ(read_line(s, "", 1, false), "g");
    EXPECT_EQ(read_line(s, "", 1, false), "h");
    EXPECT_EQ(fake::line_output(), "g\r\nh\r\n");
}

// The Escape key's wait is one wait of the quarter second, not a spin; the read
// then sleeps until the next key as before.
TEST_F(InputTest, TheEscapeKeysWaitIsOneWait) {
    DoorSession s = remote_session(false);
    fake::remote_bytes(esc, 1);
    fake::remote_keys("g", 60);
    EXPECT_EQ(read_line(s, "", 1, false), "g");
    // To the ESC, its quarter second, two of the longest waits to the key.
    EXPECT_EQ(fake::waits(), 4);
    EXPECT_EQ(platform::time_text(platform::read_clock()), "14:06:10");
}

TEST_F(InputTest, EnterAsTheOnlyKeyOfAOneKeyReadGivesAnEmptyAnswer) {
    DoorSession s = remote_session(false);
    fake::remote_keys("\r");
    EXPECT_EQ(read_line(s, "", 1, false), "");
    EXPECT_EQ(fake::line_output(), "\r\n");
}

TEST_F(InputTest, TheLocalEraseIsMadeEvenWhenNothingIsEchoedAndWrapsToTheRowAbove) {
    DoorSession s = remote_session(false, false);
    platform::ScreenModel& screen = platform::local_screen();
    screen.set_window(1, 23);
    screen.set_cursor(4, 1);
    screen.write_text(std::string(80, 'p'));
    screen.set_cursor(5, 1);
    screen.write_text("q");
    screen.set_cursor(5, 1);
    fake::remote_keys("ab\b\b\r");
    EXPECT_EQ(read_line(s, "", 0, true), "");
    EXPECT_EQ(screen.row_text(4), std::string(78, 'p') + "  ");
    EXPECT_EQ(screen.row_text(5), "q" + std::string(79, ' '));
    EXPECT_EQ(screen.cursor_row(), 4);
    EXPECT_EQ(screen.cursor_column(), 79);
    EXPECT_EQ(fake::line_output(), "");
}

TEST_F(InputTest, TheLocalEraseStaysOnTheTopRowOfTheWindow) {
    DoorSession s = remote_session(false, false);
    platform::ScreenModel& screen = platform::local_screen();
    screen.set_window(1, 23);
    screen.write_text("r");
    screen.set_cursor(1, 1);
    fake::remote_keys("a\b\r");
    EXPECT_EQ(read_line(s, "", 0, true), "");
    EXPECT_EQ(screen.row_text(1), std::string(80, ' '));
    EXPECT_EQ(screen.cursor_row(), 1);
    EXPECT_EQ(screen.cursor_column(), 1);
}

TEST_F(InputTest, TheEchoFollowsModeAndSnoop) {
    struct Case {
        const char* name;
        bool local;
        bool snoop;
        std::string screen_row;
        std::string caller_receives;
    };
    // Not snooped, the echo is kept on the local screen all the same, unseen.
    const Case cases[] = {
        {"local", true, true, "hi", ""},
        {"remote snooped", false, true, "hi", "hi\r\n"},
        {"remote not snooped", false, false, "hi", "hi\r\n"},
    };
    for (const Case& c : cases) {
        fake::reset();
        DoorSession s = remote_session(false, c.snoop);
        s.local_mode = c.local;
        fake::local_keys("hi\r");
        EXPECT_EQ(read_line(s, "", 0, false), "hi") << c.name;
        EXPECT_EQ(platform::local_screen().row_text(1),
                  c.screen_row + std::string(80 - c.screen_row.size(), ' '))
            << c.name;
        EXPECT_EQ(fake::line_output(), c.caller_receives) << c.name;
    }
}

TEST_F(InputTest, TheTwoHundredFiftySixthAndLaterCharactersAreEchoedButNotStored) {
    DoorSession s = remote_session(false);
    fake::remote_bytes(std::string(300, 'x') + "\r");
    EXPECT_EQ(read_line(s, "", 0, false), std::string(255, 'x'));
    EXPECT_EQ(fake::line_output(), std::string(300, 'x') + "\r\n");
}

// A program's flood of keys: the first keys of 32 answers come at once (each
// one-key read loses its second key as ever), then the allowance is spent and the
// rest of the flood goes, a cursor key's sequence whole, so none of its bytes is
// taken for a letter; 5 seconds later the caller's own key is an answer again.
TEST_F(InputTest, KeysBeyondTheAnswersACallerCanTypeAreDroppedWhole) {
    DoorSession s = remote_session(false);
    std::string flood = std::string(80, 'm');
    for (int i = 0; i < 10; ++i) flood += esc + "[A";
    fake::remote_bytes(flood + "k");
    fake::remote_keys("g", 5);
    std::string answers, expected;
    for (int i = 0; i < 33; ++i) answers += read_line(s, "", 1, false);
    EXPECT_EQ(answers, std::string(32, 'm') + "g");
    for (int i = 0; i < 32; ++i) expected += "m\r\n";
    EXPECT_EQ(fake::line_output(), expected + "g\r\n");
}

TEST_F(InputTest, AHiddenReadQueuesWhatFollowsTheSemicolonAsFurtherAnswers) {
    DoorSession s = remote_session(false, true);
    fake::remote_bytes("A;B;C\r");
    EXPECT_EQ(read_line(s, "", 0, true), "A");
    EXPECT_EQ(visible(s.terminal->type_ahead), "B<0D>C<0D>");
    EXPECT_EQ(fake::line_output(), "");
    EXPECT_EQ(platform::local_screen().dump(), std::string(25, '\n'));
    EXPECT_FALSE(platform::local_screen().cursor_visible());
    long waits_before = fake::waits();
    EXPECT_EQ(read_line(s, "", 1, false), "B");
    EXPECT_EQ(read_line(s, "", 1, false), "C");
    EXPECT_EQ(fake::waits(), waits_before) << "queued answers are taken without waiting";
    EXPECT_EQ(fake::line_output(), "B\r\nC\r\n");
    EXPECT_EQ(s.terminal->type_ahead, "");
}

TEST_F(InputTest, AHiddenSemicolonAloneQueuesOneEnter) {
    DoorSession s = remote_session(false);
    fake::remote_keys(";");
    EXPECT_EQ(read_line(s, "", 1, true), "");
    EXPECT_EQ(s.terminal->type_ahead, "\r");
    EXPECT_EQ(read_line(s, "", 1, false), "");
    EXPECT_EQ(fake::line_output(), "\r\n");
}

TEST_F(InputTest, AColourReadAppliesTheColourFirstAndShowsTheCursor) {
    DoorSession s = remote_session(true);
    s.terminal->text_color = 14;
    platform::local_screen().set_cursor_visible(false);
    fake::remote_keys("y");
    EXPECT_EQ(read_line(s, "", 1, false), "y");
    std::string yellow = esc + "[0;1;33;40m";
    const std::vector<std::string> expected = {yellow, "y", yellow + "\r" + esc + "[0m\n"};
    EXPECT_EQ(fake::line_writes(), expected);
    EXPECT_TRUE(platform::local_screen().cursor_visible());
    EXPECT_EQ(platform::local_screen().attribute(), 0x0E);
}

TEST_F(InputTest, InactivityLogsTheCallerOffWithTheConfiguredTextAsItStands) {
    DoorSession s = remote_session(false);
    s.inactivity_minutes = " 2 ";
    fake::remote_keys("a", 100);  // a key does not move the deadline
    EXPECT_TRUE(ends_session([&] { read_line(s, "", 0, false); }));
    EXPECT_EQ(fake::line_output(), "aNO INPUT IN  2  MINUTES! YOU'RE LOGGED OFF!\r\n");
    platform::ClockReading now = platform::read_clock();
    EXPECT_EQ(platform::time_text(now), "14:07:10") << "the first second past the deadline";
    EXPECT_FALSE(fake::line_closed()) << "the immediate end closes nothing itself";
    EXPECT_LT(fake::waits(), 121 * 25) << "each wait lasts up to the next thing that can happen";
}

TEST_F(InputTest, TheInactivityTimeoutStrikesAcrossMidnight) {
    fake::set_clock(1990, 12, 31, 23 * 3600 + 59 * 60);
    DoorSession s = remote_session(false);
    EXPECT_TRUE(ends_session([&] { read_line(s, "", 1, false); }));
    EXPECT_EQ(fake::line_output(), "NO INPUT IN 3 MINUTES! YOU'RE LOGGED OFF!\r\n");
    platform::ClockReading now = platform::read_clock();
    EXPECT_EQ(platform::date_text(now) + "/" + platform::time_text(now), "01-01-1991/00:02:01");
}

TEST_F(InputTest, AnAllowanceThatIsNotANumberCountsAsNoMinutes) {
    DoorSession s = remote_session(false);
    s.inactivity_minutes = "none";
    EXPECT_TRUE(ends_session([&] { read_line(s, "", 1, false); }));
    EXPECT_EQ(fake::line_output(), "NO INPUT IN none MINUTES! YOU'RE LOGGED OFF!\r\n");
    EXPECT_EQ(platform::time_text(platform::read_clock()), "14:05:10");
}

TEST_F(InputTest, ALocalSessionHasNoTimeoutAndNeverReadsTheLine) {
    DoorSession s = remote_session(false, true);
    s.local_mode = true;
    fake::remote_bytes("r");
    fake::local_keys("k", 3600);
    EXPECT_EQ(read_line(s, "", 1, false), "k");
    EXPECT_EQ(fake::line_output(), "");
    EXPECT_NEAR(platform::read_clock().seconds_since_midnight, 15 * 3600 + 5 * 60 + 10, 0.001);
}

// How a read ended: the DoorExit's kind, or nothing when it returned.
std::optional<ExitKind> read_exit(DoorSession& s) {
    try {
        read_line(s, "", 1, false);
    } catch (const DoorExit& e) {
        return e.kind;
    }
    return std::nullopt;
}

TEST_F(InputTest, ALocalReadWithNoKeyboardEndsTheRunInsteadOfWaitingForever) {
    DoorSession s = local_session();
    fake::set_keyboard(false);
    s.terminal->type_ahead = "q";
    EXPECT_EQ(read_line(s, "", 1, false), "q") << "a queued answer is still taken";
    EXPECT_EQ(read_exit(s), ExitKind::close_all);
    EXPECT_EQ(fake::waits(), 0);
    EXPECT_EQ(platform::local_screen().dump(),
              "q\n" + std::string(22, '\n') + std::string(76, ' ') + "999\n\n");
}

TEST_F(InputTest, ARemoteReadWithNoKeyboardWaitsForTheCaller) {
    DoorSession s = remote_session(false);
    fake::set_keyboard(false);
    fake::remote_keys("g", 30);
    EXPECT_EQ(read_line(s, "", 1, false), "g");
    EXPECT_EQ(fake::line_output(), "g\r\n");
}

TEST_F(InputTest, ALostCarrierEndsTheReadAndClosesTheLine) {
    DoorSession s = remote_session(false, true);
    fake::remote_keys("a");
    fake::drop_carrier(5);
    EXPECT_TRUE(ends_session([&] { read_line(s, "", 0, false); }));
    EXPECT_TRUE(fake::line_closed());
    EXPECT_EQ(fake::line_output(), "a");
    EXPECT_EQ(platform::local_screen().dump(), "a(**CARRIER DROPPED**)\n" + std::string(24, '\n'));
}

TEST_F(InputTest, TheTypeAheadComesBeforeTheKeyboardAndTheLine) {
    DoorSession s = remote_session(false);
    s.terminal->type_ahead = "q";
    fake::local_burst("k", 0);
    fake::remote_bytes("r", 0);
    EXPECT_EQ(read_line(s, "", 1, false), "q");
    fake::remote_keys("\r");
    EXPECT_EQ(read_line(s, "", 0, false), "r") << "the key of the implied Enter's pass is lost";
    EXPECT_EQ(fake::line_output(), "q\r\nr\r\n");
}

}  // namespace
