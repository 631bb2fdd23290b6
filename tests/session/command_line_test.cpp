// The command tail (output options, node number, board options, route), the name
// prompt of a local start, the local identity and the two-page help.
#include "session/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console.h"
#include "terminal/exit_door.h"
#include "tests/support/session_fixture.h"

namespace {

class CommandLineTest : public FakePlatformTest {};

const char* route_name(StartRoute route) {
    switch (route) {
        case StartRoute::file_output:
            return "file_output";
        case StartRoute::local_start:
            return "local_start";
        case StartRoute::help:
            return "help";
        case StartRoute::board_start:
            return "board_start";
    }
    return "?";
}

// Everything the tail decides, as one comparable line.
std::string tail_outcome(const std::string& tail) {
    DoorSession s;
    std::string rest = parse_command_line(s, tail);
    StartRoute route = start_route(s, rest);
    if (route == StartRoute::board_start)
        read_board_options(s, rest);
    return std::string(route_name(route)) + " options=[" + s.output_options + "] rest=[" + rest +
           "] node=" + decimal_text(s.node_number) + " p14=" + (s.pcboard14 ? "1" : "0") +
           " forced=" + (s.forced_baud_given ? decimal_text(s.forced_baud) : "-") +
           " locked=" + decimal_text(s.locked_speed);
}

TEST(CommandTail, OptionsNodeNumberBoardOptionsAndRoute) {
    struct Case {
        const char* tail;
        const char* outcome;
    };
    const Case cases[] = {
        {"", "local_start options=[] rest=[] node=0 p14=0 forced=- locked=0"},
        {"2 /C=19200",
         "board_start options=[] rest=[2 /C=19200] node=2 p14=0 forced=- locked=19200"},
        {"/C", "board_start options=[] rest=[/C] node=0 p14=0 forced=- locked=19200"},
        {"/C=9600", "board_start options=[] rest=[/C=9600] node=0 p14=0 forced=- locked=9600"},
        {"/C=0", "board_start options=[] rest=[/C=0] node=0 p14=0 forced=- locked=0"},
        {"/C=", "board_start options=[] rest=[/C=] node=0 p14=0 forced=- locked=19200"},
        {"/C=38400", "board_start options=[] rest=[/C=38400] node=0 p14=0 forced=- locked=38400"},
        {"/C=115200", "board_start options=[] rest=[/C=115200] node=0 p14=0 forced=- locked=11520"},
        {"/C=FAST", "board_start options=[] rest=[/C=FAST] node=0 p14=0 forced=- locked=0"},
        {"/M", "board_start options=[] rest=[/M] node=0 p14=0 forced=- locked=0"},
        {"/M=", "board_start options=[] rest=[/M=] node=0 p14=0 forced=- locked=0"},
        {"/M=1200", "board_start options=[] rest=[/M=1200] node=0 p14=0 forced=1200 locked=0"},
        {"/M=1200 /C",
         "board_start options=[] rest=[/M=1200 /C] node=0 p14=0 forced=1200 locked=19200"},
        {"/M=ABC", "board_start options=[] rest=[/M=ABC] node=0 p14=0 forced=0 locked=0"},
        {"/P=14 /M=2400 3",
         "board_start options=[] rest=[/P=14 /M=2400 3] node=0 p14=1 forced=2400 locked=0"},
        {"/A=BULL /T 2",
         "board_start options=[/A=BULL /T ] rest=[2] node=2 p14=0 forced=- locked=0"},
        {"/A=BULL /T", "local_start options=[/A=BULL /T ] rest=[] node=0 p14=0 forced=- locked=0"},
        {"LOCAL /O", "file_output options=[/O ] rest=[LOCAL ] node=0 p14=0 forced=- locked=0"},
        {"2 /C /O=BULL.TXT",
         "file_output options=[/O=BULL.TXT ] rest=[2 /C ] node=2 p14=0 forced=- locked=0"},
        {"2 LOCAL", "local_start options=[] rest=[2 LOCAL] node=2 p14=0 forced=- locked=0"},
        {"?", "help options=[] rest=[?] node=0 p14=0 forced=- locked=0"},
        {"? /C", "board_start options=[] rest=[? /C] node=0 p14=0 forced=- locked=19200"},
        {"? ", "board_start options=[] rest=[? ] node=0 p14=0 forced=- locked=0"},
        {"/T ?", "help options=[/T ] rest=[?] node=0 p14=0 forced=- locked=0"},
        // Every option once, in the order /A, /O, /T whatever the order on the line.
        {"/T3 /O=B.TXT /A=03/21",
         "file_output options=[/A=03/21 /O=B.TXT /T3 ] rest=[] node=0 p14=0 forced=- locked=0"},
        // Only the first of each is taken; the second stays in the tail.
        {"3 /A=X /A=Y", "board_start options=[/A=X ] rest=[3 /A=Y] node=3 p14=0 forced=- locked=0"},
        // A value travels with its option: the /T inside it is not another option.
        {"/A=C:\\TMP/T",
         "local_start options=[/A=C:\\TMP/T ] rest=[] node=0 p14=0 forced=- locked=0"},
        {"-2 /C", "board_start options=[] rest=[-2 /C] node=0 p14=0 forced=- locked=19200"},
    };
    for (const Case& c : cases) EXPECT_EQ(tail_outcome(c.tail), c.outcome) << '"' << c.tail << '"';
}

TEST(LocalDefaults, FillTheLocalIdentityAndLeaveTheRestAlone) {
    DoorSession s;
    parse_command_line(s, "2 LOCAL");
    s.modem_status_port = 0;
    apply_local_defaults(s, "JOHN SMITH");
    EXPECT_EQ(s.com_port, "COM0");
    EXPECT_EQ(s.bbs_name, "DOS");
    EXPECT_EQ(s.user_name, "JOHN SMITH");
    EXPECT_EQ(s.color_mode, 0);
    EXPECT_FALSE(s.ansi_enabled);
    EXPECT_EQ(s.max_minutes, 999);
    EXPECT_TRUE(s.eight_bit_line);
    EXPECT_TRUE(s.snoop);
    EXPECT_EQ(s.inactivity_minutes, "3");
    EXPECT_EQ(s.sysop_first_name, "SYSOP");
    EXPECT_EQ(s.sysop_last_name, "LOCAL");
    EXPECT_EQ(s.sysop_message, "Local Workstation Mode Enabled!");
    EXPECT_EQ(s.node_number, 2);
    EXPECT_EQ(s.connect_speed, "");
    EXPECT_EQ(s.drop_file_path, "");
    EXPECT_EQ(s.modem_status_port, 0);
    EXPECT_EQ(s.modem_control_port, 0);
}

// The rows of the local screen, trailing blanks removed, up to the last non-empty one.
std::vector<std::string> screen_rows() {
    std::vector<std::string> rows;
    for (int r = 1; r <= platform::screen_rows; ++r) {
        std::string row = platform::local_screen().row_text(r);
        row.erase(row.find_last_not_of(' ') + 1);
        rows.push_back(row);
    }
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    return rows;
}

TEST_F(CommandLineTest, NamePromptAsksAgainUntilTheNameHasABlank) {
    fake::local_keys("JOHN\rjohn smith\r");
    DoorSession s;
    EXPECT_EQ(prompt_local_name(s), "JOHN SMITH");
    EXPECT_EQ(screen_rows(), (std::vector<std::string>{
                                 "",
                                 "Enter First and Last name: JOHN",
                                 "",
                                 "Enter First and Last name: john smith",
                             }));
    EXPECT_EQ(platform::local_screen().cursor_row(), 5);
    EXPECT_EQ(platform::local_screen().cursor_column(), 1);
    EXPECT_GT(fake::waits(), 0);
}

TEST_F(CommandLineTest, AnEmptyNameIsTheSysopAtTheConsole) {
    fake::local_keys("\r");
    DoorSession s;
    EXPECT_EQ(prompt_local_name(s), "SYSOP LOCAL");
    EXPECT_EQ(screen_rows(), (std::vector<std::string>{"", "Enter First and Last name:"}));
}

TEST_F(CommandLineTest, WithoutAKeyboardTheNamePromptEndsTheRunInsteadOfWaiting) {
    fake::set_keyboard(false);
    DoorSession s;
    EXPECT_TRUE(ends_session([&] { prompt_local_name(s); }));
    EXPECT_EQ(screen_rows(), (std::vector<std::string>{"", "Enter First and Last name:"}));
}

TEST_F(CommandLineTest, BackspaceErasesOnTheScreenAndInTheName) {
    // A Backspace on an empty line erases nothing (the prompt stays whole).
    fake::local_keys("\b\bjonn\b\bhn smitx\bh\r");
    DoorSession s;
    EXPECT_EQ(prompt_local_name(s), "JOHN SMITH");
    EXPECT_EQ(screen_rows(),
              (std::vector<std::string>{"", "Enter First and Last name: john smith"}));
}

TEST_F(CommandLineTest, SysopKeysPressedAtTheNamePromptAreDropped) {
    fake::sysop_key(platform::SysopKey::f8);
    fake::local_keys("ann lee");
    fake::sysop_key(platform::SysopKey::f9);
    fake::local_keys("\r");
    DoorSession s;
    EXPECT_EQ(prompt_local_name(s), "ANN LEE");
    platform::SysopKey key;
    EXPECT_FALSE(platform::console_take_sysop_key(key, nullptr));
}

const std::vector<std::string> help_page_two = {
    "If you are running PCBoard 14 then the parameter /P=14 must appear on",
    "the command line. (e.g.: SIDERIX /P=14)  If the modem is 'LOCKED' at some",
    "speed (speed between BBS system and modem is constant, speed negotiated with",
    "user by modem -- as might be done with an HST 9600) then the parameter /C",
    "alone forces port to 19200, or you may specify the speed too. (e.g.: /C=19200)",
    "",
    "If you are running a RBBS system with more than 1 Node, then place the # of the",
    "node first on the command line. (e.g.: SIDERIX 2 /C=19200)  Use /M to allow the",
    "program to determine the baud rate of the user or you may specify the baud",
    "rate. (e.g.: /M=1200)  Use /M if setting this program up as a Door.",
    "",
    "Copy all data files that came with this program along with this program to its",
    "own directory.  When writing the Batch file for this door make sure to make",
    "the SIDERIX directory the current one, or it may not find the data files.",
    "",
    "Just typing SIDERIX or SIDERIX LOCAL will put you in LOCAL mode.  Using the",
    "command SIDERIX ? will give you these instructions.",
    "",
};

DoorSession help_session() {
    DoorSession s;
    s.program_stem = "SIDERIX";
    s.title = "Your Siderix! - Version 2.1";
    return s;
}

TEST_F(CommandLineTest, HelpPageOneWaitsForAKey) {
    // No key ever comes: the fake ends the wait, leaving page 1 on the screen.
    DoorSession s = help_session();
    EXPECT_THROW(show_help(s), std::logic_error);
    EXPECT_EQ(screen_rows(),
              (std::vector<std::string>{
                  "Your Siderix! - Version 2.1",
                  "Written by Orrin Vale",
                  "Distributed by Vantorine Software",
                  "",
                  "This program will require your First and Last name to play in LOCAL mode.",
                  "The existence of a file SIDERIX.CFG is assumed, in the current directory.",
                  "This is a plain ASCII text file, with 8 lines as follows:",
                  "   1. Sysop's First Name",
                  "   2. Sysop's Last Name",
                  "   3. The Drive:Path\\filename of the file holding information about the",
                  "      caller. (e.g.: C:BBS\\DOORS\\CALLINFO.BBS)",
                  "       [Systems supported by this program:",
                  "       MESSAGES      -- RBBS system",
                  "       CALLINFO.BBS  -- Wildcat!",
                  "       DORINFOx.DEF  -- QBBS and others",
                  "       PCBOARD.SYS   -- PCBoard 12 & 14]",
                  "   4. COM1 or COM2 (No ':')",
                  "   5. The BBS name running the door",
                  "   6. # min. allowed before 'DISCONNECT' if no input is received from user.",
                  "   7. Max # minutes user's are allowed in door.",
                  "   8. Special prompt for sysop messages! <NEW!> (80 chrs max).",
                  "",
                  "Press any key to continue",
              }));
}

TEST_F(CommandLineTest, HelpDeclinedEndsTheRunWithTheThanksLine) {
    for (const char* answer : {"n", "N"}) {
        fake::reset();
        fake::local_keys(std::string("x") + answer);
        DoorSession s = help_session();
        ExitKind kind = ExitKind::immediate;
        try {
            show_help(s);
            ADD_FAILURE() << "show_help returned for " << answer;
        } catch (const DoorExit& exit) {
            kind = exit.kind;
        }
        EXPECT_EQ(kind, ExitKind::close_all);
        std::vector<std::string> expected = help_page_two;
        expected.push_back("Would you like to enter the game in LOCAL mode? (Y/n):");
        expected.push_back("Thanks for trying out this program and I hope you enjoy it!");
        EXPECT_EQ(screen_rows(), expected) << answer;
    }
}

TEST_F(CommandLineTest, AnyOtherAnswerReturnsForLocalMode) {
    for (const char* answer : {"Y", "y", " ", "\r", "q"}) {
        fake::reset();
        fake::local_keys(std::string("\r") + answer);
        DoorSession s = help_session();
        show_help(s);
        std::vector<std::string> expected = help_page_two;
        expected.push_back("Would you like to enter the game in LOCAL mode? (Y/n):");
        EXPECT_EQ(screen_rows(), expected) << visible(answer);
        // The answer is not echoed and the question's line stays open.
        EXPECT_EQ(platform::local_screen().cursor_row(), 19) << visible(answer);
        EXPECT_EQ(platform::local_screen().cursor_column(), 56) << visible(answer);
    }
}

TEST_F(CommandLineTest, HelpThenNamePromptOnTheNextRow) {
    fake::local_keys("xYmary ann smith\r");
    DoorSession s = help_session();
    show_help(s);
    EXPECT_EQ(prompt_local_name(s), "MARY ANN SMITH");
    std::vector<std::string> rows = screen_rows();
    ASSERT_EQ(rows.size(), 20u);
    EXPECT_EQ(rows[18], "Would you like to enter the game in LOCAL mode? (Y/n):");
    EXPECT_EQ(rows[19], "Enter First and Last name: mary ann smith");
}

TEST_F(CommandLineTest, SysopKeysAtTheHelpAreDropped) {
    fake::sysop_key(platform::SysopKey::f8);
    fake::local_keys("x");
    fake::sysop_key(platform::SysopKey::f9);
    fake::local_keys("Y");
    DoorSession s = help_session();
    show_help(s);
    platform::SysopKey key;
    EXPECT_FALSE(platform::console_take_sysop_key(key, nullptr));
}

}  // namespace
