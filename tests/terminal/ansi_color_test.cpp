// ANSI colour sequences and the local colour of each PC colour pair.
#include "terminal/ansi_color.h"

#include <gtest/gtest.h>

#include "platform/console.h"
#include "terminal/output.h"
#include "tests/support/session_fixture.h"

namespace {

class AnsiColorTest : public FakePlatformTest {};

TEST_F(AnsiColorTest, EachColourPairGivesItsSequence) {
    struct Case {
        int foreground, background;
        const char* sequence;  // after byte 27
    };
    const Case cases[] = {
        {0, 0, "[0;37;40m"},      {0, 7, "[0;30;47m"},    {1, 0, "[0;34;40m"},
        {6, 0, "[0;33;40m"},      {7, 0, "[0;37;40m"},    {9, 0, "[0;1;34;40m"},
        {12, 0, "[0;1;31;40m"},   {14, 0, "[0;1;33;40m"}, {15, 0, "[0;1;37;40m"},
        {31, 0, "[0;1;5;37;40m"}, {20, 0, "[0;5;31;40m"}, {11, 1, "[0;1;36;44m"},
        {5, 5, "[0;35;40m"},
    };
    for (const Case& c : cases) {
        fake::reset();
        DoorSession s = remote_session(true);
        int f = c.foreground;
        int b = c.background;
        ansi_color(s, f, b, false);
        send_text(s, "");  // sends what is pending with the text's own sequence
        std::string expected = std::string("\x1b") + c.sequence;
        EXPECT_EQ(visible(fake::line_output().substr(0, expected.size())), visible(expected))
            << c.foreground << " on " << c.background;
        EXPECT_EQ(b, 0) << "the background holds for one sequence";
    }
}

TEST_F(AnsiColorTest, EqualColoursAreRewrittenIntoTheCallersVariables) {
    DoorSession s = local_session();
    int f = 0, b = 0;
    ansi_color(s, f, b, true);
    EXPECT_EQ(f, 7);
    EXPECT_EQ(b, 0);
    f = 4;
    b = 4;
    ansi_color(s, f, b, true);
    EXPECT_EQ(f, 4);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(platform::local_screen().attribute(), 0x04);
}

TEST_F(AnsiColorTest, LocalOnlySetsTheLocalColourAndKeepsTheBackground) {
    DoorSession s = local_session();
    int f = 0, b = 7;
    ansi_color(s, f, b, true);
    EXPECT_EQ(b, 7);
    EXPECT_EQ(platform::local_screen().attribute(), 0x70);
    EXPECT_EQ(fake::line_output(), "");
}

TEST_F(AnsiColorTest, BlinkingForegroundsBlinkOnTheLocalScreen) {
    DoorSession s = local_session();
    int f = 31, b = 0;
    ansi_color(s, f, b, true);
    EXPECT_EQ(platform::local_screen().attribute(), 0x8F);
}

TEST(AnsiSequence, SplitsBrightAndBlinkingColours) {
    EXPECT_EQ(ansi_sequence(31, 0), "\x1b[0;1;5;37;40m");
    EXPECT_EQ(ansi_sequence(16, 0), "\x1b[0;5;30;40m");
    EXPECT_EQ(ansi_sequence(8, 3), "\x1b[0;1;30;46m");
}

}  // namespace
