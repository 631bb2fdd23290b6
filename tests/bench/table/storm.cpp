// A storm at the door server: many rlogin callers connect at once through the
// listener (systemd-socket-activate, one door per connection), as a burst of
// callers from the boards would, against a SIDERIX.DAT of many records, beside the
// same storm against an empty store in the same run. Half the callers are
// returning ones whose records are the store's last, half are new. Each storm lasts
// until every caller has reached the title's pause prompt or been closed by his
// door; a caller thrown out (his door gave up waiting for the store's lock, error
// 70) does not reach it. The figures: how many reached the title, how many were
// thrown out, and the 99th percentile from connect to the title of those who did.
#include <algorithm>
#include <chrono>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "horoscope/sign_store.h"
#include "tests/bench/table/door_server_directory.h"
#include "tests/bench/table/measures.h"
#include "tests/bench/table/scratch_directory.h"
#include "tests/support/rlogin_storm.h"

namespace bench {

namespace {

// Every caller has reached the title or been closed within this, or the measure fails.
constexpr int storm_limit_seconds = 180;
// The most a door may take with its kernel side (as for the doors held at once).
constexpr long most_kib_per_door = 1536;
const std::string board_tag = "BENCH";

// The name a caller of the bench's board is stored under.
std::string stored_key(const std::string& name) {
    std::size_t room = 39 - board_tag.size();
    std::string key = name.substr(0, room);
    key.resize(room, ' ');
    return key + "@" + board_tag;
}

std::string earlier_caller(long n) {
    return "Earlier Caller " + std::to_string(n);
}

// Caller i of a storm at a store of `records`: the even ones the store's last
// records, the odd ones new. The same names at an empty store are all new there.
std::string storm_caller(int i, long records) {
    return i % 2 == 0 ? earlier_caller(records - i / 2) : "Storm Caller " + std::to_string(i);
}

// The operator, then earlier callers of the board with their signs.
void write_store(const std::string& path, long records) {
    std::ofstream out(path, std::ios::binary);
    out << encode_record({"Sysop Local", 0, 0});
    std::string block;
    for (long n = 2; n <= records; ++n) {
        block += encode_record({stored_key(earlier_caller(n)), static_cast<int>(1 + n % 12), 0});
        if (block.size() > (1 << 20)) {
            out << block;
            block.clear();
        }
    }
    out << block;
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

struct StormFigures {
    int reached = 0;
    int thrown_out = 0;  // closed by the door before the title
    double title_ms_p99 = 0;
};

// One storm of `callers` at a store of `records` (none: no SIDERIX.DAT), with the
// names of a storm at a store of `names_of` records.
StormFigures run_storm(int callers, long records, long names_of) {
    ScratchDirectory directory;
    prepare_door_directory(directory);
    if (records > 0)
        write_store(directory.file("SIDERIX.DAT"), records);
    auto listener = listener_for(directory, {SIDERIX_BINARY, "1"});
    std::vector<rlogin_test::StormCaller> seen = rlogin_test::storm(
        *listener,
        [&](int i) {
            return rlogin_test::startup(door_server_credentials, storm_caller(i, names_of), "ansi");
        },
        0, "ANY KEY", callers, storm_limit_seconds);
    // Every door ends on its caller's hang-up before anything else is measured.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!rlogin_test::processes_in({SIDERIX_BINARY}, directory.path()).empty() &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));

    StormFigures figures;
    std::vector<double> title_ms;
    int unsettled = 0;
    for (const rlogin_test::StormCaller& c : seen) {
        if (c.could_not_connect)
            throw std::runtime_error("a caller of the storm could not connect");
        if (c.reached())
            title_ms.push_back(c.ms_to_marker());
        else if (c.closed_by_door)
            ++figures.thrown_out;
        else
            ++unsettled;
    }
    if (unsettled > 0)
        throw std::runtime_error(std::to_string(unsettled) + " callers of the storm neither " +
                                 "reached the title nor were closed within " +
                                 std::to_string(storm_limit_seconds) + " s");
    if (title_ms.empty())
        throw std::runtime_error("no caller of the storm reached the title");
    figures.reached = static_cast<int>(title_ms.size());
    figures.title_ms_p99 = percentile(title_ms, 0.99);
    return figures;
}

}  // namespace

std::vector<TableRow> measure_storm(int callers, long records) {
    require_socket_activate();
    make_room_for(callers, most_kib_per_door);
    StormFigures empty = run_storm(callers, 0, records);
    StormFigures full = run_storm(callers, records, records);
    std::string storm = "storm of " + count_text(callers) + " callers at once, store of " +
                        count_text(records) + " records: ";
    const std::string against = "the same storm, empty store";
    return {
        {storm + "reached the title", static_cast<double>(full.reached), against,
         static_cast<double>(empty.reached)},
        {storm + "closed before the title (thrown out)", static_cast<double>(full.thrown_out),
         against, static_cast<double>(empty.thrown_out)},
        {storm + "connect to the title, ms, 99th percentile", full.title_ms_p99, against,
         empty.title_ms_p99},
    };
}

}  // namespace bench
