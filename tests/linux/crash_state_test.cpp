// The real program cut off by a crash at every step of its work on its files: a
// caller's visit that adds or saves his record in the sign store, and /O /H writing
// the three bulletins. Each run is traced with strace (every write, fsync, rename
// and removal the kernel saw, with the bytes), and every state a crash after any
// step could leave on disk is built from the files as they were before
// (tests/support/crash_states.h: writes not yet synced lost or kept, names not yet
// synced with their directory lost in their order, a kill losing nothing). Each
// state must read back sound: the store whole records only (a torn record at its
// end only where one was before, which the next record appended overwrites), each
// caller once, every earlier record as it was; each bulletin the new file whole or
// the old one, never a part, an empty file or no file under its name. What the
// door has reported done must be in every state after it: a bulletin once "Done!"
// is on the screen, the caller's record with his sign once the door has ended.
// And the real door, started on each state of the store, finds the caller again or
// adds him once, and leaves a store as sound.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "horoscope/sign_index.h"
#include "tests/support/crash_states.h"
#include "tests/support/door_harness.h"
#include "tests/support/pty_pair.h"
#include "tests/support/syscall_trace.h"

namespace {

using namespace door_test;
using crash_test::CrashState;
using crash_test::Files;
using pty_test::Pipe;

constexpr std::size_t record_size = 43;

// Whether strace can trace a program here (it is installed, and ptrace allowed).
bool strace_works() {
    return std::system("strace -o /dev/null -qq true >/dev/null 2>&1") == 0;
}

#define SKIP_WITHOUT_STRACE() \
    if (!strace_works())      \
    GTEST_SKIP() << "strace is not installed or cannot trace here"

// The files of `directory`, by name.
Files files_of(const DoorDirectory& directory) {
    Files files;
    for (const std::string& name : directory.names()) files[name] = directory.read(name);
    return files;
}

void put_files(const DoorDirectory& directory, const Files& files) {
    for (const auto& [name, bytes] : files) directory.write(name, bytes);
}

// The launch of a door traced into `log`.
DoorLaunch traced(DoorLaunch launch, const std::string& log) {
    launch.tracer = {"strace", "-o", log, "-qq", "-ttt", "-y", "-xx", "-s", "1048576", "-e"};
    launch.tracer.push_back(std::string("trace=") + crash_test::trace_calls);
    // A sanitized door's leak check cannot run under a tracer and would fail its
    // end; the runs of the door that are not traced still make it.
    launch.environment.push_back("LSAN_OPTIONS=detect_leaks=0");
    return launch;
}

// The trace of a run in `directory` that began with `before`, from strace's log.
std::vector<crash_test::FileOp> read_ops(const DoorDirectory& directory, const Files& before,
                                         const std::vector<std::string>& logs) {
    crash_test::Trace trace = crash_test::read_traces(logs, directory.path(), before);
    EXPECT_TRUE(trace.unknown.empty())
        << "calls the crash model does not know: " << trace.unknown.front();
    return trace.ops;
}

// The caller of node `node` at the far ends of two pipes, answering every prompt
// of his visit as it comes: a blank at each pause, `sign` at the sign menu. The
// door's end.
DoorEnd visit(const DoorDirectory& directory, DoorLaunch launch, int node, char sign,
              int limit_ms) {
    Pipe keys, screen;
    launch.arguments = {std::to_string(node)};
    launch.in_fd = keys.read_end;
    launch.out_fd = screen.write_end;
    Door door(directory, launch);
    keys.close_read();
    screen.close_write();
    Transcript received(screen.read_end);
    const std::string pause = " to continue: ", menu = "What is your sign? ";
    std::size_t at = 0;
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limit_ms);
    while (!door.ended_now() && Clock::now() < deadline) {
        std::size_t after_pause = received.find(pause, at);
        std::size_t after_menu = received.find(menu, at);
        std::size_t next = std::min(after_pause, after_menu);
        if (next == std::string::npos) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        pty_test::write_all(keys.write_end, next == after_menu ? std::string(1, sign) : " ");
        at = next;
    }
    DoorEnd end = door.wait_end(5000);
    received.stop();
    return end;
}

// ---- the model itself ----

