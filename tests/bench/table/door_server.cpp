// The door server behind a listener that exists (systemd-socket-activate, one
// child per connection, on a free loopback port), beside `cat` behind the same
// listener in the same run: the time from connect to the title's first byte over
// 200 connections, one at a time, door and cat in turn, as median and 99th
// percentile; the memory per door of 200 doors held at once at the pause prompt,
// beside 200 cats each holding a connection; and 1,000 doors held at once: the time
// until all show the title, the 99th percentile from connect to the title's first
// byte while they come, and the memory per door, beside 1,000 cats. Memory is the
// proportional set size (Pss), in which the pages that the processes share are
// divided among them rather than counted once for each.
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/bench/table/held_connections.h"
#include "tests/bench/table/measures.h"
#include "tests/bench/table/scratch_directory.h"
#include "tests/support/rlogin_listener.h"

namespace bench {

namespace {

using rlogin_test::Client;
using rlogin_test::Listener;
using Clock = std::chrono::steady_clock;

constexpr int connections = 200;
constexpr int many = 1000;
// Doors and cats held at once come within this, or the measure fails.
constexpr int held_limit_seconds = 60;
// The most a held door may take, to see beforehand that the machine (which has no
// swap) has room for them; a door takes well under 1 MiB.
constexpr long most_kib_per_door = 4096;
const std::string credentials = "BENCH:bench-secret-0123456789";
const std::string cat_binary = "/usr/bin/cat";

// A door server's directory: its configuration and its board file, which only its
// owner may read.
void prepare_door_directory(const ScratchDirectory& directory) {
    directory.write("SIDERIX.CFG",
                    "Sam\r\nSysop\r\nUNUSED.DEF\r\nRLOGIN:0\r\nBench Board\r\n"
                    "30\r\n60\r\nBenchmarks.\r\n");
    directory.write("SIDERIX.BRD", credentials + "\r\n");
    std::filesystem::permissions(
        directory.file("SIDERIX.BRD"),
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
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

// The start-up of the i-th held caller; each is a caller of his own.
std::string held_caller(int i) {
    return rlogin_test::startup(credentials, "Held Caller " + std::to_string(i), "ansi");
}

// `count` doors held at once at the title's pause prompt; the door's first byte is
// the title's, after the start-up's NUL.
HeldFigures held_doors(const Listener& doors, const ScratchDirectory& directory, int count) {
    return hold_connections(doors, directory, SIDERIX_BINARY, held_caller, 1, "ANY KEY", count,
                            held_limit_seconds);
}

// `count` cats held at once, each once it has echoed what it was sent.
HeldFigures held_cats(const Listener& cats, const ScratchDirectory& directory, int count) {
    return hold_connections(
        cats, directory, cat_binary, [](int) { return std::string("held"); }, 0, "held", count,
        held_limit_seconds);
}

// Room for `count` doors and cats held at once, and their connections: the file
// descriptors this process may open (raised to the hard limit where that is
// needed), and the memory the machine has left.
void make_room_for(int count) {
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) != 0)
        throw std::runtime_error("getrlimit failed");
    rlim_t needed = static_cast<rlim_t>(count) + 64;
    if (files.rlim_cur < needed) {
        if (files.rlim_max < needed)
            throw std::runtime_error("the file-descriptor limit " + std::to_string(files.rlim_max) +
                                     " is below the " + std::to_string(needed) + " needed");
        files.rlim_cur = needed;
        if (::setrlimit(RLIMIT_NOFILE, &files) != 0)
            throw std::runtime_error("setrlimit failed");
    }
    std::ifstream meminfo("/proc/meminfo");
    long available_kib = -1;
    for (std::string line; std::getline(meminfo, line);)
        if (line.starts_with("MemAvailable:"))
            available_kib = std::stol(line.substr(13));
    long wanted_kib = static_cast<long>(count) * most_kib_per_door;
    if (available_kib < wanted_kib)
        throw std::runtime_error("only " + std::to_string(available_kib / 1024) +
                                 " MiB of memory available, " + std::to_string(wanted_kib / 1024) +
                                 " wanted");
}

}  // namespace

std::vector<TableRow> measure_door_server() {
    if (::access(rlogin_test::socket_activate, X_OK) != 0)
        throw std::runtime_error("systemd-socket-activate is not installed (package systemd)");
    ScratchDirectory door_directory, cat_directory;
    prepare_door_directory(door_directory);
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

    HeldFigures held_door = held_doors(*doors, door_directory, connections);
    HeldFigures held_cat = held_cats(*cats, cat_directory, connections);

    std::string over = " over " + std::to_string(connections) + " connections";
    return {
        {"door server: connect to the title's first byte, ms, median" + over, median(door_ms),
         "cat behind the same listener: connect to first byte", median(cat_ms)},
        {"door server: connect to the title's first byte, ms, 99th percentile" + over,
         percentile(door_ms, 0.99), "cat behind the same listener: connect to first byte",
         percentile(cat_ms, 0.99)},
        {"door server: memory per door of " + std::to_string(connections) +
             " held at once, MiB (Pss)",
         held_door.pss_kib_per_process / 1024,
         "per cat of " + std::to_string(connections) + " behind the same listener",
         held_cat.pss_kib_per_process / 1024},
    };
}

std::vector<TableRow> measure_many_doors() {
    if (::access(rlogin_test::socket_activate, X_OK) != 0)
        throw std::runtime_error("systemd-socket-activate is not installed (package systemd)");
    make_room_for(many);
    ScratchDirectory door_directory, cat_directory;
    prepare_door_directory(door_directory);
    auto doors = listener_for(door_directory, {SIDERIX_BINARY, "1"});
    auto cats = listener_for(cat_directory, {cat_binary});

    HeldFigures door = held_doors(*doors, door_directory, many);
    HeldFigures cat = held_cats(*cats, cat_directory, many);

    const std::string held = "1,000 doors held at once";
    const std::string cats_held = "1,000 cats behind the same listener";
    return {
        {held + ": until all show the title, s", door.all_there_seconds,
         cats_held + ": until all echo", cat.all_there_seconds},
        {held + ": connect to the title's first byte, ms, 99th percentile",
         percentile(door.first_byte_ms, 0.99), cats_held + ": connect to first byte",
         percentile(cat.first_byte_ms, 0.99)},
        {held + ": memory per door, MiB (Pss)", door.pss_kib_per_process / 1024,
         cats_held + ": per cat", cat.pss_kib_per_process / 1024},
    };
}

}  // namespace bench
