// The name prompt of a local start and the two-page help.
#include "visit/local_console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console.h"
#include "terminal/exit_door.h"
#include "terminal/sysop_key_service.h"
#include "tests/support/session_fixture.h"

namespace {

class LocalConsoleTest : public FakePlatformTest {};

TEST_F(LocalConsoleTest, NamePromptAsksAgainUntilTheNameHasABlank) {
    fake::local_keys("JOHN\rjohn smith\r");
    DoorSession s = new_session();
    EXPECT_EQ(prompt_local_name(s), "JOHN SMITH");
    EXPECT_EQ(used_screen_rows(), (std::vector<std::string>{
                                 "",
                                 "Enter First and Last name: JOHN",
                                 "",
                                 "Enter First and Last name: john smith",
                             }));
    EXPECT_EQ(platform::local_screen().cursor_row(), 5);
    EXPECT_EQ(platform::local_screen().cursor_column(), 1);
    EXPECT_GT(fake::waits(), 0);
}

TEST_F(LocalConsoleTest, AnEmptyNameIsTheSysopAtTheConsole) {
    fake::local_keys("\r");
    DoorSession s = new_session();
    EXPECT_EQ(prompt_local_name(s), "SYSOP LOCAL");
    EXPECT_EQ(used_screen_rows(), (std::vector<std::string>{"", "Enter First and Last name:"}));
}

TEST_F(LocalConsoleTest, WithoutAKeyboardTheNamePromptEndsTheRunInsteadOfWaiting) {
    fake::set_keyboard(false);
    DoorSession s = new_session();
    EXPECT_TRUE(ends_session([&] { prompt_local_name(s); }));
    EXPECT_EQ(used_screen_rows(), (std::vector<std::string>{"", "Enter First and Last name:"}));
}

TEST_F(LocalConsoleTest, BackspaceErasesOnTheScreenAndInTheName) {
    // A Backspace on an empty line erases nothing (the prompt stays whole).
    fake::local_keys("\b\bjonn\b\bhn smitx\bh\r");
    DoorSession s = new_session();
    EXPECT_EQ(prompt_local_name(s), "JOHN SMITH");
    EXPECT_EQ(used_screen_rows(),
              (std::vector<std::string>{"", "Enter First and Last name: john smith"}));
}

TEST_F(LocalConsoleTest, SysopKeysPressedAtTheNamePromptAreDropped) {
    fake::sysop_key(platform::SysopKey::f8);
    fake::local_keys("ann lee");
    fake::sysop_key(platform::SysopKey::f9);
    fake::local_keys("\r");
    DoorSession s = new_session();
    EXPECT_EQ(prompt_local_name(s), "ANN LEE");
    platform::SysopKey key;
    EXPECT_FALSE(take_sysop_key(platform::console_sysop_keys(), nullptr, key));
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
    DoorSession s = new_session();
    s.program_stem = "SIDERIX";
    s.title = "Your Siderix! - Version 2.1";
    return s;
}

TEST_F(LocalConsoleTest, HelpPageOneWaitsForAKey) {
    // No key ever comes: the fake ends the wait, leaving page 1 on the screen.
    DoorSession s = help_session();
    EXPECT_THROW(show_help(s), std::logic_error);
    EXPECT_EQ(used_screen_rows(),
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

TEST_F(LocalConsoleTest, HelpDeclinedEndsTheRunWithTheThanksLine) {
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
        EXPECT_EQ(used_screen_rows(), expected) << answer;
    }
}

TEST_F(LocalConsoleTest, AnyOtherAnswerReturnsForLocalMode) {
    for (const char* answer : {"Y", "y", " ", "\r", "q"}) {
        fake::reset();
        fake::local_keys(std::string("\r") + answer);
        DoorSession s = help_session();
        show_help(s);
        std::vector<std::string> expected = help_page_two;
        expected.push_back("Would you like to enter the game in LOCAL mode? (Y/n):");
        EXPECT_EQ(used_screen_rows(), expected) << visible(answer);
        // The answer is not echoed and the question's line stays open.
        EXPECT_EQ(platform::local_screen().cursor_row(), 19) << visible(answer);
        EXPECT_EQ(platform::local_screen().cursor_column(), 56) << visible(answer);
    }
}

TEST_F(LocalConsoleTest, HelpThenNamePromptOnTheNextRow) {
    fake::local_keys("xYmary ann smith\r");
    DoorSession s = help_session();
    show_help(s);
    EXPECT_EQ(prompt_local_name(s), "MARY ANN SMITH");
    std::vector<std::string> rows = used_screen_rows();
    ASSERT_EQ(rows.size(), 20u);
    EXPECT_EQ(rows[18], "Would you like to enter the game in LOCAL mode? (Y/n):");
    EXPECT_EQ(rows[19], "Enter First and Last name: mary ann smith");
}

TEST_F(LocalConsoleTest, SysopKeysAtTheHelpAreDropped) {
    fake::sysop_key(platform::SysopKey::f8);
    fake::local_keys("x");
    fake::sysop_key(platform::SysopKey::f9);
    fake::local_keys("Y");
    DoorSession s = help_session();
    show_help(s);
    platform::SysopKey key;
    EXPECT_FALSE(take_sysop_key(platform::console_sysop_keys(), nullptr, key));
}

}  // namespace
