// The door server behind a listener that exists (systemd-socket-activate, one
// child per connection, on a free loopback port), beside `cat` behind the same
// listener in the same run: the time from connect to the title's first byte over
// 200 connections, one at a time, door and cat in turn, as median and 99th
// percentile; the memory per door of 200 doors held at once at the pause prompt,
// beside 200 cats each holding a connection; and many doors held at once (1,000
// unless the driver is told otherwise): the time until all show the title, the 99th
// percentile from connect to the title's first byte while they come, and the
// memory per door, beside as many cats. Memory is the
// proportional set size (Pss), in which the pages that the processes share are
// divided among them rather than counted once for each.
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/bench/table/door_server_directory.h"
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
// Doors and cats held at once come within this, or the measure fails.
constexpr int held_limit_seconds = 60;
// The most a held door may take with its kernel side, to see beforehand that the
// machine (which may have no swap) has room for them: in a crowd, a door has about
// 0.3 MiB (its Pss), and with its kernel side (page tables, stacks, socket
// buffers) the machine's available memory drops by 0.65 to 1 MiB per door.
constexpr long most_kib_per_door = 1536;
const std::string& credentials = door_server_credentials;
const std::string cat_binary = "/usr/bin/cat";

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

}  // namespace

std::vector<TableRow> measure_door_server() {
    require_socket_activate();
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

std::vector<TableRow> measure_many_doors(int many) {
    require_socket_activate();
    make_room_for(many, most_kib_per_door);
    ScratchDirectory door_directory, cat_directory;
    prepare_door_directory(door_directory);
    auto doors = listener_for(door_directory, {SIDERIX_BINARY, "1"});
    auto cats = listener_for(cat_directory, {cat_binary});

    HeldFigures door = held_doors(*doors, door_directory, many);
    HeldFigures cat = held_cats(*cats, cat_directory, many);

    const std::string held = count_text(many) + " doors held at once";
    const std::string cats_held = count_text(many) + " cats behind the same listener";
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