crash_test::FileOp op(crash_test::FileOp::Kind kind, int file = -1, std::string name = "",
                      std::string to = "", std::string bytes = "") {
    crash_test::FileOp step = crash_test::step(kind);
    step.file = file;
    step.name = std::move(name);
    step.to = std::move(to);
    step.bytes = std::move(bytes);
    return step;
}

// The states of a file written aside and renamed over an old one, with and without
// the directory synced after the rename: what each cut may leave under the name.
TEST(CrashStateTest, TheModelLosesWhatNoSyncHasCoveredAndKeepsWhatOneHas) {
    using Kind = crash_test::FileOp::Kind;
    const Files before = {{"A", "old"}};
    std::vector<crash_test::FileOp> aside = {
        op(Kind::create, 1, ".A.tmp"),
        op(Kind::write, 1, "", "", "new bytes"),
        op(Kind::sync_file, 1),
        op(Kind::rename, -1, ".A.tmp", "A"),
    };
    struct Case {
        const char* name;
        bool sync_directory;
        std::set<std::string> at_the_end;  // what "A" may hold after the last step
    };
    for (const Case& c : std::vector<Case>{{"no directory sync", false, {"old", "new bytes"}},
                                           {"the directory synced", true, {"new bytes"}}}) {
        SCOPED_TRACE(c.name);
        std::vector<crash_test::FileOp> ops = aside;
        if (c.sync_directory)
            ops.push_back(op(Kind::sync_directory));
        std::set<std::string> seen_anywhere, at_end;
        for (const CrashState& state : crash_test::crash_states(before, ops)) {
            ASSERT_TRUE(state.files.contains("A"));
            seen_anywhere.insert(state.files.at("A"));
            if (state.cut == ops.size())
                at_end.insert(state.files.at("A"));
            // The temporary file, when its name is there, is whole once synced.
            if (state.files.contains(".A.tmp") && state.cut > 2) {
                EXPECT_EQ(state.files.at(".A.tmp"), "new bytes");
            }
        }
        EXPECT_EQ(seen_anywhere, (std::set<std::string>{"old", "new bytes"}));
        EXPECT_EQ(at_end, c.at_the_end);
    }
    // Without the sync of the file before the rename, the name may stand for an
    // empty file: the fault the sync is there for.
    std::vector<crash_test::FileOp> unsynced = {aside[0], aside[1], aside[3]};
    std::set<std::string> seen;
    for (const CrashState& state : crash_test::crash_states(before, unsynced))
        seen.insert(state.files.at("A"));
    EXPECT_EQ(seen, (std::set<std::string>{"old", "new bytes", ""}));
}

// A write across a page boundary reaches the disk page by page: either piece alone.
TEST(CrashStateTest, TheModelTearsAWriteAtThePageBoundary) {
    using Kind = crash_test::FileOp::Kind;
    crash_test::FileOp write = op(Kind::write, 0, "", "", std::string(6, 'n'));
    write.offset = 4093;
    std::set<std::string> seen;
    for (const CrashState& state :
         crash_test::crash_states({{"F", std::string(4096, 'o')}}, {write}))
        seen.insert(state.files.at("F").substr(4090));
    EXPECT_EQ(seen, (std::set<std::string>{"oooooo", "ooonnn", "oooooonnn", "ooonnnnnn"}));
}

// ---- the sign store ----

// The callers of the board around the store, each on his node on standard input
// and output, and the sign each picks when the menu is shown.
struct Visitor {
    std::string board_name;  // as MESSAGES gives it
    std::string name;        // as the store holds it
    int node;
    char sign;
    int code;
};
const std::vector<Visitor> visitors = {{"MARY CALLER", "Mary Caller", 1, 'G', 7},
                                       {"JOHN OTHER", "John Other", 2, 'B', 2}};
const std::string caller = visitors[0].name;

Files board_files() {
    return {{"MESSAGES",
             messages_record(visitors[0].board_name) + messages_record(visitors[1].board_name)},
            {"SIDERIX.CFG", board_config("MESSAGES", "STDIO", "1", "30")}};
}

std::string name_of(const std::string& record) {
    return record.substr(0, 40);
}

// A stored name field without its filling blanks.
std::string board_name_stored(const std::string& field) {
    return field.substr(0, field.find_last_not_of(' ') + 1);
}

