// Scripted rlogin callers for a door server at any address, for the CI leg that
// runs the door server's units under a booted systemd (.ci/systemd-container): a
// whole visit, a refused board, a burst of callers at once, callers held at the
// title, the listener's limit of connections from one address, floods of
// connections, silent and stalled connections (what they cost a board's caller),
// a caller who thinks, one who floods the door with keys, and SIDERIX.DAT's
// records as lines of text. Each command prints
// what the leg compares and ends with status 1 and a line on standard error when
// the door server does not behave.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/rlogin_listener.h"

namespace {

using namespace std::string_literals;
using rlogin_test::Client;
using rlogin_test::startup;
using Clock = std::chrono::steady_clock;

// What the caller sees first: the start-up's NUL, the clear and the title's line.
const std::string visit_start = "\0\x1b[2J\x1b[H\r\x1b[0;1;5;37;40m"s + std::string(30, ' ') +
                                "Your Daily Horoscope!\r\x1b[0m\n";
// What he sees last: the closing remark and the reset of his attributes.
const std::string visit_end = "Thanks for calling, and may your stars be kind!\r\x1b[0m\n\x1b[0m";
const std::string refusal = "\0This door server does not know your board.\r\n"s;

// The door server: its address and port as given on the command line.
struct Server {
    std::string address;
    std::string port;

