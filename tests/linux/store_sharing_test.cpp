// The real door sharing its sign store with other nodes: a returning caller is
// looked up while another node reads the store, the index beside the store is
// made by the first door and read by the next, and a door that must wait for a node
// that writes sleeps until the store is free, then goes on at once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/door_harness.h"
#include "tests/support/pty_pair.h"

namespace {

using namespace door_test;
using pty_test::Pipe;

const std::string pause_marker = " to continue: ";

// A door for node 1's caller MARY CALLER (RBBS MESSAGES) on standard I/O.
struct Visit {
    Pipe keys, screen;
    std::unique_ptr<Door> door;
    std::unique_ptr<Transcript> caller;

    explicit Visit(const DoorDirectory& directory) {
        DoorLaunch launch;
        launch.arguments = {"1"};
        launch.in_fd = keys.read_end;
        launch.out_fd = screen.write_end;
        door = std::make_unique<Door>(directory, launch);
        keys.close_read();
        screen.close_write();
        caller = std::make_unique<Transcript>(screen.read_end);
    }
    // The caller hangs up; the door must end soon and cleanly.
    void hang_up() {
        ::close(keys.write_end);
        keys.write_end = -1;
        DoorEnd end = door->wait_end(10000);
        caller->stop();
        EXPECT_TRUE(end.exited_with_zero()) << end.status;
    }
};

void set_up_board(const DoorDirectory& directory, const std::string& store) {
    directory.write("MESSAGES", messages_record("MARY CALLER"));
    directory.write("SIDERIX.CFG", board_config("MESSAGES", "STDIO", "1", "30"));
    directory.write("SIDERIX.DAT", store);
}

// Take a lock on the store as another node holds it, until `fd` is closed: an
// older door's classic write lock, or a new door's shared lock of a look-up.
int hold_store(const DoorDirectory& directory, bool shared) {
    int fd = ::open(directory.path_of("SIDERIX.DAT").c_str(), O_RDWR | O_CLOEXEC);
    struct flock lock {};
    lock.l_type = shared ? F_RDLCK : F_WRLCK;
    lock.l_whence = SEEK_SET;
    EXPECT_EQ(::fcntl(fd, shared ? F_OFD_SETLK : F_SETLK, &lock), 0);
    return fd;
}

// One visit to the first pause, then the caller hangs up.
void visit_to_the_title(const DoorDirectory& directory) {
    Visit first(directory);
    EXPECT_NE(first.caller->wait_for(pause_marker, 0, 10000), std::string::npos)
        << first.caller->text();
    first.hang_up();
}

// A visit while another node holds the store for reading: at the first pause
// within 5 s, no failure logged.
void visit_while_another_node_reads(const DoorDirectory& directory) {
    int reader = hold_store(directory, true);
    Visit second(directory);
    Clock::time_point start = second.door->started();
    std::size_t title = second.caller->wait_for(pause_marker, 0, 8000);
    long took = milliseconds_since(start);
    EXPECT_NE(title, std::string::npos) << second.caller->text();
    EXPECT_LT(took, 5000);
    second.hang_up();
    ::close(reader);
    EXPECT_FALSE(directory.exists("QELMO.ERR")) << directory.read("QELMO.ERR");
}

// A returning caller, whose sign is stored: the first visit makes the index; the
// second finds him while another node holds the store for reading, and shows his
// horoscope at once. The store is as it was, and the index is beside it.
TEST(StoreSharingTest, AReturningCallerIsFoundWhileAnotherNodeReadsTheStore) {
    DoorDirectory directory;
    const std::string store = store_record("Sysop Local", 0) + store_record("Earlier Caller", 5) +
                              store_record("Mary Caller", 7);
    set_up_board(directory, store);
    visit_to_the_title(directory);
    EXPECT_TRUE(directory.exists("SIDERIX.IDX"));
    visit_while_another_node_reads(directory);
    EXPECT_EQ(directory.read("SIDERIX.DAT"), store);
}

// A caller added beyond the records the index covers, within the tail it may be
// behind: the first visit adds him without writing the index; the second finds him
// in the store's tail under the shared lock, while another node holds the store for
// reading, and writes neither file.
TEST(StoreSharingTest, ACallerBeyondTheIndexIsFoundWhileAnotherNodeReadsTheStore) {
    DoorDirectory directory;
    const std::string before = store_record("Sysop Local", 0) + store_record("Earlier Caller", 5);
    set_up_board(directory, before);
    visit_to_the_title(directory);
    const std::string store = before + store_record("Mary Caller", 0);
    ASSERT_EQ(directory.read("SIDERIX.DAT"), store);
    const std::string index = directory.read("SIDERIX.IDX");
    ASSERT_GE(index.size(), 24u);
    EXPECT_EQ(index.substr(20, 4), std::string("\x02\0\0\0", 4)) << "records it covers";
    visit_while_another_node_reads(directory);
    EXPECT_EQ(directory.read("SIDERIX.DAT"), store);
    EXPECT_EQ(directory.read("SIDERIX.IDX"), index);
}

// The context switches of every thread of process `pid` so far.
long switches_of(pid_t pid) {
    long switches = 0;
    std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code gone;
    for (const auto& task : std::filesystem::directory_iterator(tasks, gone)) {
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);) {
            if (line.starts_with("voluntary_ctxt_switches:") ||
                line.starts_with("nonvoluntary_ctxt_switches:"))
                switches += std::stol(line.substr(line.find(':') + 1));
        }
    }
    return switches;
}

// A new caller while an older door holds the store for writing: the door waits
// without waking for two seconds, then adds him as soon as the store is free.
TEST(StoreSharingTest, ADoorWaitingForTheStoreSleepsAndGoesOnWhenItIsFree) {
    DoorDirectory directory;
    const std::string store = store_record("Sysop Local", 0) + store_record("Earlier Caller", 5);
    set_up_board(directory, store);
    int writer = hold_store(directory, false);
    Visit visit(directory);
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    long before = switches_of(visit.door->pid());
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    long woke = switches_of(visit.door->pid()) - before;
    EXPECT_EQ(visit.caller->find(pause_marker, 0), std::string::npos) << "the door did not wait";
    Clock::time_point released = Clock::now();
    ::close(writer);
    std::size_t title = visit.caller->wait_for(pause_marker, 0, 5000);
    long took = milliseconds_since(released);
    EXPECT_NE(title, std::string::npos) << visit.caller->text();
    EXPECT_LT(took, 1000);
    EXPECT_LE(woke, 1) << "the door woke while it waited";
    visit.hang_up();
    EXPECT_FALSE(directory.exists("QELMO.ERR")) << directory.read("QELMO.ERR");
    EXPECT_EQ(directory.read("SIDERIX.DAT"), store + store_record("Mary Caller", 0));
}

}  // namespace