// What is wrong with `store` left by a crash of visits of `who` to `before`
// (empty when nothing): a part of a record that was not there before, a record
// that is neither as it was nor one the door writes for one of them, another
// caller's record lost or changed, a name twice.
std::string store_faults(const std::string& store, const std::string& before,
                         const std::vector<Visitor>& who) {
    std::size_t whole = store.size() / record_size;
    std::size_t whole_before = before.size() / record_size;
    // A part of a record at the end is the one that was there before, or the front
    // of a record appended for one of them, torn at a page boundary: the store
    // counts only whole records, and the next record appended overwrites it.
    std::string tail = store.substr(whole * record_size);
    bool old_tail = store.size() == before.size() && tail == before.substr(whole * record_size);
    bool torn_append =
        whole >= whole_before && std::any_of(who.begin(), who.end(), [&](const Visitor& v) {
            return store_record(v.name, 0).starts_with(tail);
        });
    if (!tail.empty() && !old_tail && !torn_append)
        return "it ends in a part of a record that was not there before: " +
               std::to_string(store.size()) + " bytes";
    if (whole < whole_before)
        return "it has lost records: " + std::to_string(whole) + " of " +
               std::to_string(whole_before);
    std::set<std::string> names;
    for (std::size_t n = 1; n <= whole; ++n) {
        std::string record = store.substr((n - 1) * record_size, record_size);
        std::string was =
            n <= whole_before ? before.substr((n - 1) * record_size, record_size) : "";
        bool as_before = record == was;
        bool first = n == 1 && was.empty() && record == store_record("Sysop Local", 0);
        bool written = false;
        for (const Visitor& v : who) {
            bool his = record == store_record(v.name, 0) || record == store_record(v.name, v.code);
            bool his_place = was.empty() || name_of(was) == name_of(store_record(v.name, 0));
            written = written || (his && his_place);
        }
        if (!as_before && !written && !first)
            return "record " + std::to_string(n) + " is neither as it was nor a caller's: \"" +
                   record + "\"";
        if (!names.insert(name_of(record)).second)
            return "record " + std::to_string(n) + " holds a name twice: " + name_of(record);
    }
    return "";
}

// What an index file says of `store`: none, damaged (no whole header of this
// version, or not the length its header gives), or covering fewer records than the
// store holds whole by more than the index may be behind, fewer within that tail,
// all, or more. The door rebuilds a damaged one and one ahead, extends one behind,
// and uses one within its tail as it stands. None is ever ahead, counting records a
// power cut has taken from the store, since each record is on disk before the index
// counts it.
enum class IndexState { none, damaged, behind, within_tail, covering, ahead };
const char* const index_state_names[] = {"none",        "damaged",  "behind",
                                         "within tail", "covering", "ahead"};
constexpr int index_state_count = 6;

IndexState index_state(const Files& files) {
    auto index = files.find("SIDERIX.IDX");
    if (index == files.end())
        return IndexState::none;
    auto header = sign_index::decode_header(std::string_view(index->second).substr(0, 4096));
    if (!header || index->second.size() != (header->table_pages + 1) * sign_index::page_size)
        return IndexState::damaged;
    auto dat = files.find("SIDERIX.DAT");
    std::uint64_t whole = dat == files.end() ? 0 : dat->second.size() / record_size;
    if (header->covered + static_cast<std::uint64_t>(sign_index::tail_limit) < whole)
        return IndexState::behind;
    if (header->covered < whole)
        return IndexState::within_tail;
    return header->covered == whole ? IndexState::covering : IndexState::ahead;
}

// How many records of `store` hold `name` with sign `code`.
int records_of(const std::string& store, const std::string& name, int code) {
    int found = 0;
    for (std::size_t at = 0; at + record_size <= store.size(); at += record_size)
        found += store.substr(at, record_size) == store_record(name, code);
    return found;
}

struct StoreCase {
    const char* name;
    std::string store;  // SIDERIX.DAT before the visit; empty: none
    // The index made first, up to date, by a visit of an earlier caller; else none.
    bool indexed = false;
    std::size_t callers = 1;  // the first so many visitors come at once, each on his node
    // Records added to the store after the index was made, as the doors leave the
    // index behind by up to its tail.
    std::string beyond_index = "";
};

