// The socket line on real sockets, a local socket pair and a loopback TCP
// connection: the caller's telnet bytes in, the door's bytes out, hang-up and reset,
// the waits, and the "TELNET:n" port.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/door_error.h"
#include "platform/process.h"
#include "platform/serial_line.h"
#include "tests/support/line_reading.h"
#include "tests/support/pty_pair.h"
#include "tests/support/socket_connection.h"

namespace {

using namespace std::string_literals;
using Clock = std::chrono::steady_clock;
using line_test::read_from_line;
using platform::SerialLine;
using socket_test::Connection;
using socket_test::name_of;
using socket_test::Transport;

constexpr Transport transports[] = {Transport::local_pair, Transport::tcp_loopback};

void send_all(int fd, const std::string& bytes) {
    ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
}

// Wait until the door's end has something to read, so that a look at the line
// without waiting finds what was sent.
void wait_readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 2000), 1);
}

std::string all_byte_values() {
    std::string bytes;
    for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
    return bytes;
}

long timed_wait(SerialLine& line, int timeout_ms) {
    Clock::time_point start = Clock::now();
    platform::wait_for_input(&line, timeout_ms);
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

int error_code_of_open(const std::string& port) {
    try {
        platform::open_serial_line(port, 2400, true);
    } catch (const DoorError& e) {
        return e.code;
    }
    return 0;
}

TEST(SocketLineTest, TheCallersTelnetBytesGiveExactlyHisData) {
    for (Transport t : transports) {
        SCOPED_TRACE(name_of(t));
        Connection c(t);
        ASSERT_GE(c.door(), 0);
        auto line = platform::open_serial_line(c.port(), 2400, true);
        EXPECT_EQ(line->carrier_tick_ms(), 0);
        // Negotiation split between two sends, a subnegotiation with a doubled IAC,
        // commands, a doubled IAC as data, and the three forms of Enter.
        send_all(c.caller(), "\xff\xfd\x01\xff\xfb"s);
        send_all(c.caller(),
                 "\x1f\xff\xfa\x1f\x00\x50\xff\xff\x00\x19\xff\xf0"
                 "a\xff\xf1\xff\xff"
                 "b\r\0c\r\nd\xff\xf9\r"s);
        EXPECT_EQ(read_from_line(*line, 8),
                  "a\xff"
                  "b\rc\rd\r"s);
        send_all(c.caller(), "\ne"s);
        EXPECT_EQ(read_from_line(*line, 1), "e");
        EXPECT_FALSE(line->input_waiting());
        EXPECT_TRUE(line->carrier());
    }
}

// Negotiation alone is no input, and the wait does not wake for it again once it has
// been taken.
TEST(SocketLineTest, NegotiationAloneIsNoInput) {
    for (Transport t : transports) {
        SCOPED_TRACE(name_of(t));
        Connection c(t);
        auto line = platform::open_serial_line(c.port(), 2400, true);
        send_all(c.caller(),
                 "\xff\xfb\x18\xff\xfa\x18\x00"
                 "ANSI\xff\xf0\xff\xf1"s);
        wait_readable(c.door());
        EXPECT_FALSE(line->input_waiting());
        EXPECT_EQ(line->read_byte(), -1);
        long waited = timed_wait(*line, 300);
        EXPECT_GE(waited, 290);
        EXPECT_LT(waited, 1500);
        EXPECT_TRUE(line->carrier());
    }
}

// A key behind a long subnegotiation (a client's environment, say) is there at the
// first look, as a key alone would be.
TEST(SocketLineTest, AKeyBehindALongSubnegotiationIsInputAtOnce) {
    for (Transport t : transports) {
        SCOPED_TRACE(name_of(t));
        Connection c(t);
        auto line = platform::open_serial_line(c.port(), 2400, true);
        send_all(c.caller(), "\xff\xfa\x27\x00"s + std::string(3000, 'v') + "\xff\xf0k"s);
        wait_readable(c.door());
        EXPECT_TRUE(line->input_waiting());
        EXPECT_EQ(line->read_byte(), 'k');
        EXPECT_FALSE(line->input_waiting());
    }
}

// Only DO TIMING-MARK is answered; what the board may have negotiated is left alone.
TEST(SocketLineTest, OnlyATimingMarkRequestIsAnswered) {
    for (Transport t : transports) {
        SCOPED_TRACE(name_of(t));
        Connection c(t);
        auto line = platform::open_serial_line(c.port(), 2400, true);
        send_all(c.caller(), "\xff\xfd\x01\xff\xfb\x1f\xff\xfe\x03\xff\xfc\x00\xff\xfd\x06"s);
        wait_readable(c.door());
        EXPECT_FALSE(line->input_waiting());
        EXPECT_EQ(pty_test::drain(c.caller()), "\xff\xfb\x06"s);
        line->write("ok");
        EXPECT_EQ(pty_test::drain(c.caller()), "ok");
    }
}

TEST(SocketLineTest, TheDoorsBytesGoOutWith0xFFDoubled) {
    for (Transport t : transports) {
        SCOPED_TRACE(name_of(t));
        Connection c(t);
        auto line = platform::open_serial_line(c.port(), 2400, true);
        line->write(all_byte_values() + "\r\n\x1b[2J\r");
        line->write("\xff\xff");
        std::string expected = all_byte_values() + "\xff\r\n\x1b[2J\r\xff\xff\xff\xff";
        EXPECT_EQ(pty_test::read_bytes(c.caller(), expected.size()), expected);
        EXPECT_EQ(pty_test::drain(c.caller(), 100), "");
    }
}

// Far more than the socket holds, to a caller who starts reading late: the line
// waits for room, and every byte arrives once and in order.
TEST(SocketLineTest, ATextLongerThanTheSocketHoldsArrivesWhole) {
    for (Transport t : transports) {
        SCOPED_TRACE(name_of(t));
        Connection c(t);
        auto line = platform::open_serial_line(c.port(), 2400, true);
        std::string text, expected;
        for (int i = 0; text.size() < 1000000; ++i) {
            text += std::to_string(i) + "\xff ";
            expected += std::to_string(i) + "\xff\xff ";
        }
        std::string received;
        std::thread caller([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            received = pty_test::read_bytes(c.caller(), expected.size(), 5000);
        });
        line->write(text);
        caller.join();
        EXPECT_EQ(received.size(), expected.size());
        EXPECT_TRUE(received == expected);
    }
}

enum class HangUp { close, reset };

struct HangUpCase {
    const char* name;
    Transport transport;
    HangUp how;
};

const HangUpCase hang_up_cases[] = {
    {"local pair closed", Transport::local_pair, HangUp::close},
    {"TCP closed", Transport::tcp_loopback, HangUp::close},
    {"TCP reset", Transport::tcp_loopback, HangUp::reset},
};

void hang_up(Connection& c, HangUp how) {
    if (how == HangUp::close)
        c.close_caller();
    else
        c.reset_caller();
}

// The caller goes: the line reports no carrier and offers no descriptor, and
// sending to him fails nothing (without MSG_NOSIGNAL the SIGPIPE would end this
// test program).
TEST(SocketLineTest, AHangUpEndsCarrierAndWritingToItIsNoFailure) {
    for (const HangUpCase& h : hang_up_cases) {
        SCOPED_TRACE(h.name);
        Connection c(h.transport);
        auto line = platform::open_serial_line(c.port(), 2400, true);
        EXPECT_TRUE(line->carrier());
        hang_up(c, h.how);
        wait_readable(c.door());
        // Written before the line has looked at carrier: the first send over TCP may
        // still be taken, the next meets the caller's reset.
        for (int i = 0; i < 3; ++i) {
            EXPECT_NO_THROW(line->write("are you there?\r\n"));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_FALSE(line->carrier());
        EXPECT_EQ(line->wait_fd(), -1);
        EXPECT_FALSE(line->input_waiting());
        EXPECT_NO_THROW(line->raise_dtr());
        // A wait on the line that has gone ends at once: nothing could wake it, and
        // the door's carrier check after the wait ends the session.
        EXPECT_LT(timed_wait(*line, 10000), 100);
    }
}

// What the caller sent before he closed is still read; carrier ends after it.
TEST(SocketLineTest, BytesSentBeforeTheCallerClosedAreReadFirst) {
    for (Transport t : transports) {
        SCOPED_TRACE(name_of(t));
        Connection c(t);
        auto line = platform::open_serial_line(c.port(), 2400, true);
        send_all(c.caller(), "xy\xff\xfb\x01"s);
        c.close_caller();
        wait_readable(c.door());
        EXPECT_TRUE(line->carrier());
        EXPECT_EQ(read_from_line(*line, 2), "xy");
        EXPECT_FALSE(line->carrier());
    }
}

// A wait given a long timeout ends as soon as the caller types or goes.
TEST(SocketLineTest, ALongWaitEndsPromptlyOnInputAndOnHangUp) {
    enum class Event { key, close, reset };
    struct WakeCase {
        const char* name;
        Transport transport;
        Event event;
    };
    const WakeCase cases[] = {
        {"key, local pair", Transport::local_pair, Event::key},
        {"key, TCP", Transport::tcp_loopback, Event::key},
        {"close, local pair", Transport::local_pair, Event::close},
        {"close, TCP", Transport::tcp_loopback, Event::close},
        {"reset, TCP", Transport::tcp_loopback, Event::reset},
    };
    for (const WakeCase& w : cases) {
        SCOPED_TRACE(w.name);
        Connection c(w.transport);
        auto line = platform::open_serial_line(c.port(), 2400, true);
        std::thread caller([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (w.event == Event::key)
                send_all(c.caller(), "k");
            else
                hang_up(c, w.event == Event::close ? HangUp::close : HangUp::reset);
        });
        long waited = timed_wait(*line, 10000);
        caller.join();
        EXPECT_GE(waited, 80);
        EXPECT_LT(waited, 1500);
        if (w.event == Event::key) {
            EXPECT_EQ(line->read_byte(), 'k');
            EXPECT_TRUE(line->carrier());
        } else {
            EXPECT_FALSE(line->carrier());
        }
    }
}

// The board's descriptor is left as it was found: open, its flags unchanged, still
// carrying bytes to the caller after the line is closed.
TEST(SocketLineTest, ClosingLeavesTheBoardsDescriptorAsItWas) {
    Connection c(Transport::tcp_loopback);
    int flags = ::fcntl(c.door(), F_GETFL);
    auto line = platform::open_socket_line(c.door());
    line->write("door\r\n");
    line->close();
    line->close();
    EXPECT_EQ(::fcntl(c.door(), F_GETFL), flags);
    EXPECT_FALSE(line->carrier());
    EXPECT_EQ(line->wait_fd(), -1);
    EXPECT_EQ(line->read_byte(), -1);
    line.reset();
    send_all(c.door(), "board\r\n");
    EXPECT_EQ(pty_test::read_bytes(c.caller(), 13), "door\r\nboard\r\n");
}

TEST(SocketLineTest, APortThatNamesNoStreamSocketIsDeviceUnavailable) {
    pty_test::PtyPair pty;
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    int datagram = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(datagram, 0);
    int closed = ::dup(pipe_fds[0]);
    ::close(closed);
    for (const std::string& port :
         {"TELNET:" + std::to_string(pipe_fds[0]), "TELNET:" + std::to_string(datagram),
          "TELNET:" + std::to_string(closed), "TELNET:" + std::to_string(pty.slave()), "TELNET:"s,
          "TELNET:x"s, "TELNET:-3"s, "TELNET: 3"s, "TELNET:1234567890"s, "telnet:3"s}) {
        SCOPED_TRACE(port);
        EXPECT_EQ(error_code_of_open(port), error_code::device_unavailable);
        EXPECT_FALSE(platform::port_carrier(port));
    }
    EXPECT_THROW(platform::open_socket_line(pipe_fds[1]), DoorError);
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    ::close(datagram);
}

// What a board's DOOR32.SYS handle is to the door: a connected stream socket, a
// terminal, or none (a pipe, a datagram socket, a plain file, a closed descriptor,
// a negative number), looked at without touching any of them.
TEST(SocketLineTest, ADescriptorIsASocketATerminalOrNoLine) {
    using platform::DescriptorLine;
    pty_test::PtyPair pty;
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    int datagram = ::socket(AF_INET, SOCK_DGRAM, 0);
    int plain = ::open("/proc/self/exe", O_RDONLY);
    int closed = ::dup(pipe_fds[0]);
    ::close(closed);
    for (Transport t : transports) {
        Connection c(t);
        EXPECT_EQ(platform::descriptor_line(c.door()), DescriptorLine::stream_socket) << name_of(t);
    }
    EXPECT_EQ(platform::descriptor_line(pty.slave()), DescriptorLine::terminal);
    EXPECT_EQ(platform::descriptor_line(pty.master()), DescriptorLine::terminal);
    for (int fd : {pipe_fds[0], pipe_fds[1], datagram, plain, closed, -1}) {
        EXPECT_EQ(platform::descriptor_line(fd), DescriptorLine::none) << fd;
    }
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    ::close(datagram);
    ::close(plain);
}

// The carrier test before the line is open looks without taking the caller's bytes;
// raising DTR on a socket does nothing.
TEST(SocketLineTest, PortCarrierLooksWithoutTakingTheCallersBytes) {
    for (Transport t : transports) {
        SCOPED_TRACE(name_of(t));
        Connection c(t);
        EXPECT_TRUE(platform::port_carrier(c.port()));
        send_all(c.caller(), "abc");
        wait_readable(c.door());
        EXPECT_TRUE(platform::port_carrier(c.port()));
        EXPECT_NO_THROW(platform::raise_dtr_on_port(c.port()));
        EXPECT_EQ(pty_test::drain(c.caller(), 100), "");
        {
            auto line = platform::open_serial_line(c.port(), 2400, true);
            EXPECT_EQ(read_from_line(*line, 3), "abc");
        }
        c.close_caller();
        wait_readable(c.door());
        EXPECT_FALSE(platform::port_carrier(c.port()));
    }
}

}  // namespace
