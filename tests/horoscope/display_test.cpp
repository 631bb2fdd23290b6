// The horoscope display as the caller receives it: the title block, the stored
// sign shown at once, the sign menu and its answers, one sign or all twelve, the
// pause prompt and the closing.
#include "horoscope/display.h"

#include <string>
#include <vector>

#include "horoscope/horoscope_state.h"
#include "horoscope/phrase_tables.h"
#include "horoscope/print_wrapped.h"
#include "horoscope/sign_store.h"
#include "session/door_session.h"
#include "terminal/closing.h"
#include "tests/support/session_fixture.h"

namespace {

const std::string crlf = "\r\n";
const std::string plain_clear = "\x0c\r";
const std::string blanks20(20, ' ');

std::string lines(const std::vector<std::string>& texts) {
    std::string bytes;
    for (const std::string& text : texts) bytes += text + crlf;
    return bytes;
}

// What print_wrapped sends of a text in a plain session.
std::string printed(const std::string& text) {
    return lines(wrapped_lines(text));
}

std::string pause_bytes() {
    std::string bytes = "Press ANY KEY to continue: ";
    for (int i = 0; i < 27; ++i) bytes += "\x08 \x08";
    return bytes;
}

std::string title_block(const std::string& title) {
    return printed(title) + std::string(34, ' ') + "Version 2.1" + crlf + crlf +
           printed("Written by Orrin Vale") + printed("Distributed by Vantorine Software") + crlf +
           printed("(C) 1991 Vantorine Software") + printed("All rights reserved.") + crlf +
           std::string(18, ' ') + "Bringing you another fine Vantorine Program!" + crlf + crlf +
           printed("Local Workstation Mode Enabled!") + crlf;
}

std::string menu() {
    const std::vector<std::string> signs = {"A - Aquarius (Jan 20 - Feb 18)",
                                            "B - Pisces (Feb 19 - Mar 20)",
                                            "C - Aries (Mar 21 - Apr 19)",
                                            "D - Taurus (Apr 20 - May 20)",
                                            "E - Gemini (May 21 - Jun 20)",
                                            "F - Cancer (Jun 21 - Jul 22)",
                                            "G - Leo (Jul 23 - Aug 22)",
                                            "H - Virgo (Aug 23 - Sep 22)",
                                            "I - Libra (Sep 23 - Oct 22)",
                                            "J - Scorpio (Oct 23 - Nov 21)",
                                            "K - Sagittarius (Nov 22 - Dec 21)",
                                            "L - Capricorn (Dec 23 - Jan 19)",
                                            "Q - Quit this program back to the BBS!",
                                            "X - Show all horoscopes and ask the next time."};
    std::string bytes =
        plain_clear +
        lines(
            {std::string(9, ' ') + "This program will need to know your sign.  Once you have input",
             std::string(12, ' ') + "your sign, you will not have to do it again and when you",
             std::string(12, ' ') + "activate this door, the horoscope sign you choose will be",
             std::string(18, ' ') + "displayed everytime you enter this program!", ""});
    for (const std::string& sign : signs) bytes += blanks20 + sign + crlf;
    return bytes + crlf + blanks20 + "What is your sign? ";
}

class DisplayTest : public FakePlatformTest {
  protected:
    // A plain remote caller John Smith with `stored` in his record (none: a new
    // caller), and a composed set of short, recognisable texts.
    DoorSession caller(int stored = -1) {
        if (stored >= 0) {
            StoreRecord sysop{"Sysop Local", 0, 0};
            StoreRecord john{"John Smith", stored, 0};
            write_file("SIDERIX.DAT", encode_record(sysop) + encode_record(john));
        }
        closing_ = closing_bytes();
        DoorSession s = remote_session(false);
        open_for_caller(s);
        build_phrase_tables(s.horoscope->tables);
        s.horoscope->set.factor_name = "Daily";
        s.horoscope->set.moon_line = "The moon is full this Friday.";
        for (int i = 1; i <= 12; ++i)
            s.horoscope->set.horoscopes[i] = "Horoscope of sign " + std::to_string(i) + ".";
        fake::clear_line_output();
        return s;
    }

    // What end_session sends in such a session.
    static std::string closing_bytes() {
        DoorSession other = remote_session(false);
        fake::clear_line_output();
        ends_session([&] { end_session(other); });
        std::string bytes = fake::line_output();
        fake::clear_line_output();
        return bytes;
    }

    std::string shown(const DoorSession& s, int sign) {
        return printed(s.horoscope->set.moon_line) + crlf +
               printed(s.horoscope->tables.sign_labels[sign]) +
               printed(s.horoscope->set.horoscopes[sign]) + crlf;
    }