std::vector<StoreCase> store_cases() {
    std::string earlier = store_record("Sysop Local", 0) + store_record("Earlier Caller", 5) +
                          store_record("Another Caller", 13);
    // 95 records: the 96th, at bytes 4085 to 4127, crosses into the second page.
    std::string many = earlier;
    for (int n = 4; n <= 95; ++n)
        many += store_record("Caller Of Old " + std::to_string(n), n % 13);
    auto later = [](int records) {
        std::string bytes;
        for (int n = 1; n <= records; ++n)
            bytes += store_record("Caller Of Late " + std::to_string(n), n % 13);
        return bytes;
    };
    return {
        {"a new caller, the store ending in a torn record",
         earlier + store_record("Torn Caller", 3).substr(0, 20)},
        {"the board's first caller, no store yet", ""},
        {"a returning caller who has not chosen his sign",
         earlier + store_record(caller, 0) + store_record("Last Caller", 2)},
        {"a new caller, the index up to date", earlier, true},
        {"a returning caller who has not chosen his sign, the index up to date",
         earlier + store_record(caller, 0) + store_record("Last Caller", 2), true},
        {"two new callers on two nodes at once, the index up to date", earlier, true, 2},
        {"a new caller whose record crosses a page boundary", many, true},
        {"two nodes' first callers at once, no store yet", "", false, 2},
        {"a new caller, the index behind the store within its tail", earlier, true, 1, later(5)},
        {"a new caller, the index a whole tail behind the store", earlier, true, 1,
         later(sign_index::tail_limit)},
    };
}

// The figures of one case, printed for the record of the run.
void print_counts(const char* what, std::size_t cuts, const std::vector<CrashState>& states,
                  std::size_t faults) {
    std::size_t killed = 0;
    for (const CrashState& state : states) killed += state.as_killed;
    std::printf(
        "%s: %zu cut points, %zu crash states (%zu as a kill leaves them), %zu distinct, "
        "%zu faults\n",
        what, cuts, states.size(), killed, crash_test::distinct_states(states), faults);
    std::fflush(stdout);
}

std::size_t cut_points(const std::vector<CrashState>& states) {
    std::set<std::size_t> cuts;
    for (const CrashState& state : states) cuts.insert(state.cut);
    return cuts.size();
}

// Each of `who` comes again on the files a crash left, then every earlier caller
// of the store: each of `who` found or added once with his sign; each earlier
// caller found in his own record, none added again; every record as it was. The
// number of visits made.
std::size_t visit_after_crash(const Files& files, const std::vector<Visitor>& who) {
    DoorDirectory again;
    put_files(again, files);
    auto dat = files.find("SIDERIX.DAT");
    std::string store = dat == files.end() ? "" : dat->second;
    std::string what = "after a crash that left " + std::to_string(store.size()) +
                       " bytes of store" + (files.contains("SIDERIX.IDX") ? " and an index" : "");
    std::size_t visits = 0;
    for (const Visitor& v : who) {
        std::string before_visit = again.read("SIDERIX.DAT");
        DoorEnd end = visit(again, DoorLaunch{}, v.node, v.sign, 10000);
        ++visits;
        EXPECT_TRUE(end.exited_with_zero()) << what << ", " << v.name << ": " << end.status;
        std::string after = again.read("SIDERIX.DAT");
        EXPECT_EQ(store_faults(after, before_visit, {v}), "") << what << ", " << v.name;
        EXPECT_EQ(records_of(after, v.name, v.code), 1) << what << ", " << v.name;
    }
    // Every earlier caller of a small store; of a larger one the first three and the
    // last three, the records nearest the crash.
    std::size_t whole = store.size() / record_size;
    for (std::size_t at = record_size; at + record_size <= store.size(); at += record_size) {
        std::size_t n = at / record_size + 1;
        if (whole > 8 && n > 4 && n + 3 <= whole)
            continue;
        std::string name = board_name_stored(name_of(store.substr(at, record_size)));
        // A record no caller can have (a hole of zeros, reported above) is passed.
        bool nobody = name.empty() || name.find('\0') != std::string::npos;
        if (nobody ||
            std::any_of(who.begin(), who.end(), [&](const Visitor& v) { return v.name == name; }))
            continue;
        std::string board_name = name;
        for (char& letter : board_name) letter = static_cast<char>(std::toupper(letter));
        std::string before_visit = again.read("SIDERIX.DAT");
        again.write("MESSAGES", messages_record(board_name));
        DoorEnd end = visit(again, DoorLaunch{}, 1, 'A', 10000);
        ++visits;
        EXPECT_TRUE(end.exited_with_zero()) << what << ", " << name << ": " << end.status;
        std::string now = again.read("SIDERIX.DAT");
        EXPECT_EQ(now.size(), before_visit.size())
            << what << ": " << name << " was not found in his record";
        EXPECT_EQ(store_faults(now, before_visit, {{"", name, 1, 'A', 1}}), "")
            << what << ", " << name;
    }
    EXPECT_FALSE(again.exists("QELMO.ERR")) << what << ": " << again.read("QELMO.ERR");
    // Whatever the crash left of the index, the doors since have brought it up to
    // the store or rebuilt it.
    Files now = {{"SIDERIX.DAT", again.read("SIDERIX.DAT")}};
    if (again.exists("SIDERIX.IDX"))
        now["SIDERIX.IDX"] = again.read("SIDERIX.IDX");
    std::string state = index_state_names[static_cast<int>(index_state(now))];
    EXPECT_TRUE(state == "covering" || state == "within tail") << what << ": " << state;
    return visits;
}

