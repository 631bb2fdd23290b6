// The decoder of the caller's keys on any bytes. Byte 0 of an input picks where the
// rest is cut in two (bits 1-7) and whether the wait of an ESC ends at the cut (bit
// 0); the rest is what the caller's terminal sends.
//
// Rules: the decoder gives the same keys, and is left waiting on an ESC or not
// alike, fed in those two pieces and a byte at a time, and fed whole when no wait
// ends between; every key is one byte, or ESC, "[" or "O" and bytes 0x20-0x7E, at
// most longest_key bytes in all; unless a key was cut at that length, the keys
// joined are the bytes sent up to what is still under way, which is empty or one
// ESC and the bytes 0x20-0x7E after it; once the wait at the end has ended, no ESC
// waits.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "terminal/key_decoder.h"
#include "tests/support/session_fixture.h"

namespace {

struct Decoded {
    std::vector<std::string> keys;
    bool escape_waiting = false;
    bool operator==(const Decoded&) const = default;
};

// Fed in two pieces cut at `cut`, the ESC's wait ended there when `wait_at_cut`.
Decoded decode_in_pieces(std::string_view sent, std::size_t cut, bool wait_at_cut) {
    KeyDecoder decoder;
    Decoded out;
    decoder.feed(sent.substr(0, cut), out.keys);
    if (wait_at_cut)
        decoder.end_escape_wait(out.keys);
    decoder.feed(sent.substr(cut), out.keys);
    out.escape_waiting = decoder.escape_waiting();
    return out;
}

Decoded decode_bytewise(std::string_view sent, std::size_t cut, bool wait_at_cut) {
    KeyDecoder decoder;
    Decoded out;
    for (std::size_t i = 0; i < sent.size(); ++i) {
        if (i == cut && wait_at_cut)
            decoder.end_escape_wait(out.keys);
        decoder.feed(sent.substr(i, 1), out.keys);
    }
    if (cut == sent.size() && wait_at_cut)
        decoder.end_escape_wait(out.keys);
    out.escape_waiting = decoder.escape_waiting();
    return out;
}

bool printable(char c) {
    return static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) <= 0x7e;
}

bool well_formed(const std::string& key) {
    if (key.size() == 1)
        return true;
    if (key.size() < 2 || key.size() > KeyDecoder::longest_key || key[0] != '\x1b' ||
        (key[1] != '[' && key[1] != 'O'))
        return false;
    for (std::size_t i = 2; i < key.size(); ++i)
        if (!printable(key[i]))
            return false;
    return true;
}

std::string shown(const std::vector<std::string>& keys) {
    std::string text;
    for (const std::string& key : keys) text += "[" + visible(key) + "]";
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    std::string_view sent(reinterpret_cast<const char*>(data) + 1, size - 1);
    bool wait_at_cut = (data[0] & 1) != 0;
    std::size_t cut = (data[0] >> 1) * sent.size() / 127;
    Decoded pieces = decode_in_pieces(sent, cut, wait_at_cut);
    if (decode_bytewise(sent, cut, wait_at_cut) != pieces)
        fuzz_support::fail("a byte at a time it decodes otherwise: " + visible(std::string(sent)));
    if (!wait_at_cut && decode_in_pieces(sent, sent.size(), false) != pieces)
        fuzz_support::fail("whole it decodes otherwise: " + visible(std::string(sent)));

    bool cut_at_longest = false;
    std::string joined;
    for (const std::string& key : pieces.keys) {
        if (!well_formed(key))
            fuzz_support::fail("the key " + visible(key) + " of " + visible(std::string(sent)));
        cut_at_longest = cut_at_longest || key.size() == KeyDecoder::longest_key;
        joined += key;
    }
    if (!cut_at_longest) {
        if (!sent.starts_with(joined))
            fuzz_support::fail("keys " + shown(pieces.keys) + " of " + visible(std::string(sent)));
        std::string_view under_way = sent.substr(joined.size());
        bool sound = under_way.empty() || under_way[0] == '\x1b';
        for (std::size_t i = 1; sound && i < under_way.size(); ++i) sound = printable(under_way[i]);
        if (!sound || (pieces.escape_waiting && under_way != "\x1b"))
            fuzz_support::fail("left under way " + visible(std::string(under_way)) + " of " +
                               visible(std::string(sent)));
    }

    KeyDecoder decoder;
    std::vector<std::string> keys;
    decoder.feed(sent, keys);
    decoder.end_escape_wait(keys);
    if (decoder.escape_waiting())
        fuzz_support::fail("an ESC still waits after its wait: " + visible(std::string(sent)));
    return 0;
}
