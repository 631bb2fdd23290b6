// The telnet decoder's states and the encoder.
#include "platform/telnet_codec.h"

namespace platform {
namespace {

constexpr unsigned char iac = 255;
constexpr unsigned char dont = 254;
constexpr unsigned char do_ = 253;
constexpr unsigned char wont = 252;
constexpr unsigned char will = 251;
constexpr unsigned char sb = 250;
constexpr unsigned char se = 240;
constexpr unsigned char first_command = se;  // commands are 240 to 255
constexpr unsigned char echo = 1;
constexpr unsigned char suppress_go_ahead = 3;
constexpr unsigned char timing_mark = 6;

}  // namespace

void TelnetDecoder::feed(std::string_view bytes, std::string& data, std::string& replies) {
    for (char c : bytes) {
        unsigned char b = static_cast<unsigned char>(c);
        switch (state_) {
            case State::data:
                if (b == iac)
                    state_ = State::command;
                else
                    data_byte(b, data);
                break;
            case State::command:
                command_byte(b, data);
                break;
            case State::option:
                if (verb_ == do_ && b == timing_mark)
                    replies += {static_cast<char>(iac), static_cast<char>(will),
                                static_cast<char>(timing_mark)};
                state_ = State::data;
                break;
            case State::sub:
                if (b == iac)
                    state_ = State::sub_command;
                break;
            case State::sub_command:
                if (b == iac) {
                    state_ = State::sub;  // a 0xFF of the subnegotiation's own
                } else if (b == se) {
                    state_ = State::data;
                } else {
                    // A subnegotiation cut short by another command: it ends here, as
                    // if its IAC SE had come, so that the rest is not swallowed.
                    command_byte(b, data);
                }
                break;
        }
    }
}

void TelnetDecoder::command_byte(unsigned char b, std::string& data) {
    state_ = State::data;
    if (b == iac) {
        data_byte(b, data);
    } else if (b == will || b == wont || b == do_ || b == dont) {
        verb_ = b;
        state_ = State::option;
    } else if (b == sb) {
        state_ = State::sub;
    } else if (b < first_command) {
        // No command: the byte is data. A socket takes the Data Mark of a Synch out
        // of the stream as urgent data and leaves its IAC before the caller's next
        // byte.
        data_byte(b, data);
    }
}

void TelnetDecoder::data_byte(unsigned char b, std::string& data) {
    if (after_cr_) {
        after_cr_ = false;
        if (b == '\0' || b == '\n')
            return;
    }
    data += static_cast<char>(b);
    after_cr_ = b == '\r';
}

std::string telnet_character_mode_offer() {
    return {static_cast<char>(iac), static_cast<char>(will), static_cast<char>(echo),
            static_cast<char>(iac), static_cast<char>(will), static_cast<char>(suppress_go_ahead)};
}

std::string telnet_encode(std::string_view bytes) {
    std::string encoded;
    encoded.reserve(bytes.size());
    for (char c : bytes) {
        encoded += c;
        if (static_cast<unsigned char>(c) == iac)
            encoded += c;
    }
    return encoded;
}

}  // namespace platform