TEST(CrashStateTest, EveryCrashOfAStoreUpdateLeavesWholeRecordsAndTheDoorCarriesOn) {
    SKIP_WITHOUT_STRACE();
    for (const StoreCase& c : store_cases()) {
        SCOPED_TRACE(c.name);
        const std::vector<Visitor> who(visitors.begin(), visitors.begin() + c.callers);
        DoorDirectory directory;
        put_files(directory, board_files());
        if (!c.store.empty())
            directory.write("SIDERIX.DAT", c.store);
        if (c.indexed) {
            Files board = board_files();
            directory.write("MESSAGES", messages_record("EARLIER CALLER"));
            ASSERT_TRUE(visit(directory, DoorLaunch{}, 1, 'A', 10000).exited_with_zero());
            directory.write("MESSAGES", board["MESSAGES"]);
            ASSERT_TRUE(directory.exists("SIDERIX.IDX"));
            ASSERT_EQ(directory.read("SIDERIX.DAT"), c.store);
            directory.write("SIDERIX.DAT", c.store + c.beyond_index);
        }
        const std::string stored = c.store + c.beyond_index;
        const Files before = files_of(directory);

        // The visits, at once, each door traced into a log of its own.
        DoorDirectory logs;
        std::vector<DoorEnd> ends(who.size());
        std::vector<std::thread> doors;
        for (std::size_t i = 0; i < who.size(); ++i)
            doors.emplace_back([&, i] {
                DoorLaunch launch = traced(DoorLaunch{}, logs.path_of("trace" + std::to_string(i)));
                ends[i] = visit(directory, launch, who[i].node, who[i].sign, 20000);
            });
        for (std::thread& door : doors) door.join();
        std::vector<std::string> traces;
        for (std::size_t i = 0; i < who.size(); ++i) {
            ASSERT_TRUE(ends[i].exited_with_zero()) << who[i].name << ": " << ends[i].status;
            traces.push_back(logs.read("trace" + std::to_string(i)));
        }
        std::vector<crash_test::FileOp> ops = read_ops(directory, before, traces);
        for (const Visitor& v : who)
            ASSERT_EQ(records_of(directory.read("SIDERIX.DAT"), v.name, v.code), 1)
                << "the visit itself saved the sign of " << v.name;

        std::vector<CrashState> states = crash_test::crash_states(before, ops);
        std::size_t faults = 0, litter = 0;
        std::size_t index_states[index_state_count] = {};
        std::set<Files> distinct;
        for (const CrashState& state : states) {
            auto dat = state.files.find("SIDERIX.DAT");
            std::string store = dat == state.files.end() ? "" : dat->second;
            std::string fault = store_faults(store, stored, who);
            IndexState index = index_state(state.files);
            ++index_states[static_cast<int>(index)];
            if (fault.empty() && index == IndexState::ahead)
                fault = "the index counts records the store has lost";
            for (const Visitor& v : who)
                if (fault.empty() && state.cut == ops.size() &&
                    records_of(store, v.name, v.code) != 1)
                    fault = "the doors have ended, and the sign of " + v.name + " is not on disk";
            for (const auto& [name, bytes] : state.files) {
                litter += name.starts_with(".SIDERIX.IDX.");
                if (fault.empty() && name != "SIDERIX.DAT" && name != "SIDERIX.IDX" &&
                    !name.starts_with(".SIDERIX.IDX.") && !before.contains(name))
                    fault = name + " left beside the store";
            }
            if (!fault.empty()) {
                ++faults;
                ADD_FAILURE() << "crash after step " << state.cut << " of " << ops.size() << ", "
                              << state.lost << " lost: " << fault;
            }
            distinct.insert(state.files);
        }
        print_counts(c.name, cut_points(states), states, faults);
        std::printf("  states with a temporary index file left beside the store: %zu\n", litter);
        std::printf("  the index in them:");
        for (int i = 0; i < index_state_count; ++i)
            std::printf(" %s %zu", index_state_names[i], index_states[i]);
        std::printf("\n");
        // An index within its tail after the new record is left as it is; one a whole
        // tail behind is extended, its header written after its pages are on disk,
        // so a crash leaves it either extended or behind as before.
        long tail = static_cast<long>(c.beyond_index.size() / record_size);
        if (tail > 0 && tail < sign_index::tail_limit) {
            EXPECT_EQ(index_states[static_cast<int>(IndexState::within_tail)], states.size());
        }
        if (tail == sign_index::tail_limit) {
            EXPECT_GT(index_states[static_cast<int>(IndexState::behind)], 0u);
            EXPECT_GT(index_states[static_cast<int>(IndexState::covering)], 0u);
        }

        std::size_t visits = 0;
        for (const Files& files : distinct) visits += visit_after_crash(files, who);
        std::printf("  visits on the crash states: %zu\n", visits);
    }
}

