// The local screen model: wrapping, the scrolling window, the cursor-left rule and
// the colour attributes.
#include "platform/screen_model.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/cp437.h"

namespace {

using platform::ScreenModel;

TEST(ScreenModel, WritingPastColumn80ContinuesOnTheNextRow) {
    ScreenModel screen;
    screen.write_text(std::string(80, 'a'));
    EXPECT_EQ(screen.cursor_row(), 1);
    EXPECT_EQ(screen.cursor_column(), 80);
    screen.write_text("b");
    EXPECT_EQ(screen.row_text(1), std::string(80, 'a'));
    EXPECT_EQ(screen.row_text(2), "b" + std::string(79, ' '));
    EXPECT_EQ(screen.cursor_row(), 2);
    EXPECT_EQ(screen.cursor_column(), 2);
}

TEST(ScreenModel, AFullRowFollowedByALineEndLeavesNoEmptyRow) {
    ScreenModel screen;
    screen.write_text(std::string(80, 'a'));
    screen.new_line();
    screen.write_text("b");
    EXPECT_EQ(screen.row_text(2).substr(0, 1), "b");
}

TEST(ScreenModel, LineEndOnTheWindowsLastRowScrollsOnlyTheWindow) {
    ScreenModel screen;
    screen.set_cursor(24, 1);
    screen.write_text("status 24");
    screen.set_cursor(25, 1);
    screen.write_text("status 25");
    screen.set_window(1, 23);
    for (int i = 1; i <= 23; ++i) {
        screen.write_text("line " + std::to_string(i));
        if (i < 23)
            screen.new_line();
    }
    EXPECT_EQ(screen.cursor_row(), 23);
    screen.new_line();
    screen.write_text("line 24");
    EXPECT_EQ(screen.dump().substr(0, 14), "line 2\nline 3\n");
    EXPECT_EQ(screen.row_text(22).substr(0, 8), "line 23 ");
    EXPECT_EQ(screen.row_text(23).substr(0, 8), "line 24 ");
    EXPECT_EQ(screen.row_text(24).substr(0, 10), "status 24 ");
    EXPECT_EQ(screen.row_text(25).substr(0, 10), "status 25 ");
}

TEST(ScreenModel, ClearingTheWindowLeavesTheStatusRowsAndHomesTheCursor) {
    ScreenModel screen;
    for (int r = 1; r <= 25; ++r) {
        screen.set_cursor(r, 1);
        screen.write_text("x");
    }
    screen.set_window(1, 23);
    screen.set_cursor(10, 5);
    screen.clear_window();
    EXPECT_EQ(screen.dump(), std::string(23, '\n') + "x\nx\n");
    EXPECT_EQ(screen.cursor_row(), 1);
    EXPECT_EQ(screen.cursor_column(), 1);
}

TEST(ScreenModel, CursorLeftWrapsToTheRowAboveExceptOnTheWindowsTopRow) {
    ScreenModel screen;
    screen.set_window(1, 23);
    screen.set_cursor(5, 1);
    screen.cursor_left();
    EXPECT_EQ(screen.cursor_row(), 4);
    EXPECT_EQ(screen.cursor_column(), 80);
    screen.set_cursor(1, 1);
    screen.cursor_left();
    EXPECT_EQ(screen.cursor_row(), 1);
    EXPECT_EQ(screen.cursor_column(), 1);
    screen.set_cursor(3, 7);
    screen.cursor_left();
    EXPECT_EQ(screen.cursor_column(), 6);
}

TEST(ScreenModel, ErasingTheCharacterInColumn80ErasesColumn80) {
    ScreenModel screen;
    screen.set_window(1, 23);
    screen.set_cursor(5, 1);
    screen.write_text(std::string(79, 'a') + "z");
    screen.cursor_left();
    screen.write_text(" ");
    screen.cursor_left();
    EXPECT_EQ(screen.row_text(5), std::string(79, 'a') + " ");
    EXPECT_EQ(screen.cursor_row(), 5);
    EXPECT_EQ(screen.cursor_column(), 80);
}

TEST(ScreenModel, SettingTheWindowPutsTheCursorAtItsTopLeft) {
    ScreenModel screen;
    screen.set_cursor(12, 40);
    screen.set_window(1, 24);
    EXPECT_EQ(screen.cursor_row(), 1);
    EXPECT_EQ(screen.cursor_column(), 1);
}

TEST(ScreenModel, ColoursBecomePcAttributesWithBlinking) {
    struct Case {
        int foreground, background;
        std::uint8_t attribute;
    };
    const Case cases[] = {{7, 0, 0x07},  {15, 1, 0x1F}, {11, 1, 0x1B}, {31, 0, 0x8F},
                          {16, 7, 0xF0}, {0, 7, 0x70},  {14, 0, 0x0E}};
    for (const Case& c : cases) {
        ScreenModel screen;
        screen.set_color(c.foreground, c.background);
        screen.write_text("A");
        EXPECT_EQ(screen.cell(1, 1).attribute, c.attribute)
            << c.foreground << " on " << c.background;
        EXPECT_EQ(screen.cell(1, 1).byte, 'A');
    }
}

TEST(ScreenModel, ControlBytesAreStoredAsCellsNotObeyed) {
    ScreenModel screen;
    screen.write_text(std::string("a\r\n\x1b[2Jb\x07\x08", 10));
    EXPECT_EQ(screen.cursor_column(), 11);
    EXPECT_EQ(screen.cell(1, 2).byte, '\r');
    EXPECT_EQ(screen.cell(1, 4).byte, 0x1b);
}

TEST(Cp437, EveryByteIsAGlyphNeverAControlCode) {
    EXPECT_EQ(platform::cp437_glyph(1), U'\u263A');
    EXPECT_EQ(platform::cp437_glyph(27), U'\u2190');
    EXPECT_EQ(platform::cp437_glyph(127), U'\u2302');
    EXPECT_EQ(platform::cp437_glyph(176), U'\u2591');
    EXPECT_EQ(platform::cp437_glyph(219), U'\u2588');
    EXPECT_EQ(platform::cp437_glyph('A'), U'A');
    for (int b = 0; b < 256; ++b) {
        char32_t glyph = platform::cp437_glyph(static_cast<std::uint8_t>(b));
        EXPECT_FALSE(glyph < 0x20 || (glyph >= 0x7F && glyph < 0xA0)) << b;
        char ascii = platform::cp437_ascii(static_cast<std::uint8_t>(b));
        EXPECT_TRUE(ascii >= 0x20 && ascii < 0x7F) << b;
    }
}

// The watch hears of each row leaving the screen's top and of each clearing; a
// window below row 1 scrolls nothing off the screen and tells nothing.
TEST(ScreenModel, TheScrollWatchHearsOfRowsLeavingTheTopAndOfClearing) {
    ScreenModel screen;
    std::string heard;
    screen.watch_scrolling({[&](const platform::ScreenRow& row) {
                                heard += "out ";
                                heard.push_back(static_cast<char>(row[0].byte));
                                heard += ";";
                            },
                            [&] { heard += "cleared;"; }});
    screen.set_window(1, 3);
    screen.write_text("a");
    screen.new_line();
    screen.write_text("b");
    screen.new_line();
    screen.write_text("c");
    screen.new_line();
    screen.new_line();
    screen.set_window(5, 6);
    screen.new_line();
    screen.new_line();
    screen.clear_window();
    EXPECT_EQ(heard, "out a;out b;cleared;");
}

}  // namespace
