// The key decoder: the keys that the bytes of real terminals decode to, fed whole,
// cut in two at every position and a byte at a time; the ESC that waits; the bound
// on a key's length.
#include "terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/session_fixture.h"

namespace {

using namespace std::string_literals;
using Keys = std::vector<std::string>;

// `pieces` fed one after the other to one decoder; the ESC's wait ended after the
// last when `wait_ends`.
Keys decode(const std::vector<std::string>& pieces, bool wait_ends = false) {
    KeyDecoder decoder;
    Keys keys;
    for (const std::string& piece : pieces) decoder.feed(piece, keys);
    if (wait_ends)
        decoder.end_escape_wait(keys);
    return keys;
}

std::string shown(const Keys& keys) {
    std::string text;
    for (const std::string& key : keys) text += "[" + visible(key) + "]";
    return text;
}

struct DecodeCase {
    const char* name;
    std::string sent;
    Keys keys;  // with the ESC's wait ended after the last byte
};

const std::string esc = "\x1b";

const DecodeCase decode_cases[] = {
    {"text, Enter and control bytes are a key each",
     "ab\r\x7f\x01\x80\xff"s,
     {"a", "b", "\r", "\x7f", "\x01", "\x80", "\xff"}},
    {"the cursor keys, normal and application mode",
     esc + "[A" + esc + "[B" + esc + "[C" + esc + "[D" + esc + "OA" + esc + "OD",
     {esc + "[A", esc + "[B", esc + "[C", esc + "[D", esc + "OA", esc + "OD"}},
    {"Home, End, Insert, Delete, PgUp, PgDn in their forms",
     esc + "[H" + esc + "[F" + esc + "OH" + esc + "OF" + esc + "[1~" + esc + "[4~" + esc + "[2~" +
         esc + "[3~" + esc + "[5~" + esc + "[6~",
     {esc + "[H", esc + "[F", esc + "OH", esc + "OF", esc + "[1~", esc + "[4~", esc + "[2~",
      esc + "[3~", esc + "[5~", esc + "[6~"}},
    {"function keys: SS3, CSI with a number, the Linux console's",
     esc + "OP" + esc + "OS" + esc + "[15~" + esc + "[24~" + esc + "[11~" + esc + "[[A" + esc +
         "[[E",
     {esc + "OP", esc + "OS", esc + "[15~", esc + "[24~", esc + "[11~", esc + "[[A", esc + "[[E"}},
    {"with modifiers",
     esc + "[1;5C" + esc + "[1;2P" + esc + "[15;3~" + esc + "O5P" + esc + "[Z",
     {esc + "[1;5C", esc + "[1;2P", esc + "[15;3~", esc + "O5P", esc + "[Z"}},
    {"private parameters and intermediates",
     esc + "[?1;2c" + esc + "[ @" + esc + "[27;5;13~",
     {esc + "[?1;2c", esc + "[ @", esc + "[27;5;13~"}},
    {"letters around keys are letters",
     "G" + esc + "[Ag" + esc + "OPx",
     {"G", esc + "[A", "g", esc + "OP", "x"}},
    {"an ESC before any other byte is the Escape key, and the byte a key",
     esc + "g" + esc + "\r" + esc + "1",
     {esc, "g", esc, "\r", esc, "1"}},
    {"two ESCs and a key after them (Alt and a cursor key)", esc + esc + "[A", {esc, esc + "[A"}},
    {"an Enter inside a sequence cuts it short and is Enter",
     esc + "[1;\rG",
     {esc + "[1;", "\r", "G"}},
    {"an ESC inside a sequence starts the next", esc + "[1" + esc + "[B", {esc + "[1", esc + "[B"}},
    {"a byte above 0x7E cuts a sequence short",
     esc + "O\x9b" + "A" + esc + "[[\x80"s,
     {esc + "O", "\x9b", "A", esc + "[[", "\x80"}},
    {"eight-bit CSI and SS3 start nothing",
     "\x9b"
     "A\x8f"
     "P"s,
     {"\x9b", "A", "\x8f", "P"}},
    {"a lone ESC last, its wait ended", "a" + esc, {"a", esc}},
};

TEST(KeyDecoderTest, BytesOfRealTerminalsDecodeToTheirKeys) {
    for (const DecodeCase& c : decode_cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shown(decode({c.sent}, true)), shown(c.keys));
        for (std::size_t cut = 0; cut <= c.sent.size(); ++cut)
            ASSERT_EQ(shown(decode({c.sent.substr(0, cut), c.sent.substr(cut)}, true)),
                      shown(c.keys))
                << "cut at " << cut;
        std::vector<std::string> bytes;
        for (char b : c.sent) bytes.emplace_back(1, b);
        EXPECT_EQ(shown(decode(bytes, true)), shown(c.keys));
    }
}

// An ESC with nothing after it yet waits, whatever follows later; a sequence under
// way waits for its final byte without a time limit.
TEST(KeyDecoderTest, AnEscWaitsUntilItsWaitIsEnded) {
    KeyDecoder decoder;
    Keys keys;
    decoder.feed(esc, keys);
    EXPECT_TRUE(decoder.escape_waiting());
    EXPECT_EQ(shown(keys), "");
    decoder.feed("[", keys);
    EXPECT_FALSE(decoder.escape_waiting());
    decoder.end_escape_wait(keys);
    EXPECT_EQ(shown(keys), "") << "a sequence under way is not ended by the wait";
    decoder.feed("A" + esc, keys);
    decoder.end_escape_wait(keys);
    decoder.feed("[", keys);
    EXPECT_EQ(shown(keys), "[<1B>[A][<1B>][[]") << "after its wait the ESC is the Escape key";
    EXPECT_FALSE(decoder.escape_waiting());
}

// A flood of parameter bytes is one key of the longest length kept, however long it
// goes on; the next key is decoded as usual.
TEST(KeyDecoderTest, AFloodOfParameterBytesIsOneKeyOfBoundedLength) {
    KeyDecoder decoder;
    Keys keys;
    decoder.feed(esc + "[", keys);
    for (int i = 0; i < 100000; ++i) decoder.feed("1;", keys);
    EXPECT_EQ(keys.size(), 0u);
    decoder.feed("~g", keys);
    std::string kept = esc + "[";
    while (kept.size() < KeyDecoder::longest_key) kept += kept.size() % 2 == 0 ? "1" : ";";
    EXPECT_EQ(shown(keys), shown({kept, "g"}));
    EXPECT_EQ(KeyDecoder::longest_key, 32u);
}

}  // namespace
