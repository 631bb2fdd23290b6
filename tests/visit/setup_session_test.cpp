// The last step of start-up: the name split, the speed (locked modem, forced speed),
// local or remote with the sysop rule and the board without a modem, the line opened
// with its framing, and the session's clock, names and status line.
#include "visit/setup_session.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/console.h"
#include "platform/door_error.h"
#include "terminal/terminal_state.h"
#include "tests/support/session_fixture.h"

namespace {

class SetupSessionTest : public FakePlatformTest {};

TEST(SplitName, FirstBlankThenUpToADoubleBlankOrTheEnd) {
    struct Case {
        const char* name;
        const char* first;
        const char* last;
    };
    const Case cases[] = {
        {"MARY ANN SMITH", "MARY", "ANN SMITH"},
        {"JOHN SMITH               ", "JOHN", "SMITH"},
        {"SYSOP   ", "SYSOP", ""},
        {"SYSOP LOCAL", "SYSOP", "LOCAL"},
        {"ANN LEE  JR", "ANN", "LEE"},
        {"JOHN  SMITH", "JOHN", " SMITH"},
        {" JOHN", "", "JOHN"},
        {"JOHNSMITHJOHNSMITHJOHNSMITHJOHNS", "JOHNSMITHJOHNSMITHJOHNSMITHJOHNS", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        DoorSession s = new_session();
        s.user_name = c.name;
        split_name(s);
        EXPECT_EQ(s.first_name, c.first) << '"' << c.name << '"';
        EXPECT_EQ(s.last_name, c.last) << '"' << c.name << '"';
    }
}

// What start-up gathered before the set-up.
struct Start {
    const char* user_name;
    const char* connect_speed;
    const char* com_port = "COM1";
    float locked_speed = 0;
    bool forced_baud_given = false;
    float forced_baud = 0;
    bool eight_bit_line = true;
    bool snoop = true;
    bool carrier = false;  // on the port before it is opened
    int modem_status_port = 1022;
    const char* local_mark = "";  // the drop file's own mark of a local caller
};

DoorSession board_session(const Start& start) {
    DoorSession s = new_session();
    s.program_stem = "SIDERIX";
    s.title = "Your Siderix! - Version 2.1";
    s.sysop_first_name = "ED";
    s.sysop_last_name = "NORTON";
    s.bbs_name = "The Example Board";
    s.inactivity_minutes = "3";
    s.max_minutes = 30;
    s.color_mode = 2;
    s.user_name = start.user_name;
    s.connect_speed = start.connect_speed;
    s.com_port = start.com_port;
    s.modem_status_port = start.modem_status_port;
    s.modem_control_port = start.modem_status_port == 0 ? 0 : start.modem_status_port - 2;
    s.locked_speed = start.locked_speed;
    s.forced_baud_given = start.forced_baud_given;
    s.forced_baud = start.forced_baud;
    s.eight_bit_line = start.eight_bit_line;
    s.snoop = start.snoop;
    s.local_mark = start.local_mark;
    return s;
}

bool status_rows_drawn() {
    return platform::local_screen().row_text(25) != std::string(platform::screen_columns, ' ');
}

// The session as the set-up leaves it, on one line.
std::string setup_outcome(const Start& start) {
    fake::reset();
    fake::set_port_carrier(start.carrier);
    DoorSession s = board_session(start);
    setup_session(s);
    std::string line = "none";
    if (fake::line_open())
        line = fake::line_port() + ":" + std::to_string(fake::line_speed()) +
               (fake::line_eight_bit() ? " 8N1" : " 7E1");
    return std::string("local=") + (s.local_mode ? "1" : "0") + " line=" + line + " first=[" +
           s.first_name + "] last=[" + s.last_name + "] speed=[" + s.connect_speed +
           "] status=" + (status_rows_drawn() ? "1" : "0") +
           " port=" + (s.serial_port ? "open" : "none");
}

TEST_F(SetupSessionTest, SpeedLocalOrRemoteAndTheLine) {
    struct Case {
        const char* what;
        Start start;
        const char* outcome;
    };
    const Case cases[] = {
        {"caller at 2400",
         {.user_name = "JOHN SMITH", .connect_speed = "2400", .snoop = false},
         "local=0 line=COM1:2400 8N1 first=[John] last=[Smith] speed=[2400] status=0 port=open"},
        {"speed with blanks from a record",
         {.user_name = "JOHN SMITH               ",
          .connect_speed = "2400 ",
          .com_port = "COM2",
          .modem_status_port = 766},
         "local=0 line=COM2:2400 8N1 first=[John] last=[Smith] speed=[2400 ] status=1 port=open"},
        {"/C with a caller at 2400",
         {.user_name = "JOHN SMITH", .connect_speed = "2400", .locked_speed = 19200},
         "local=0 line=COM1:19200 8N1 first=[John] last=[Smith] speed=[19200] status=1 port=open"},
        {"/C with a local caller",
         {.user_name = "JOHN SMITH", .connect_speed = "0", .locked_speed = 19200},
         "local=1 line=none first=[John] last=[Smith] speed=[0] status=1 port=none"},
        {"/C with a caller whose speed is a word",
         {.user_name = "JOHN SMITH", .connect_speed = "Local", .locked_speed = 19200},
         "local=1 line=none first=[John] last=[Smith] speed=[Local] status=1 port=none"},
        {"/C=19200 with /M=1200",
         {.user_name = "JOHN SMITH",
          .connect_speed = "2400",
          .locked_speed = 19200,
          .forced_baud_given = true,
          .forced_baud = 1200},
         "local=0 line=COM1:1200 8N1 first=[John] last=[Smith] speed=[1200] status=1 port=open"},
        {"/M=1200 with a local caller",
         {.user_name = "JOHN SMITH",
          .connect_speed = "0",
          .forced_baud_given = true,
          .forced_baud = 1200},
         "local=0 line=COM1:1200 8N1 first=[John] last=[Smith] speed=[1200] status=1 port=open"},
        {"/M= with letters: forced to 0",
         {.user_name = "JOHN SMITH",
          .connect_speed = "2400",
          .forced_baud_given = true,
          .forced_baud = 0},
         "local=1 line=none first=[John] last=[Smith] speed=[0] status=1 port=none"},
        {"even parity, 7 data bits",
         {.user_name = "JOHN SMITH", .connect_speed = "2400", .eight_bit_line = false},
         "local=0 line=COM1:2400 7E1 first=[John] last=[Smith] speed=[2400] status=1 port=open"},
        {"SYSOP with carrier",
         {.user_name = "SYSOP   ", .connect_speed = "2400", .carrier = true},
         "local=0 line=COM1:2400 8N1 first=[Ed] last=[Norton] speed=[2400] status=1 port=open"},
        {"SYSOP without carrier",
         {.user_name = "SYSOP   ", .connect_speed = "2400", .carrier = false},
         "local=1 line=none first=[Ed] last=[Norton] speed=[2400] status=1 port=none"},
        {"SYSOP without carrier, snoop off: local shows the status line all the same",
         {.user_name = "SYSOP   ", .connect_speed = "2400", .snoop = false, .carrier = false},
         "local=1 line=none first=[Ed] last=[Norton] speed=[2400] status=1 port=none"},
        {"SYSOP and carrier but no register known",
         {.user_name = "SYSOP LOCAL",
          .connect_speed = "2400",
          .carrier = true,
          .modem_status_port = 0},
         "local=1 line=none first=[Ed] last=[Norton] speed=[2400] status=1 port=none"},
        {"Sysop in other letters is an ordinary caller",
         {.user_name = "Sysop Jones", .connect_speed = "2400", .carrier = false},
         "local=0 line=COM1:2400 8N1 first=[Sysop] last=[Jones] speed=[2400] status=1 port=open"},
        {"board without a modem",
         {.user_name = "JOHN SMITH",
          .connect_speed = "0",
          .com_port = "COM0",
          .forced_baud_given = true,
          .forced_baud = 1200},
         "local=1 line=none first=[John] last=[Smith] speed=[1200] status=1 port=none"},
        {"three names",
         {.user_name = "MARY ANN SMITH", .connect_speed = "9600"},
         "local=0 line=COM1:9600 8N1 first=[Mary] last=[Ann Smith] speed=[9600] status=1 "
         "port=open"},
        {"a name without a blank",
         {.user_name = "MARYANNSMITHJONES", .connect_speed = "9600"},
         "local=0 line=COM1:9600 8N1 first=[Maryannsmithjones] last=[] speed=[9600] status=1 "
         "port=open"},
    };
    for (const Case& c : cases) EXPECT_EQ(setup_outcome(c.start), c.outcome) << c.what;
}

TEST_F(SetupSessionTest, ALocalStartTakesTheLocalSysopNamesWithoutLookingAtAPort) {
    fake::set_port_carrier(true);
    DoorSession s = board_session({.user_name = "SYSOP LOCAL",
                                   .connect_speed = "",
                                   .com_port = "COM0",
                                   .modem_status_port = 0});
    s.sysop_first_name = "SYSOP";
    s.sysop_last_name = "LOCAL";
    setup_session(s);
    EXPECT_TRUE(s.local_mode);
    EXPECT_FALSE(fake::line_open());
    EXPECT_EQ(s.first_name, "Sysop");
    EXPECT_EQ(s.last_name, "Local");
}

TEST_F(SetupSessionTest, NoModemShowsTheNoticeOnAClearedScreen) {
    platform::local_screen().write_text("LEFT FROM BEFORE");
    DoorSession s =
        board_session({.user_name = "JOHN SMITH", .connect_speed = "2400", .com_port = "COM0"});
    setup_session(s);
    EXPECT_TRUE(s.local_mode);
    EXPECT_FALSE(fake::line_open());
    std::string top;
    for (int row = 1; row <= 3; ++row) top += platform::local_screen().row_text(row) + "|";
    const std::string blank(platform::screen_columns, ' ');
    std::string notice = "Local Workstation Mode";
    notice.resize(platform::screen_columns, ' ');
    EXPECT_EQ(top, blank + "|" + notice + "|" + blank + "|");
}

TEST_F(SetupSessionTest, StartsTheClockAndTheCountersAndArmsTheSysopKeys) {
    DoorSession s = board_session({.user_name = "JOHN SMITH", .connect_speed = "2400"});
    s.max_minutes = 2.5;
    s.page_lines = 7;
    setup_session(s);
    EXPECT_FLOAT_EQ(s.session_deadline, static_cast<float>(seconds_of_day() + 150));
    EXPECT_TRUE(s.ansi_enabled);
    EXPECT_EQ(s.warn_minutes, 5);
    EXPECT_EQ(s.page_lines, 0);
    EXPECT_TRUE(s.terminal->setup_finished);
}

TEST_F(SetupSessionTest, PlainTextLeavesAnsiOff) {
    DoorSession s = board_session({.user_name = "JOHN SMITH", .connect_speed = "2400"});
    s.color_mode = 1;
    s.ansi_enabled = true;
    setup_session(s);
    EXPECT_FALSE(s.ansi_enabled);
}

TEST_F(SetupSessionTest, AFailureToOpenTheLineGoesOnToTheTrap) {
    fake::fail_line_open(error_code::device_unavailable);
    DoorSession s = board_session({.user_name = "JOHN SMITH", .connect_speed = "2400"});
    int code = 0;
    try {
        setup_session(s);
    } catch (const DoorError& e) {
        code = e.code;
    }
    EXPECT_EQ(code, error_code::device_unavailable);
    EXPECT_FALSE(s.serial_port);
    EXPECT_FALSE(s.terminal->setup_finished);
}

// A caller the set-up finds local is played at the console: without a keyboard no
// key could ever come, so the set-up fails with 68 and says why he is local and why
// there is no console. A remote caller, and the file output, need none.
TEST_F(SetupSessionTest, ALocalCallerWithoutAConsoleIsAFailureThatSaysWhy) {
    struct Case {
        const char* what;
        Start start;
        const char* output_options;
        std::string words;  // empty: no failure
    };
    const std::string no_console = ": the fake console has no keyboard";
    const Case cases[] = {
        {"speed 0",
         {.user_name = "JOHN SMITH", .connect_speed = "0"},
         "",
         "no console for a local caller (the caller's speed is 0)" + no_console},
        {"a speed word",
         {.user_name = "JOHN SMITH", .connect_speed = "Local"},
         "",
         "no console for a local caller (the caller's speed is 0)" + no_console},
        {"COM0",
         {.user_name = "JOHN SMITH", .connect_speed = "2400", .com_port = "COM0"},
         "",
         "no console for a local caller (line 4 is COM0)" + no_console},
        // The drop file's own mark says why, not the speed 0 it stands for; a speed
        // /M= gives is the speed again.
        {"the drop file's mark",
         {.user_name = "JOHN SMITH",
          .connect_speed = "0",
          .local_mark = "the drop file's comm type, line 1, is 0"},
         "",
         "no console for a local caller (the drop file's comm type, line 1, is 0)" + no_console},
        {"the drop file's mark and /M=0",
         {.user_name = "JOHN SMITH",
          .connect_speed = "0",
          .forced_baud_given = true,
          .local_mark = "the drop file's comm type, line 1, is 0"},
         "",
         "no console for a local caller (the caller's speed is 0)" + no_console},
        {"the sysop without carrier",
         {.user_name = "SYSOP", .connect_speed = "2400"},
         "",
         "no console for a local caller (the caller is SYSOP and the port has no carrier)" +
             no_console},
        {"the birth-date screen",
         {.user_name = "JOHN SMITH", .connect_speed = "0"},
         "/A=01-01-1990 ",
         "no console for a local caller (the caller's speed is 0)" + no_console},
        {"the file output",
         {.user_name = "SYSOP LOCAL", .connect_speed = "", .modem_status_port = 0},
         "/O ",
         ""},
        {"a remote caller", {.user_name = "JOHN SMITH", .connect_speed = "2400"}, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fake::reset();
        fake::set_keyboard(false);
        DoorSession s = board_session(c.start);
        s.output_options = c.output_options;
        std::string words;
        int code = 0;
        try {
            setup_session(s);
        } catch (const DoorError& e) {
            code = e.code;
            words = e.what();
        }
        EXPECT_EQ(words, c.words);
        EXPECT_EQ(code, c.words.empty() ? 0 : error_code::device_unavailable);
        EXPECT_EQ(s.terminal->setup_finished, c.words.empty());
    }
}

}  // namespace
