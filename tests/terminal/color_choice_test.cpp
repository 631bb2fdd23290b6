// The colour question: who is asked, what the caller receives, and what each
// answer leaves behind.
#include "terminal/color_choice.h"

#include <gtest/gtest.h>

#include "platform/console.h"
#include "terminal/output.h"
#include "terminal/terminal_state.h"
#include "tests/support/session_fixture.h"

namespace {

class ColorChoiceTest : public FakePlatformTest {};

const std::string esc = "\x1b";
const std::string reset = esc + "[0m";

std::string colour_line(const std::string& sequence, const std::string& text) {
    return esc + sequence + text + "\r" + reset + "\n";
}

TEST_F(ColorChoiceTest, TheQuestionReachesTheCallerInColourByteForByte) {
    DoorSession s = remote_session(false);
    fake::remote_keys("n");
    ask_color(s);
    const std::string brown = "[0;33;40m";
    const std::string blue = "[0;34;40m";
    const std::string white = "[0;37;40m";
    std::string expected =
        colour_line(brown, "") +
        colour_line(brown,
                    "Your color selection mode indicates that in the main BBS you prefer plain") +
        colour_line(brown,
                    "ASCII text. Color is recommended for this game.  You may change to color") +
        colour_line(brown, "mode inside this game (affects this game only and this session only)") +
        colour_line(blue, "") +
        colour_line(blue, "Your system is capable of supporting Ansi-Color if this paragraph is") +
        colour_line(blue, "a different color than the last  -- or if the question below blinks.") +
        colour_line(blue, "") + esc + "[0;1;5;37;40m      Use COLOR (Y/n)? " + reset + esc + white +
        reset + esc + white + "n" + colour_line(white, "");
    EXPECT_EQ(visible(fake::line_output()), visible(expected));
}

TEST_F(ColorChoiceTest, OnlyNKeepsPlainText) {
    struct Case {
        std::string key;
        bool colour;
    };
    const Case cases[] = {{"n", false}, {"N", false}, {"\r", true}, {"y", true}, {"x", true}};
    for (const Case& c : cases) {
        fake::reset();
        DoorSession s = remote_session(false);
        fake::remote_keys(c.key);
        ask_color(s);
        EXPECT_EQ(uses_ansi_color(s), c.colour) << visible(c.key);
        EXPECT_EQ(s.ansi_enabled, c.colour) << visible(c.key);
        if (!c.colour) {
            EXPECT_EQ(s.color_mode, 1) << "the board's mode comes back";
        }
    }
}

TEST_F(ColorChoiceTest, EachAnswerIsEchoedAndDecidesHowTheNextTextIsSent) {
    struct Case {
        std::string key;
        std::string echo_and_line_end;  // after the question and the echo's colour
        std::string next_text;          // send_line of Hi in text colour 14
    };
    const std::string white = esc + "[0;37;40m";
    const std::string yellow_hi = colour_line("[0;1;33;40m", "Hi");
    const Case cases[] = {
        {"n", white + "n" + colour_line("[0;37;40m", ""), "Hi\r\n"},
        {"N", white + "N" + colour_line("[0;37;40m", ""), "Hi\r\n"},
        {"\r", white + colour_line("[0;37;40m", ""), yellow_hi},
        {"y", white + "y" + colour_line("[0;37;40m", ""), yellow_hi},
    };
    const std::string question =
        esc + "[0;1;5;37;40m      Use COLOR (Y/n)? " + reset + white + reset;
    for (const Case& c : cases) {
        fake::reset();
        DoorSession s = remote_session(false);
        fake::remote_keys(c.key);
        ask_color(s);
        std::string received = fake::line_output();
        std::size_t asked = received.find(question);
        ASSERT_NE(asked, std::string::npos) << visible(c.key);
        EXPECT_EQ(visible(received.substr(asked + question.size())), visible(c.echo_and_line_end))
            << visible(c.key);
        fake::clear_line_output();
        s.terminal->text_color = 14;
        send_line(s, "Hi");
        EXPECT_EQ(visible(fake::line_output()), visible(c.next_text)) << visible(c.key);
    }
}

TEST_F(ColorChoiceTest, TheQuestionRestartsTheCallersTime) {
    DoorSession s = remote_session(false);
    fake::advance_clock(600);
    fake::remote_keys("n", 5);
    ask_color(s);
    EXPECT_EQ(s.session_deadline, 14 * 3600 + 5 * 60 + 9 + 600 + 999 * 60);
}

TEST_F(ColorChoiceTest, ColourCallersAndSevenBitLinesAreNotAsked) {
    DoorSession colour = remote_session(true);
    ask_color(colour);
    fake::reset();
    DoorSession seven_bit = remote_session(false);
    seven_bit.eight_bit_line = false;
    ask_color(seven_bit);
    EXPECT_EQ(fake::line_output(), "");
    EXPECT_EQ(seven_bit.color_mode, 1);
    EXPECT_FALSE(seven_bit.ansi_enabled);
}

TEST_F(ColorChoiceTest, ALocalSessionIsAskedAndColoursTheLocalScreenOnly) {
    DoorSession s = local_session();
    fake::local_keys("y");
    ask_color(s);
    const platform::ScreenModel& screen = platform::local_screen();
    std::string first = "Your color selection mode indicates that in the main BBS you prefer plain";
    EXPECT_EQ(screen.row_text(2), first + std::string(80 - first.size(), ' '));
    EXPECT_EQ(screen.cell(2, 1).attribute, 0x06);
    EXPECT_EQ(screen.cell(6, 1).attribute, 0x01);
    EXPECT_EQ(screen.cell(9, 7).attribute, 0x8F) << "the question blinks in bright white";
    EXPECT_EQ(screen.row_text(9), "      Use COLOR (Y/n)? y" + std::string(56, ' '));
    EXPECT_EQ(screen.cell(9, 24).attribute, 0x07) << "the echo in white";
    EXPECT_EQ(fake::line_output(), "");
    EXPECT_EQ(s.color_mode, 2);
}

}  // namespace
