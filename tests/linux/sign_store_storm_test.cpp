// A storm at a door server that has seen many callers: 3,000 rlogin callers connect
// at once through the listener (systemd-socket-activate, one door per connection)
// to a SIDERIX.DAT of 600,000 records. Half are returning callers whose records
// are the store's last, half are new. Every one must reach the title: none may be
// thrown out because another door held the store too long (error 70), and the
// store must come out as it went in, with each new caller added once.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "horoscope/print_wrapped.h"
#include "horoscope/sign_index.h"
#include "tests/support/caller_bytes.h"
#include "tests/support/door_harness.h"
#include "tests/support/rlogin_listener.h"
#include "tests/support/rlogin_storm.h"

namespace {

using door_test::DoorDirectory;
using door_test::store_record;
using Clock = std::chrono::steady_clock;

constexpr int callers = 3000;
constexpr long stored_records = 600000;
// Every caller has reached the title or been closed within this.
constexpr int storm_limit_seconds = 120;
// What a machine must have free for each door of the storm at once beyond the
// pages it has of its own: its kernel side (page tables, stacks, socket buffers),
// with room to spare. A door of an optimised build has about 0.3 MiB of its own,
// and the machine's available memory drops by 0.65 to 1 MiB per door.
constexpr long kernel_kib_per_door = 1024;
// The most the storm may want: a build whose doors are far larger (a sanitizer's
// hold about 7 MiB each of their own) is left out rather than take the machine.
constexpr long most_storm_kib = 6L * 1024 * 1024;
const std::string credentials = "ALPHA:storm-secret-0123456789";

// The name a caller of board ALPHA is stored under.
std::string stored_key(const std::string& name) {
    std::string key = name.substr(0, 34);
    key.resize(34, ' ');
    return key + "@ALPHA";
}

// The name of the store's n-th record from 2 on: its earlier callers.
std::string earlier_caller(long n) {
    return "Earlier Caller " + std::to_string(n);
}

// Caller i of the storm: the even ones are the store's last records, the odd ones new.
std::string storm_caller(int i) {
    return i % 2 == 0 ? earlier_caller(stored_records - i / 2)
                      : "Storm Caller " + std::to_string(i);
}

// The sign stored for the store's n-th record.
int earlier_sign(long n) {
    return static_cast<int>(1 + n % 12);
}

// The store before the storm: the operator, then earlier callers with their signs.
std::string store_before() {
    std::string bytes = store_record("Sysop Local", 0);
    bytes.reserve(stored_records * 43);
    for (long n = 2; n <= stored_records; ++n)
        bytes += store_record(stored_key(earlier_caller(n)), earlier_sign(n));
    return bytes;
}

// Text as a caller's screen shows it with no sysop watching: each line of it in its
// colour, ended by CR, the reset and LF.
std::string shown(const std::string& codes, const std::string& text) {
    std::string bytes;
    for (const std::string& piece : wrapped_lines(text))
        bytes += caller_bytes::color(codes) + piece + "\r" + caller_bytes::reset + "\n";
    return bytes;
}
std::string blank_line(const std::string& codes) {
    return caller_bytes::color(codes) + "\r" + caller_bytes::reset + "\n";
}

// The start-up's NUL, then the cleared screen's title up to the sysop's line.
std::string title_screen() {
    return std::string(1, '\0') + caller_bytes::clear + shown("1;5;37", "Your Daily Horoscope!") +
           shown("37", "Version 2.1") + blank_line("37") + shown("1;34", "Written by Orrin Vale") +
           shown("1;34", "Distributed by Vantorine Software") + blank_line("1;34") +
           shown("34", "(C) 1991 Vantorine Software") + shown("34", "All rights reserved.") +
           blank_line("34") + shown("1;31", "Bringing you another fine Vantorine Program!") +
           blank_line("1;31") + shown("1;33", "Welcome to the stars.") + blank_line("1;33");
}

// The line naming the stored sign of returning caller i, above his horoscope.
std::string sign_line(int i) {
    return shown("1;37", caller_bytes::sign_labels[earlier_sign(stored_records - i / 2)]);
}

// The pause prompt up to where the caller's key is awaited.
std::string pause_prompt() {
    const std::string yellow = caller_bytes::color("1;33");
    return yellow + "Press " + caller_bytes::reset + "\x1b[0;30;47mANY KEY" + caller_bytes::reset +
           yellow + " to continue: " + caller_bytes::reset + yellow;
}

std::vector<std::string> door_command(const std::vector<std::string>& arguments = {}) {
    std::vector<std::string> words = door_test::launcher_words();
    words.push_back(SIDERIX_BINARY);
    words.insert(words.end(), arguments.begin(), arguments.end());
    return words;
}

// The KiB of pages that one door at the title has of its own, or 0 when it could
// not be measured: its anonymous pages (heap, stack, the libraries' data and
// relocated tables), which no other door shares. The build decides it (a
// sanitizer's door holds far more), so the storm's room is taken from it. (Its
// private pages would count too the program's text, dirty in the page cache
// while the door just built is the only one that maps it.)
long own_kib_of_one_door() {
    DoorDirectory door, logs;
    door.write("SIDERIX.CFG", door_test::board_config("UNUSED.DEF", "RLOGIN:0"));
    door.write_private("SIDERIX.BRD", credentials + "\r\n");
    rlogin_test::Listener listener(door.path(), door_command({"1"}), logs.path_of("listener.log"));
    if (listener.port() < 0)
        return 0;
    rlogin_test::Client caller(listener.connect());
    if (!caller.send(rlogin_test::startup(credentials, "Measured Caller", "ansi")) ||
        caller.wait_for("ANY KEY") == std::string::npos)
        return 0;
    std::vector<pid_t> doors = rlogin_test::processes_in(door_command(), door.path());
    if (doors.size() != 1)
        return 0;
    long kib = 0;
    std::istringstream rollup(
        rlogin_test::file_text("/proc/" + std::to_string(doors[0]) + "/smaps_rollup"));
    for (std::string line; std::getline(rollup, line);)
        if (line.starts_with("Anonymous:"))
            kib += std::stol(line.substr(line.find(':') + 1));
    caller.reset();
    return kib;
}

TEST(SignStoreStormTest,
     ThreeThousandCallersAtOnceAgainstSixHundredThousandRecordsAllReachTheTitle) {
    if (::access(rlogin_test::socket_activate, X_OK) != 0)
        GTEST_SKIP() << "systemd-socket-activate is not installed (Debian package systemd)";
    long own_kib = own_kib_of_one_door();
    ASSERT_GT(own_kib, 0) << "a door at the title could not be measured";
    long wanted_kib = callers * (own_kib + kernel_kib_per_door);
    if (wanted_kib > most_storm_kib)
        GTEST_SKIP() << "a door of this build has " << own_kib << " KiB of its own: " << callers
                     << " at once would want " << wanted_kib / 1024 << " MiB, more than the "
                     << most_storm_kib / 1024 << " MiB this test allows itself";
    std::string no_room = rlogin_test::room_for_storm(callers, own_kib + kernel_kib_per_door);
    if (!no_room.empty())
        GTEST_SKIP() << no_room << " (a door here has " << own_kib << " KiB of its own)";

    DoorDirectory door, logs;
    door.write("SIDERIX.CFG", door_test::board_config("UNUSED.DEF", "RLOGIN:0"));
    door.write_private("SIDERIX.BRD", credentials + "\r\n");
    const std::string before = store_before();
    door.write("SIDERIX.DAT", before);
    rlogin_test::Listener listener(door.path(), door_command({"1"}), logs.path_of("listener.log"));
    ASSERT_GE(listener.port(), 0) << rlogin_test::file_text(logs.path_of("listener.log"));

    Clock::time_point start = Clock::now();
    std::vector<rlogin_test::StormCaller> seen = rlogin_test::storm(
        listener, [](int i) { return rlogin_test::startup(credentials, storm_caller(i), "ansi"); },
        0, pause_prompt(), callers, storm_limit_seconds);
    long storm_ms = door_test::milliseconds_since(start);

    // The doors end on their callers' hang-up.
    Clock::time_point deadline = Clock::now() + std::chrono::seconds(60);
    while (!rlogin_test::processes_in(door_command(), door.path()).empty() &&
           Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    bool doors_gone = rlogin_test::processes_in(door_command(), door.path()).empty();

    // What a caller sees before his key: the start-up's NUL, the title and the pause
    // prompt; a returning caller sees the moment's moon and his sign's horoscope
    // between the two, under his sign's name.
    const std::string title = title_screen();
    const std::string prompt = pause_prompt();
    int thrown_out = 0, unconnected = 0, other_screen = 0;
    int first_other = -1;
    std::vector<double> to_title_ms;
    for (int i = 0; i < callers; ++i) {
        const rlogin_test::StormCaller& c = seen[static_cast<std::size_t>(i)];
        if (c.could_not_connect)
            ++unconnected;
        else if (c.reached())
            to_title_ms.push_back(c.ms_to_marker());
        else if (c.closed_by_door)
            ++thrown_out;
        bool as_shown = i % 2 == 1
                            ? c.received == title + prompt
                            : c.received.starts_with(title) && c.received.ends_with(prompt) &&
                                  c.received.find(sign_line(i)) != std::string::npos;
        if (c.reached() && !as_shown && other_screen++ == 0)
            first_other = i;
    }
    int reached = rlogin_test::reached_count(seen);
    std::sort(to_title_ms.begin(), to_title_ms.end());
    std::string errors = door.read("QELMO.ERR");
    int lock_errors = 0;
    for (const std::string& line : door_test::crlf_lines(errors))
        if (door_test::is_error_line(line, 70))
            ++lock_errors;
    std::printf(
        "%d callers at once (%ld KiB of its own in a door), %ld records: %d reached the title, %d "
        "thrown out (%d lines "
        "of error 70), %d not connected, %d still waiting at the limit; %d with another screen; "
        "to the title: median %.0f ms, slowest %.0f ms; %ld ms in all\n",
        callers, own_kib, stored_records, reached, thrown_out, lock_errors, unconnected,
        callers - reached - thrown_out - unconnected, other_screen,
        to_title_ms.empty() ? 0.0 : to_title_ms[to_title_ms.size() / 2],
        to_title_ms.empty() ? 0.0 : to_title_ms.back(), storm_ms);

    EXPECT_EQ(unconnected, 0);
    EXPECT_EQ(reached, callers);
    EXPECT_EQ(thrown_out, 0);
    EXPECT_EQ(other_screen, 0);
    if (first_other >= 0) {
        const std::string& screen = seen[static_cast<std::size_t>(first_other)].received;
        if (first_other % 2 == 1)
            EXPECT_EQ(screen, title + prompt) << "new caller " << first_other;
        else
            EXPECT_TRUE(screen.starts_with(title) && screen.ends_with(prompt) &&
                        screen.find(sign_line(first_other)) != std::string::npos)
                << "returning caller " << first_other << ": " << screen;
    }
    EXPECT_EQ(errors, "");
    EXPECT_TRUE(doors_gone);

    // The store as it was, then each new caller once, still without a sign.
    std::string after = door.read("SIDERIX.DAT");
    ASSERT_GE(after.size(), before.size());
    EXPECT_TRUE(after.compare(0, before.size(), before) == 0)
        << "the records that were there before the storm changed";
    std::vector<std::string> added, expected;
    for (std::size_t at = before.size(); at < after.size(); at += 43)
        added.push_back(after.substr(at, 43));
    for (int i = 1; i < callers; i += 2)
        expected.push_back(store_record(stored_key(storm_caller(i)), 0));
    std::sort(added.begin(), added.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(after.size(), before.size() + 43 * expected.size());
    EXPECT_TRUE(added == expected)
        << added.size() << " records added, " << expected.size() << " new callers";

    // The index the doors left covers the store but for at most the tail it may be
    // behind, and leads each caller of the storm, returning or new, to his record:
    // through its table, or, for one in the tail, by saying he is not in it.
    std::string index = door.read("SIDERIX.IDX");
    auto header = sign_index::decode_header(std::string_view(index).substr(0, 4096));
    ASSERT_TRUE(header.has_value()) << index.size() << " bytes of index";
    EXPECT_EQ(index.size(), (header->table_pages + std::size_t{1}) * sign_index::page_size);
    long whole = static_cast<long>(after.size() / 43);
    long covered = static_cast<long>(header->covered);
    EXPECT_LE(covered, whole);
    EXPECT_LE(whole - covered, sign_index::tail_limit);
    auto name_at = [&](long n) { return after.substr(static_cast<std::size_t>(n - 1) * 43, 40); };
    auto pages = [&](std::uint32_t p) {
        return index.substr(p * sign_index::page_size, sign_index::page_size);
    };
    long misled = 0;
    for (long n = std::max(2L, static_cast<long>(before.size() / 43) - callers); n <= whole; ++n) {
        sign_index::Probe probe = sign_index::look_up(*header, name_at(n), pages, name_at);
        bool right = n <= covered ? probe.outcome == sign_index::Probe::found && probe.record == n
                                  : probe.outcome == sign_index::Probe::absent;
        misled += !right;
    }
    EXPECT_EQ(misled, 0) << "records the index does not lead to, of the store's " << whole;
}

}  // namespace
