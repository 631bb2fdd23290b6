// The sign store SIDERIX.DAT: record layout, finding and adding callers, saving a
// sign, and several doors sharing the file at once.
#include "horoscope/sign_store.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "horoscope/horoscope_state.h"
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
}

}  // namespace
