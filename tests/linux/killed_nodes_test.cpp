// Doors killed (SIGKILL) at random moments of their visit, start-up and their work
// on the sign store and its index included, while the doors of other nodes go on
// in the same directory. A killed door leaves the store as a crash leaves it
// with nothing lost: whole records only, each caller once, every earlier record as
// it was, and an index that the next doors find right or rebuild. Every caller not
// killed is through with his sign saved and none waits for a killed door's lock;
// each killed caller who comes again is found or added once. The moments are drawn
// from SIDERIX_FAULT_SEED (printed), so that a failing run can be made again.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "horoscope/sign_index.h"
#include "tests/support/door_harness.h"
#include "tests/support/pty_pair.h"

namespace {

using namespace door_test;
using pty_test::Pipe;

constexpr std::size_t record_size = 43;

std::string board_name(int n) {
    return "CALLER NUMBER " + std::to_string(n);
}
std::string stored_name(int n) {
    return "Caller Number " + std::to_string(n);
}
int sign_code_of(int n) {
    return 1 + (n - 1) % 12;
}

// One node: its caller at the far ends of two pipes, how far his visit has gone,
// and when (if at all) his door is killed.
struct Node {
    int number = 0;
    Pipe keys, screen;
    std::unique_ptr<Door> door;
    std::unique_ptr<Transcript> received;
    std::size_t at = 0;  // where the next prompt is looked for
    // When the door is killed: `kill_after_ms` after its start (its start-up and
    // its find-or-add) or after he has sent his sign (its save); -1: never.
    int kill_after_ms = -1;
    bool kill_at_save = false;
    Clock::time_point from;
    bool killed = false;
};

// Start a door for each caller of `numbers` at once, MESSAGES holding a record for
// each node up to the highest.
std::vector<std::unique_ptr<Node>> start_nodes(const DoorDirectory& directory,
                                               const std::vector<int>& numbers,
                                               const std::vector<int>& kill_after_ms,
                                               const std::vector<bool>& kill_at_save) {
    int highest = 0;
    for (int n : numbers) highest = std::max(highest, n);
    std::string messages;
    for (int n = 1; n <= highest; ++n) messages += messages_record(board_name(n));
    directory.write("MESSAGES", messages);
    std::vector<std::unique_ptr<Node>> nodes;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        auto node = std::make_unique<Node>();
        node->number = numbers[i];
        node->kill_after_ms = kill_after_ms[i];
        node->kill_at_save = kill_at_save[i];
        node->from = Clock::now();
        DoorLaunch launch;
        launch.arguments = {std::to_string(node->number)};
        launch.in_fd = node->keys.read_end;
        launch.out_fd = node->screen.write_end;
        node->door = std::make_unique<Door>(directory, launch);
        node->keys.close_read();
        node->screen.close_write();
        node->received = std::make_unique<Transcript>(node->screen.read_end);
        nodes.push_back(std::move(node));
    }
    return nodes;
}