// ---- the bulletins ----

struct BulletinCase {
    const char* name;
    Files before;
};

std::vector<BulletinCase> bulletin_cases() {
    return {
        {"/O /H over yesterday's bulletins",
         {{"SIDERIX.TXT", "yesterday's text bulletin\r\n"},
          {"SIDERIX.ANS", "yesterday's ANSI bulletin\r\n"},
          {"SIDERIX.HTM", "<p>yesterday's page</p>\r\n"},
          {"SIDERIX.DAT", store_record("Sysop Local", 0)}}},
        {"/O /H, a board's first bulletins", {}},
    };
}

TEST(CrashStateTest, EveryCrashOfABulletinWriteLeavesTheNewFileWholeOrTheOld) {
    SKIP_WITHOUT_STRACE();
    const std::vector<std::string> bulletins = {"SIDERIX.TXT", "SIDERIX.ANS", "SIDERIX.HTM"};
    for (const BulletinCase& c : bulletin_cases()) {
        SCOPED_TRACE(c.name);
        DoorDirectory directory;
        put_files(directory, c.before);
        DoorDirectory logs;
        PtyPair console;
        Door door(directory, traced(on_console(console, {"/O", "/H"}), logs.path_of("trace")));
        console.close_slave();
        Transcript screen(console.master());
        ASSERT_TRUE(door.wait_end(20000).exited_with_zero());
        screen.stop();
        std::vector<crash_test::FileOp> ops = read_ops(directory, c.before, {logs.read("trace")});
        Files after = files_of(directory);
        for (const std::string& name : bulletins) ASSERT_TRUE(after.contains(name)) << name;

        // The step after which each bulletin has been reported done.
        std::vector<std::size_t> done;
        for (int i = 1; i <= 3; ++i) {
            done.push_back(crash_test::step_after_text(ops, "Done!", i));
            ASSERT_LE(done.back(), ops.size()) << "Done! number " << i << " not seen";
        }

        std::vector<CrashState> states = crash_test::crash_states(c.before, ops);
        std::size_t faults = 0, litter = 0;
        for (const CrashState& state : states) {
            std::string fault;
            for (std::size_t i = 0; i < bulletins.size() && fault.empty(); ++i) {
                const std::string& name = bulletins[i];
                auto now = state.files.find(name);
                auto was = c.before.find(name);
                bool is_new = now != state.files.end() && now->second == after[name];
                bool is_old = was == c.before.end()
                                  ? now == state.files.end()
                                  : now != state.files.end() && now->second == was->second;
                if (!is_new && !is_old)
                    fault =
                        name + " is neither the old file nor the new one whole: " +
                        (now == state.files.end() ? std::string("missing")
                                                  : std::to_string(now->second.size()) + " bytes");
                else if (state.cut >= done[i] && !is_new)
                    fault = name + " was reported done, and is not on disk";
            }
            auto store = state.files.find("SIDERIX.DAT");
            if (fault.empty() && store != state.files.end()) {
                auto was = c.before.find("SIDERIX.DAT");
                std::string store_fault =
                    store_faults(store->second, was == c.before.end() ? "" : was->second, {});
                if (!store_fault.empty())
                    fault = "SIDERIX.DAT: " + store_fault;
            }
            for (const auto& [name, bytes] : state.files) litter += name.starts_with(".");
            if (!fault.empty()) {
                ++faults;
                ADD_FAILURE() << "crash after step " << state.cut << " of " << ops.size() << ", "
                              << state.lost << " lost: " << fault;
            }
        }
        print_counts(c.name, cut_points(states), states, faults);
        std::printf("  states with a temporary file left beside the bulletins: %zu\n", litter);
    }
}

