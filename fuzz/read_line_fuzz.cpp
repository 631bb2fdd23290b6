// read_line, the decoder of the caller's keys, on any bytes from the line, checked
// against a model of its rules: the type-ahead queue first, then the line; the
// implied Enter at max_length that discards the key of its pass; Enter; erase by
// backspace or bell; bytes 32-128 echoed and stored up to 255; a hidden read echoes
// nothing and queues what follows its first ";", each ";" becoming an Enter; the
// escape sequence of a cursor or function key is one key, ignored. A key from the
// line that comes while no answer is under way starts one: the burst allows 32 of
// them, and as the caller's bytes all come at once and no time passes while they
// last, the next such key and every byte after it are dropped (an ESC last of all,
// which ends its wait alone, starts nothing). When the bytes run out the inactivity
// timeout ends the session. The lines returned and every byte sent to the caller
// must be the model's.
//
// Input: byte 0 says which reads are hidden (bit i for read i, cycling over eight),
// byte 1 their max_length (two bits each, cycling over four); the rest comes from
// the caller in one burst. A plain remote session on the fake line.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/fake/fake_platform.h"
#include "terminal/caller_keys.h"
#include "terminal/exit_door.h"
#include "terminal/input.h"
#include "tests/support/session_fixture.h"

namespace {

constexpr char enter = 13;
constexpr char esc = 27;

bool in_range(char c, int low, int high) {
    unsigned char b = static_cast<unsigned char>(c);
    return b >= low && b <= high;
}

// Take the caller's next key from `line`: ESC [ or ESC O, then bytes 0x20-0x3F, ended
// by one byte 0x40-0x7E (after ESC [ [ the next byte alone); a byte outside
// 0x20-0x7E ends the key before it. An ESC before any other byte, or last of all
// (its wait over, the line quiet), is a key alone. A sequence that the bytes end
// inside is taken and gives no key; every other byte is a key.
// `seen` is how many bytes the decoder must have seen for the key to be whole: its
// own, and the byte after it where that byte is what ends it.
std::string take_key(std::string& line, std::size_t& seen) {
    std::size_t length = 1;
    seen = line.size() >= 2 && line[0] == esc ? 2 : 1;
    if (line.size() >= 2 && line[0] == esc && (line[1] == '[' || line[1] == 'O')) {
        length = 2;
        if (line[1] == '[' && line.size() > 2 && line[2] == '[') {
            length = 3;
        } else {
            while (length < line.size() && in_range(line[length], 0x20, 0x3f)) ++length;
        }
        if (length == line.size()) {
            line.clear();
            return "";
        }
        if (in_range(line[length], 0x40, 0x7e))
            seen = ++length;
        else
            seen = length + 1;
    }
    std::string key = line.substr(0, std::min(length, line.size()));
    line.erase(0, key.size());
    return key;
}

struct Outcome {
    std::vector<std::string> lines;
    std::string sent;  // every byte to the caller
};

bool hidden_read(const std::uint8_t* data, std::size_t read) {
    return (data[0] >> (read % 8)) & 1;
}

int max_length_of(const std::uint8_t* data, std::size_t read) {
    return (data[1] >> (2 * (read % 4))) & 3;
}

Outcome model(const std::uint8_t* data, std::string line) {
    Outcome out;
    std::string queued;
    int answers_started = 0;  // keys from the line taken while no answer was under way
    for (std::size_t read = 0;; ++read) {
        bool hidden = hidden_read(data, read);
        int max_length = max_length_of(data, read);
        std::string buffer;
        for (;;) {
            std::string c;
            bool from_line = false;
            std::size_t seen = 0;
            if (!queued.empty()) {
                c = queued.substr(0, 1);
                queued.erase(0, 1);
            } else if (!line.empty()) {
                c = take_key(line, seen);
                from_line = true;
                bool lone_last_escape = c == std::string(1, esc) && line.empty();
                if (buffer.empty() && !c.empty() && !lone_last_escape &&
                    ++answers_started > static_cast<int>(answer_burst)) {
                    c.clear();
                    line.clear();
                }
            }
            if (max_length > 0 && buffer.size() == static_cast<std::size_t>(max_length)) {
                // A pass looks at so many bytes: a key that needs more to be whole is
                // not whole in the pass the implied Enter takes, and comes in the next
                // read.
                if (from_line && seen > 4 * KeyDecoder::longest_key)
                    line.insert(0, c);
                c = std::string(1, enter);
                max_length = 0;
            }
            if (c.empty()) {
                out.sent += "NO INPUT IN 3 MINUTES! YOU'RE LOGGED OFF!\r\n";
                return out;
            }
            if (c.size() > 1)
                continue;
            if (c[0] == enter)
                break;
            if (c[0] == 8 || c[0] == 7) {
                if (!buffer.empty()) {
                    buffer.pop_back();
                    if (!hidden)
                        out.sent += "\b \b";
                }
                continue;
            }
            unsigned char byte = static_cast<unsigned char>(c[0]);
            if (byte < 32 || byte > 128)
                continue;
            if (!hidden)
                out.sent += c;
            if (buffer.size() < 255)
                buffer += c;
        }
        std::size_t semicolon = hidden ? buffer.find(';') : std::string::npos;
        if (semicolon != std::string::npos) {
            std::string more = buffer.substr(semicolon + 1);
            for (char& c : more)
                if (c == ';')
                    c = enter;
            queued += more + enter;
            buffer.resize(semicolon);
        }
        if (!hidden)
            out.sent += "\r\n";
        out.lines.push_back(buffer);
    }
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += "[" + visible(line) + "]";
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Beyond a pass's worth of dropped bytes the door rests the line and the clock
    // moves on, which this model of one burst does not follow.
    if (size < 2 || size > 60000)
        return 0;
    std::string line(reinterpret_cast<const char*>(data) + 2, size - 2);
    fake::reset();
    DoorSession s = remote_session(false);
    fake::remote_bytes(line, 0);
    Outcome got;
    try {
        for (std::size_t read = 0;; ++read)
            got.lines.push_back(
                read_line(s, "", max_length_of(data, read), hidden_read(data, read)));
    } catch (const DoorExit&) {
    }
    got.sent = fake::line_output();

    Outcome expected = model(data, line);
    if (got.lines != expected.lines)
        fuzz_support::fail("lines " + joined(got.lines) + ", expected " + joined(expected.lines));
    if (got.sent != expected.sent)
        fuzz_support::fail("sent " + visible(got.sent) + ", expected " + visible(expected.sent));
    return 0;
}
