// The rlogin line on a loopback TCP connection and a local socket pair: the
// start-up read and answered, the caller's bytes behind it, raw bytes both ways,
// the deadline, a hang-up, and a close that hands the door's last bytes over.
#include "platform/rlogin_line.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/door_error.h"
#include "tests/support/line_reading.h"
#include "tests/support/socket_connection.h"

namespace {

using namespace std::string_literals;
using Clock = std::chrono::steady_clock;
using platform::RloginOutcome;
using socket_test::Connection;
using socket_test::Transport;

constexpr Transport transports[] = {Transport::local_pair, Transport::tcp_loopback};
constexpr std::chrono::milliseconds deadline{1500};

void send_all(int fd, const std::string& bytes) {
    ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
}

// What arrives at `fd` until it ends or `limit_ms` passes.
std::string receive_to_end(int fd, int limit_ms = 3000) {
    std::string got;
    Clock::time_point until = Clock::now() + std::chrono::milliseconds(limit_ms);
    while (Clock::now() < until) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0)
            continue;
        char chunk[4096];
        ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            break;
        got.append(chunk, static_cast<std::size_t>(n));
    }
    return got;
}

long milliseconds_since(Clock::time_point start) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

TEST(RloginLineTest, TheStartupIsAnsweredAndRawBytesFollowBothWays) {
    for (Transport t : transports) {
        SCOPED_TRACE(socket_test::name_of(t));
        Connection c(t);
        // The start-up in two pieces, the caller's first bytes behind it.
        std::thread client([&] {
            send_all(c.caller(), "\0ALPHA:secret\0Jo"s);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            send_all(c.caller(), "hn\0ansi/2400\0\xff\xfb\x01"s);
        });
        platform::RloginConnection r = platform::open_rlogin_line(c.door(), deadline);
        client.join();
        ASSERT_EQ(r.outcome, RloginOutcome::started);
        EXPECT_EQ(r.startup.client_user(), "ALPHA:secret");
        EXPECT_EQ(r.startup.server_user(), "John");
        EXPECT_EQ(r.startup.terminal(), "ansi/2400");
        if (t == Transport::tcp_loopback)
            EXPECT_TRUE(r.peer.starts_with("127.0.0.1 port ")) << r.peer;
        else
            EXPECT_EQ(r.peer, "a local socket");
        EXPECT_EQ(line_test::read_from_line(*r.line, 3), "\xff\xfb\x01"s);
        send_all(c.caller(), "\xff\xff"s);
        EXPECT_EQ(line_test::read_from_line(*r.line, 2), "\xff\xff"s);
        r.line->write(
            "a\xff"
            "b\r\n"s);
        EXPECT_TRUE(r.line->carrier());
        r.line->close();
        // The NUL, then the door's bytes as they stand; then the connection ends.
        EXPECT_EQ(receive_to_end(c.caller()),
                  "\0a\xff"
                  "b\r\n"s);
    }
}

TEST(RloginLineTest, AStartupThatDoesNotComeEndsAtTheDeadline) {
    for (Transport t : transports) {
        SCOPED_TRACE(socket_test::name_of(t));
        Connection c(t);
        send_all(c.caller(), "\0ALPHA:secret\0John\0ansi"s);
        Clock::time_point start = Clock::now();
        platform::RloginConnection r = platform::open_rlogin_line(c.door(), deadline);
        long waited = milliseconds_since(start);
        EXPECT_EQ(r.outcome, RloginOutcome::timed_out);
        EXPECT_GE(waited, 1450);
        EXPECT_LT(waited, 3000);
        ASSERT_TRUE(r.line);
        r.line->write("no\r\n");
        r.line->close();
        EXPECT_EQ(receive_to_end(c.caller()), "no\r\n");
    }
}