// ---- the error log ----

struct LogCase {
    const char* name;
    Files before;
};

std::vector<LogCase> log_cases() {
    const std::string config = board_config("NODROP.DEF", "COM1");
    return {
        {"a failure logged after an older line",
         {{"SIDERIX.CFG", config}, {"QELMO.ERR", error_line_head(76) + "12-20-1990/09:00:00\r\n"}}},
        {"a board's first failure, no log yet", {{"SIDERIX.CFG", config}}},
    };
}

// A board start whose drop file is missing fails with 53 and logs it: every state
// holds the log as it was or with the new line whole after it, never a part of a
// line, and once the door has ended the line is on disk.
TEST(CrashStateTest, EveryCrashOfAnErrorLineLeavesTheLogWholeLines) {
    SKIP_WITHOUT_STRACE();
    for (const LogCase& c : log_cases()) {
        SCOPED_TRACE(c.name);
        DoorDirectory directory;
        put_files(directory, c.before);
        DoorDirectory logs;
        PtyPair console;
        Door door(directory, traced(on_console(console, {"1"}), logs.path_of("trace")));
        console.close_slave();
        Transcript screen(console.master());
        ASSERT_TRUE(door.wait_end(20000).exited_with_zero());
        screen.stop();
        std::vector<crash_test::FileOp> ops = read_ops(directory, c.before, {logs.read("trace")});
        const std::string old_log = c.before.contains("QELMO.ERR") ? c.before.at("QELMO.ERR") : "";
        const std::string log = directory.read("QELMO.ERR");
        ASSERT_TRUE(log.starts_with(old_log));
        std::vector<std::string> added = crlf_lines(log.substr(old_log.size()));
        ASSERT_EQ(added.size(), 1u) << log;
        ASSERT_TRUE(is_error_line(added[0], 53)) << added[0];

        std::vector<CrashState> states = crash_test::crash_states(c.before, ops);
        std::size_t faults = 0;
        for (const CrashState& state : states) {
            std::string fault;
            auto now = state.files.find("QELMO.ERR");
            bool absent_before = !c.before.contains("QELMO.ERR");
            if (now == state.files.end()) {
                if (!absent_before || state.cut == ops.size())
                    fault = "no log";
            } else if (now->second != old_log && now->second != log) {
                fault = "the log is neither as it was nor with the new line whole: " +
                        std::to_string(now->second.size()) + " bytes";
            } else if (state.cut == ops.size() && now->second != log) {
                fault = "the door has ended, and its line is not on disk";
            }
            if (!fault.empty()) {
                ++faults;
                ADD_FAILURE() << "crash after step " << state.cut << " of " << ops.size() << ", "
                              << state.lost << " lost: " << fault;
            }
        }
        print_counts(c.name, cut_points(states), states, faults);
    }
}

}  // namespace
