// The serial line to the caller, opened by port name, speed and framing.
//
// Port names: "COM1" and "COM2" (COMn is /dev/ttyS(n-1)), a device path beginning
// with "/" (USB adapters, pseudo-terminals, "/dev/fd/n" for a serial device the board
// has open as descriptor n), "STDIO" for the caller on standard input and output, or
// "TELNET:n" for the caller on the connected TCP socket the board has open as
// descriptor n, spoken to in telnet (a socket has no speed or framing). Carrier is
// the modem's DCD where the line has modem signals and otherwise the presence of the
// far end. Opening and writing never wait for carrier, and closing never drops DTR:
// the caller goes back to the board.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

class SerialLine {
  public:
    virtual ~SerialLine() = default;
    // Send the bytes in as few writes as possible; a passing EIO is retried a few
    // times while carrier is present, then thrown as error 57. A caller who takes
    // nothing holds a write no longer than the allowance (limit_write_wait); what
    // does not fit by then is dropped.
    virtual void write(std::string_view bytes) = 0;
    // From now, writes wait for room at most `longest` in all: the time to the
    // session's next deadline, after which its watch ends the session.
    virtual void limit_write_wait(std::chrono::milliseconds longest) = 0;
    virtual bool input_waiting() = 0;
    // One byte, or -1 when none is waiting.
    virtual int read_byte() = 0;
    // Drop what the caller has sent that the door has not read: the keys he typed
    // before the door had anything to show him. The line's protocol still has its
    // bytes (telnet commands among them are decoded and answered), and a hang-up
    // among them is kept: the line reports no carrier after it as before.
    virtual void discard_input() = 0;
    virtual bool carrier() = 0;
    virtual void raise_dtr() = 0;
    // The descriptor to poll for the caller's input, or -1.
    virtual int wait_fd() = 0;
    // How often a wait for input must wake to look at carrier, in milliseconds: 0
    // where losing the caller wakes a poll on wait_fd() by itself (a pseudo-terminal,
    // a pipe, standard I/O, a socket, a line with no descriptor); a tick where carrier
    // is the modem's DCD, which only asking the port tells.
    virtual int carrier_tick_ms() { return 0; }
    // The door owns the connection (no board negotiated it): ask a telnet client for
    // character mode, the door echoing. Nothing on a line that is not telnet.
    virtual void offer_character_mode() {}
    // Wait, bounded, until what was written can have reached the caller's side, since
    // a board may stop relaying the door's output the moment the door has gone: not
    // at all once the line has hung up or the run has been signalled to end. Nothing
    // where closing delivers by itself (a serial device, the door's own connection).
    virtual void deliver() {}
    virtual void close() = 0;
};

// Open the line; `eight_bit` chooses 8N1, otherwise 7E1. Throws DoorError (68 for an
// unknown device, 5 for a speed the driver cannot set).
std::unique_ptr<SerialLine> open_serial_line(const std::string& port, long speed, bool eight_bit);
// The caller on the connected stream socket `fd` that the board has open, in telnet.
// The descriptor stays the board's: closing the line leaves it open. Throws
// DoorError 68 when `fd` is not an open stream socket.
std::unique_ptr<SerialLine> open_socket_line(int fd);
// Whether `port` is a line the board hands over already open (standard I/O, a
// telnet socket), which the door can speak on before it knows the caller's speed.
bool port_handed_over(const std::string& port);
// Whether standard error is the caller's line on `port` itself (standard I/O on his
// terminal or connection, the connection under inetd): a line meant for the sysop
// must not go there.
bool standard_error_reaches_caller(const std::string& port);
// Whether `port` names the terminal or connection of standard input or output
// itself (a board that hands the door the caller's terminal as all three and names
// it again, as TELNET:0 or a device path): the sysop's screen must not be drawn
// there.
bool port_is_console(const std::string& port);
// Carrier on a port that is not open yet, without disturbing its DTR.
bool port_carrier(const std::string& port);
// What the door's descriptor `fd` is as a caller's line, looked at without touching
// it: none (not open, or neither of the others), a connected stream socket, or a
// terminal device.
enum class DescriptorLine { none, stream_socket, terminal };
DescriptorLine descriptor_line(int fd);
// Raise DTR on a port (nothing where the line has no modem signals).
void raise_dtr_on_port(const std::string& port);

}  // namespace platform
