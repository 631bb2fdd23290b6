// The key decoder's states.
#include "terminal/key_decoder.h"

namespace {

constexpr unsigned char esc = 0x1b;
constexpr unsigned char csi_introducer = '[';
constexpr unsigned char ss3_introducer = 'O';

// Parameter bytes (0x30-0x3F) and intermediate bytes (0x20-0x2F) go on a sequence.
bool continues_sequence(unsigned char b) {
    return b >= 0x20 && b <= 0x3f;
}

bool final_byte(unsigned char b) {
    return b >= 0x40 && b <= 0x7e;
}

}  // namespace

void KeyDecoder::feed(std::string_view bytes, std::vector<std::string>& keys) {
    for (char c : bytes) byte(static_cast<unsigned char>(c), keys);
}

void KeyDecoder::end_escape_wait(std::vector<std::string>& keys) {
    if (state_ == State::escape)
        finish(keys);
}

void KeyDecoder::byte(unsigned char b, std::vector<std::string>& keys) {
    switch (state_) {
        case State::text:
            break;
        case State::escape:
            if (b == csi_introducer || b == ss3_introducer) {
                keep(b);
                state_ = State::sequence;
                return;
            }
            finish(keys);  // the Escape key; the byte is a key of its own
            break;
        case State::sequence:
            if (b == csi_introducer && key_.size() == 2 && key_[1] == csi_introducer) {
                keep(b);
                state_ = State::console_function;
                return;
            }
            if (continues_sequence(b)) {
                keep(b);
                return;
            }
            if (final_byte(b)) {
                keep(b);
                finish(keys);
                return;
            }
            finish(keys);  // cut short: the byte is decoded afresh
            break;
        case State::console_function:
            if (final_byte(b)) {
                keep(b);
                finish(keys);
                return;
            }
            finish(keys);
            break;
    }
    if (b == esc) {
        keep(b);
        state_ = State::escape;
        return;
    }
    keys.emplace_back(1, static_cast<char>(b));
}

void KeyDecoder::keep(unsigned char b) {
    if (key_.size() < longest_key)
        key_ += static_cast<char>(b);
}

void KeyDecoder::finish(std::vector<std::string>& keys) {
    keys.push_back(std::move(key_));
    key_.clear();
    state_ = State::text;
}
