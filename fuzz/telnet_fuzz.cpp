// The telnet decoder and encoder on any bytes. Byte 0 of an input picks where the
// rest is cut in two; the rest is what the caller sends.
//
// Rules: the decoder gives the same data and replies fed whole, in those two pieces
// and a byte at a time; it never gives more data than it was fed; its only replies
// are WILL TIMING-MARK, at most one per DO TIMING-MARK received. The encoder doubles
// each 0xFF and changes nothing else, and what it makes of the bytes decodes to the
// bytes themselves with no replies, except that a CR takes the NUL or LF after it
// into the one Enter.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "platform/telnet_codec.h"
#include "tests/support/session_fixture.h"

namespace {

struct Decoded {
    std::string data;
    std::string replies;
    bool operator==(const Decoded&) const = default;
};

Decoded decode_in_pieces(std::string_view sent, std::size_t cut) {
    platform::TelnetDecoder decoder;
    Decoded out;
    decoder.feed(sent.substr(0, cut), out.data, out.replies);
    decoder.feed(sent.substr(cut), out.data, out.replies);
    return out;
}

Decoded decode_bytewise(std::string_view sent) {
    platform::TelnetDecoder decoder;
    Decoded out;
    for (std::size_t i = 0; i < sent.size(); ++i)
        decoder.feed(sent.substr(i, 1), out.data, out.replies);
    return out;
}

std::size_t count_of(std::string_view text, std::string_view part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string_view::npos;
         at = text.find(part, at + 1))
        ++count;
    return count;
}

// The bytes as the caller's Enter keys leave them: a NUL or LF right after a kept CR
// is part of it.
std::string with_enters_joined(std::string_view bytes) {
    std::string joined;
    bool after_cr = false;
    for (char c : bytes) {
        if (after_cr && (c == '\0' || c == '\n')) {
            after_cr = false;
            continue;
        }
        joined += c;
        after_cr = c == '\r';
    }
    return joined;
}

std::string undoubled(std::string_view encoded) {
    std::string bytes;
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        bytes += encoded[i];
        if (encoded[i] == '\xff') {
            if (i + 1 >= encoded.size() || encoded[i + 1] != '\xff')
                fuzz_support::fail("a 0xFF not doubled");
            ++i;
        }
    }
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    std::string_view sent(reinterpret_cast<const char*>(data) + 1, size - 1);
    Decoded whole = decode_in_pieces(sent, sent.size());
    if (decode_in_pieces(sent, data[0] * sent.size() / 255) != whole)
        fuzz_support::fail("cut in two it decodes otherwise: " + visible(std::string(sent)));
    if (decode_bytewise(sent) != whole)
        fuzz_support::fail("a byte at a time it decodes otherwise: " + visible(std::string(sent)));
    if (whole.data.size() > sent.size())
        fuzz_support::fail("more data than was sent");
    const std::string will_timing_mark = "\xff\xfb\x06";
    if (whole.replies.size() % 3 != 0 ||
        count_of(whole.replies, will_timing_mark) * 3 != whole.replies.size() ||
        count_of(whole.replies, will_timing_mark) > count_of(sent, "\xff\xfd\x06"))
        fuzz_support::fail("replies " + visible(whole.replies));

    std::string encoded = platform::telnet_encode(sent);
    if (encoded.size() != sent.size() + count_of(sent, "\xff") || undoubled(encoded) != sent)
        fuzz_support::fail("encoded as " + visible(encoded));
    Decoded back = decode_in_pieces(encoded, encoded.size());
    if (back.data != with_enters_joined(sent) || !back.replies.empty())
        fuzz_support::fail("the encoded bytes decode to " + visible(back.data));
    return 0;
}
