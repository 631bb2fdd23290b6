// Connected stream sockets for tests of the socket line: the door's end, as a
// board hands it over, and the caller's.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace socket_test {

// A local socket pair, or a TCP connection over the loopback interface.
enum class Transport { local_pair, tcp_loopback };

inline const char* name_of(Transport t) {
    return t == Transport::local_pair ? "local socket pair" : "loopback TCP";
}

// Two connected stream sockets, both open until closed or destroyed.
class Connection {
  public:
    explicit Connection(Transport transport) {
        if (transport == Transport::local_pair)
            connect_pair();
        else
            connect_loopback();
    }
    ~Connection() {
        close_caller();
        if (door_ >= 0)
            ::close(door_);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    int door() const { return door_; }
    int caller() const { return caller_; }
    std::string port() const { return "TELNET:" + std::to_string(door_); }
    void close_caller() {
        if (caller_ >= 0)
            ::close(caller_);
        caller_ = -1;
    }
    // Close the caller's end with a reset instead of an orderly end.
    void reset_caller() {
        linger no_linger{1, 0};
        ::setsockopt(caller_, SOL_SOCKET, SO_LINGER, &no_linger, sizeof no_linger);
        close_caller();
    }

  private:
    void connect_pair() {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) == 0) {
            door_ = fds[0];
            caller_ = fds[1];
        }
    }
    void connect_loopback() {
        int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (listener >= 0 &&
            ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::listen(listener, 1) == 0 &&
            ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
            caller_ = ::socket(AF_INET, SOCK_STREAM, 0);
            if (::connect(caller_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
                door_ = ::accept(listener, nullptr, nullptr);
        }
        if (listener >= 0)
            ::close(listener);
    }

    int door_ = -1;
    int caller_ = -1;
};

}  // namespace socket_test
