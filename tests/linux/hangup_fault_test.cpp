// Callers of the real program who hang up at a random point of their visit, 200
// of them (seeded: SIDERIX_FAULT_SEED, else the clock; the seed is printed). Some
// on a device line, some on standard I/O; new callers and returning ones; the
// hang-up after a random number of received bytes or while the door waits at one
// of its prompts. Each door ends within a second of the hang-up with status 0, as a
// lost carrier ends it, leaves no process behind and nothing in the error log, and
// the sign store stays a whole number of records in which every record but the
// caller's own is as it was. So does a caller who hangs up while another node
// holds the sign store's lock.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/door_harness.h"
#include "tests/support/pty_pair.h"

namespace {

using namespace door_test;

constexpr int lanes = 4;               // directories played in parallel
constexpr int sessions_per_lane = 50;  // 200 sessions in all
constexpr std::size_t record_size = 43;

const std::string pause_marker = " to continue: ";
const std::string menu_marker = "What is your sign? ";

// The records of a store, in order.
std::vector<std::string> records_of(const std::string& store) {
    std::vector<std::string> records;
    for (std::size_t at = 0; at + record_size <= store.size(); at += record_size)
        records.push_back(store.substr(at, record_size));
    return records;
}

// The caller's end of one door: a device line with the sysop's console apart, or
// the door's standard I/O.
struct CallerEnd {
    bool device;
    PtyPair console, line;
    std::unique_ptr<Door> door;
    std::unique_ptr<Transcript> screen;  // the sysop's console, drained (device lines)

