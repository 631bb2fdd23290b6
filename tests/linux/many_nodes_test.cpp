// Many nodes of one board at once: doors started together in one directory, one
// sign store and one error log, each node's caller on its own standard input and
// output (RBBS MESSAGES gives each node its own record). Every caller's record is
// in the store once with the sign he chose, none lost and none doubled; the error
// lines of nodes that fail together stand whole, each on its own line; and a node
// that cannot have the store's lock gives up after its bounded wait with the
// failure logged, instead of hanging.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/door_harness.h"
#include "tests/support/pty_pair.h"

namespace {

using namespace door_test;
using pty_test::Pipe;

// The name of the caller on node `n` as the board writes it, and as the door
// stores it once capitalised.
std::string board_name(int n) {
    return "CALLER NUMBER " + std::to_string(n);
}
std::string stored_name(int n) {
    return "Caller Number " + std::to_string(n);
}

// One node: its caller at the far ends of two pipes, how far his visit has gone.
struct Node {
    int number = 0;
    char sign = 'A';  // the letter he picks
    Pipe keys, screen;
    std::unique_ptr<Door> door;
    std::unique_ptr<Transcript> received;
    int answered = 0;    // prompts answered: the title's pause, the menu, the last pause
    std::size_t at = 0;  // where the next prompt is looked for
};

// The prompts of a visit in order, and the caller's answer to each.
struct Prompt {
    const char* text;
    bool sign;  // answered with his letter; else with a blank
};
const Prompt prompts[] = {
    {" to continue: ", false}, {"What is your sign? ", true}, {" to continue: ", false}};

// Start `callers` doors for callers on nodes 1..callers and `failing` more on the
// nodes after them, for which MESSAGES has no record, all at once in `directory`.
std::vector<std::unique_ptr<Node>> start_nodes(const DoorDirectory& directory, int callers,
                                               int failing) {
    std::string messages;
    for (int n = 1; n <= callers; ++n) messages += messages_record(board_name(n));
    directory.write("MESSAGES", messages);
    directory.write("SIDERIX.CFG", board_config("MESSAGES", "STDIO", "1", "30"));
    std::vector<std::unique_ptr<Node>> nodes;
    for (int n = 1; n <= callers + failing; ++n) {
        auto node = std::make_unique<Node>();
        node->number = n;
        node->sign = static_cast<char>('A' + (n - 1) % 12);
        nodes.push_back(std::move(node));
    }
    for (auto& node : nodes) {
        node->door =
            start_on_pipes(directory, node->keys, node->screen, {std::to_string(node->number)});
        node->received = std::make_unique<Transcript>(node->screen.read_end);
    }
    return nodes;
}

// Answer every caller's prompts as they come until all visits are through or
// `limit_ms` has passed; the number of callers short of their last prompt.
int play_all(std::vector<std::unique_ptr<Node>>& nodes, int callers, int limit_ms) {
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limit_ms);
    for (;;) {
        int unfinished = 0;
        for (auto& node : nodes) {
            if (node->number > callers || node->answered == 3)
                continue;
            const Prompt& prompt = prompts[node->answered];
            std::size_t after = node->received->find(prompt.text, node->at);
            if (after != std::string::npos) {
                pty_test::write_all(node->keys.write_end,
                                    prompt.sign ? std::string(1, node->sign) : " ");
                node->at = after;
                ++node->answered;
            }
            if (node->answered < 3)
                ++unfinished;
        }
        if (unfinished == 0 || Clock::now() > deadline)
            return unfinished;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void check_nodes_at_once(int callers) {
    SCOPED_TRACE(std::to_string(callers) + " callers");
    const int failing = callers / 4;
    DoorDirectory directory;
    auto nodes = start_nodes(directory, callers, failing);
    EXPECT_EQ(play_all(nodes, callers, 60000), 0);
    for (auto& node : nodes) {
        DoorEnd end = node->door->wait_end(30000);
        EXPECT_TRUE(end.exited_with_zero()) << "node " << node->number << ": " << end.status;
        EXPECT_TRUE(process_group_gone(node->door->pid()));
        node->received->stop();
        if (node->number <= callers) {
            EXPECT_NE(node->received->text().find("Thanks for calling"), std::string::npos)
                << "node " << node->number;
        }
    }

    std::string store = directory.read("SIDERIX.DAT");
    ASSERT_EQ(store.size(), 43u * static_cast<std::size_t>(callers + 1));
    EXPECT_EQ(store.substr(0, 43), store_record("Sysop Local", 0));
    std::vector<std::string> records, expected;
    for (std::size_t at = 43; at < store.size(); at += 43) records.push_back(store.substr(at, 43));
    for (int n = 1; n <= callers; ++n)
        expected.push_back(store_record(stored_name(n), 1 + (n - 1) % 12));
    std::sort(records.begin(), records.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(records, expected);

    std::string log = directory.read("QELMO.ERR");
    std::vector<std::string> lines = crlf_lines(log);
    EXPECT_EQ(lines.size(), static_cast<std::size_t>(failing)) << log;
    EXPECT_TRUE(log.ends_with("\r\n"));
    for (const std::string& line : lines) EXPECT_TRUE(is_error_line(line, 62)) << line;
}

TEST(ManyNodesTest, SixteenDoorsAtOnceKeepEveryCallersRecord) {
    check_nodes_at_once(16);
}

TEST(ManyNodesTest, SixtyFourDoorsAtOnceKeepEveryCallersRecord) {
    check_nodes_at_once(64);
}

// Another node holds the store's lock and never lets go: the door waits its ten
// seconds, then fails with 70 (an access to a locked file), tells the caller, logs
// the line and ends; the store is as it was.
TEST(ManyNodesTest, ANodeThatCannotHaveTheLockGivesUpAndLogsIt) {
    constexpr long lock_wait_ms = 10000;
    DoorDirectory directory;
    const std::string store = store_record("Sysop Local", 0) + store_record("Earlier Caller", 5);
    directory.write("SIDERIX.DAT", store);
    directory.write("SIDERIX.CFG", board_config("MESSAGES", "STDIO", "1", "30"));
    directory.write("MESSAGES", messages_record(board_name(1)));
    int held = ::open(directory.path_of("SIDERIX.DAT").c_str(), O_RDWR);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(held, F_SETLK, &lock), 0);

    Pipe keys, screen;
    auto door = start_on_pipes(directory, keys, screen, {"1"});
    Transcript caller(screen.read_end);
    DoorEnd end = door->wait_end(lock_wait_ms + 20000);
    long took = milliseconds_since(door->started());
    ::close(held);
    caller.stop();
    EXPECT_TRUE(end.exited_with_zero()) << end.status;
    EXPECT_GE(took, lock_wait_ms);
    EXPECT_LT(took, lock_wait_ms + 5000);
    EXPECT_TRUE(holds_error_line(caller.text(), 70)) << caller.text();
    std::vector<std::string> lines = crlf_lines(directory.read("QELMO.ERR"));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(is_error_line(lines[0], 70)) << lines[0];
    EXPECT_EQ(directory.read("SIDERIX.DAT"), store);
}

}  // namespace
