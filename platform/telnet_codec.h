// The telnet protocol (RFC 854) of a caller on a socket, as bytes: commands and
// option negotiation taken out of what he sends, 0xFF doubled in what he is sent.
//
// The board negotiated the connection before it started the door, and the door does
// not know what was agreed. So it renegotiates nothing and answers no option (where
// no board negotiated, the door only offers character mode, and the client's answers
// to that offer need no reply either): an
// IAC DO or WILL that arrives may be the client's late answer to the board's own
// request, and refusing it would undo what the board set up (echo, binary mode).
// Not answering cannot hang a client: negotiation is asynchronous, and a request
// left unanswered leaves the option as it was. The one exception is DO TIMING-MARK
// (RFC 860), which is a request for a reply and no state: a client may discard
// output until the reply comes, so it is answered with WILL TIMING-MARK every time,
// and the client never answers that. Are You There is not answered: the answer would
// be text in the middle of the door's screen.
//
// Output is the door's bytes with each 0xFF doubled and nothing else changed, so a
// visit over telnet is byte for byte the visit over a serial line. Besides its CR LF
// line ends the door sends CRs not followed by LF (before the colour reset of a line
// end, after a clear-screen sequence or a bell). RFC 854 would have those followed
// by NUL, but boards commonly put the connection in binary mode (RFC 856), where that
// rule does not hold, and clients take a bare CR as a carriage return either way.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Telnet bytes from the caller to his data bytes, fed in pieces as they are read;
// a command split between two pieces decodes as if it came in one.
//
// Taken out: IAC with any command (NOP, GA, AYT, IP, ...), IAC WILL/WONT/DO/DONT
// with its option, IAC SB ... IAC SE (an IAC IAC inside belongs to the
// subnegotiation). IAC IAC is one 0xFF; an IAC before a byte that is no command is
// dropped and the byte kept. CR NUL and CR LF are one CR (one Enter); a CR followed
// by anything else is a CR and that byte. Commands between a CR and its NUL or LF do
// not separate them: they are not data.
class TelnetDecoder {
  public:
    // Decode `bytes`, appending the caller's data to `data` and what the door must
    // send him in answer to `replies` (telnet bytes, sent as they stand).
    void feed(std::string_view bytes, std::string& data, std::string& replies);

  private:
    enum class State {
        data,        // between commands
        command,     // after IAC
        option,      // after IAC WILL, WONT, DO or DONT: the option code is next
        sub,         // inside IAC SB ... IAC SE
        sub_command  // after an IAC inside a subnegotiation
    };
    void command_byte(unsigned char b, std::string& data);
    void data_byte(unsigned char b, std::string& data);

    State state_ = State::data;
    unsigned char verb_ = 0;  // WILL, WONT, DO or DONT while state_ is option
    bool after_cr_ = false;   // the last data byte was a CR: a NUL or LF now is its pair
};

// IAC WILL ECHO, IAC WILL SGA (RFC 857, 858): the offer of character mode that the
// door makes where it owns the connection, no board having negotiated it.
std::string telnet_character_mode_offer();

// The door's bytes as telnet bytes: each 0xFF doubled.
std::string telnet_encode(std::string_view bytes);

}  // namespace platform