    CallerEnd(const DoorDirectory& directory, bool on_device) : device(on_device) {
        directory.write("SIDERIX.CFG",
                        board_config("dorinfo1.def", device ? line.path() : "STDIO"));
        door = start_on_console(directory, console, {"1"});
        if (device)
            screen = std::make_unique<Transcript>(console.master());
    }
    int fd() const { return device ? line.master() : console.master(); }
    void hang_up() {
        line.close_slave();
        if (device)
            line.close_master();
        else
            console.close_master();
    }
};

// How one visit went.
struct Visit {
    std::size_t received = 0;  // bytes the caller had when he hung up
    bool completed = false;    // the door ended before the hang-up point
    bool sign_sent = false;    // he pressed his letter at the menu
    int prompts_seen = 0;
};

// Where a caller hangs up: after `bytes` received bytes or, when `at_prompt` is not
// negative, instead of answering that prompt (counted from 0), after `delay_ms`.
struct HangUpPoint {
    std::size_t bytes = 0;
    int at_prompt = -1;
    int delay_ms = 0;
};

// Play the caller's visit, answering each pause with a blank and the menu with
// `letter`, until the hang-up point or the door's own end.
Visit play_until(CallerEnd& end, char letter, const HangUpPoint& point) {
    Visit visit;
    Transcript caller(end.fd());
    std::size_t at = 0;
    // A visit takes a fraction of a second; one that has not got anywhere by then is
    // hung up on where it stands, and its door's end is checked as any other.
    Clock::time_point give_up = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < give_up) {
        if (end.door->ended_now()) {
            visit.completed = true;
            break;
        }
        if (point.at_prompt < 0 && caller.size() >= point.bytes)
            break;
        std::size_t pause = caller.find(pause_marker, at);
        std::size_t menu = caller.find(menu_marker, at);
        std::size_t next = std::min(pause, menu);
        if (next != std::string::npos) {
            if (visit.prompts_seen == point.at_prompt) {
                std::this_thread::sleep_for(std::chrono::milliseconds(point.delay_ms));
                break;
            }
            ++visit.prompts_seen;
            bool is_menu = next == menu;
            pty_test::write_all(end.fd(), is_menu ? std::string(1, letter) : " ");
            visit.sign_sent = visit.sign_sent || is_menu;
            at = next;
            continue;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    caller.stop();
    visit.received = caller.size();
    return visit;
}

// A full visit of a new caller and of the same caller returning with his sign,
// for the lengths of the two kinds of visit.
struct VisitLengths {
    std::size_t new_caller = 0;
    std::size_t returning = 0;
};

VisitLengths measure_visits() {
    DoorDirectory directory;
    VisitLengths lengths;
    for (std::size_t* length : {&lengths.new_caller, &lengths.returning}) {
        directory.write("DORINFO1.DEF", dorinfo("CALLER", "MEASURED"));
        CallerEnd end(directory, true);
        Visit visit = play_until(end, 'G', {std::string::npos, -1, 0});
        EXPECT_TRUE(visit.completed);
        EXPECT_TRUE(end.door->wait_end(5000).exited_with_zero());
        *length = visit.received;
    }
    return lengths;
}

// What the lanes saw, for the summary.
struct Tally {
    std::mutex mutex;
    int sessions = 0, device = 0, by_bytes = 0, at_prompt = 0, completed = 0, returning = 0;
};

// One lane: its sessions one after another in one directory.
void run_lane(int lane, unsigned seed, const VisitLengths& lengths, Tally& tally) {
    std::mt19937 random(seed + static_cast<unsigned>(lane));
    DoorDirectory directory;
    std::map<std::string, int> codes;  // the stored code of each caller seen so far
    std::vector<std::string> callers;
    for (int session = 0; session < sessions_per_lane; ++session) {
        bool returning = !callers.empty() && random() % 2 == 0;
        std::string last_name = "L" + std::to_string(lane) + "N" + std::to_string(session);
        if (returning)
            last_name = callers[random() % callers.size()];
        bool on_device = random() % 4 != 0;
        char letter = static_cast<char>('A' + random() % 12);
        bool knows_sign = returning && codes[last_name] >= 1 && codes[last_name] <= 12;
        std::size_t length = knows_sign ? lengths.returning : lengths.new_caller;
        HangUpPoint point;
        if (random() % 3 == 0) {
            // A caller who knows his sign is shown it at once and has one pause;
            // one who has none yet has the title's pause, the menu and a last pause.
            point.at_prompt = static_cast<int>(random() % (knows_sign ? 1 : 3));
            point.delay_ms = static_cast<int>(random() % 50);
        } else {
            // Within the first nine tenths: horoscopes differ in length, and a point
            // beyond his own visit's end would find the door gone already.
            point.bytes = 1 + random() % std::max<std::size_t>(length * 9 / 10, 1);
        }
        SCOPED_TRACE("lane " + std::to_string(lane) + ", session " + std::to_string(session) +
                     (on_device ? ", device line" : ", standard I/O") + ", caller " + last_name +
                     (point.at_prompt >= 0 ? ", at prompt " + std::to_string(point.at_prompt)
                                           : ", after " + std::to_string(point.bytes) + " bytes"));

        directory.write("DORINFO1.DEF", dorinfo("CALLER", last_name));
        std::vector<std::string> before = records_of(directory.read("SIDERIX.DAT"));
        CallerEnd end(directory, on_device);
        Visit visit = play_until(end, letter, point);
        Clock::time_point hung_up = Clock::now();
        end.hang_up();
        DoorEnd ended = end.door->wait_end(5000);
        long took = milliseconds_since(hung_up);
        if (end.screen)
            end.screen->stop();
        EXPECT_TRUE(ended.exited_with_zero()) << ended.status;
        if (!visit.completed) {
            EXPECT_LT(took, 1000);
        }
        EXPECT_TRUE(process_group_gone(end.door->pid()));
        EXPECT_FALSE(directory.exists("QELMO.ERR")) << directory.read("QELMO.ERR");

        // The store: whole records, all of them as they were but the caller's, which
        // is there once (added before anything was sent to him) with his old code (0
        // for a new caller) or, once he has pressed it, his letter's code.
        std::string store = directory.read("SIDERIX.DAT");
        EXPECT_EQ(store.size() % record_size, 0u);
        std::vector<std::string> after = records_of(store);
        if (before.empty())
            before.push_back(store_record("Sysop Local", 0));
        const std::string his_name = store_record("Caller " + last_name, 0).substr(0, 40);
        auto is_his = [&](const std::string& record) { return record.starts_with(his_name); };
        auto his = std::find_if(after.begin(), after.end(), is_his);
        ASSERT_NE(his, after.end()) << "his record";
        int code = static_cast<unsigned char>((*his)[40]);
        int old_code = returning ? codes[last_name] : 0;
        EXPECT_TRUE(code == old_code || (visit.sign_sent && code == letter - 'A' + 1))
            << "code " << code;
        EXPECT_EQ(returning ? std::find_if(before.begin(), before.end(), is_his) - before.begin()
                            : static_cast<long>(before.size()),
                  his - after.begin())
            << "his record's place";
        codes[last_name] = code;
        after.erase(his);
        before.erase(std::remove_if(before.begin(), before.end(), is_his), before.end());
        EXPECT_EQ(after, before) << "the other records";
        if (!returning)
            callers.push_back(last_name);

        std::lock_guard<std::mutex> lock(tally.mutex);
        ++tally.sessions;
        tally.device += on_device;
        tally.by_bytes += point.at_prompt < 0;
        tally.at_prompt += point.at_prompt >= 0;
        tally.completed += visit.completed;
        tally.returning += returning;
    }
}

TEST(HangUpFaultTest, TwoHundredCallersHangUpAtRandomPoints) {
    unsigned seed = fault_seed();
    VisitLengths lengths = measure_visits();
    ASSERT_GT(lengths.new_caller, lengths.returning);
    ASSERT_GT(lengths.returning, 1000u);
    Tally tally;
    std::vector<std::thread> threads;
    for (int lane = 0; lane < lanes; ++lane)
        threads.emplace_back([&, lane] { run_lane(lane, seed, lengths, tally); });
    for (std::thread& t : threads) t.join();
    std::printf(
        "%d sessions: %d on a device line, %d returning callers; hung up after a number of "
        "bytes %d, at a prompt %d; visits through before the hang-up %d\n",
        tally.sessions, tally.device, tally.returning, tally.by_bytes, tally.at_prompt,
        tally.completed);
    EXPECT_EQ(tally.sessions, lanes * sessions_per_lane);
}

// Take the store's lock as another node would, for as long as `fd` stays open.
int hold_store_lock(const DoorDirectory& directory) {
    int fd = ::open(directory.path_of("SIDERIX.DAT").c_str(), O_RDWR | O_CLOEXEC);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    EXPECT_EQ(::fcntl(fd, F_SETLK, &lock), 0);
    return fd;
}

// A caller who hangs up while his door waits for the store's lock that another node
// holds, at his lookup or at the save of the sign he pressed, on a device line and
// on standard I/O: the door ends within a second as a lost carrier ends it, and does
// not wait out the lock's bound.
TEST(HangUpFaultTest, AHangUpWhileAnotherNodeHoldsTheStoreEndsTheDoorAtOnce) {
    const std::string earlier_store =
        store_record("Sysop Local", 0) + store_record("Earlier Caller", 3);
    for (bool on_device : {true, false}) {
        for (bool at_save : {false, true}) {
            SCOPED_TRACE(std::string(on_device ? "device line" : "standard I/O") +
                         (at_save ? ", at the sign's save" : ", at the lookup"));
            DoorDirectory directory;
            directory.write("DORINFO1.DEF", dorinfo("MARY", "CALLER"));
            directory.write("SIDERIX.DAT", earlier_store);
            int lock_fd = at_save ? -1 : hold_store_lock(directory);
            CallerEnd end(directory, on_device);
            {
                Transcript caller(end.fd());
                if (at_save) {
                    ASSERT_NE(caller.wait_for(pause_marker, 0), std::string::npos) << caller.text();
                    pty_test::write_all(end.fd(), " ");
                    std::size_t at = caller.wait_for(menu_marker, 0);
                    ASSERT_NE(at, std::string::npos) << caller.text();
                    lock_fd = hold_store_lock(directory);
                    pty_test::write_all(end.fd(), "G");
                    ASSERT_NE(caller.wait_for("G", at), std::string::npos) << caller.text();
                }
                // The door reaches the lock's wait in a moment; a hang-up that came
                // before it would have to end the door just as soon.
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
            }
            Clock::time_point hung_up = Clock::now();
            end.hang_up();
            DoorEnd ended = end.door->wait_end(15000);
            long took = milliseconds_since(hung_up);
            if (end.screen)
                end.screen->stop();
            ::close(lock_fd);
            EXPECT_TRUE(ended.exited_with_zero()) << ended.status;
            EXPECT_LT(took, 1500);
            EXPECT_TRUE(process_group_gone(end.door->pid()));
            EXPECT_FALSE(directory.exists("QELMO.ERR")) << directory.read("QELMO.ERR");
            EXPECT_EQ(directory.read("SIDERIX.DAT"),
                      at_save ? earlier_store + store_record("Mary Caller", 0) : earlier_store);
        }
    }
}

}  // namespace
