// The telnet decoder and encoder: what the caller's bytes decode to, fed whole, cut
// in two at every position and a byte at a time, and what the door's bytes become.
#include "platform/telnet_codec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::string_literals;
using platform::TelnetDecoder;

struct Decoded {
    std::string data;
    std::string replies;
};

// `pieces` fed one after the other to one decoder.
Decoded decode(const std::vector<std::string>& pieces) {
    TelnetDecoder decoder;
    Decoded out;
    for (const std::string& piece : pieces) decoder.feed(piece, out.data, out.replies);
    return out;
}

struct DecodeCase {
    const char* name;
    std::string sent;
    std::string data;
    std::string replies;
};

const std::string will_timing_mark = "\xff\xfb\x06"s;

const DecodeCase decode_cases[] = {
    {"plain text", "hello, 123", "hello, 123", ""},
    {"option negotiation, each verb",
     "a\xff\xfb\x01\xff\xfc\x03\xff\xfd\x18\xff\xfe\x1f"
     "b"s,
     "ab", ""},
    {"an option code of 255 is no IAC", "\xff\xfb\xffq"s, "q", ""},
    {"commands of two bytes",
     "a\xff\xf1"
     "b\xff\xf9"
     "c\xff\xf6\xff\xf4\xff\xf5\xff\xf7\xff\xf8\xff\xf3\xff\xf2\xff\xf0"
     "d"s,
     "abcd", ""},
    {"subnegotiation with a doubled IAC in it", "\xff\xfa\x1f\x00\x50\xff\xff\x00\x19\xff\xf0ok"s,
     "ok", ""},
    {"subnegotiation holding NUL, CR and a bare SE byte", "x\xff\xfa\x18\x00\r\nANSI\xf0\xff\xf0z"s,
     "xz", ""},
    {"subnegotiation cut short by a negotiation", "\xff\xfa\x18\x01\xff\xfb\x01k"s, "k", ""},
    {"subnegotiation cut short by a data byte",
     "\xff\xfa\x18\xff"
     "ab"s,
     "ab", ""},
    {"IAC IAC is one 0xFF",
     "a\xff\xff"
     "b\xff\xff\xff\xff"s,
     "a\xff"
     "b\xff\xff"s,
     ""},
    {"IAC before a byte that is no command",
     "\xff"
     "a\xff\x7f"s,
     "a\x7f", ""},
    {"CR NUL is CR", "x\r\0y"s, "x\ry", ""},
    {"CR LF is CR", "x\r\ny\r\n"s, "x\ry\r", ""},
    {"CR before anything else is kept with it", "\ra\r\r\n\r\r\0\r\xff\xff"s, "\ra\r\r\r\r\r\xff"s,
     ""},
    {"LF and NUL alone are data", "\n\0a\0\n"s, "\n\0a\0\n"s, ""},
    {"commands between CR and its LF or NUL",
     "\r\xff\xf1\n-\r\xff\xfb\x01\0-\r\xff\xfa\x1f\xff\xf0\n"s, "\r-\r-\r", ""},
    {"only negotiation: no data", "\xff\xfd\x01\xff\xfb\x03\xff\xfa\x18\x00VT100\xff\xf0"s, "", ""},
    {"DO TIMING-MARK is answered each time",
     "a\xff\xfd\x06"
     "b\xff\xfd\x06"s,
     "ab", will_timing_mark + will_timing_mark},
    {"the other timing-mark verbs are not answered", "\xff\xfb\x06\xff\xfc\x06\xff\xfe\x06"s, "",
     ""},
};

TEST(TelnetDecoderTest, DecodesTheCallersBytesFedWhole) {
    for (const DecodeCase& c : decode_cases) {
        SCOPED_TRACE(c.name);
        Decoded out = decode({c.sent});
        EXPECT_EQ(out.data, c.data);
        EXPECT_EQ(out.replies, c.replies);
    }
}

TEST(TelnetDecoderTest, DecodesTheSameCutInTwoAtEveryPosition) {
    for (const DecodeCase& c : decode_cases) {
        for (std::size_t cut = 0; cut <= c.sent.size(); ++cut) {
            SCOPED_TRACE(std::string(c.name) + ", cut at " + std::to_string(cut));
            Decoded out = decode({c.sent.substr(0, cut), c.sent.substr(cut)});
            EXPECT_EQ(out.data, c.data);
            EXPECT_EQ(out.replies, c.replies);
        }
    }
}

TEST(TelnetDecoderTest, DecodesTheSameFedAByteAtATime) {
    for (const DecodeCase& c : decode_cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> bytes;
        for (char b : c.sent) bytes.emplace_back(1, b);
        Decoded out = decode(bytes);
        EXPECT_EQ(out.data, c.data);
        EXPECT_EQ(out.replies, c.replies);
    }
}

std::string all_byte_values() {
    std::string bytes;
    for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
    return bytes;
}

struct EncodeCase {
    std::string bytes;
    std::string encoded;
};

TEST(TelnetEncodeTest, DoublesEach0xFFAndChangesNothingElse) {
    const EncodeCase cases[] = {
        {"", ""},
        {"text\r\n", "text\r\n"},
        {"\r", "\r"},
        {"\x1b[2J\r\a\r\b \b", "\x1b[2J\r\a\r\b \b"},
        {"\xff", "\xff\xff"},
        {"a\xff\xff"
         "b\xff",
         "a\xff\xff\xff\xff"
         "b\xff\xff"},
        {all_byte_values(), all_byte_values() + "\xff"},
    };
    for (const EncodeCase& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(platform::telnet_encode(c.bytes), c.encoded);
    }
}

TEST(TelnetEncodeTest, DecodingTheEncodingGivesTheBytesBack) {
    std::string bytes = all_byte_values() + "\xff\xff\xfa\xf0";
    EXPECT_EQ(decode({platform::telnet_encode(bytes)}).data, bytes);
}

}  // namespace