    int stored_code() { return decode_record(read_file("SIDERIX.DAT").substr(43, 43)).sign_code; }

    std::string closing_;
};

TEST_F(DisplayTest, ANewCallerAnsweringLowerCaseCSavesAriesAndSeesIt) {
    DoorSession s = caller();
    fake::remote_keys(" c ");
    EXPECT_TRUE(ends_session([&] { horoscope_display(s); }));
    EXPECT_EQ(visible(fake::line_output()),
              visible(title_block("Your Daily Horoscope!") + pause_bytes() + menu() + "c" + crlf +
                      crlf + shown(s, 3) + pause_bytes() + closing_));
    EXPECT_EQ(stored_code(), 3);
}

TEST_F(DisplayTest, XSavesThirteenAndShowsTheMoonLineOnceAndAllTwelveSigns) {
    DoorSession s = caller();
    fake::remote_keys(" X ");
    EXPECT_TRUE(ends_session([&] { horoscope_display(s); }));
    std::string all = printed(s.horoscope->set.moon_line) + crlf;
    for (int i = 1; i <= 12; ++i)
        all += printed(s.horoscope->tables.sign_labels[i]) +
               printed(s.horoscope->set.horoscopes[i]) + crlf;
    EXPECT_EQ(visible(fake::line_output()),
              visible(title_block("Your Daily Horoscope!") + pause_bytes() + menu() + "X" + crlf +
                      crlf + all + pause_bytes() + closing_));
    EXPECT_EQ(stored_code(), 13);

    // The next visit asks again.
    DoorSession next = caller();
    fake::remote_keys(" q");
    EXPECT_TRUE(ends_session([&] { horoscope_display(next); }));
    EXPECT_EQ(visible(fake::line_output()),
              visible(title_block("Your Daily Horoscope!") + pause_bytes() + menu() + "q" + crlf +
                      closing_));
}

TEST_F(DisplayTest, QSavesNothingAndClosesWithoutAPause) {
    DoorSession s = caller();
    fake::remote_keys(" Q");
    EXPECT_TRUE(ends_session([&] { horoscope_display(s); }));
    EXPECT_EQ(visible(fake::line_output()),
              visible(title_block("Your Daily Horoscope!") + pause_bytes() + menu() + "Q" + crlf +
                      closing_));
    EXPECT_EQ(stored_code(), 0);
}

// A caller who presses cursor and function keys of his terminal: a key at each pause
// ends it, at the menu the keys show nothing and change nothing, and his letter
// chooses his sign.
TEST_F(DisplayTest, TheCallersCursorAndFunctionKeysEndThePausesAndDoNothingAtTheMenu) {
    DoorSession s = caller();
    fake::remote_bytes("\x1b[B");
    fake::remote_bytes("\x1b[A\x1b[6~\x1bOP");
    fake::remote_keys("g");
    fake::remote_bytes("\x1b[1;5C");
    EXPECT_TRUE(ends_session([&] { horoscope_display(s); }));
    EXPECT_EQ(visible(fake::line_output()),
              visible(title_block("Your Daily Horoscope!") + pause_bytes() + menu() + "g" + crlf +
                      crlf + shown(s, 7) + pause_bytes() + closing_));
    EXPECT_EQ(stored_code(), 7);
}

struct UnlistedAnswer {
    const char* name;
    std::string key;   // what the caller types
    std::string echo;  // what comes back before the line end
    friend void PrintTo(const UnlistedAnswer& c, std::ostream* os) { *os << c.name; }
};

class UnlistedAnswerTest : public DisplayTest,
                           public ::testing::WithParamInterface<UnlistedAnswer> {};

TEST_P(UnlistedAnswerTest, RedrawsTheMenu) {
    DoorSession s = caller();
    fake::remote_keys(" " + GetParam().key + "g ");
    EXPECT_TRUE(ends_session([&] { horoscope_display(s); }));
    EXPECT_EQ(
        visible(fake::line_output()),
        visible(title_block("Your Daily Horoscope!") + pause_bytes() + menu() + GetParam().echo +
                crlf + menu() + "g" + crlf + crlf + shown(s, 7) + pause_bytes() + closing_));
    EXPECT_EQ(stored_code(), 7);
}

INSTANTIATE_TEST_SUITE_P(Keys, UnlistedAnswerTest,
                         ::testing::Values(UnlistedAnswer{"M", "M", "M"},
                                           UnlistedAnswer{"Z", "z", "z"},
                                           UnlistedAnswer{"Digit", "3", "3"},
                                           UnlistedAnswer{"Enter", "\r", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DisplayTest, AStoredSignIsShownAtOnceWithoutClearingTheScreen) {
    DoorSession s = caller(7);
    fake::remote_keys(" ");
    EXPECT_TRUE(ends_session([&] { horoscope_display(s); }));
    EXPECT_EQ(visible(fake::line_output()), visible(title_block("Your Daily Horoscope!") + crlf +
                                                    shown(s, 7) + pause_bytes() + closing_));
    EXPECT_EQ(stored_code(), 7);
}

TEST_F(DisplayTest, ADamagedStoredCodeShowsNoHoroscope) {
    DoorSession s = caller(200);
    fake::remote_keys(" ");
    EXPECT_TRUE(ends_session([&] { horoscope_display(s); }));
    EXPECT_EQ(visible(fake::line_output()),
              visible(title_block("Your Daily Horoscope!") + crlf + pause_bytes() + closing_));
}

TEST_F(DisplayTest, AnEmptyFactorNameLeavesTwoBlanksInTheTitle) {
    DoorSession s = caller();
    s.horoscope->set.factor_name = "";
    show_title_block(s);
    EXPECT_EQ(fake::line_output(), title_block("Your  Horoscope!"));
    EXPECT_EQ(fake::line_output().substr(0, 50), std::string(32, ' ') + "Your  Horoscope!" + crlf);
}

TEST_F(DisplayTest, TheTitleBlockKeepsItsColours) {
    DoorSession s = remote_session(true);
    s.horoscope->set.factor_name = "Hourly";
    fake::clear_line_output();
    show_title_block(s);
    auto color = [](const std::string& codes) { return "\x1b[0;" + codes + ";40m"; };
    auto line = [&](const std::string& codes, const std::string& text) {
        return color(codes) + text + "\r\x1b[0m\n";
    };
    EXPECT_EQ(
        visible(fake::line_output()),
        visible(
            line("1;5;37", std::string(29, ' ') + "Your Hourly Horoscope!") +
            line("37", std::string(34, ' ') + "Version 2.1") + line("37", "") +
            line("1;34", std::string(30, ' ') + "Written by Orrin Vale") +
            line("1;34", std::string(24, ' ') + "Distributed by Vantorine Software") +
            line("1;34", "") + line("34", std::string(26, ' ') + "(C) 1991 Vantorine Software") +
            line("34", std::string(30, ' ') + "All rights reserved.") + line("34", "") +
            line("1;31", std::string(18, ' ') + "Bringing you another fine Vantorine Program!") +
            line("1;31", "") +
            line("1;33", std::string(24, ' ') + "Local Workstation Mode Enabled!") +
            line("1;33", "")));
}

TEST_F(DisplayTest, OneSignIsShownInItsColours) {
    DoorSession s = remote_session(true);
    build_phrase_tables(s.horoscope->tables);
    s.horoscope->set.moon_line = "The moon is full.";
    s.horoscope->set.horoscopes[3] = "Aries will prosper.";
    fake::clear_line_output();
    show_sign(s, 3);
    auto line = [&](const std::string& codes, const std::string& text) {
        return "\x1b[0;" + codes + ";40m" + text + "\r\x1b[0m\n";
    };
    EXPECT_EQ(
        visible(fake::line_output()),
        visible(line("1;34", std::string(32, ' ') + "The moon is full.") + line("1;34", "") +
                line("1;37", std::string(28, ' ') + "Aries (Mar 21 - Apr 19)") +
                line("1;33", std::string(30, ' ') + "Aries will prosper.") + line("1;33", "")));
}

TEST_F(DisplayTest, TheLocalScreenShowsTheMenuUncentred) {
    DoorSession s = local_session();
    open_for_caller(s);
    build_phrase_tables(s.horoscope->tables);
    fake::local_keys("q");
    int code = 0;
    EXPECT_FALSE(ends_session([&] { code = run_sign_menu(s); }));
    EXPECT_EQ(code, 14);
    const platform::ScreenModel& screen = platform::local_screen();
    EXPECT_EQ(screen.row_text(6),
              blanks20 + "A - Aquarius (Jan 20 - Feb 18)" + std::string(30, ' '));
    EXPECT_EQ(screen.row_text(19),
              blanks20 + "X - Show all horoscopes and ask the next time." + std::string(14, ' '));
    EXPECT_EQ(screen.row_text(21), blanks20 + "What is your sign? q" + std::string(40, ' '));
}

}  // namespace
