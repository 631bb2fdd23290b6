// The sign store SIDERIX.DAT: record layout, finding and adding callers, saving a
// sign, and several doors sharing the file at once.
#include "horoscope/sign_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "horoscope/horoscope_state.h"
#include "horoscope/sign_index.h"
#include "session/door_session.h"
#include "tests/support/session_fixture.h"

namespace {

// One record written out by hand: the name blank-filled to 40, the code, the two
// reserved bytes low first.
std::string record(const std::string& name, int code, int reserved_low = 0, int reserved_high = 0) {
    std::string bytes = name + std::string(40 - name.size(), ' ');
    bytes.push_back(static_cast<char>(code));
    bytes.push_back(static_cast<char>(reserved_low));
    bytes.push_back(static_cast<char>(reserved_high));
    return bytes;
}

const std::string sysop_record = record("Sysop Local", 0);

DoorSession caller(const std::string& first, const std::string& last) {
    DoorSession s = new_session();
    s.program_stem = "SIDERIX";
    s.first_name = first;
    s.last_name = last;
    return s;
}

class SignStoreTest : public FakePlatformTest {};

// The index beside the store, checked from outside against the store: its header
// covers every record but for at most the tail the index may be behind, it holds
// one entry for each name of the records it covers, and each of those names leads
// to the lowest record (2 or up) that holds it; a name first held in the tail is
// not in the index, and is found in the tail, where its first record is its lowest.
void expect_index_matches(const std::string& store, const std::string& index) {
    std::optional<sign_index::Header> header = sign_index::decode_header(index.substr(0, 4096));
    ASSERT_TRUE(header) << "no whole header";
    long count = static_cast<long>(store.size() / 43);
    long covered = static_cast<long>(header->covered);
    EXPECT_LE(covered, count);
    EXPECT_LE(count - covered, sign_index::tail_limit);
    EXPECT_EQ(index.size(), (header->table_pages + std::size_t{1}) * 4096);
    auto name_of = [&](long n) { return store.substr(static_cast<std::size_t>(n - 1) * 43, 40); };
    std::map<std::string, long> lowest;
    for (long n = 2; n <= count; ++n) lowest.emplace(name_of(n), n);
    std::size_t indexed = 0;
    for (const auto& [name, n] : lowest) {
        sign_index::Probe probe = sign_index::look_up(
            *header, name, [&](std::uint32_t p) { return index.substr(p * 4096, 4096); }, name_of);
        if (n <= covered) {
            ++indexed;
            EXPECT_EQ(probe.outcome, sign_index::Probe::found) << name;
            EXPECT_EQ(probe.record, n) << name;
        } else {
            EXPECT_EQ(probe.outcome, sign_index::Probe::absent) << name;
        }
    }
    EXPECT_EQ(header->entries, indexed);
}

// The records covered by the header of `index`.
long covered_by(const std::string& index) {
    std::optional<sign_index::Header> header = sign_index::decode_header(index.substr(0, 4096));
    return header ? static_cast<long>(header->covered) : -1;
}

TEST(StoreRecord, EncodesNameCodeAndLittleEndianReserved) {
    std::string bytes = encode_record({"Jane Doe", 200, 0x1234});
    EXPECT_EQ(bytes, "Jane Doe" + std::string(32, ' ') + "\xC8\x34\x12");
    StoreRecord back = decode_record(bytes);
    EXPECT_EQ(back.name, "Jane Doe" + std::string(32, ' '));
    EXPECT_EQ(back.sign_code, 200);
    EXPECT_EQ(back.reserved, 0x1234);
}

TEST(StoreRecord, CutsALongNameToFortyBytes) {
    std::string name(45, 'n');
    EXPECT_EQ(encode_record({name, 3, 0}), std::string(40, 'n') + std::string("\x03\0\0", 3));
}

TEST_F(SignStoreTest, AMissingStoreGetsTheOperatorRecordThenTheFirstCaller) {
    DoorSession s = caller("John", "Smith");
    open_for_caller(s);
    EXPECT_EQ(s.full_name, "John Smith");
    EXPECT_EQ(s.horoscope->store.caller_record, 2);
    EXPECT_EQ(s.horoscope->store.sign_code, 0);
    EXPECT_TRUE(s.store_file.is_open());
    EXPECT_EQ(read_file("SIDERIX.DAT"), sysop_record + record("John Smith", 0));
}

TEST_F(SignStoreTest, AnEmptyStoreIsTreatedAsMissing) {
    write_file("SIDERIX.DAT", "");
    DoorSession s = caller("John", "Smith");
    open_for_caller(s);
    EXPECT_EQ(read_file("SIDERIX.DAT"), sysop_record + record("John Smith", 0));
}

TEST_F(SignStoreTest, AReturningCallerIsFoundWithHisCode) {
    std::string store =
        sysop_record + record("Ann Lee", 4) + record("John Smith", 7) + record("Bob Ray", 13);
    write_file("SIDERIX.DAT", store);
    DoorSession s = caller("John", "Smith");
    open_for_caller(s);
    EXPECT_EQ(s.horoscope->store.caller_record, 3);
    EXPECT_EQ(s.horoscope->store.sign_code, 7);
    EXPECT_EQ(read_file("SIDERIX.DAT"), store);
}

TEST_F(SignStoreTest, NamesAreComparedWithLetterCase) {
    std::string store = sysop_record + record("JOHN SMITH", 7);
    write_file("SIDERIX.DAT", store);
    DoorSession s = caller("John", "Smith");
    open_for_caller(s);
    EXPECT_EQ(s.horoscope->store.caller_record, 3);
    EXPECT_EQ(s.horoscope->store.sign_code, 0);
    EXPECT_EQ(read_file("SIDERIX.DAT"), store + record("John Smith", 0));
}

TEST_F(SignStoreTest, OfTwoRecordsWithTheSameNameTheLowerNumberWins) {
    std::string store =
        sysop_record + record("Ann Lee", 4) + record("John Smith", 5) + record("John Smith", 9);
    write_file("SIDERIX.DAT", store);
    DoorSession s = caller("John", "Smith");
    open_for_caller(s);
    EXPECT_EQ(s.horoscope->store.caller_record, 3);
    EXPECT_EQ(s.horoscope->store.sign_code, 5);
    save_sign(s, 11);
    EXPECT_EQ(read_file("SIDERIX.DAT"), sysop_record + record("Ann Lee", 4) +
                                            record("John Smith", 11) + record("John Smith", 9));
}

TEST_F(SignStoreTest, APartialLastRecordIsOverwrittenByTheNextCaller) {
    write_file("SIDERIX.DAT", sysop_record + record("Ann Lee", 4) + "Half a rec");
    DoorSession s = caller("John", "Smith");
    open_for_caller(s);
    EXPECT_EQ(s.horoscope->store.caller_record, 3);
    EXPECT_EQ(read_file("SIDERIX.DAT"),
              sysop_record + record("Ann Lee", 4) + record("John Smith", 0));
}

TEST_F(SignStoreTest, TheOperatorAloneUsesRecordOne) {
    write_file("SIDERIX.DAT", record("Sysop Local", 6, 0x21, 0x43));
    DoorSession s = caller("Sysop", "Local");
    open_for_caller(s);
    EXPECT_EQ(s.horoscope->store.caller_record, 1);
    EXPECT_EQ(s.horoscope->store.sign_code, 6);
    save_sign(s, 2);
    EXPECT_EQ(read_file("SIDERIX.DAT"), record("Sysop Local", 2, 0x21, 0x43));
}

TEST_F(SignStoreTest, TheOperatorIsLookedUpLikeEveryoneOnceOthersExist) {
    std::string store = record("Sysop Local", 6) + record("Ann Lee", 4);
    write_file("SIDERIX.DAT", store);
    DoorSession first = caller("Sysop", "Local");
    open_for_caller(first);
    EXPECT_EQ(first.horoscope->store.caller_record, 3);
    EXPECT_EQ(first.horoscope->store.sign_code, 0);
    save_sign(first, 8);

    DoorSession again = caller("Sysop", "Local");
    open_for_caller(again);
    EXPECT_EQ(again.horoscope->store.caller_record, 3);
    EXPECT_EQ(again.horoscope->store.sign_code, 8);
    EXPECT_EQ(read_file("SIDERIX.DAT"), store + record("Sysop Local", 8));
}

TEST_F(SignStoreTest, ANameLongerThanFortyCharactersIsFoundAgain) {
    DoorSession first = caller("Alexander", "Maximilian Featherstonehaugh-Smythe");
    ASSERT_EQ((first.first_name + " " + first.last_name).size(), 45u);
    open_for_caller(first);
    save_sign(first, 10);

    DoorSession again = caller("Alexander", "Maximilian Featherstonehaugh-Smythe");
    open_for_caller(again);
    EXPECT_EQ(again.horoscope->store.caller_record, 2);
    EXPECT_EQ(again.horoscope->store.sign_code, 10);
    EXPECT_EQ(read_file("SIDERIX.DAT"),
              sysop_record + record("Alexander Maximilian Featherstonehaugh-S", 10));
}

TEST_F(SignStoreTest, ANameEndingInABlankIsFoundAgain) {
    DoorSession first = caller("Prince", "");
    open_for_caller(first);
    save_sign(first, 7);
    DoorSession again = caller("Prince", "");
    open_for_caller(again);
    EXPECT_EQ(again.horoscope->store.caller_record, 2);
    EXPECT_EQ(again.horoscope->store.sign_code, 7);
    EXPECT_EQ(read_file("SIDERIX.DAT"), sysop_record + record("Prince", 7));
}

// A door server's callers: one name from two boards and from the board's own
// drop file is three records; a returning board caller finds his own; a name too
// long for the room beside its tag keeps its front, two blanks and the 64-bit
// FNV-1a hash of the whole name in hex (the digits below were worked out apart
// from the door's code), so two long names alike in their first 31 characters are
// two callers.
TEST_F(SignStoreTest, ABoardsCallersAreStoredUnderTheirNamesAndTheBoardsTag) {
    struct Visit {
        std::string first, last, tag;
        int code;
        long record;
    };
    const Visit visits[] = {
        {"John", "Smith", "ALPHA", 3, 2},
        {"John", "Smith", "BETA", 5, 3},
        {"John", "Smith", "", 7, 4},
        {"John", "Smith", "ALPHA", 3, 2},
        {"Alexander", "Maximilian Featherstonehaugh-Smythe", "LONGTAG8", 9, 5},
        {"Alexander", "Maximilian Featherstonehaugh-Smythe", "LONGTAG8", 9, 5},
        {"Alexander", "Maximilian Featherstonehaugh-Smith", "LONGTAG8", 4, 6},
        {"Alexander", "Maximilian Featherstonehaugh-Smith", "LONGTAG8", 4, 6},
    };
    for (const Visit& v : visits) {
        SCOPED_TRACE(v.first + " " + v.last + " of " + v.tag);
        DoorSession s = caller(v.first, v.last);
        s.board_tag = v.tag;
        open_for_caller(s);
        EXPECT_EQ(s.horoscope->store.caller_record, v.record);
        EXPECT_EQ(s.full_name, v.first + " " + v.last);
        if (s.horoscope->store.sign_code == 0)
            save_sign(s, v.code);
        else
            EXPECT_EQ(s.horoscope->store.sign_code, v.code);
    }
    EXPECT_EQ(read_file("SIDERIX.DAT"),
              sysop_record + record("John Smith" + std::string(24, ' ') + "@ALPHA", 3) +
                  record("John Smith" + std::string(25, ' ') + "@BETA", 5) +
                  record("John Smith", 7) + record("Alexander Max  75958a1b09afdf4a@LONGTAG8", 9) +
                  record("Alexander Max  cf06326adb44769b@LONGTAG8", 4));
}

TEST_F(SignStoreTest, SavingKeepsTheReservedFieldAndClosesTheStore) {
    write_file("SIDERIX.DAT", sysop_record + record("John Smith", 13, 0xEF, 0xBE));
    DoorSession s = caller("John", "Smith");
    open_for_caller(s);
    EXPECT_EQ(s.horoscope->store.sign_code, 13);
    save_sign(s, 3);
    EXPECT_FALSE(s.store_file.is_open());
    EXPECT_EQ(read_file("SIDERIX.DAT"), sysop_record + record("John Smith", 3, 0xEF, 0xBE));
}

TEST_F(SignStoreTest, AStoredCodeAboveThirteenIsPassedOn) {
    write_file("SIDERIX.DAT", sysop_record + record("John Smith", 200));
    DoorSession s = caller("John", "Smith");
    open_for_caller(s);
    EXPECT_EQ(s.horoscope->store.sign_code, 200);
}

TEST_F(SignStoreTest, TheSearchReadsPastManyBlocks) {
    std::string store = sysop_record;
    for (int i = 0; i < 10000; ++i) store += record("Caller " + std::to_string(i), i % 14);
    write_file("SIDERIX.DAT", store + record("John Smith", 12));
    DoorSession s = caller("John", "Smith");
    open_for_caller(s);
    EXPECT_EQ(s.horoscope->store.caller_record, 10002);
    EXPECT_EQ(s.horoscope->store.sign_code, 12);
}

// True when another process can take the store's write lock at once.
bool lock_free_for_others() {
    pid_t child = ::fork();
    if (child == 0) {
        int fd = ::open("SIDERIX.DAT", O_RDWR);
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        ::_exit(fd >= 0 && ::fcntl(fd, F_SETLK, &fl) == 0 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(SignStoreTest, TheLockIsNotHeldWhileTheStoreStaysOpen) {
    DoorSession s = caller("John", "Smith");
    open_for_caller(s);
    ASSERT_TRUE(s.store_file.is_open());
    EXPECT_TRUE(lock_free_for_others());
}

TEST_F(SignStoreTest, EightDoorsAddingCallersAtOnceEachGetTheirOwnRecords) {
    constexpr int doors = 8;
    constexpr int callers_per_door = 100;
    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    std::vector<pid_t> children;
    for (int door = 0; door < doors; ++door) {
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(start[1]);
            char go;
            if (::read(start[0], &go, 1) != 0)
                ::_exit(2);  // wait for the start signal
            for (int i = 0; i < callers_per_door; ++i) {
                DoorSession s =
                    caller("Node" + std::to_string(door), "Caller " + std::to_string(i));
                open_for_caller(s);
                save_sign(s, 1 + (door + i) % 13);
            }
            ::_exit(0);
        }
        children.push_back(child);
    }
    ::close(start[0]);
    ::close(start[1]);  // every door starts now
    for (pid_t child : children) {
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    std::string store = read_file("SIDERIX.DAT");
    ASSERT_EQ(store.size(), 801u * 43u);
    EXPECT_EQ(store.substr(0, 43), sysop_record);
    std::map<std::string, int> seen;
    for (std::size_t offset = 43; offset < store.size(); offset += 43) {
        StoreRecord r = decode_record(store.substr(offset, 43));
        EXPECT_EQ(seen.count(r.name), 0u) << r.name;
        seen[r.name] = r.sign_code;
    }
    for (int door = 0; door < doors; ++door) {
        for (int i = 0; i < callers_per_door; ++i) {
            std::string name = "Node" + std::to_string(door) + " Caller " + std::to_string(i);
            auto it = seen.find(name + std::string(40 - name.size(), ' '));
            ASSERT_NE(it, seen.end()) << name;
            EXPECT_EQ(it->second, 1 + (door + i) % 13) << name;
        }
    }
    expect_index_matches(store, read_file("SIDERIX.IDX"));
}

// The index's paths, each from a store and an index as a door, an older copy of
// the door, a crash or a sysop may leave them: a returning caller is found in his
// own record and a new one is added once, the store changes by nothing else, and
// the index afterwards covers the store but for at most its tail and agrees with
// it.
TEST_F(SignStoreTest, TheIndexIsUsedKeptUpAndRebuiltButNeverBelievedOverTheStore) {
    const std::string base = sysop_record + record("Ann Lee", 4) + record("John Smith", 7) +
                             record("Bob Ray", 13) + record("Eve Fox", 2);
    // The index a door leaves for `store`: it finds a caller of the store, and
    // writes the index for that.
    auto index_of = [&](const std::string& store) {
        write_file("SIDERIX.DAT", store);
        std::filesystem::remove("SIDERIX.IDX");
        DoorSession s = caller("Ann", "Lee");
        open_for_caller(s);
        EXPECT_EQ(s.horoscope->store.caller_record, 2);
        EXPECT_EQ(read_file("SIDERIX.DAT"), store);
        return read_file("SIDERIX.IDX");
    };
    auto resealed_header = [](std::string index, std::size_t at, std::string bytes) {
        index.replace(at, bytes.size(), bytes);
        std::uint32_t crc = sign_index::crc32(std::string_view(index).substr(0, 32));
        for (int i = 0; i < 4; ++i) index[32 + i] = static_cast<char>(crc >> (8 * i));
        return index;
    };
    struct Case {
        const char* what;
        std::string store;
        std::function<std::string()> index;  // "" for none
        std::string first, last;
        long record;
        int code;
    };
    const std::string moved = sysop_record + record("Ann Lee", 4) + record("Bob Ray", 13) +
                              record("John Smith", 7) + record("Eve Fox", 2);
    const Case cases[] = {
        {"no index", base, [] { return ""; }, "John", "Smith", 3, 7},
        {"an index of the store", base, [&] { return index_of(base); }, "John", "Smith", 3, 7},
        {"a new caller", base, [&] { return index_of(base); }, "Jane", "Roe", 6, 0},
        {"a new caller, no index", base, [] { return ""; }, "Jane", "Roe", 6, 0},
        {"an older door added him beyond the index",
         base + record("Jane Roe", 9) + record("Max Mole", 1), [&] { return index_of(base); },
         "Jane", "Roe", 6, 9},
        {"an older door added him again beyond the index", base + record("John Smith", 11),
         [&] { return index_of(base); }, "John", "Smith", 3, 7},
        {"two records of his beyond the index",
         base + record("Jane Roe", 9) + record("Jane Roe", 5), [&] { return index_of(base); },
         "Jane", "Roe", 6, 9},
        {"the index of a longer store", base,
         [&] { return index_of(base + record("Jane Roe", 9)); }, "Jane", "Roe", 6, 0},
        {"the index of a store in another order", moved, [&] { return index_of(base); }, "John",
         "Smith", 4, 7},
        {"the header damaged", base,
         [&] {
             std::string index = index_of(base);
             index[20] ^= 0x40;
             return index;
         },
         "John", "Smith", 3, 7},
        {"another version", base,
         [&] { return resealed_header(index_of(base), 8, std::string("\x02", 1)); }, "John",
         "Smith", 3, 7},
        {"a header that claims a record more", base,
         [&] { return resealed_header(index_of(base), 20, std::string("\x06", 1)); }, "Jane", "Roe",
         6, 0},
        {"a torn page", base,
         [&] {
             std::string index = index_of(base);
             index.replace(4096 + 8, 4088, std::string(4088, '\0'));
             return index;
         },
         "Jane", "Roe", 6, 0},
        {"a byte beyond its last page", base, [&] { return index_of(base) + "x"; }, "Jane", "Roe",
         6, 0},
        {"cut short", base, [&] { return index_of(base).substr(0, 6000); }, "John", "Smith", 3, 7},
        {"an empty file", base, [] { return std::string(); }, "Eve", "Fox", 5, 2},
        {"another file's bytes", base, [] { return std::string(9000, 'x'); }, "Eve", "Fox", 5, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string index = c.index();
        write_file("SIDERIX.DAT", c.store);
        std::filesystem::remove("SIDERIX.IDX");
        if (!index.empty() || std::string(c.what) == "an empty file")
            write_file("SIDERIX.IDX", index);
        DoorSession s = caller(c.first, c.last);
        open_for_caller(s);
        EXPECT_EQ(s.horoscope->store.caller_record, c.record);
        EXPECT_EQ(s.horoscope->store.sign_code, c.code);
        std::string expected = c.store;
        if (c.record * 43 > static_cast<long>(c.store.size()))
            expected += record(c.first + " " + c.last, 0);
        EXPECT_EQ(read_file("SIDERIX.DAT"), expected);
        expect_index_matches(expected, read_file("SIDERIX.IDX"));
    }
}

// The records an index is behind the store by, up to its tail, are read from the
// store: a caller among them is found without a write to the index, the lowest of
// his records winning; a new caller is added without one while the tail stays
// within its limit. A tail longer than the limit has the index extended over the
// whole store.
TEST_F(SignStoreTest, RecordsBeyondTheIndexAreReadFromTheStoreWithinItsTail) {
    const std::string base = sysop_record + record("Ann Lee", 4) + record("John Smith", 7) +
                             record("Bob Ray", 13) + record("Eve Fox", 2);
    write_file("SIDERIX.DAT", base);
    DoorSession first = caller("Ann", "Lee");
    open_for_caller(first);
    const std::string base_index = read_file("SIDERIX.IDX");
    ASSERT_EQ(covered_by(base_index), 5);
    auto others = [](int records) {
        std::string bytes;
        for (int n = 1; n <= records; ++n) bytes += record("Tail Caller " + std::to_string(n), 1);
        return bytes;
    };
    const long limit = sign_index::tail_limit;
    struct Case {
        const char* what;
        std::string tail;  // records after those the index covers
        std::string first, last;
        long record;
        int code;
        long covered;  // by the index afterwards; 5 where it is left as it was
    };
    const Case cases[] = {
        {"a returning caller in the tail", others(3) + record("Jane Roe", 9) + others(2), "Jane",
         "Roe", 9, 9, 5},
        {"his name in the index and again in the tail", others(2) + record("John Smith", 11),
         "John", "Smith", 3, 7, 5},
        {"his name twice in the tail",
         others(2) + record("Jane Roe", 9) + record("Max Mole", 3) + record("Jane Roe", 5), "Jane",
         "Roe", 8, 9, 5},
        {"the last of a tail as long as the limit", others(limit - 1) + record("Jane Roe", 9),
         "Jane", "Roe", 5 + limit, 9, 5},
        {"the last of a tail one longer than the limit", others(limit) + record("Jane Roe", 9),
         "Jane", "Roe", 6 + limit, 9, 6 + limit},
        {"a name of the index in a tail one longer than the limit",
         others(limit) + record("Bob Ray", 1), "Bob", "Ray", 4, 13, 6 + limit},
        {"a new caller after a tail one short of the limit", others(limit - 1), "Jane", "Roe",
         5 + limit, 0, 5},
        {"a new caller after a tail as long as the limit", others(limit), "Jane", "Roe", 6 + limit,
         0, 6 + limit},
        // Extended over the tail before he is added, then left one behind.
        {"a new caller after a tail one longer than the limit", others(limit + 1), "Jane", "Roe",
         7 + limit, 0, 6 + limit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string store = base + c.tail;
        write_file("SIDERIX.DAT", store);
        write_file("SIDERIX.IDX", base_index);
        DoorSession s = caller(c.first, c.last);
        open_for_caller(s);
        EXPECT_EQ(s.horoscope->store.caller_record, c.record);
        EXPECT_EQ(s.horoscope->store.sign_code, c.code);
        std::string expected = store;
        if (c.record * 43 > static_cast<long>(store.size()))
            expected += record(c.first + " " + c.last, 0);
        EXPECT_EQ(read_file("SIDERIX.DAT"), expected);
        std::string index = read_file("SIDERIX.IDX");
        EXPECT_EQ(covered_by(index), c.covered);
        if (c.covered == 5) {
            EXPECT_EQ(index, base_index) << "the index was written";
        }
        expect_index_matches(expected, index);
    }
}

// An index that cannot be written (here a directory stands under its name) leaves
// the store to be searched: callers are found and added as without it.
TEST_F(SignStoreTest, AnIndexThatCannotBeWrittenLeavesTheStoreSearched) {
    const std::string store = sysop_record + record("Ann Lee", 4) + record("John Smith", 7);
    write_file("SIDERIX.DAT", store);
    std::filesystem::create_directory("SIDERIX.IDX");
    DoorSession returning = caller("John", "Smith");
    open_for_caller(returning);
    EXPECT_EQ(returning.horoscope->store.caller_record, 3);
    EXPECT_EQ(returning.horoscope->store.sign_code, 7);
    DoorSession fresh = caller("Jane", "Roe");
    open_for_caller(fresh);
    EXPECT_EQ(fresh.horoscope->store.caller_record, 4);
    save_sign(fresh, 5);
    DoorSession again = caller("Jane", "Roe");
    open_for_caller(again);
    EXPECT_EQ(again.horoscope->store.caller_record, 4);
    EXPECT_EQ(again.horoscope->store.sign_code, 5);
    EXPECT_EQ(read_file("SIDERIX.DAT"), store + record("Jane Roe", 5));
    EXPECT_TRUE(std::filesystem::is_directory("SIDERIX.IDX"));
}

// The index is made with the store's mode, and its owner and group where the door
// may give them (as root).
TEST_F(SignStoreTest, TheIndexHasTheStoresOwnerAndMode) {
    write_file("SIDERIX.DAT", sysop_record + record("Ann Lee", 4));
    ASSERT_EQ(::chmod("SIDERIX.DAT", 0640), 0);
    bool as_root = ::geteuid() == 0;
    if (as_root) {
        ASSERT_EQ(::chown("SIDERIX.DAT", 4321, 4322), 0);
    }
    DoorSession s = caller("John", "Smith");
    open_for_caller(s);
    struct stat store, index;
    ASSERT_EQ(::stat("SIDERIX.DAT", &store), 0);
    ASSERT_EQ(::stat("SIDERIX.IDX", &index), 0);
    EXPECT_EQ(index.st_mode & 07777, 0640u);
    EXPECT_EQ(index.st_uid, store.st_uid);
    EXPECT_EQ(index.st_gid, store.st_gid);
    if (as_root) {
        EXPECT_EQ(index.st_uid, 4321u);
    }
}

// Many callers one after another: the index grows past the first sizes of its
// table and still finds every one of them.
TEST_F(SignStoreTest, TheIndexGrowsWithTheStore) {
    for (int i = 0; i < 1200; ++i) {
        DoorSession s = caller("Caller", std::to_string(i));
        open_for_caller(s);
        ASSERT_EQ(s.horoscope->store.caller_record, i + 2);
        save_sign(s, 1 + i % 13);
    }
    std::string store = read_file("SIDERIX.DAT");
    ASSERT_EQ(store.size(), 1201u * 43);
    std::string index = read_file("SIDERIX.IDX");
    EXPECT_GT(index.size(), 2u * 4096);
    expect_index_matches(store, index);
    DoorSession s = caller("Caller", "700");
    open_for_caller(s);
    EXPECT_EQ(s.horoscope->store.caller_record, 702);
    EXPECT_EQ(s.horoscope->store.sign_code, 1 + 700 % 13);
}

// Nodes in folders of their own with the store linked into each (as README sets
// them up) share one index, beside the store itself.
TEST_F(SignStoreTest, NodesThatLinkTheStoreShareOneIndexBesideIt) {
    write_file("SIDERIX.DAT", sysop_record + record("Ann Lee", 4));
    for (const char* node : {"node1", "node2"}) {
        std::filesystem::create_directory(node);
        std::filesystem::create_symlink("../SIDERIX.DAT", std::string(node) + "/SIDERIX.DAT");
    }
    DoorSession first = caller("John", "Smith");
    first.program_stem = "node1/SIDERIX";
    open_for_caller(first);
    save_sign(first, 6);
    DoorSession again = caller("John", "Smith");
    again.program_stem = "node2/SIDERIX";
    open_for_caller(again);
    EXPECT_EQ(again.horoscope->store.caller_record, 3);
    EXPECT_EQ(again.horoscope->store.sign_code, 6);
    EXPECT_FALSE(std::filesystem::exists("node1/SIDERIX.IDX"));
    EXPECT_FALSE(std::filesystem::exists("node2/SIDERIX.IDX"));
    std::string store = read_file("SIDERIX.DAT");
    EXPECT_EQ(store, sysop_record + record("Ann Lee", 4) + record("John Smith", 6));
    expect_index_matches(store, read_file("SIDERIX.IDX"));
}

}  // namespace
