// The caller on an rlogin connection that a listener accepted and handed the door
// (inetd, systemd with Accept=yes and StandardInput=socket, socat): descriptor n of
// an "RLOGIN:n" port, 0 under those listeners.
//
// Unlike the board's telnet socket, the connection is the door's alone: nobody goes
// on with it after the door. So closing the line ends it in order: the door's side
// is shut down, so that everything sent reaches the client, and what he still sends
// is read and dropped for a moment, since closing a socket with unread bytes would
// reset the connection and could lose the last screen on its way. The file status
// flags are left as they are; reads and writes are recv and send with MSG_DONTWAIT,
// send with MSG_NOSIGNAL too, so a caller who has gone is EPIPE, not SIGPIPE.
//
// The start-up is read within its deadline and answered with one NUL; after it the
// line carries raw bytes both ways. The door never asks the client for its window
// size (the urgent byte that would do so is never sent), so nothing the client
// sends is a command: 0xFF is an ordinary byte. Carrier is the connection, as on the
// telnet socket.
//
// Behind a TLS relay (stunnel in inetd mode, which takes the board's TLS connection
// and starts the door with "exec") the door's connection is the relay's own: a
// pair of TCP sockets on the loopback address that stunnel makes just before it
// starts the door and whose other end it keeps. The relay names the caller in the
// door's environment: REMOTE_HOST and REMOTE_PORT, his numeric address and port,
// and SSL_CLIENT_DN, the subject of the certificate he showed and the relay
// verified. No caller can write the environment, but a door may inherit such words
// from whoever started its listener, where they speak of nobody on the connection;
// so they are believed only when the connection is that pair and its other end is
// held by the process that started the door (found in /proc: the socket of this
// machine with the two addresses swapped, among the parent's descriptors). On any
// other connection, a plain caller's from the network or from this machine, the
// socket's own peer is the caller and no certificate was shown.
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/door_error.h"
#include "platform/linux/line_write.h"
#include "platform/linux/socket_line.h"
#include "platform/process.h"
#include "platform/rlogin_line.h"
#include "platform/system_call.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t read_size = 512;
// How long closing waits for the client to close his side after the door's: a
// board closes the moment it sees the door's end, so this is a slow line's
// margin.
constexpr int closing_drain_ms = 1000;
// The same for a connection whose start-up never came complete: no board's. What
// it sent is already here and is read at once, so its refusal line is not lost
// to a reset; a client that neither sends nor closes holds the door no longer.
constexpr int startless_drain_ms = 250;

// The rlogin line over socket `fd`, holding `pending`: the caller's bytes that came
// with the start-up; closing waits at most `drain_ms` for the client.
class RloginLine : public SerialLine {
  public:
    RloginLine(int fd, std::string pending, int drain_ms)
        : fd_(fd), data_(std::move(pending)), drain_ms_(drain_ms) {}
    ~RloginLine() override { close(); }

    void write(std::string_view bytes) override;
    bool input_waiting() override;
    int read_byte() override;
    void discard_input() override;
    bool carrier() override;
    // A socket has no modem signals.
    void raise_dtr() override {}
    int wait_fd() override { return open_ && !lost_ ? fd_ : -1; }
    void limit_write_wait(std::chrono::milliseconds longest) override {
        write_deadline_ = Clock::now() + longest;
    }
    void close() override;

  private:
    void fill();
    bool data_waiting() const { return data_start_ < data_.size(); }

    int fd_;
    bool open_ = true;
    bool lost_ = false;  // end of file, a reset or a failed send seen
    std::string data_;   // the caller's bytes not yet read
    std::size_t data_start_ = 0;
    int drain_ms_;
    // Past this moment a write waits for room no more (limit_write_wait).
    Clock::time_point write_deadline_ = Clock::time_point::max();
};

void RloginLine::write(std::string_view bytes) {
    if (!open_ || lost_)
        return;
    if (write_to_line(*this, fd_, bytes, send_bytes_quietly, write_deadline_) ==
        LineWrite::far_end_gone)
        lost_ = true;
}

