// Whole runs through run_session on the fake platform: the route the command tail
// takes (local start, help, board start, the file-output short cut), a remote
// caller's visit byte for byte, the sysop's F8 at the menu, and a board start that
// fails for want of its configuration file.
#include "visit/run_session.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "horoscope/horoscope_state.h"
#include "horoscope/print_wrapped.h"
#include "platform/console.h"
#include "session/door_session.h"
#include "tests/support/caller_bytes.h"
#include "tests/support/session_fixture.h"

namespace {

using namespace caller_bytes;

const std::string crlf = "\r\n";

// One sign-store record: the name blank-filled to 40 bytes, the code, reserved 0.
std::string store_record(const std::string& name, char sign_code) {
    std::string record = name + std::string(40 - name.size(), ' ');
    record += sign_code;
    record += std::string(2, '\0');
    return record;
}

// The screen as the closing leaves it: the closing lines under `first_row`, the
// status row `status` and the key help at the bottom.
std::vector<std::string> closing_screen(const std::string& first_row, const std::string& status) {
    std::vector<std::string> rows = {first_row};
    rows.insert(rows.end(), std::begin(closing_rows), std::end(closing_rows));
    rows.resize(23);
    rows.push_back(status);
    rows.push_back(" (F8)Exit (F9)Snoop    Another Fine Vantorine Program!");
    return rows;
}

// What a horoscope file holds for the composition in `s`; the ANSI form puts ESC
// "[0;" and the block's code in front of each block.
std::string horoscope_file(const DoorSession& s, bool ansi) {
    auto plain = [](const std::string& text) {
        std::string bytes;
        for (const std::string& piece : wrapped_lines(text)) bytes += piece + crlf;
        return bytes;
    };
    auto block = [&](const std::string& code, const std::string& text) {
        return (ansi ? "\x1b[0;" + code : "") + plain(text);
    };
    const HoroscopeSet& set = s.horoscope->set;
    std::string bytes =
        block("1;37;40m", "Your Daily Horoscope!") + block("34;40m", "Version 2.1") + crlf +
        block("1;31;40m", "Written by Orrin Vale") + plain("Distributed by Vantorine Software") +
        crlf + block("0;34;40m", "(C) 1991 Vantorine Software") + plain("All rights reserved.") +
        crlf + block("1;33;40m", "Bringing you another fine Vantorine Program!") + crlf +
        block("1;31;40m", "Local Workstation Mode Enabled!") + crlf +
        block("1;32;40m", set.moon_line) + crlf;
    for (int i = 1; i <= 12; ++i)
        bytes += block("1;34;40m", sign_labels[i]) + block("1;33;40m", set.horoscopes[i]) + crlf;
    return bytes;
}

class RunSessionTest : public FakePlatformTest {
  protected:
    // A QBBS board on COM1 whose drop file, written into a directory of its own
    // with lower-case names, describes John Smith, remote at 2400, in colour.
    void write_board() {
        write_file("SIDERIX.CFG",
                   "Ed\r\nNorton\r\nnode1\\dorinfo1.def\r\nCOM1\r\nStargazer BBS\r\n5\r\n30\r\n"
                   "Welcome to the stars.\r\n");
        std::filesystem::create_directory("node1");
        write_file("node1/dorinfo1.def",
                   "STARGAZER BBS\r\nED\r\nNORTON\r\nCOM1\r\n2400 BAUD,N,8,1\r\n 0\r\nJOHN\r\n"
                   "SMITH\r\nSPRINGFIELD, IL\r\n 2\r\n 30\r\n 45\r\n");
    }
};

TEST_F(RunSessionTest, LocalStartsTakeTheTypedNameAndRunAWholeVisit) {
    struct Case {
        const char* tail;
        const char* keys;  // name, colour answer (not asked with /T), pause, sign, pause
        float node;
        const char* factor;
    };
    const Case cases[] = {
        {"", "mary ann smith\rn c ", 0, "Daily"},
        {"2 LOCAL", "mary ann smith\rn c ", 2, "Daily"},
        {"local", "mary ann smith\rn c ", 0, "Daily"},
        // The frequency option alone: no colour question, every composition by the minute.
        {"/T3", "mary ann smith\r c ", 0, "Minutely"},
    };
    for (const Case& c : cases) {
        fake::reset();
        std::filesystem::remove("SIDERIX.DAT");
        fake::local_keys(c.keys);
        DoorSession s = new_session();
        EXPECT_EQ(run_session(s, c.tail), 0) << c.tail;
        EXPECT_EQ(s.user_name, "MARY ANN SMITH") << c.tail;
        EXPECT_EQ(s.node_number, c.node) << c.tail;
        EXPECT_TRUE(s.local_mode) << c.tail;
        EXPECT_FALSE(fake::line_open() || fake::line_closed()) << c.tail;
        EXPECT_EQ(s.color_mode, 0) << c.tail;
        EXPECT_EQ(s.horoscope->set.factor_name, c.factor) << c.tail;
        EXPECT_EQ(visible(read_file("SIDERIX.DAT")),
                  visible(store_record("Sysop Local", 0) + store_record("Mary Ann Smith", 3)))
            << c.tail;
        EXPECT_EQ(screen_rows(), closing_screen("Returning to DOS",
                                                " Mary Ann Smith          Your Siderix! - "
                                                "Version 2.1            (Local)  TL:998"))
            << c.tail;
    }
}

TEST_F(RunSessionTest, QuestionMarkAloneShowsTheHelpAndWithATrailingBlankIsABoardStart) {
    fake::local_keys("xn");
    DoorSession help = new_session();
    EXPECT_EQ(run_session(help, "?"), 0);
    // Page 2 of the help (its text is compared line by line with the help's own
    // tests), the question and the thanks line under it.
    std::vector<std::string> rows = screen_rows();
    EXPECT_EQ(rows.front(),
              "If you are running PCBoard 14 then the parameter /P=14 must appear on");
    EXPECT_EQ(
        std::vector<std::string>(rows.begin() + 18, rows.end()),
        (std::vector<std::string>{"Would you like to enter the game in LOCAL mode? (Y/n):",
                                  "Thanks for trying out this program and I hope you enjoy it!", "",
                                  "", "", "", ""}));
    EXPECT_FALSE(std::filesystem::exists("QELMO.ERR"));
    EXPECT_FALSE(std::filesystem::exists("SIDERIX.DAT"));

    // "? " is neither "?" nor empty: a board start, which needs SIDERIX.CFG.
    fake::reset();
    DoorSession board = new_session();
    EXPECT_EQ(run_session(board, "? "), 0);
    const std::string log_line =
        "Error>  53  File> Your Siderix! - Version 2.1  Date> 12-21-1990/14:05:09";
    EXPECT_EQ(read_file("QELMO.ERR"), log_line + crlf);
    std::vector<std::string> expected(25, "");
    expected[0] = log_line;
    EXPECT_EQ(screen_rows(), expected);
    EXPECT_FALSE(std::filesystem::exists("SIDERIX.DAT"));
    EXPECT_FALSE(fake::line_open() || fake::line_closed());
}

TEST_F(RunSessionTest, FileOutputShortCutNeedsNoConfigurationAndIgnoresTheBoardOptions) {
    DoorSession s = new_session();
    EXPECT_EQ(run_session(s, "2 /C /O"), 0);
    EXPECT_EQ(s.user_name, "SYSOP LOCAL");
    EXPECT_EQ(s.full_name, "Sysop Local");
    EXPECT_EQ(s.node_number, 2);
    EXPECT_EQ(s.locked_speed, 0);
    EXPECT_FALSE(fake::line_open() || fake::line_closed());
    EXPECT_EQ(visible(read_file("SIDERIX.DAT")), visible(store_record("Sysop Local", 0)));
    EXPECT_EQ(visible(read_file("SIDERIX.TXT")), visible(horoscope_file(s, false)));
    EXPECT_EQ(visible(read_file("SIDERIX.ANS")), visible(horoscope_file(s, true)));
    std::vector<std::string> expected = {
        " 53  0",
        "Saving ASCII Horoscope to SIDERIX.TXT ... Done!",
        "Saving ANSI Horoscope to SIDERIX.ANS ... Done!",
    };
    expected.resize(23);
    // Nothing went through the output layer, so the minutes left were never written.
    expected.push_back(
        " Sysop Local             Your Siderix! - Version 2.1            (Local)  TL:");
    expected.push_back(" (F8)Exit (F9)Snoop    Another Fine Vantorine Program!");
    EXPECT_EQ(screen_rows(), expected);
    EXPECT_FALSE(std::filesystem::exists("QELMO.ERR"));
}

// A clock that cannot be read ends the run at once as a logged failure (overflow,
// the date unknown); no horoscope is written for some other date.
TEST_F(RunSessionTest, AClockThatCannotBeReadIsALoggedFailure) {
    fake::fail_clock();
    DoorSession s = new_session();
    EXPECT_EQ(run_session(s, "/O"), 0);
    EXPECT_EQ(read_file("QELMO.ERR"),
              "Error>  6  File> Your Siderix! - Version 2.1  Date> "
              "?\?-?\?-?\?\?\?/?\?:?\?:?\?\r\n");
    EXPECT_FALSE(std::filesystem::exists("SIDERIX.TXT"));
    EXPECT_FALSE(std::filesystem::exists("SIDERIX.ANS"));
}

TEST_F(RunSessionTest, ARemoteCallerFromADorinfoBoardPicksLeo) {
    write_board();
    fake::remote_keys(" G ");
    DoorSession s = new_session();
    EXPECT_EQ(run_session(s, "1"), 0);

    EXPECT_EQ(fake::line_port(), "COM1");
    EXPECT_EQ(fake::line_speed(), 2400);
    EXPECT_TRUE(fake::line_eight_bit());
    EXPECT_TRUE(fake::line_closed());
    EXPECT_TRUE(fake::dtr_raised().empty());

    const std::string received = fake::line_output();
    // The start exactly as the caller's terminal gets it: the clear, then the title
    // in blinking bright white, CR, reset, LF.
    const std::string start = "\x1b[2J\x1b[H\r\x1b[0;1;5;37;40m" + std::string(30, ' ') +
                              "Your Daily Horoscope!\r\x1b[0m\n";
    EXPECT_EQ(visible(received.substr(0, start.size())), visible(start));

    const HoroscopeSet& set = s.horoscope->set;
    EXPECT_EQ(visible(received),
              visible(clear + title_block("Welcome to the stars.") +
                      (pause_prompt() + pause_prompt_wiped()) + sign_menu() + "G" +
                      line("1;31", "") + line("1;31", "") + printed("1;34", set.moon_line) +
                      line("1;34", "") + printed("1;37", "Leo (Jul 23 - Aug 22)") +
                      printed("1;33", set.horoscopes[7]) + line("1;33", "") +
                      (pause_prompt() + pause_prompt_wiped()) + closing("Stargazer BBS")));
    EXPECT_EQ(visible(read_file("SIDERIX.DAT")),
              visible(store_record("Sysop Local", 0) + store_record("John Smith", 7)));
    EXPECT_EQ(screen_rows(),
              closing_screen("Returning to Stargazer BBS",
                             " John Smith              Your Siderix! - Version 2.1            "
                             "(Remote) TL: 29"));
    EXPECT_FALSE(std::filesystem::exists("QELMO.ERR"));
}

// Keys that came before the door's first page answer nothing: a visit with an Enter
// and a blank typed ahead is byte for byte the visit without them, whether the first
// page is the title page (a board that reports colour) or the colour question (one
// that reports plain text). The line's unread bytes are dropped once.
TEST_F(RunSessionTest, KeysTypedBeforeTheFirstPageAnswerNothing) {
    struct Case {
        const char* name;
        const char* graphics;
        const char* keys;
        bool asked;  // the colour question comes first
    };
    const Case cases[] = {
        {"the title page first", " 2", " G ", false},
        {"the colour question first", " 0", "Y G ", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string visits[2];
        std::string stores[2];
        for (int typed_ahead = 0; typed_ahead < 2; ++typed_ahead) {
            fake::reset();
            std::filesystem::remove("SIDERIX.DAT");
            write_board();
            std::string dorinfo = read_file("node1/dorinfo1.def");
            dorinfo.replace(dorinfo.find("\r\n 2\r\n"), 6,
                            std::string("\r\n") + c.graphics + "\r\n");
            write_file("node1/dorinfo1.def", dorinfo);
            if (typed_ahead)
                fake::remote_bytes("\r\0 N\r", 0);
            fake::remote_keys(c.keys);
            DoorSession s = new_session();
            EXPECT_EQ(run_session(s, "1"), 0);
            EXPECT_EQ(fake::input_discards(), 1);
            visits[typed_ahead] = fake::line_output();
            stores[typed_ahead] = read_file("SIDERIX.DAT");
        }
        EXPECT_NE(visits[0].find("What is your sign? "), std::string::npos);
        EXPECT_EQ(visits[0].find("Your color selection mode") < visits[0].find("\x1b[2J"), c.asked);
        EXPECT_EQ(visible(visits[1]), visible(visits[0]));
        EXPECT_EQ(visible(stores[1]),
                  visible(store_record("Sysop Local", 0) + store_record("John Smith", 7)));
        EXPECT_EQ(stores[1], stores[0]);
    }
}

TEST_F(RunSessionTest, F8AtTheSignMenuSendsTheCallerBackToTheBoard) {
    write_board();
    fake::remote_keys(" ");
    fake::sysop_key(platform::SysopKey::f8);
    DoorSession s = new_session();
    EXPECT_EQ(run_session(s, "1"), 0);
    EXPECT_EQ(visible(fake::line_output()),
              visible(clear + title_block("Welcome to the stars.") +
                      (pause_prompt() + pause_prompt_wiped()) + sign_menu() + clear +
                      text("1;33", "The Sysop wants you to ") + text("1;37", "RETURN ") +
                      text("1;33", "to the ") + text("1;34", "Stargazer BBS") + line("1;33", ".") +
                      closing("Stargazer BBS")));
    EXPECT_TRUE(fake::line_closed());
    EXPECT_EQ(visible(read_file("SIDERIX.DAT")),
              visible(store_record("Sysop Local", 0) + store_record("John Smith", 0)));
}

// A door server's caller: no drop file, the line the start-up came on, the sysop's
// screen off, and a caller named SYSOP kept as his board named him. After the
// start-up's NUL his visit is byte for byte that of a board's own ANSI caller whom
// the sysop does not watch (an RBBS caller with the snoop flag off).
TEST_F(RunSessionTest, ADoorServersCallerComesOverRloginWithoutADropFile) {
    auto config = [](const std::string& drop_file, const std::string& port) {
        return "Ed\r\nNorton\r\n" + drop_file + "\r\n" + port +
               "\r\nStargazer BBS\r\n5\r\n30\r\nWelcome to the stars.\r\n";
    };
    std::string board_record(128, ' ');
    board_record.replace(0, 11, "MARY CALLER");
    board_record.replace(41, 2, "-1");
    board_record.replace(52, 2, " 2");
    board_record.replace(57, 2, " 0");
    board_record.replace(59, 4, "2400");
    write_file("SIDERIX.CFG", config("MESSAGES", "COM1"));
    write_file("MESSAGES", board_record);
    fake::remote_keys(" G ");
    DoorSession board_caller = new_session();
    EXPECT_EQ(run_session(board_caller, "1"), 0);
    const std::string board_visit = fake::line_output();
    ASSERT_NE(board_visit.find("What is your sign? "), std::string::npos);

    fake::reset();
    std::filesystem::remove("SIDERIX.DAT");
    std::filesystem::remove("MESSAGES");
    write_file("SIDERIX.CFG", config("NO-DROP-FILE.DEF", "RLOGIN:0"));
    write_private_file("SIDERIX.BRD", "ALPHA:0123456789ab\r\n");
    fake::rlogin_client_sends(std::string("\0ALPHA:0123456789ab\0SYSOP\0ansi/19200\0", 37));
    fake::remote_keys(" G ");
    DoorSession s = new_session();
    EXPECT_EQ(run_session(s, "1"), 0);

    EXPECT_EQ(fake::line_port(), "RLOGIN:0");
    EXPECT_TRUE(fake::line_closed());
    EXPECT_FALSE(s.local_mode);
    EXPECT_FALSE(s.snoop);
    EXPECT_EQ(s.full_name, "Sysop ");
    EXPECT_EQ(visible(fake::line_output()), visible(std::string(1, '\0') + board_visit));
    EXPECT_EQ(visible(read_file("SIDERIX.DAT")),
              visible(store_record("Sysop Local", 0) +
                      store_record("Sysop " + std::string(28, ' ') + "@ALPHA", 7)));
    EXPECT_FALSE(std::filesystem::exists("QELMO.ERR"));
}

// A refused board touches no record; it is counted in the refusal tally, whose
// size is fixed, and has no error-log line.
TEST_F(RunSessionTest, ARefusedBoardTouchesNoRecordAndIsLogged) {
    write_file("SIDERIX.CFG",
               "Ed\r\nNorton\r\nx.def\r\nRLOGIN:0\r\nStargazer BBS\r\n5\r\n30\r\nHi.\r\n");
    write_private_file("SIDERIX.BRD", "ALPHA:0123456789ab\r\n");
    fake::rlogin_client_sends(std::string("\0ALPHA:not-the-secret\0John\0ansi\0", 32));
    DoorSession s = new_session();
    EXPECT_EQ(run_session(s, "1"), 0);
    EXPECT_EQ(visible(fake::line_output()),
              visible(std::string(1, '\0') + "This door server does not know your board.\r\n"));
    EXPECT_FALSE(std::filesystem::exists("QELMO.ERR"));
    std::string first = "Refused> 1  Since> 12-21-1990/14:05:09";
    std::string latest = "12-21-1990/14:05:09  192.0.2.7 port 1023: wrong secret for board ALPHA";
    first.resize(126, ' ');
    latest.resize(126, ' ');
    std::string empty_lines;
    for (int i = 0; i < 6; ++i) empty_lines += std::string(126, ' ') + "\r\n";
    EXPECT_EQ(read_file("SIDERIX.REF"), first + "\r\n" + latest + "\r\n" + empty_lines);
    EXPECT_FALSE(std::filesystem::exists("SIDERIX.DAT"));
}

}  // namespace
