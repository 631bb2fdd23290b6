// The door server behind a listener that exists (systemd-socket-activate, one
// child per connection, on a free loopback port), beside `cat` behind the same
// listener in the same run: the time from connect to the title's first byte over
// 200 connections, one at a time, door and cat in turn, as median and 99th
// percentile; and the peak resident memory of 200 doors held at once at the pause
// prompt, summed over them, beside 200 cats each holding a connection.
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/bench/table/measures.h"
#include "tests/bench/table/scratch_directory.h"
#include "tests/support/rlogin_listener.h"

namespace bench {

namespace {

using rlogin_test::Client;
using rlogin_test::Listener;
using Clock = std::chrono::steady_clock;

constexpr int connections = 200;
const std::string credentials = "BENCH:bench-secret-0123456789";

double percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    std::size_t rank = static_cast<std::size_t>(std::ceil(fraction * values.size()));
    return values[std::max<std::size_t>(rank, 1) - 1];
}

// The peak resident KiB (VmHWM) of process `pid`, or 0 when it has gone.
long peak_kib_of(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("VmHWM:"))
            return std::stol(line.substr(6));
    return 0;
}

// A listener in `directory` for `command`, or a failure to measure.
std::unique_ptr<Listener> listener_for(const ScratchDirectory& directory,
                                       const std::vector<std::string>& command) {
    auto listener =
        std::make_unique<Listener>(directory.path(), command, directory.file("listener.log"));
    if (listener->port() < 0)
        throw std::runtime_error("systemd-socket-activate did not listen: " +
                                 rlogin_test::file_text(directory.file("listener.log")));
    return listener;
}

// Milliseconds from connect to the first byte of what the service sends after the
// first `skip` bytes, having sent `opening`.
double first_byte_ms(const Listener& listener, const std::string& opening, std::size_t skip) {
    Clock::time_point start = Clock::now();
    Client c(listener.connect());
    if (!c.connected() || !c.send(opening))
        throw std::runtime_error("cannot connect to the listener");
    if (!c.wait_for_bytes(skip + 1))
        throw std::runtime_error("no first byte within 10 s");
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    c.reset();
    return ms;
}

// The summed peak resident KiB of the processes of `binary` in `directory` while
// `count` clients each hold a connection, each opened with `opening` and held
// once `marker` has come.
double held_peak_kib(const Listener& listener, const ScratchDirectory& directory,
                     const std::string& binary, const std::string& opening,
                     const std::string& marker, int count) {
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < count; ++i) {
        clients.push_back(std::make_unique<Client>(listener.connect()));
        if (!clients.back()->connected() || !clients.back()->send(opening))
            throw std::runtime_error("cannot connect to the listener");
    }
    for (auto& c : clients)
        if (c->wait_for(marker, 0, 30000) == std::string::npos)
            throw std::runtime_error("a held connection did not reach " + marker);
    std::vector<pid_t> processes = rlogin_test::processes_in({binary}, directory.path());
    if (static_cast<int>(processes.size()) != count)
        throw std::runtime_error(std::to_string(processes.size()) + " processes of " + binary +
                                 " hold " + std::to_string(count) + " connections");
    double total = 0;
    for (pid_t pid : processes) total += static_cast<double>(peak_kib_of(pid));
    for (auto& c : clients) c->reset();
    // Let them end before the next measure.
    Clock::time_point until = Clock::now() + std::chrono::seconds(20);
    while (!rlogin_test::processes_in({binary}, directory.path()).empty() && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return total;
}

}  // namespace

std::vector<TableRow> measure_door_server() {
    if (::access(rlogin_test::socket_activate, X_OK) != 0)
        throw std::runtime_error("systemd-socket-activate is not installed (package systemd)");
    ScratchDirectory door_directory, cat_directory;
    door_directory.write("SIDERIX.CFG",
                         "Sam\r\nSysop\r\nUNUSED.DEF\r\nRLOGIN:0\r\nBench Board\r\n"
                         "30\r\n60\r\nBenchmarks.\r\n");
    door_directory.write("SIDERIX.BRD", credentials + "\r\n");
    // The door uses a board file that only its owner may read.
    std::filesystem::permissions(
        door_directory.file("SIDERIX.BRD"),
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    std::string cat_binary = "/usr/bin/cat";
    auto doors = listener_for(door_directory, {SIDERIX_BINARY, "1"});
    auto cats = listener_for(cat_directory, {cat_binary});

    // One connection at a time, door and cat in turn, so that both see the same
    // machine. The door's title begins after the start-up's NUL; cat's first byte
    // is the first it echoes.
    std::vector<double> door_ms, cat_ms;
    for (int i = 0; i < connections; ++i) {
        std::string opening =
            rlogin_test::startup(credentials, "Bench Caller " + std::to_string(i), "ansi/38400");
        door_ms.push_back(first_byte_ms(*doors, opening, 1));
        cat_ms.push_back(first_byte_ms(*cats, "x", 0));
    }

    std::string door_opening = rlogin_test::startup(credentials, "Held Caller", "ansi");
    double door_kib =
        held_peak_kib(*doors, door_directory, SIDERIX_BINARY, door_opening, "ANY KEY", connections);
    double cat_kib = held_peak_kib(*cats, cat_directory, cat_binary, "held", "held", connections);

    std::string over = " over " + std::to_string(connections) + " connections";
    return {
        {"door server: connect to the title's first byte, ms, median" + over, median(door_ms),
         "cat behind the same listener: connect to first byte", median(cat_ms)},
        {"door server: connect to the title's first byte, ms, 99th percentile" + over,
         percentile(door_ms, 0.99), "cat behind the same listener: connect to first byte",
         percentile(cat_ms, 0.99)},
        {"door server: peak resident memory of " + std::to_string(connections) +
             " doors at once, MiB summed",
         door_kib / 1024, std::to_string(connections) + " cats behind the same listener",
         cat_kib / 1024},
    };
}

}  // namespace bench
