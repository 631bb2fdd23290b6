// The start-up of an rlogin connection (RFC 1282) as bytes: what the client sends
// before the session, read by a pure state machine with no descriptor in it.
//
// The client sends a NUL, then three strings each ended by a NUL: the client user
// name, the server user name, and the terminal type with its speed ("ansi/38400").
// The server answers with one NUL and the session begins. Each string is bounded:
// a start-up that does not begin with a NUL, or whose string runs past its bound,
// is malformed, and nothing after it is read. The bytes that follow the last NUL
// are already the caller's and are left for the line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// The longest each string may be, without its NUL. A board sends "tag:secret" as
// its client user name, so that field is the longest.
constexpr std::size_t rlogin_client_user_limit = 128;
constexpr std::size_t rlogin_server_user_limit = 64;
constexpr std::size_t rlogin_terminal_limit = 64;

class RloginStartup {
  public:
    enum class State {
        reading,    // more bytes are needed
        complete,   // all three strings have come
        malformed,  // no leading NUL, or a string past its bound
    };

    // Take bytes until the start-up is complete or malformed; the count taken. What
    // is not taken (after the last NUL) is the caller's. Once complete or malformed,
    // nothing more is taken.
    std::size_t feed(std::string_view bytes);

    State state() const { return state_; }
    const std::string& client_user() const { return fields_[0]; }
    const std::string& server_user() const { return fields_[1]; }
    // The terminal type and speed as sent, e.g. "ansi/38400".
    const std::string& terminal() const { return fields_[2]; }
    // The terminal type: the terminal string before its '/'.
    std::string terminal_type() const;
    // The speed after the terminal string's '/': 0 when there is none, it is not a
    // number, or it is above 4,000,000,000.
    long terminal_speed() const;

  private:
    State state_ = State::reading;
    bool opened_ = false;  // the leading NUL has come
    int field_ = 0;        // the string being read: 0 client user, 1 server user, 2 terminal
    std::string fields_[3];
};

}  // namespace platform