TEST(RloginLineTest, AMalformedStartupOrAHangUpEndsAtOnce) {
    struct Case {
        const char* name;
        std::string sent;
        bool hang_up;
        RloginOutcome outcome;
    };
    const Case cases[] = {
        {"no leading NUL", "ALPHA:secret\0"s, false, RloginOutcome::malformed},
        {"over-long", "\0"s + std::string(300, 'x'), false, RloginOutcome::malformed},
        {"hang-up", "\0ALPHA:se"s, true, RloginOutcome::hung_up},
        {"hang-up before a byte", "", true, RloginOutcome::hung_up},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Connection c(Transport::tcp_loopback);
        if (!k.sent.empty())
            send_all(c.caller(), k.sent);
        if (k.hang_up)
            c.close_caller();
        Clock::time_point start = Clock::now();
        platform::RloginConnection r = platform::open_rlogin_line(c.door(), deadline);
        EXPECT_EQ(r.outcome, k.outcome);
        EXPECT_LT(milliseconds_since(start), 1000);
        EXPECT_FALSE(r.startup.state() == platform::RloginStartup::State::complete);
    }
}

// Closing waits for a client that neither sends nor closes: a caller's for the
// slow line's margin, one whose start-up never came complete (no board's) for a
// moment only, so that a stalled stranger holds the door no longer than needed;
// a client that closes at once is let go at once. The door's bytes reach every
// client whole, the bytes a malformed start-up left unread included (they are
// read, not reset).
TEST(RloginLineTest, ClosingWaitsForTheClientLongerForACallerThanForAStranger) {
    struct Case {
        const char* name;
        std::string sent;
        RloginOutcome outcome;
        bool client_closes;
        long at_least_ms;
        long at_most_ms;
    };
    const Case cases[] = {
        {"a caller who stays", "\0ALPHA:secret\0John\0ansi\0"s, RloginOutcome::started, false, 950,
         1400},
        {"a caller who closes", "\0ALPHA:secret\0John\0ansi\0"s, RloginOutcome::started, true, 0,
         300},
        {"a start-up too slow", "\0ALPHA:secret\0Jo"s, RloginOutcome::timed_out, false, 200, 600},
        // More than one read takes: the rest waits unread in the socket.
        {"a malformed start-up and more", "GET /" + std::string(4000, 'x'),
         RloginOutcome::malformed, false, 200, 600},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Connection c(Transport::tcp_loopback);
        send_all(c.caller(), k.sent);
        platform::RloginConnection r = platform::open_rlogin_line(c.door(), deadline);
        ASSERT_EQ(r.outcome, k.outcome);
        r.line->write("bye\r\n");
        std::string received;
        std::thread client([&] {
            received = receive_to_end(c.caller());
            if (k.client_closes)
                c.close_caller();
        });
        Clock::time_point start = Clock::now();
        r.line->close();
        long waited = milliseconds_since(start);
        if (!k.client_closes)
            c.close_caller();
        client.join();
        EXPECT_GE(waited, k.at_least_ms);
        EXPECT_LE(waited, k.at_most_ms);
        EXPECT_EQ(received, (k.outcome == RloginOutcome::started ? "\0"s : ""s) + "bye\r\n");
    }
}

TEST(RloginLineTest, ADescriptorThatIsNoSocketIsError68) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    int code = 0;
    try {
        platform::open_rlogin_line(fds[0], deadline);
    } catch (const DoorError& e) {
        code = e.code;
    }
    EXPECT_EQ(code, 68);
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST(RloginLineTest, PortNames) {
    EXPECT_EQ(platform::rlogin_port_descriptor("RLOGIN:0"), 0);
    EXPECT_EQ(platform::rlogin_port_descriptor("RLOGIN:17"), 17);
    EXPECT_EQ(platform::rlogin_port_descriptor("RLOGIN:999999999"), 999999999);
    for (const char* port : {"RLOGIN:", "RLOGIN:-1", "RLOGIN:1x", "rlogin:0", "RLOGIN:1234567890",
                             "TELNET:0", "RLOGIN: 0", "STDIO"})
        EXPECT_EQ(platform::rlogin_port_descriptor(port), -1) << port;
}

}  // namespace
