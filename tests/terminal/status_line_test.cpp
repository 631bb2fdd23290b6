// The status rows, the time left on them, the name capitalisation and the sysop's
// F8 and F9, as the local screen shows them and the caller receives them.
#include "terminal/status_line.h"

#include <gtest/gtest.h>

#include <memory>
#include <string_view>

#include "platform/console.h"
#include "platform/serial_line.h"
#include "session/text_conversions.h"
#include "terminal/closing.h"
#include "terminal/input.h"
#include "terminal/output.h"
#include "terminal/session_clock.h"
#include "terminal/sysop_key_service.h"
#include "terminal/terminal_state.h"
#include "tests/support/forwarding_line.h"
#include "tests/support/session_fixture.h"

namespace {

class StatusLineTest : public FakePlatformTest {};

const std::string esc = "\x1b";
const std::string title = "Your Siderix! - Version 2.1";
const std::string key_help_row =
    " (F8)Exit (F9)Snoop    Another Fine Vantorine Program!    " + std::string(22, ' ');

std::string blanks(std::size_t n) {
    return std::string(n, ' ');
}

// The attributes of one row as a string of hex pairs, for whole-row comparisons.
std::string row_attributes(int row) {
    std::string text;
    for (int column = 1; column <= platform::screen_columns; ++column) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X",
                      platform::local_screen().cell(row, column).attribute);
        text += hex;
    }
    return text;
}

std::string repeated(const std::string& pair, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += pair;
    return text;
}

TEST_F(StatusLineTest, DrawsBothRowsInTheirColumnsAndColours) {
    DoorSession s = local_session();
    platform::local_screen().set_cursor(10, 30);
    status_line(s);
    const platform::ScreenModel& screen = platform::local_screen();
    EXPECT_EQ(screen.row_text(24),
              " Sysop Local" + blanks(13) + title + blanks(12) + "(Local)" + blanks(2) + "TL:    ");
    EXPECT_EQ(screen.row_text(25), key_help_row);
    EXPECT_EQ(row_attributes(24), repeated("1B", 80));
    EXPECT_EQ(row_attributes(25), repeated("1B", 80));
    EXPECT_EQ(screen.window_top(), 1);
    EXPECT_EQ(screen.window_bottom(), 23);
    EXPECT_EQ(screen.cursor_row(), 1);
    EXPECT_EQ(screen.cursor_column(), 1);
    EXPECT_EQ(screen.attribute(), 0x07);
}

TEST_F(StatusLineTest, ARemoteSessionSaysRemote) {
    DoorSession s = remote_session(false, true);
    status_line(s);
    EXPECT_EQ(platform::local_screen().row_text(24),
              " John Smith" + blanks(14) + title + blanks(12) + "(Remote)" + blanks(1) + "TL:    ");
    EXPECT_EQ(fake::line_output(), "");
}

TEST_F(StatusLineTest, ALongNameIsCutBeforeTheTitle) {
    DoorSession s = local_session();
    s.first_name = "Bartholomew-Maximilian";
    s.last_name = "Featherstonehaugh";
    status_line(s);
    EXPECT_EQ(platform::local_screen().row_text(24),
              " Bartholomew-Maximilian F" + title + blanks(12) + "(Local)" + blanks(2) + "TL:    ");
}

