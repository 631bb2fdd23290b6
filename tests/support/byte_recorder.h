// A recorder for the network between two ends of a test: it listens on a free
// loopback port, forwards every connection to a target port on the loopback
// address, both ways and byte for byte, and keeps all it forwarded, so that a test
// can say what crossed the wire. Half-closes are passed on, so either end may end
// first.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace recorder_test {

// What crossed one connection.
struct Recording {
    std::string to_target;      // from the connecting end to the target, in order
    std::string from_target;    // back
    int target_side_port = -1;  // the recorder's own port on its connection to the target
};

class ByteRecorder {
  public:
    explicit ByteRecorder(int target_port) : target_port_(target_port) {
        listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = loopback(0);
        socklen_t size = sizeof address;
        if (listen_fd_ < 0 ||
            ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listen_fd_, 64) != 0 ||
            ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            return;
        port_ = ntohs(address.sin_port);
        acceptor_ = std::thread([this] { accept_connections(); });
    }
    ~ByteRecorder() {
        stop_ = true;
        if (acceptor_.joinable())
            acceptor_.join();
        for (std::thread& t : relays_) t.join();
        if (listen_fd_ >= 0)
            ::close(listen_fd_);
    }
    ByteRecorder(const ByteRecorder&) = delete;
    ByteRecorder& operator=(const ByteRecorder&) = delete;

    // The port it listens on, or -1.
    int port() const { return port_; }
    // Every connection so far, in the order they came.
    std::vector<Recording> recordings() const {
        std::lock_guard<std::mutex> hold(mutex_);
        return recordings_;
    }

  private:
    static sockaddr_in loopback(int port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port));
        return address;
    }

    void accept_connections() {
        while (!stop_) {
            pollfd p{listen_fd_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            int from = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (from < 0)
                continue;
            int to = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in target = loopback(target_port_);
            sockaddr_in own{};
            socklen_t size = sizeof own;
            if (to < 0 || ::connect(to, reinterpret_cast<sockaddr*>(&target), sizeof target) != 0 ||
                ::getsockname(to, reinterpret_cast<sockaddr*>(&own), &size) != 0) {
                ::close(from);
                if (to >= 0)
                    ::close(to);
                continue;
            }
            std::size_t index;
            {
                std::lock_guard<std::mutex> hold(mutex_);
                index = recordings_.size();
                recordings_.push_back(Recording{"", "", ntohs(own.sin_port)});
            }
            relays_.emplace_back([this, from, to, index] { relay(from, to, index); });
        }
    }

    // Forward between the two until both have ended (or the recorder stops).
    void relay(int from, int to, std::size_t index) {
        bool from_open = true, to_open = true;
        char chunk[16384];
        while (!stop_ && (from_open || to_open)) {
            pollfd p[2] = {{from, static_cast<short>(from_open ? POLLIN : 0), 0},
                           {to, static_cast<short>(to_open ? POLLIN : 0), 0}};
            if (::poll(p, 2, 50) <= 0)
                continue;
            for (int side = 0; side < 2; ++side) {
                if ((p[side].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
                    continue;
                int in = side == 0 ? from : to;
                int out = side == 0 ? to : from;
                ssize_t n = ::recv(in, chunk, sizeof chunk, 0);
                if (n <= 0) {
                    (side == 0 ? from_open : to_open) = false;
                    ::shutdown(out, SHUT_WR);
                    continue;
                }
                {
                    std::lock_guard<std::mutex> hold(mutex_);
                    Recording& r = recordings_[index];
                    (side == 0 ? r.to_target : r.from_target)
                        .append(chunk, static_cast<std::size_t>(n));
                }
                for (ssize_t sent = 0; sent < n;) {
                    ssize_t m =
                        ::send(out, chunk + sent, static_cast<std::size_t>(n - sent), MSG_NOSIGNAL);
                    if (m <= 0)
                        break;
                    sent += m;
                }
            }
        }
        ::close(from);
        ::close(to);
    }

    int target_port_;
    int listen_fd_ = -1;
    int port_ = -1;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<Recording> recordings_;
    std::thread acceptor_;
    std::vector<std::thread> relays_;  // touched by the acceptor only, until it is joined
};

}  // namespace recorder_test