// Read what the socket has, without waiting, once the bytes held are all taken.
void RloginLine::fill() {
    if (!open_ || lost_ || data_waiting())
        return;
    char chunk[read_size];
    ssize_t n = retry_on_eintr([&] { return ::recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT); });
    if (n > 0) {
        data_.assign(chunk, static_cast<std::size_t>(n));
        data_start_ = 0;
    } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
        lost_ = true;
    }
}

bool RloginLine::input_waiting() {
    fill();
    return data_waiting();
}

int RloginLine::read_byte() {
    if (!input_waiting())
        return -1;
    return static_cast<unsigned char>(data_[data_start_++]);
}

// The bytes that came with the start-up and what the socket has now; an end of file
// or an error among them marks the line lost. After the start-up rlogin has no
// command in the caller's bytes, so nothing else needs them. The reads are bounded.
void RloginLine::discard_input() {
    constexpr int most_reads = 64;
    data_.clear();
    data_start_ = 0;
    for (int i = 0; i < most_reads && input_waiting(); ++i) {
        data_.clear();
        data_start_ = 0;
    }
}

bool RloginLine::carrier() {
    if (!open_)
        return false;
    fill();
    return !lost_;
}

void RloginLine::close() {
    if (!open_)
        return;
    open_ = false;
    if (lost_ || ::shutdown(fd_, SHUT_WR) != 0)
        return;
    Clock::time_point until = Clock::now() + std::chrono::milliseconds(drain_ms_);
    char chunk[read_size];
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
        pollfd p{fd_, POLLIN, 0};
        if (left.count() <= 0 ||
            retry_on_eintr([&] { return ::poll(&p, 1, static_cast<int>(left.count())); }) <= 0)
            return;
        ssize_t n = retry_on_eintr([&] { return ::recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT); });
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
            return;
    }
}

std::string peer_of(int fd) {
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        return "an unknown peer";
    char text[INET6_ADDRSTRLEN] = "";
    if (address.ss_family == AF_INET) {
        auto* in = reinterpret_cast<sockaddr_in*>(&address);
        ::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
        return std::string(text) + " port " + std::to_string(ntohs(in->sin_port));
    }
    if (address.ss_family == AF_INET6) {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&address);
        ::inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
        return std::string(text) + " port " + std::to_string(ntohs(in6->sin6_port));
    }
    if (address.ss_family == AF_UNIX)
        return "a local socket";
    return "an unknown peer";
}

// The caller's address as a relay names it in the environment, as "address port
// n", or "" when it names none or one of another form.
std::string relayed_peer() {
    const char* host = std::getenv("REMOTE_HOST");
    const char* port = std::getenv("REMOTE_PORT");
    if (host == nullptr || port == nullptr)
        return "";
    std::string_view digits(port);
    if (digits.empty() || digits.size() > 5 ||
        digits.find_first_not_of("0123456789") != std::string_view::npos)
        return "";
    long number = std::stol(std::string(digits));
    if (number > 65535)
        return "";
    unsigned char address[sizeof(in6_addr)];
    char text[INET6_ADDRSTRLEN] = "";
    for (int family : {AF_INET, AF_INET6})
        if (::inet_pton(family, host, address) == 1 &&
            ::inet_ntop(family, address, text, sizeof text) != nullptr)
            return std::string(text) + " port " + std::to_string(number);
    return "";
}

// The inode of the TCP socket of this machine's network whose own address is
// `local` and whose peer is `remote` (both IPv4), as /proc lists them; 0 when
// there is none. The table prints each address as its four bytes read as one
// number of this machine and its port in hexadecimal.
unsigned long tcp_socket_inode(const sockaddr_in& local, const sockaddr_in& remote) {
    std::ifstream table("/proc/self/net/tcp");
    std::string line;
    std::getline(table, line);  // the heading
    while (std::getline(table, line)) {
        unsigned int local_address = 0, local_port = 0, remote_address = 0, remote_port = 0;
        unsigned long inode = 0;
        if (std::sscanf(line.c_str(), " %*u: %8X:%4X %8X:%4X %*X %*X:%*X %*X:%*X %*X %*u %*u %lu",
                        &local_address, &local_port, &remote_address, &remote_port, &inode) != 5)
            continue;
        if (local_address == local.sin_addr.s_addr && local_port == ntohs(local.sin_port) &&
            remote_address == remote.sin_addr.s_addr && remote_port == ntohs(remote.sin_port))
            return inode;
    }
    return 0;
}