// Answer every caller's prompts (a blank at each pause, his sign's letter at the
// menu) and kill each door whose moment has come, until every door has ended or
// `limit_ms` has passed. The doors still running then.
int play_and_kill(std::vector<std::unique_ptr<Node>>& nodes, int limit_ms) {
    const std::string pause = " to continue: ", menu = "What is your sign? ";
    Clock::time_point start = Clock::now();
    for (auto& node : nodes)
        if (node->kill_at_save)
            node->from = start - std::chrono::milliseconds(1);
    for (;;) {
        int running = 0;
        for (auto& node : nodes) {
            if (node->door->ended_now())
                continue;
            ++running;
            bool armed = !node->kill_at_save || node->from > start;
            if (node->kill_after_ms >= 0 && armed &&
                milliseconds_since(node->from) >= node->kill_after_ms) {
                // The door itself: its process group may not be made yet this soon
                // after its start, and a door has no process of its own to take along.
                ::kill(node->door->pid(), SIGKILL);
                node->killed = true;
                node->kill_after_ms = -1;
                continue;
            }
            // A door killed is no longer written to, though it may not have been seen
            // to end yet: its end of the keys' pipe is closed.
            if (node->killed)
                continue;
            std::size_t after_pause = node->received->find(pause, node->at);
            std::size_t after_menu = node->received->find(menu, node->at);
            std::size_t next = std::min(after_pause, after_menu);
            if (next == std::string::npos)
                continue;
            char sign = static_cast<char>('A' + sign_code_of(node->number) - 1);
            pty_test::write_all(node->keys.write_end,
                                next == after_menu ? std::string(1, sign) : " ");
            node->at = next;
            if (next == after_menu && node->kill_at_save)
                node->from = Clock::now();
        }
        if (running == 0 || milliseconds_since(start) > limit_ms)
            return running;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// What is wrong with `store` (empty when nothing): not whole records, a name
// twice, or a record of `earlier` (the store's first records) changed.
std::string store_faults(const std::string& store, const std::string& earlier) {
    if (store.size() % record_size != 0)
        return "its length " + std::to_string(store.size()) + " is not whole records";
    if (store.substr(0, earlier.size()) != earlier)
        return "an earlier record has changed";
    std::set<std::string> names;
    for (std::size_t at = 0; at < store.size(); at += record_size)
        if (!names.insert(store.substr(at, 40)).second)
            return "the name " + store.substr(at, 40) + " is there twice";
    return "";
}

// The records of `store` that hold the caller of node `n`, and how many of them
// hold his sign.
int records_of(const std::string& store, int n, int* with_sign = nullptr) {
    int found = 0, signed_up = 0;
    for (std::size_t at = 0; at + record_size <= store.size(); at += record_size) {
        std::string record = store.substr(at, record_size);
        if (record.substr(0, 40) == store_record(stored_name(n), 0).substr(0, 40)) {
            ++found;
            signed_up += record == store_record(stored_name(n), sign_code_of(n));
        }
    }
    if (with_sign != nullptr)
        *with_sign = signed_up;
    return found;
}

TEST(KilledNodesTest, DoorsKilledAtRandomMomentsLeaveTheStoreAndItsIndexWhole) {
    std::mt19937 random(fault_seed());
    constexpr int earlier_callers = 300;  // the index's table spans pages
    constexpr int new_callers = 24;
    DoorDirectory directory;
    std::string earlier = store_record("Sysop Local", 0);
    for (int n = 1; n <= earlier_callers; ++n)
        earlier += store_record(stored_name(n), sign_code_of(n));
    directory.write("SIDERIX.DAT", earlier);
    directory.write("SIDERIX.CFG", board_config("MESSAGES", "STDIO", "1", "30"));

    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // New callers, and a few earlier ones who must be found in their records;
        // about half the doors killed: in their first 20 ms, or in the 3 ms after
        // the caller has sent his sign.
        std::vector<int> numbers, kills;
        std::vector<bool> at_save;
        for (int i = 1; i <= new_callers; ++i)
            numbers.push_back(earlier_callers + (round - 1) * new_callers + i);
        for (int i = 0; i < 4; ++i)
            numbers.push_back(1 + static_cast<int>(random() % earlier_callers));
        for (std::size_t i = 0; i < numbers.size(); ++i) {
            bool kill = random() % 2 == 0;
            at_save.push_back(kill && random() % 2 == 0);
            kills.push_back(!kill ? -1 : static_cast<int>(random() % (at_save.back() ? 4 : 21)));
        }
        std::string before = directory.read("SIDERIX.DAT");
        auto nodes = start_nodes(directory, numbers, kills, at_save);
        EXPECT_EQ(play_and_kill(nodes, 30000), 0);

        std::string store = directory.read("SIDERIX.DAT");
        EXPECT_EQ(store_faults(store, before), "");
        std::vector<int> again;
        for (auto& node : nodes) {
            DoorEnd end = node->door->wait_end(5000);
            node->received->stop();
            int with_sign = 0;
            int found = records_of(store, node->number, &with_sign);
            if (node->killed) {
                EXPECT_LE(found, 1) << "node " << node->number;
                again.push_back(node->number);
                continue;
            }
            EXPECT_TRUE(end.exited_with_zero()) << "node " << node->number << ": " << end.status;
            EXPECT_EQ(found, 1) << "node " << node->number;
            EXPECT_EQ(with_sign, 1) << "node " << node->number;
        }
        std::size_t killed = again.size();
        // The killed callers come again, all at once: each found or added once.
        auto second = start_nodes(directory, again, std::vector<int>(again.size(), -1),
                                  std::vector<bool>(again.size(), false));
        EXPECT_EQ(play_and_kill(second, 30000), 0);
        for (auto& node : second) {
            EXPECT_TRUE(node->door->wait_end(5000).exited_with_zero()) << node->number;
            node->received->stop();
        }
        store = directory.read("SIDERIX.DAT");
        EXPECT_EQ(store_faults(store, before), "");
        for (int n : numbers) {
            int with_sign = 0;
            EXPECT_EQ(records_of(store, n, &with_sign), 1) << "caller " << n;
            EXPECT_EQ(with_sign, 1) << "caller " << n;
        }
        EXPECT_FALSE(directory.exists("QELMO.ERR")) << directory.read("QELMO.ERR");
        // The index the doors left covers the whole store but for at most the tail
        // it may be behind, and every caller is found through it and that tail.
        std::string index = directory.read("SIDERIX.IDX");
        auto header = sign_index::decode_header(std::string_view(index).substr(0, 4096));
        ASSERT_TRUE(header.has_value()) << index.size() << " bytes of index";
        EXPECT_EQ(index.size(), (header->table_pages + 1) * sign_index::page_size);
        long whole = static_cast<long>(store.size() / record_size);
        EXPECT_LE(header->covered, static_cast<std::uint32_t>(whole));
        EXPECT_LE(whole - static_cast<long>(header->covered), sign_index::tail_limit);
        auto name_at = [&](long n) {
            return store.substr(static_cast<std::size_t>(n - 1) * record_size, 40);
        };
        for (long n = 2; n <= whole; ++n) {
            sign_index::Probe probe = sign_index::look_up(
                *header, name_at(n),
                [&](std::uint32_t p) { return index.substr(p * sign_index::page_size, 4096); },
                name_at);
            if (n <= static_cast<long>(header->covered)) {
                EXPECT_EQ(probe.outcome, sign_index::Probe::found) << "record " << n;
                EXPECT_EQ(probe.record, n);
            } else {
                EXPECT_EQ(probe.outcome, sign_index::Probe::absent) << "record " << n;
            }
        }
        std::printf("round %d: %zu doors, %zu killed\n", round, numbers.size(), killed);
    }
}

}  // namespace
