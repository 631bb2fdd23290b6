// Code page 437 as UTF-8: each byte its glyph, as the PC screen shows it.
#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Cp437ToUtf8, EachByteBecomesItsGlyph) {
    struct Case {
        std::string bytes;
        std::string utf8;
    };
    const Case cases[] = {
        {"", ""},
        {"Plain <text> & more", "Plain <text> & more"},
        {std::string("\0", 1), " "},                 // NUL shows as a blank
        {"\x01\x1b\x7f", "\u263A\u2190\u2302"},      // symbols for control bytes
        {"caf\x82 \x9c", "caf\u00E9 \u00A3"},        // two-byte glyphs
        {"\xb0\xb1\xb2\xdb\xc9\xcd\xbb", "\u2591\u2592\u2593\u2588\u2554\u2550\u2557"},
        {"\xe1\xfb\xfd", "\u00DF\u221A\u00B2"},
        {"\xff", " "},                               // the last byte is a blank too
    };
    for (const Case& c : cases) EXPECT_EQ(platform::cp437_to_utf8(c.bytes), c.utf8) << c.bytes;
}

}  // namespace