// Whether socket `fd` is one end of a pair of TCP sockets on the loopback address
// whose other end the process that started the door holds: what stunnel hands the
// program it starts ("exec"). A caller's connection never is, from the network or
// from this machine, under any listener: its other end is the caller's.
bool pair_of_the_starter(int fd) {
    sockaddr_in own{}, peer{};
    socklen_t own_size = sizeof own, peer_size = sizeof peer;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&own), &own_size) != 0 ||
        ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_size) != 0 ||
        own.sin_family != AF_INET || peer.sin_family != AF_INET ||
        ntohl(own.sin_addr.s_addr) != INADDR_LOOPBACK ||
        ntohl(peer.sin_addr.s_addr) != INADDR_LOOPBACK)
        return false;
    unsigned long inode = tcp_socket_inode(peer, own);
    if (inode == 0)
        return false;
    const std::string other_end = "socket:[" + std::to_string(inode) + "]";
    const std::string descriptors = "/proc/" + std::to_string(::getppid()) + "/fd";
    DIR* directory = ::opendir(descriptors.c_str());
    if (directory == nullptr)
        return false;
    bool held = false;
    while (dirent* entry = ::readdir(directory)) {
        std::string link = descriptors + "/" + entry->d_name;
        char target[64];
        ssize_t size = ::readlink(link.c_str(), target, sizeof target);
        if (size > 0 && std::string_view(target, static_cast<std::size_t>(size)) == other_end) {
            held = true;
            break;
        }
    }
    ::closedir(directory);
    return held;
}

// What the relay that started the door says of the caller on socket `fd`, when
// the door runs behind one: his address instead of the relay's, and his
// certificate's subject.
void take_relayed_caller(int fd, RloginConnection& c) {
    const char* subject = std::getenv("SSL_CLIENT_DN");
    std::string peer = relayed_peer();
    if (subject == nullptr && peer.empty())
        return;
    if (!pair_of_the_starter(fd)) {
        c.certificate_not_believed = subject != nullptr;
        return;
    }
    if (!peer.empty())
        c.peer = peer;
    if (subject != nullptr)
        c.certificate = subject;
}

// Read the start-up into `c` until it is complete or malformed, the client goes or
// the deadline passes; the caller's bytes that came after it are returned.
std::string read_startup(int fd, RloginConnection& c, Clock::time_point deadline) {
    char chunk[read_size];
    for (;;) {
        if (termination_signalled() || hangup_signalled()) {
            c.outcome = RloginOutcome::hung_up;
            return "";
        }
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            c.outcome = RloginOutcome::timed_out;
            return "";
        }
        pollfd p{fd, POLLIN, 0};
        int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            continue;
        ssize_t n = retry_on_eintr([&] { return ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT); });
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        if (n <= 0) {
            c.outcome = RloginOutcome::hung_up;
            return "";
        }
        std::string_view got(chunk, static_cast<std::size_t>(n));
        std::size_t taken = c.startup.feed(got);
        if (c.startup.state() == RloginStartup::State::malformed) {
            c.outcome = RloginOutcome::malformed;
            return "";
        }
        if (c.startup.state() == RloginStartup::State::complete) {
            c.outcome = RloginOutcome::started;
            return std::string(got.substr(taken));
        }
    }
}

}  // namespace

RloginConnection open_rlogin_line(int fd, std::chrono::milliseconds longest) {
    if (!is_stream_socket(fd))
        throw DoorError(error_code::device_unavailable,
                        "descriptor " + std::to_string(fd) + " is no open stream socket");
    RloginConnection c;
    c.peer = peer_of(fd);
    take_relayed_caller(fd, c);
    std::string pending = read_startup(fd, c, Clock::now() + longest);
    auto line = std::make_unique<RloginLine>(
        fd, std::move(pending),
        c.outcome == RloginOutcome::started ? closing_drain_ms : startless_drain_ms);
    if (c.outcome == RloginOutcome::started)
        line->write(std::string(1, '\0'));
    c.line = std::move(line);
    return c;
}

}  // namespace platform
