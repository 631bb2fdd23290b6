// The real program with Debian's own telnet client on a connection that no board
// negotiated (TELNET:n on configuration line 4, a DORINFO1.DEF): the door's offer of
// character mode puts the client out of line mode, so one key without Enter ends
// the pause and the key at the menu is echoed once, by the door alone. The client
// runs on a pseudo-terminal of the test's, as a caller's terminal would hold it.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "tests/support/caller_bytes.h"
#include "tests/support/child_process.h"
#include "tests/support/door_harness.h"
#include "tests/support/pty_pair.h"

namespace {

using namespace door_test;

constexpr const char* telnet_client = "/usr/bin/telnet";

// A listening TCP socket on the loopback address, at a port the system chose.
struct Listener {
    int fd = -1;
    int port = 0;
    Listener() {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            ::listen(fd, 1) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            return;
        port = ntohs(address.sin_port);
    }
    ~Listener() {
        if (fd >= 0)
            ::close(fd);
    }
    // The connection that comes within `limit_ms`, or -1.
    int accept_one(int limit_ms) const {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, limit_ms) <= 0)
            return -1;
        return ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
    }
};

TEST(TelnetClientTest, OneKeyEndsThePauseAndTheMenuKeyIsEchoedOnce) {
    using namespace caller_bytes;
    if (::access(telnet_client, X_OK) != 0)
        GTEST_SKIP() << telnet_client << " is not installed (Debian's package telnet)";
    Listener listener;
    ASSERT_NE(listener.port, 0);

    // The caller's terminal and his telnet client on it.
    PtyPair terminal;
    std::string port = std::to_string(listener.port);
    pid_t client = child_test::start_child(
        terminal.slave(), terminal.slave(), {terminal.master(), listener.fd},
        [&] {
            ::dup2(STDOUT_FILENO, STDERR_FILENO);
            ::execl(telnet_client, "telnet", "127.0.0.1", port.c_str(), nullptr);
            return 127;
        },
        true);
    terminal.close_slave();
    Transcript caller(terminal.master());
    int connection = listener.accept_one(5000);
    ASSERT_GE(connection, 0);

    DoorDirectory directory;
    write_board_files(directory, "TELNET:" + std::to_string(connection));
    PtyPair console;
    auto door = start_on_console(directory, console, {"1"}, false, connection);
    ::close(connection);  // the door owns the connection now
    Transcript screen(console.master());

    std::size_t at = caller.wait_for(pause_prompt(), 0, 5000);
    ASSERT_NE(at, std::string::npos) << caller.text();
    pty_test::write_all(terminal.master(), " ");
    at = caller.wait_for(text("1;31", std::string(20, ' ') + "What is your sign? ") +
                             color("1;31"),
                         at, 5000);
    ASSERT_NE(at, std::string::npos) << "the pause waits for Enter: " << caller.text();
    pty_test::write_all(terminal.master(), "G");
    // The door's echo, then the colour of the lines after it: no local echo first.
    std::string after_key = "G" + color("1;31") + "\r" + reset;
    std::size_t echoed = caller.wait_for(after_key, at, 5000);
    EXPECT_EQ(echoed, at + after_key.size()) << caller.text().substr(at);

    at = caller.wait_for(pause_prompt(), at, 5000);
    ASSERT_NE(at, std::string::npos) << caller.text();
    pty_test::write_all(terminal.master(), " ");
    at = caller.wait_for("may your stars be kind!", at, 5000);
    ASSERT_NE(at, std::string::npos) << caller.text();
    EXPECT_TRUE(door->wait_end(5000).exited_with_zero());
    // The client reports the end in plain attributes: the door's last bytes reset them.
    std::size_t closed = caller.wait_for("Connection closed by foreign host.", at, 5000);
    EXPECT_NE(closed, std::string::npos) << caller.text().substr(at);
    std::string tail = caller.text().substr(at);
    std::size_t last_sequence = tail.rfind("\x1b[");
    ASSERT_NE(last_sequence, std::string::npos);
    EXPECT_EQ(tail.substr(last_sequence, reset.size()), reset);
    caller.stop();
    screen.stop();
    EXPECT_NE(child_test::wait_child(client, 5000), -1) << "the client did not end";
}

}  // namespace