TEST_F(StatusLineTest, TheTimeLeftIsRoundedDownAndRightAligned) {
    struct Case {
        float max_minutes;
        double elapsed;
        std::string field;
    };
    const Case cases[] = {
        {999, 0, "999 "},  {999, 1, "998 "},  {999, 61, "997 "},  {5, 0, "  5 "},
        {10, 0.5, " 10 "}, {1440, 0, "1440"}, {1e30f, 0, "9000"},  // beyond what a long holds: its
                                                                   // first digits
    };
    for (const Case& c : cases) {
        fake::reset();
        DoorSession s = local_session();
        s.max_minutes = c.max_minutes;
        start_clock(s);
        status_line(s);
        fake::advance_clock(c.elapsed);
        send_text(s, "x");
        const platform::ScreenModel& screen = platform::local_screen();
        EXPECT_EQ(screen.row_text(24).substr(73), "TL:" + c.field) << c.max_minutes;
        EXPECT_EQ(row_attributes(24).substr(2 * 76), repeated("1F", 4)) << c.max_minutes;
        EXPECT_EQ(row_attributes(24).substr(2 * 73, 6), repeated("1B", 3)) << c.max_minutes;
        EXPECT_EQ(screen.cursor_row(), 1);
        EXPECT_EQ(screen.cursor_column(), 2);
        EXPECT_EQ(screen.attribute(), 0x07) << "plain text is written in 7 on 0 again";
        EXPECT_EQ(screen.window_bottom(), 23);
    }
}

TEST_F(StatusLineTest, TheTimeLeftSurvivesMidnight) {
    fake::set_clock(1990, 12, 21, 23 * 3600 + 59 * 60 + 30);
    DoorSession s = local_session();
    s.max_minutes = 10;
    start_clock(s);
    status_line(s);
    fake::advance_clock(150);  // 00:02:00 the next day
    send_text(s, "x");
    EXPECT_EQ(platform::local_screen().row_text(24).substr(76), "  7 ");
}

TEST_F(StatusLineTest, WithoutSnoopTheTimeLeftIsNotWritten) {
    DoorSession s = remote_session(false, false);
    send_text(s, "x");
    EXPECT_EQ(platform::local_screen().dump(), "x\n" + std::string(24, '\n'));
}

TEST_F(StatusLineTest, ASnoopedColourSessionResendsTheColourAfterEachText) {
    DoorSession s = remote_session(true, true);
    status_line(s);
    s.terminal->text_color = 14;
    send_line(s, "Hi");
    send_line(s, "Yo");
    std::string yellow = esc + "[0;1;33;40m";
    std::string reset = esc + "[0m";
    EXPECT_EQ(visible(fake::line_output()),
              visible(yellow + "Hi\r" + reset + "\n" + yellow + yellow + "Yo\r" + reset + "\n"));
    EXPECT_EQ(platform::local_screen().attribute(), 0x0E);
}

TEST_F(StatusLineTest, CapitalizeNameCapitalisesEachWordAndLowersTheRest) {
    const std::pair<std::string, std::string> cases[] = {
        {"hELLO o'wORLD", "Hello O'World"}, {"MID-WAY", "Mid-Way"},     {"", ""},
        {"  jOHN  ", "  John  "},           {"mc3dONALD", "Mc3Donald"}, {"\xe9LAN", "\xe9Lan"},
    };
    for (const auto& [given, expected] : cases) {
        std::string text = given;
        capitalize_name(text);
        EXPECT_EQ(text, expected) << given;
    }
}

// F9 on shows the caller's screen as it stands, the time left on the status row at
// once; F9 off blanks row 24 and no longer shows the caller's screen, which is kept.
TEST_F(StatusLineTest, F9TwiceInARemoteSessionShowsThenRemovesTheMirror) {
    DoorSession s = remote_session(false, false);
    send_line(s, "before");
    fake::sysop_key(platform::SysopKey::f9);
    fake::remote_keys("a");
    EXPECT_EQ(read_line(s, "", 1, false), "a");
    EXPECT_TRUE(s.snoop);
    send_line(s, "mirrored");
    const platform::ScreenModel& screen = platform::local_screen();
    const std::string status_row = " John Smith" + blanks(14) + title + blanks(12) + "(Remote)" +
                                   blanks(1) + "TL:998\n";
    EXPECT_EQ(screen.dump(), "before\na\nmirrored\n" + std::string(20, '\n') + status_row +
                                 key_help_row.substr(0, 54) + "\n");
    EXPECT_EQ(row_attributes(24), repeated("1B", 76) + repeated("1F", 4));
    EXPECT_TRUE(screen.window_shown());

    fake::sysop_key(platform::SysopKey::f9);
    fake::remote_keys("b");
    EXPECT_EQ(read_line(s, "", 1, false), "b");
    EXPECT_FALSE(s.snoop);
    EXPECT_EQ(screen.dump(), "before\na\nmirrored\nb\n" + std::string(20, '\n') +
                                 key_help_row.substr(0, 54) + "\n");
    EXPECT_FALSE(screen.window_shown());
    EXPECT_EQ(screen.cursor_row(), 5);
    EXPECT_EQ(screen.cursor_column(), 1);
    EXPECT_EQ(screen.window_bottom(), 23);
    EXPECT_EQ(fake::line_output(), "before\r\na\r\nmirrored\r\nb\r\n");
}