    // A new connection to it, from the IPv4 address `from` when one is given, or -1.
    int connect(const std::string& from = "") const {
        addrinfo hints{};
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
        addrinfo* found = nullptr;
        if (::getaddrinfo(address.c_str(), port.c_str(), &hints, &found) != 0)
            return -1;
        int fd = ::socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in source{};
        source.sin_family = AF_INET;
        if (fd >= 0 && !from.empty() &&
            (::inet_pton(AF_INET, from.c_str(), &source.sin_addr) != 1 ||
             ::bind(fd, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0)) {
            ::close(fd);
            fd = -1;
        }
        if (fd >= 0 && ::connect(fd, found->ai_addr, found->ai_addrlen) != 0) {
            ::close(fd);
            fd = -1;
        }
        ::freeaddrinfo(found);
        if (fd >= 0) {
            int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        }
        return fd;
    }

    // A connection to it from the IPv4 address `from` begun without waiting for
    // its answer (a descriptor to poll for writing), or -1.
    int start_connect(const std::string& from) const {
        sockaddr_in source{}, target{};
        source.sin_family = target.sin_family = AF_INET;
        target.sin_port = htons(static_cast<uint16_t>(std::stoi(port)));
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0 || ::inet_pton(AF_INET, from.c_str(), &source.sin_addr) != 1 ||
            ::inet_pton(AF_INET, address.c_str(), &target.sin_addr) != 1 ||
            ::bind(fd, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0 ||
            (::connect(fd, reinterpret_cast<sockaddr*>(&target), sizeof target) != 0 &&
             errno != EINPROGRESS)) {
            if (fd >= 0)
                ::close(fd);
            return -1;
        }
        return fd;
    }
};

// The local port of a connection, which the door's log names.
int local_port(int fd) {
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        return -1;
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
    return ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
}

int fail(const std::string& why) {
    std::fprintf(stderr, "rlogin_callers: %s\n", why.c_str());
    return 1;
}

// The visible form of received bytes, for a message.
std::string shown(const std::string& bytes) {
    std::string text;
    for (char c : bytes) {
        unsigned char b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b < 0x7F) {
            text += c;
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", b);
            text += escape;
        }
    }
    return text;
}

// A caller's visit from the title through the pause, the sign menu and the
// closing: whether it ran to the door's closing of the connection.
bool visit(Client& c, char sign_letter) {
    std::size_t at = c.wait_for("ANY KEY", 0, 30000);
    if (at == std::string::npos || !c.send(" "))
        return false;
    at = c.wait_for("What is your sign? ", at, 30000);
    if (at == std::string::npos || !c.send(std::string(1, sign_letter)))
        return false;
    at = c.wait_for("ANY KEY", at, 30000);
    if (at == std::string::npos || !c.send(" "))
        return false;
    return c.wait_closed(30000);
}

// One whole visit of `name` choosing `sign_letter`: the first and the last bytes he
// sees are the title's and the closing's. Prints the local port.
int whole_visit(const Server& server, const std::string& credentials, const std::string& name,
                char sign_letter) {
    Client c(server.connect());
    if (!c.connected())
        return fail("cannot connect to " + server.address + " port " + server.port);
    std::printf("%d\n", local_port(c.fd()));
    if (!c.send(startup(credentials, name, "ansi/38400")) || !visit(c, sign_letter))
        return fail("the visit did not run to its end; received: " + shown(c.received()));
    const std::string& got = c.received();
    if (got.substr(0, visit_start.size()) != visit_start)
        return fail("the visit did not begin with the title: " + shown(got.substr(0, 120)));
    if (got.size() < visit_end.size() || got.substr(got.size() - visit_end.size()) != visit_end)
        return fail("the visit did not end with the closing: " +
                    shown(got.substr(got.size() > 120 ? got.size() - 120 : 0)));
    return 0;
}

// A caller of a board the server refuses: the one refusing line, then the door
// closes the connection within 4 seconds. Prints the local port.
int refused(const Server& server, const std::string& credentials, const std::string& name) {
    Client c(server.connect());
    if (!c.connected())
        return fail("cannot connect to " + server.address + " port " + server.port);
    std::printf("%d\n", local_port(c.fd()));
    if (!c.send(startup(credentials, name, "ansi")))
        return fail("cannot send the start-up");
    if (!c.wait_closed(4000))
        return fail("the door did not close a refused connection within 4 s; received: " +
                    shown(c.received()));
    if (c.received() != refusal)
        return fail("a refused caller received " + shown(c.received()) + " instead of " +
                    shown(refusal));
    return 0;
}

// `count` callers "caller 0", "caller 1", ... at once: each waits at the title
// until all are there, so that all the doors run at once, then chooses the sign
// of his number (A, B, ... L, A, ...).
int burst(const Server& server, const std::string& credentials, int count) {
    std::atomic<int> at_title{0}, completed{0};
    std::atomic<bool> go_on{false};
    std::vector<std::thread> callers;
    for (int i = 0; i < count; ++i)
        callers.emplace_back([&, i] {
            Client c(server.connect());
            bool started = c.connected() &&
                           c.send(startup(credentials, "caller " + std::to_string(i), "ansi")) &&
                           c.wait_for("ANY KEY", 0, 30000) != std::string::npos;
            ++at_title;
            Clock::time_point until = Clock::now() + std::chrono::seconds(40);
            while (!go_on && Clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (started && visit(c, static_cast<char>('A' + i % 12)))
                ++completed;
        });
    Clock::time_point until = Clock::now() + std::chrono::seconds(40);
    while (at_title < count && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    go_on = true;
    for (std::thread& t : callers) t.join();
    if (completed != count)
        return fail(std::to_string(count - completed) + " of " + std::to_string(count) +
                    " callers at once did not complete their visits");
    return 0;
}

// `count` callers held at the title; with `one_more`, as many as the listener lets
// in from one address: one more is then closed at once without a byte. With a
// command, it runs while they are held (its failure is the whole's); then they
// hang up.
int hold(const Server& server, const std::string& credentials, int count, bool one_more,
         std::vector<char*> command) {
    std::vector<std::unique_ptr<Client>> held;
    for (int i = 0; i < count; ++i) {
        held.push_back(std::make_unique<Client>(server.connect()));
        Client& c = *held.back();
        if (!c.connected() || !c.send(startup(credentials, "held " + std::to_string(i), "ansi")))
            return fail("held caller " + std::to_string(i) + " could not connect");
    }
    for (int i = 0; i < count; ++i)
        if (held[i]->wait_for("ANY KEY", 0, 30000) == std::string::npos)
            return fail("held caller " + std::to_string(i) +
                        " did not reach the title; received: " + shown(held[i]->received()));
    if (one_more) {
        Clock::time_point start = Clock::now();
        Client extra(server.connect());
        if (!extra.connected())
            return fail("cannot connect to " + server.address + " port " + server.port);
        extra.send(startup(credentials, "one too many", "ansi"));
        if (!extra.wait_closed(1000))
            return fail("a connection beyond " + std::to_string(count) +
                        " from one address was not closed within 1 s");
        if (!extra.received().empty())
            return fail("a connection beyond the limit received " + shown(extra.received()));
        long took_ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        std::printf("connection %d closed after %ld ms\n", count + 1, took_ms);
        std::fflush(stdout);
    }
    if (!command.empty()) {
        command.push_back(nullptr);
        pid_t pid = ::fork();
        if (pid == 0) {
            ::execvp(command[0], command.data());
            ::_exit(127);
        }
        int status = 0;
        if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0)
            return fail(std::string("the command run while the callers were held failed: ") +
                        command[0]);
    }
    return 0;
}

// Connections one after another, each sending a byte no start-up begins with, until
// one is not served (refused, or closed without a byte) or `most` + 1 were: each
// served is refused with the one line. Prints how many were served.
int flood(const Server& server, int most) {
    int served = 0;
    for (; served <= most; ++served) {
        Client c(server.connect());
        if (!c.connected() || !c.send("x") || !c.wait_closed(4000))
            break;
        if (c.received().empty())
            break;
        if (c.received() != refusal.substr(1))
            return fail("flooding connection " + std::to_string(served + 1) + " received " +
                        shown(c.received()));
    }
    std::printf("%d\n", served);
    return 0;
}

// `count` connections opened and closed again at once, as fast as they go, as a
// flood from anywhere comes. Prints how many were opened.
int storm(const Server& server, int count) {
    int opened = 0;
    for (int i = 0; i < count; ++i) {
        Client c(server.connect());
        if (c.connected())
            ++opened;
    }
    std::printf("%d\n", opened);
    return 0;
}

long milliseconds_since(Clock::time_point start) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// A connection that sends nothing: how long until the server closes it (its
// bytes, a refusal say, are read and passed over). Prints the seconds; fails when
// it is still open after `limit_s`.
int silent(const Server& server, int limit_s) {
    Clock::time_point start = Clock::now();
    Client c(server.connect());
    if (!c.connected())
        return fail("cannot connect to " + server.address + " port " + server.port);
    bool closed = c.wait_closed(limit_s * 1000);
    double seconds = static_cast<double>(milliseconds_since(start)) / 1000.0;
    if (!closed)
        return fail("a silent connection was still open after " + std::to_string(limit_s) + " s");
    std::printf("%.1f\n", seconds);
    return 0;
}

// A whole visit of `name` choosing `sign_letter`, as whole_visit's, in which the
// caller thinks `think_s` seconds at the title before his first key and as long at
// the sign menu. Prints the seconds the visit took.
int thinking_visit(const Server& server, const std::string& credentials, const std::string& name,
                   char sign_letter, int think_s) {
    Clock::time_point start = Clock::now();
    Client c(server.connect());
    if (!c.connected())
        return fail("cannot connect to " + server.address + " port " + server.port);
    if (!c.send(startup(credentials, name, "ansi/38400")))
        return fail("cannot send the start-up");
    const auto think = std::chrono::seconds(think_s);
    std::size_t at = c.wait_for("ANY KEY", 0, 30000);
    if (at != std::string::npos) {
        std::this_thread::sleep_for(think);
        if (!c.send(" "))
            at = std::string::npos;
    }
    if (at != std::string::npos)
        at = c.wait_for("What is your sign? ", at, 30000);
    if (at != std::string::npos) {
        std::this_thread::sleep_for(think);
        if (!c.send(std::string(1, sign_letter)))
            at = std::string::npos;
    }
    if (at != std::string::npos)
        at = c.wait_for("ANY KEY", at, 30000);
    if (at == std::string::npos || !c.send(" ") || !c.wait_closed(30000))
        return fail("a caller who thought " + std::to_string(think_s) +
                    " s was cut; received: " + shown(c.received().substr(0, 200)));
    const std::string& got = c.received();
    if (got.substr(0, visit_start.size()) != visit_start || got.size() < visit_end.size() ||
        got.substr(got.size() - visit_end.size()) != visit_end)
        return fail("the thinking caller's visit did not run from the title to the closing: " +
                    shown(got.substr(0, 120)));
    std::printf("%.1f\n", static_cast<double>(milliseconds_since(start)) / 1000.0);
    return 0;
}

// How long a board's caller "name" from `from` waits from his connection to the
// title's first line, or -1 when it did not come within 30 s. He then hangs up.
long title_delay(const Server& server, const std::string& credentials, const std::string& name,
                 const std::string& from = "") {
    Clock::time_point start = Clock::now();
    Client c(server.connect(from));
    if (!c.connected() || !c.send(startup(credentials, name, "ansi")) ||
        !c.wait_for_bytes(visit_start.size(), 30000) ||
        c.received().substr(0, visit_start.size()) != visit_start)
        return -1;
    return milliseconds_since(start);
}

// One board's caller: prints the milliseconds until he saw the title.
int title(const Server& server, const std::string& credentials, const std::string& name) {
    long ms = title_delay(server, credentials, name);
    if (ms < 0)
        return fail("caller \"" + name + "\" did not see the title");
    std::printf("%ld\n", ms);
    return 0;
}

// Stalled start-ups: `rate` connections a second for `seconds`, from `sources`
// addresses 127.0.0.10, 127.0.0.11, ... in turn, each begun without waiting for
// its answer (a firewall may drop it), then sending a lone NUL and nothing more,
// kept open until the server closes it. From the second half on, a board's
// caller from 127.0.0.1 ("board caller 0", 1, ...) connects every half second
// and is timed to the title, then hangs up. Prints the stalled connections made,
// those answered, the most open at once (until the door's refusal ends each:
// about the rate times the start-up's bound), and each caller's wait; fails when
// more than `most_open_limit` were open at once, or a caller waited more than
// `limit_ms` or saw no title.
int stall(const Server& server, const std::string& credentials, int sources, int rate, int seconds,
          long limit_ms, int most_open_limit) {
    std::atomic<bool> done{false};
    std::atomic<int> made{0}, answered{0}, most_open{0};
    std::thread stranger([&] {
        // Each connection's descriptor, and whether its connect has completed (its
        // NUL sent) or is still waiting for an answer (a firewall may drop it).
        std::vector<std::pair<int, bool>> open;
        Clock::time_point start = Clock::now(), next = start;
        const auto gap = std::chrono::microseconds(1000000 / rate);
        while (Clock::now() < start + std::chrono::seconds(seconds)) {
            if (Clock::now() >= next) {
                int fd = server.start_connect("127.0.0." + std::to_string(10 + made % sources));
                if (fd >= 0)
                    open.emplace_back(fd, false);
                ++made;
                next += gap;
            }
            std::vector<pollfd> polled;
            for (auto [fd, connected] : open)
                polled.push_back({fd, static_cast<short>(connected ? POLLIN : POLLOUT), 0});
            auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now());
            ::poll(polled.data(), polled.size(), static_cast<int>(std::max<long>(0, wait.count())));
            std::vector<std::pair<int, bool>> still;
            for (std::size_t i = 0; i < polled.size(); ++i) {
                auto [fd, connected] = open[i];
                bool keep = true;
                if (polled[i].revents != 0 && !connected) {
                    int error = 0;
                    socklen_t size = sizeof error;
                    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size);
                    keep = error == 0 && ::send(fd, "", 1, MSG_NOSIGNAL) == 1;
                    connected = true;
                    answered += keep ? 1 : 0;
                } else if (polled[i].revents != 0) {
                    char chunk[512];
                    ssize_t n = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
                    keep = n > 0 || (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
                }
                if (keep)
                    still.emplace_back(fd, connected);
                else
                    ::close(fd);
            }
            open.swap(still);
            int connected_now = 0;
            for (auto [fd, connected] : open) connected_now += connected ? 1 : 0;
            most_open = std::max(most_open.load(), connected_now);
        }
        for (auto [fd, connected] : open) ::close(fd);
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(seconds * 500));
    std::vector<long> delays;
    for (int i = 0; !done; ++i) {
        Clock::time_point next = Clock::now() + std::chrono::milliseconds(500);
        delays.push_back(
            title_delay(server, credentials, "board caller " + std::to_string(i), "127.0.0.1"));
        std::this_thread::sleep_until(next);
    }
    stranger.join();
    std::string waits;
    long longest = 0;
    for (long d : delays) {
        waits += (waits.empty() ? "" : " ") + (d < 0 ? "none"s : std::to_string(d));
        longest = d < 0 ? 1000000 : std::max(longest, d);
    }
    std::printf(
        "%d stalled connections from %d addresses in %d s, %d of them answered, at most %d "
        "open at once; the board's callers waited for the title (ms): %s\n",
        made.load(), sources, seconds, answered.load(), most_open.load(), waits.c_str());
    if (most_open > most_open_limit)
        return fail("more than " + std::to_string(most_open_limit) +
                    " stalled connections were open at once: each was held too long");
    if (delays.empty() || longest > limit_ms)
        return fail("under the stall a board's caller waited more than " +
                    std::to_string(limit_ms) + " ms for the title");
    return 0;
}

// A caller who floods the door with keys for `seconds`: through the title to the
// sign menu, then keys that are no sign (each asked again, a redraw) sent as fast
// as the connection takes them, while everything the door sends is read. Prints
// the keys sent and the bytes received.
int keyflood(const Server& server, const std::string& credentials, int seconds) {
    Client c(server.connect());
    if (!c.connected() || !c.send(startup(credentials, "key flood", "ansi")))
        return fail("cannot connect to " + server.address + " port " + server.port);
    std::size_t at = c.wait_for("ANY KEY", 0, 30000);
    if (at == std::string::npos || !c.send(" ") ||
        c.wait_for("What is your sign? ", at, 30000) == std::string::npos)
        return fail("the flooding caller did not reach the sign menu");
    const std::string keys(4096, '9');
    long long sent = 0, received = 0;
    Clock::time_point until = Clock::now() + std::chrono::seconds(seconds);
    ::fcntl(c.fd(), F_SETFL, ::fcntl(c.fd(), F_GETFL) | O_NONBLOCK);
    while (Clock::now() < until) {
        pollfd p{c.fd(), POLLIN | POLLOUT, 0};
        if (::poll(&p, 1, 100) <= 0)
            continue;
        char chunk[65536];
        if (p.revents & POLLIN) {
            ssize_t n = ::recv(c.fd(), chunk, sizeof chunk, 0);
            if (n == 0 || (n < 0 && errno != EAGAIN))
                return fail("the door closed the flooding caller's connection");
            received += std::max<ssize_t>(n, 0);
        }
        if (p.revents & POLLOUT) {
            ssize_t n = ::send(c.fd(), keys.data(), keys.size(), MSG_NOSIGNAL);
            sent += std::max<ssize_t>(n, 0);
        }
    }
    std::printf("%lld keys sent, %lld bytes received\n", sent, received);
    return 0;
}

// SIDERIX.DAT's records, one line each: the 40-byte name field in quotes and the
// sign's code.
int records(const std::string& path) {
    std::string store = rlogin_test::file_text(path);
    if (store.empty() || store.size() % 43 != 0)
        return fail(path + " holds " + std::to_string(store.size()) +
                    " bytes, not a whole number of 43-byte records");
    for (std::size_t at = 0; at < store.size(); at += 43) {
        if (store.compare(at + 41, 2, "\0\0"s) != 0)
            return fail(path + ": the record at byte " + std::to_string(at) +
                        " does not end in two NULs");
        std::printf("\"%s\" %d\n", shown(store.substr(at, 40)).c_str(),
                    static_cast<unsigned char>(store[at + 40]));
    }
    return 0;
}

const char* const usage =
    "usage: rlogin_callers visit ADDRESS PORT TAG:SECRET NAME SIGN-LETTER\n"
    "       rlogin_callers refused ADDRESS PORT TAG:SECRET NAME\n"
    "       rlogin_callers burst ADDRESS PORT TAG:SECRET COUNT\n"
    "       rlogin_callers hold ADDRESS PORT TAG:SECRET COUNT [COMMAND...]\n"
    "       rlogin_callers limit ADDRESS PORT TAG:SECRET COUNT [COMMAND...]\n"
    "       rlogin_callers flood ADDRESS PORT MOST\n"
    "       rlogin_callers storm ADDRESS PORT COUNT\n"
    "       rlogin_callers silent ADDRESS PORT LIMIT-SECONDS\n"
    "       rlogin_callers thinking ADDRESS PORT TAG:SECRET NAME SIGN-LETTER SECONDS\n"
    "       rlogin_callers title ADDRESS PORT TAG:SECRET NAME\n"
    "       rlogin_callers stall ADDRESS PORT TAG:SECRET SOURCES RATE SECONDS LIMIT-MS MOST-OPEN\n"
    "       rlogin_callers keyflood ADDRESS PORT TAG:SECRET SECONDS\n"
    "       rlogin_callers records SIDERIX.DAT\n";

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> words(argv + 1, argv + argc);
    if (words.size() == 2 && words[0] == "records")
        return records(words[1]);
    if (words.size() < 4) {
        std::fputs(usage, stderr);
        return 2;
    }
    Server server{words[1], words[2]};
    const std::string& command = words[0];
    if (command == "visit" && words.size() == 6 && words[5].size() == 1)
        return whole_visit(server, words[3], words[4], words[5][0]);
    if (command == "refused" && words.size() == 5)
        return refused(server, words[3], words[4]);
    if (command == "burst" && words.size() == 5)
        return burst(server, words[3], std::stoi(words[4]));
    if (command == "flood" && words.size() == 4)
        return flood(server, std::stoi(words[3]));
    if (command == "storm" && words.size() == 4)
        return storm(server, std::stoi(words[3]));
    if (command == "silent" && words.size() == 4)
        return silent(server, std::stoi(words[3]));
    if (command == "thinking" && words.size() == 7 && words[5].size() == 1)
        return thinking_visit(server, words[3], words[4], words[5][0], std::stoi(words[6]));
    if (command == "title" && words.size() == 5)
        return title(server, words[3], words[4]);
    if (command == "stall" && words.size() == 9)
        return stall(server, words[3], std::stoi(words[4]), std::stoi(words[5]),
                     std::stoi(words[6]), std::stol(words[7]), std::stoi(words[8]));
    if (command == "keyflood" && words.size() == 5)
        return keyflood(server, words[3], std::stoi(words[4]));
    if ((command == "hold" || command == "limit") && words.size() >= 5)
        return hold(server, words[3], std::stoi(words[4]), command == "limit",
                    std::vector<char*>(argv + 6, argv + argc));
    std::fputs(usage, stderr);
    return 2;
}
