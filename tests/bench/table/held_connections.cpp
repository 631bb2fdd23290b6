// Connections held at once: this thread connects, one reader thread watches them
// all on one epoll set and stamps each arrival the moment it is seen, so that a
// slow connect does not delay the stamps of those already open.
#include "tests/bench/table/held_connections.h"

#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <thread>

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;

// What has come on one connection; the reader thread's own until it is joined.
struct Arrival {
    std::string received;
    Clock::time_point first_byte{};  // the epoch until a byte after the skipped ones came
    Clock::time_point marker{};      // the epoch until the marker came
};

// The client ends of the connections, reset and closed at the latest when it goes.
class ClientEnds {
  public:
    ClientEnds() = default;
    ~ClientEnds() { reset_all(); }
    ClientEnds(const ClientEnds&) = delete;
    ClientEnds& operator=(const ClientEnds&) = delete;
    void add(int fd) { fds_.push_back(fd); }
    void reset_all() {
        for (int fd : fds_) {
            linger no_linger{1, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &no_linger, sizeof no_linger);
            ::close(fd);
        }
        fds_.clear();
    }

  private:
    std::vector<int> fds_;
};

double milliseconds_between(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Wait until no process of `binary` is left in `directory`, for at most 30 s.
void await_end(const std::string& binary, const ScratchDirectory& directory) {
    Clock::time_point until = Clock::now() + std::chrono::seconds(30);
    while (!rlogin_test::processes_in({binary}, directory.path()).empty() && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

}  // namespace

HeldFigures hold_connections(const rlogin_test::Listener& listener,
                             const ScratchDirectory& directory, const std::string& binary,
                             const std::function<std::string(int)>& opening, std::size_t skip,
                             const std::string& marker, int count, int limit_seconds) {
    std::vector<std::string> openings;
    for (int i = 0; i < count; ++i) openings.push_back(opening(i));
    int watch = ::epoll_create1(EPOLL_CLOEXEC);
    if (watch < 0)
        throw std::runtime_error("epoll_create1 failed");
    std::vector<Arrival> arrivals(static_cast<std::size_t>(count));
    std::vector<Clock::time_point> connects(static_cast<std::size_t>(count));
    std::atomic<bool> given_up{false};
    std::string reader_failure;
    Clock::time_point start = Clock::now();
    Clock::time_point deadline = start + std::chrono::seconds(limit_seconds);

    std::thread reader([&] {
        int there = 0;
        epoll_event events[256];
        while (there < count && !given_up) {
            auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) {
                reader_failure = std::to_string(count - there) + " of " + std::to_string(count) +
                                 " connections did not reach " + marker + " within " +
                                 std::to_string(limit_seconds) + " s";
                return;
            }
            int ready = ::epoll_wait(watch, events, 256,
                                     static_cast<int>(std::min<long>(left.count(), 100)));
            for (int e = 0; e < ready; ++e) {
                std::size_t i = static_cast<std::size_t>(events[e].data.u64 >> 32);
                int fd = static_cast<int>(events[e].data.u64 & 0xffffffffu);
                char chunk[4096];
                ssize_t n = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
                if (n < 0 && (errno == EAGAIN || errno == EINTR))
                    continue;
                if (n <= 0) {
                    reader_failure = "connection " + std::to_string(i) + " ended before " + marker;
                    return;
                }
                Clock::time_point now = Clock::now();
                Arrival& a = arrivals[i];
                std::size_t searched =
                    a.received.size() >= marker.size() ? a.received.size() - marker.size() + 1 : 0;
                a.received.append(chunk, static_cast<std::size_t>(n));
                if (a.first_byte == Clock::time_point{} && a.received.size() > skip)
                    a.first_byte = now;
                if (a.received.find(marker, searched) != std::string::npos) {
                    a.marker = now;
                    ++there;
                    ::epoll_ctl(watch, EPOLL_CTL_DEL, fd, nullptr);
                }
            }
        }
    });

    ClientEnds ends;
    std::string connect_failure;
    for (int i = 0; i < count && connect_failure.empty(); ++i) {
        connects[i] = Clock::now();
        int fd = listener.connect();
        if (fd < 0) {
            connect_failure = "connection " + std::to_string(i) + " could not be opened";
            break;
        }
        ends.add(fd);
        const std::string& bytes = openings[i];
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.u64 = (static_cast<std::uint64_t>(i) << 32) | static_cast<std::uint32_t>(fd);
        if (::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) !=
                static_cast<ssize_t>(bytes.size()) ||
            ::epoll_ctl(watch, EPOLL_CTL_ADD, fd, &event) != 0)
            connect_failure = "connection " + std::to_string(i) + " could not be used";
    }
    if (!connect_failure.empty())
        given_up = true;
    reader.join();
    ::close(watch);

    HeldFigures figures;
    std::string failure = !connect_failure.empty() ? connect_failure : reader_failure;
    std::vector<pid_t> processes;
    if (failure.empty()) {
        processes = rlogin_test::processes_in({binary}, directory.path());
        if (static_cast<int>(processes.size()) != count)
            failure = std::to_string(processes.size()) + " processes of " + binary + " hold " +
                      std::to_string(count) + " connections";
    }
    if (failure.empty()) {
        figures.pss_kib_per_process =
            static_cast<double>(rlogin_test::pss_kib(processes)) / static_cast<double>(count);
        Clock::time_point last = start;
        for (std::size_t i = 0; i < arrivals.size(); ++i) {
            last = std::max(last, arrivals[i].marker);
            figures.first_byte_ms.push_back(
                milliseconds_between(connects[i], arrivals[i].first_byte));
        }
        figures.all_there_seconds = milliseconds_between(start, last) / 1000;
    }
    // Let them all end before anything else is measured.
    ends.reset_all();
    await_end(binary, directory);
    if (!failure.empty())
        throw std::runtime_error(failure);
    return figures;
}

}  // namespace bench