// F9 on keeps the cursor and the colour where the caller's screen has them. Text
// standing on rows 24 and 25 (snoop was off from the start, the window all 25 rows)
// is scrolled up into the window first, so the newest text stays in sight.
TEST_F(StatusLineTest, F9OnKeepsTheCallersScreenAndTheCursor) {
    struct Case {
        int row;            // the cursor's row when F9 comes
        int row_after;      // and after it
        std::string shown;  // rows 1-23 after it
    };
    const Case cases[] = {
        {12, 12, "row 1\n" + std::string(10, '\n') + "row 12\n" + std::string(11, '\n')},
        {24, 23, std::string(10, '\n') + "row 12\n" + std::string(11, '\n') + "row 24\n"},
        {25, 23, std::string(9, '\n') + "row 12\n" + std::string(11, '\n') + "row 24\nrow 25\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        fake::reset();
        DoorSession s = remote_session(false, false);
        platform::ScreenModel& screen = platform::local_screen();
        for (int row : {1, 12, 24, 25}) {
            if (row > c.row)
                continue;
            screen.set_cursor(row, 1);
            screen.write_text("row " + std::to_string(row));
        }
        screen.set_cursor(c.row, 40);
        screen.set_color(14, 0);
        fake::sysop_key(platform::SysopKey::f9, 0);
        service_sysop_keys(s);
        EXPECT_EQ(screen.dump().substr(0, c.shown.size()), c.shown);
        EXPECT_EQ(screen.row_text(24).substr(73), "TL:999 ");
        EXPECT_EQ(screen.row_text(25), key_help_row);
        EXPECT_EQ(screen.cursor_row(), c.row_after);
        EXPECT_EQ(screen.cursor_column(), 40);
        EXPECT_EQ(screen.attribute(), 0x0E);
        EXPECT_EQ(screen.window_bottom(), 23);
        EXPECT_TRUE(screen.window_shown());
        EXPECT_EQ(fake::line_output(), "") << "nothing of it reaches the caller";
    }
}

TEST_F(StatusLineTest, F9InLocalModeChangesNothing) {
    DoorSession s = local_session();
    status_line(s);
    send_text(s, "text");
    std::string before = platform::local_screen().dump();
    fake::sysop_key(platform::SysopKey::f9, 0);
    service_sysop_keys(s);
    EXPECT_TRUE(s.snoop);
    EXPECT_EQ(platform::local_screen().dump(), before);
    EXPECT_EQ(platform::local_screen().cursor_column(), 5);
}

TEST_F(StatusLineTest, KeysPressedBeforeSetUpHasFinishedAreDropped) {
    DoorSession s = remote_session(false, false);
    s.terminal->setup_finished = false;
    fake::sysop_key(platform::SysopKey::f8, 0);
    fake::sysop_key(platform::SysopKey::f9, 0);
    send_line(s, "start-up");
    s.terminal->setup_finished = true;
    send_line(s, "armed");
    EXPECT_FALSE(s.snoop);
    EXPECT_EQ(fake::line_output(), "start-up\r\narmed\r\n");
}

std::string closing_lines(const std::string& bbs_name) {
    return "Returning to " + bbs_name +
           "\r\n"
           "Closing the DOOR... Try out some of these boards:\r\n"
           "\r\n"
           "The Starlight Exchange  (555) 010-4477\r\n"
           "Harbor Lights Online  (555) 013-2290\r\n"
           "\r\n"
           "Thanks for calling, and may your stars be kind!\r\n";
}

TEST_F(StatusLineTest, F8AtAPromptSendsTheCallerBackAndNothingTypedIsUsed) {
    DoorSession s = remote_session(false, false);
    fake::remote_keys("ab");
    fake::sysop_key(platform::SysopKey::f8);
    fake::remote_keys("c");
    EXPECT_TRUE(ends_session([&] { read_line(s, "Your sign? ", 0, false); }));
    EXPECT_EQ(
        fake::line_output(),
        "Your sign? ab\x0c\rThe Sysop wants you to RETURN to the The Example Board.\r\n\x0c\r" +
            closing_lines("The Example Board"));
    EXPECT_TRUE(fake::line_closed());
}

TEST_F(StatusLineTest, F8InALocalSessionNamesDos) {
    DoorSession s = local_session();
    status_line(s);
    fake::sysop_key(platform::SysopKey::f8, 0);
    EXPECT_TRUE(ends_session([&] { send_text(s, "x"); }));
    EXPECT_EQ(platform::local_screen().dump(),
              "Returning to DOS\n"
              "Closing the DOOR... Try out some of these boards:\n"
              "\n"
              "The Starlight Exchange  (555) 010-4477\n"
              "Harbor Lights Online  (555) 013-2290\n"
              "\n"
              "Thanks for calling, and may your stars be kind!\n" +
                  std::string(16, '\n') + " Sysop Local" + blanks(13) + title + blanks(12) +
                  "(Local)" + blanks(2) + "TL:999\n" + key_help_row.substr(0, 54) + "\n");
    EXPECT_EQ(fake::line_output(), "");
}

// The fake line, with a sysop's F8 pressed each time the caller is sent a text
// that contains `trigger`.
class F8OnText : public ForwardingLine {
  public:
    F8OnText(std::unique_ptr<platform::SerialLine> line, std::string trigger)
        : ForwardingLine(std::move(line)), trigger_(std::move(trigger)) {}
    void write(std::string_view bytes) override {
        ForwardingLine::write(bytes);
        if (bytes.find(trigger_) != std::string_view::npos)
            fake::sysop_key(platform::SysopKey::f8, 0);
    }

  private:
    std::string trigger_;
};

TEST_F(StatusLineTest, F8PressedWhileTheClosingLinesAreShownStartsThemOnceMore) {
    DoorSession s = remote_session(false, false);
    s.serial_port = std::make_unique<F8OnText>(std::move(s.serial_port), "Returning to");
    try {
        end_session(s);
        FAIL() << "end_session returned";
    } catch (const DoorExit& e) {
        EXPECT_EQ(e.kind, ExitKind::close_all);
    }
    EXPECT_EQ(fake::line_output(),
              "\x0c\rReturning to The Example Board\r\n"
              "\x0c\rThe Sysop wants you to RETURN to the The Example Board.\r\n\x0c\r" +
                  closing_lines("The Example Board"));
    EXPECT_TRUE(fake::line_closed());
}

TEST_F(StatusLineTest, F8DuringTheClosingLinesRunsTheSequenceOnceAndIsTakenOnce) {
    DoorSession s = remote_session(false, false);
    fake::sysop_key(platform::SysopKey::f8, 0);
    fake::sysop_key(platform::SysopKey::f8, 0);
    EXPECT_TRUE(ends_session([&] { end_session(s); }));
    EXPECT_EQ(fake::line_output(),
              "\x0c\rThe Sysop wants you to RETURN to the The Example Board.\r\n\x0c\r" +
                  closing_lines("The Example Board"));
    EXPECT_TRUE(s.terminal->f8_taken);
}

}  // namespace
