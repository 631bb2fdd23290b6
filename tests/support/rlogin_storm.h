// A storm of rlogin callers at the door server: many connections opened one after
// another as fast as they go through one listener, each sending its start-up at
// once, all watched by one reader thread on one epoll set, which stamps each
// arrival the moment it sees it (so a slow connect does not delay the stamps of
// those already open). The storm lasts until every caller has seen the marker (the
// title's pause prompt) or has been closed by the door, or until its time is up;
// then every connection is reset. For the end-to-end storm test and the benchmark
// table's storm rows alike.
#pragma once

#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/rlogin_listener.h"

namespace rlogin_test {

// What one caller of a storm saw.
struct StormCaller {
    std::string received;            // every byte the door sent him
    Clock::time_point connected{};   // when his connect began
    Clock::time_point first_byte{};  // his first byte after the skipped ones; epoch if none
    Clock::time_point marker{};      // when the marker came; epoch if it did not
    bool closed_by_door = false;     // the door closed his connection first
    bool could_not_connect = false;  // no connection, or his start-up could not be sent
    bool reached() const { return marker != Clock::time_point{}; }
    double ms_to_first_byte() const {
        return std::chrono::duration<double, std::milli>(first_byte - connected).count();
    }
    double ms_to_marker() const {
        return std::chrono::duration<double, std::milli>(marker - connected).count();
    }
};

// How many of `callers` saw the marker.
inline int reached_count(const std::vector<StormCaller>& callers) {
    return static_cast<int>(std::count_if(callers.begin(), callers.end(),
                                          [](const StormCaller& c) { return c.reached(); }));
}

// `count` callers at `listener`, the i-th sending `opening(i)` the moment he is
// connected; his first byte is the first after `skip` bytes. Waits until each has
// seen `marker` or was closed by the door, for at most `limit_seconds` from the
// first connect; `while_held`, when given, runs then, with every connection still
// open. Then resets every connection and returns what each saw.
inline std::vector<StormCaller> storm(const Listener& listener,
                                      const std::function<std::string(int)>& opening,
                                      std::size_t skip, const std::string& marker, int count,
                                      int limit_seconds,
                                      const std::function<void()>& while_held = {}) {
    std::vector<StormCaller> callers(static_cast<std::size_t>(count));
    std::vector<std::string> openings;
    for (int i = 0; i < count; ++i) openings.push_back(opening(i));
    std::vector<int> fds(static_cast<std::size_t>(count), -1);
    int watch = ::epoll_create1(EPOLL_CLOEXEC);
    if (watch < 0) {
        for (StormCaller& c : callers) c.could_not_connect = true;
        return callers;
    }
    Clock::time_point deadline = Clock::now() + std::chrono::seconds(limit_seconds);
    // Callers the reader is done with (marker, closed or never connected); the
    // connecting thread adds those who could not connect.
    std::atomic<int> settled{0};

    std::thread reader([&] {
        epoll_event events[256];
        while (settled < count && Clock::now() < deadline) {
            int ready = ::epoll_wait(watch, events, 256, 50);
            for (int e = 0; e < ready; ++e) {
                std::size_t i = static_cast<std::size_t>(events[e].data.u64);
                StormCaller& c = callers[i];
                char chunk[4096];
                ssize_t n = ::recv(fds[i], chunk, sizeof chunk, MSG_DONTWAIT);
                if (n < 0 && (errno == EAGAIN || errno == EINTR))
                    continue;
                Clock::time_point now = Clock::now();
                if (n <= 0) {
                    c.closed_by_door = true;
                    ::epoll_ctl(watch, EPOLL_CTL_DEL, fds[i], nullptr);
                    ++settled;
                    continue;
                }
                std::size_t searched =
                    c.received.size() >= marker.size() ? c.received.size() - marker.size() + 1 : 0;
                c.received.append(chunk, static_cast<std::size_t>(n));
                if (c.first_byte == Clock::time_point{} && c.received.size() > skip)
                    c.first_byte = now;
                if (c.received.find(marker, searched) != std::string::npos) {
                    c.marker = now;
                    ::epoll_ctl(watch, EPOLL_CTL_DEL, fds[i], nullptr);
                    ++settled;
                }
            }
        }
    });

    for (int i = 0; i < count; ++i) {
        StormCaller& c = callers[static_cast<std::size_t>(i)];
        c.connected = Clock::now();
        int fd = listener.connect();
        fds[static_cast<std::size_t>(i)] = fd;
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.u64 = static_cast<std::uint64_t>(i);
        const std::string& bytes = openings[static_cast<std::size_t>(i)];
        if (fd < 0 ||
            ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) !=
                static_cast<ssize_t>(bytes.size()) ||
            ::epoll_ctl(watch, EPOLL_CTL_ADD, fd, &event) != 0) {
            c.could_not_connect = true;
            ++settled;
        }
    }
    reader.join();
    if (while_held)
        while_held();
    for (int fd : fds) {
        if (fd < 0)
            continue;
        linger no_linger{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &no_linger, sizeof no_linger);
        ::close(fd);
    }
    ::close(watch);
    return callers;
}

// Why a storm of `count` callers cannot run here, or "" when it can: the file
// descriptors this process may open (its soft limit is raised within the hard one
// where that is needed; a listener started after inherits it) and the memory the
// machine has left for `kib_per_door` each (the machine may have no swap).
inline std::string room_for_storm(int count, long kib_per_door) {
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) != 0)
        return "getrlimit failed";
    rlim_t needed = static_cast<rlim_t>(count) + 64;
    if (files.rlim_cur < needed) {
        if (files.rlim_max < needed)
            return "the hard limit of open files, " + std::to_string(files.rlim_max) +
                   ", is below the " + std::to_string(needed) + " that " + std::to_string(count) +
                   " callers need";
        files.rlim_cur = needed;
        if (::setrlimit(RLIMIT_NOFILE, &files) != 0)
            return "setrlimit failed";
    }
    std::ifstream meminfo("/proc/meminfo");
    long available_kib = -1;
    for (std::string line; std::getline(meminfo, line);)
        if (line.starts_with("MemAvailable:"))
            available_kib = std::stol(line.substr(13));
    long wanted_kib = static_cast<long>(count) * kib_per_door;
    if (available_kib < wanted_kib)
        return "only " + std::to_string(available_kib / 1024) + " MiB of memory available, " +
               std::to_string(wanted_kib / 1024) + " MiB wanted for " + std::to_string(count) +
               " doors at once";
    return "";
}

}  // namespace rlogin_test
