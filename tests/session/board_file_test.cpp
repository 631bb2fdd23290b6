// The board file and a board's credentials: which lines make a board, which
// owners and modes let the file be used, what "TAG:SECRET" comes to, and the
// secrets' comparison.
#include "session/board_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/session_fixture.h"

namespace {

using namespace std::string_literals;

class BoardFileTest : public FakePlatformTest {};

// The boards as "TAG=SECRET" words, for one comparison.
std::vector<std::string> listed(const std::vector<Board>& boards) {
    std::vector<std::string> words;
    for (const Board& b : boards) words.push_back(b.tag + "=" + b.secret);
    return words;
}

TEST_F(BoardFileTest, OnlyWellFormedLinesAreBoardsAndTheFirstOfATagCounts) {
    struct Line {
        std::string text;
        std::string board;  // what it lists as "TAG=SECRET"; "" for nothing
    };
    const std::string longest = std::string(64, 'y');
    const Line lines[] = {
        {"# boards of the door server", ""},
        {"ALPHA:0123456789ab", "ALPHA=0123456789ab"},
        {"", ""},
        {"beta-2:secret:with:colons", "beta-2=secret:with:colons"},
        {"ALPHA:another-secret-here", ""},         // the first ALPHA counts
        {"LONGTAG99:0123456789ab", ""},            // a tag of nine characters
        {"GAMMA:short", ""},                       // a secret under twelve
        {"DELTA:has a blank in it", ""},           // a blank in the secret
        {"EPS ILON:0123456789ab", ""},             // a blank in the tag
        {":0123456789ab", ""},                     // no tag
        {"ZETA 0123456789ab", ""},                 // no colon
        {"ETA:" + std::string(65, 'x'), ""},       // a secret over 64
        {"THETA:" + longest, "THETA=" + longest},  // a secret of 64, the most
        {"IOTA:caf\xe9"
         "0123456789",
         ""},  // a byte beyond ASCII
        {"Omega_1:0123456789ab", "Omega_1=0123456789ab"},
    };
    std::string file;
    std::vector<std::string> expected;
    for (const Line& line : lines) {
        // Lines end in CR LF, one in LF alone, the last in nothing.
        file += line.text + (&line == &lines[3] ? "\n" : "\r\n");
        if (!line.board.empty())
            expected.push_back(line.board);
    }
    file.resize(file.size() - 2);
    write_private_file("SIDERIX.BRD", file);
    BoardFile read = read_board_file("SIDERIX.BRD");
    EXPECT_EQ(read.fault, "");
    EXPECT_EQ(listed(read.boards), expected);
}

TEST_F(BoardFileTest, AMissingFileIsNoList) {
    BoardFile missing = read_board_file("SIDERIX.BRD");
    EXPECT_TRUE(missing.boards.empty());
    EXPECT_EQ(missing.fault, "no board file SIDERIX.BRD");
    write_private_file("SIDERIX.BRD", "");
    BoardFile empty = read_board_file("SIDERIX.BRD");
    EXPECT_TRUE(empty.boards.empty());
    EXPECT_EQ(empty.fault, "");
}

// The words of a board file refused for `why`.
std::string refused_for(const std::string& why) {
    return "will not use board file " + std::filesystem::current_path().string() +
           "/SIDERIX.BRD: " + why;
}

const std::string too_open =
    " is too open, wanted no write by group or others and no read by others (chmod 600 or 640)";

TEST_F(BoardFileTest, AFileThatGroupOrOthersMayWriteOrOthersReadGivesNoBoards) {
    struct Case {
        mode_t mode;
        std::string fault;  // "" when its boards are read
    };
    const Case cases[] = {
        {0600, ""},
        {0400, ""},
        {0640, ""},  // its group may read it
        {0440, ""},
        {0700, ""},
        {0644, refused_for("its mode 0644" + too_open)},  // others may read it
        {0604, refused_for("its mode 0604" + too_open)},
        {0620, refused_for("its mode 0620" + too_open)},  // its group may write it
        {0602, refused_for("its mode 0602" + too_open)},  // others may write it
        {0660, refused_for("its mode 0660" + too_open)},
        {0666, refused_for("its mode 0666" + too_open)},
        {0642, refused_for("its mode 0642" + too_open)},
    };
    write_file("SIDERIX.BRD", "ALPHA:0123456789ab\r\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        ASSERT_EQ(::chmod("SIDERIX.BRD", c.mode), 0);
        BoardFile read = read_board_file("SIDERIX.BRD");
        EXPECT_EQ(read.fault, c.fault);
        EXPECT_EQ(listed(read.boards), c.fault.empty()
                                           ? std::vector<std::string>{"ALPHA=0123456789ab"}
                                           : std::vector<std::string>{});
    }
}

// The door's user and group made those of `user` and `group` (root's again when it
// ends), as a door started by inetd or systemd under its own user reads the file.
class DoorUser {
  public:
    DoorUser(uid_t user, gid_t group) { ok_ = ::setegid(group) == 0 && ::seteuid(user) == 0; }
    ~DoorUser() {
        (void)!::seteuid(0);
        (void)!::setegid(0);
    }
    DoorUser(const DoorUser&) = delete;
    DoorUser& operator=(const DoorUser&) = delete;
    bool ok() const { return ok_; }

  private:
    bool ok_ = false;
};

TEST_F(BoardFileTest, AFileOwnedByAnotherThanTheDoorsUserOrRootGivesNoBoards) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "files of other owners are made by root only";
    constexpr uid_t door = 65534;  // nobody, the door's user here
    constexpr gid_t door_group = 65534;
    constexpr uid_t other = 65533;
    struct Case {
        uid_t owner;
        mode_t mode;
        std::string fault;  // "" when its boards are read
    };
    const std::string owned_by_other =
        "its owner is uid 65533, wanted the door's user (uid 65534) or root";
    const Case cases[] = {
        {door, 0600, ""},
        {0, 0640, ""},  // root's, read by the door through its group
        {other, 0640, refused_for(owned_by_other)},
        {other, 0644, refused_for(owned_by_other + "; its mode 0644" + too_open)},
    };
    // The door's user must reach the file in the test's directory.
    ASSERT_EQ(::chmod(directory_.c_str(), 0711), 0);
    write_file("SIDERIX.BRD", "ALPHA:0123456789ab\r\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.owner);
        ASSERT_EQ(::chown("SIDERIX.BRD", c.owner, door_group), 0);
        ASSERT_EQ(::chmod("SIDERIX.BRD", c.mode), 0);
        BoardFile read;
        {
            DoorUser as_door(door, door_group);
            ASSERT_TRUE(as_door.ok());
            read = read_board_file("SIDERIX.BRD");
        }
        EXPECT_EQ(read.fault, c.fault);
        EXPECT_EQ(listed(read.boards), c.fault.empty()
                                           ? std::vector<std::string>{"ALPHA=0123456789ab"}
                                           : std::vector<std::string>{});
    }
}

TEST(BoardCheckTest, CredentialsComeToKnownUnknownOrWrongSecret) {
    const std::vector<Board> boards = {{"ALPHA", "0123456789ab"}, {"BETA", "secret:with:colons"}};
    struct Case {
        std::string credentials;
        BoardCheck check;
        std::string tag;
    };
    const Case cases[] = {
        {"ALPHA:0123456789ab", BoardCheck::known, "ALPHA"},
        {"BETA:secret:with:colons", BoardCheck::known, "BETA"},
        {"ALPHA:0123456789aB", BoardCheck::wrong_secret, "ALPHA"},
        {"ALPHA:0123456789ab ", BoardCheck::wrong_secret, "ALPHA"},
        {"ALPHA:0123456789a", BoardCheck::wrong_secret, "ALPHA"},
        {"ALPHA:", BoardCheck::wrong_secret, "ALPHA"},
        {"BETA:0123456789ab", BoardCheck::wrong_secret, "BETA"},
        {"alpha:0123456789ab", BoardCheck::unknown_board, "alpha"},
        {"GAMMA:0123456789ab", BoardCheck::unknown_board, "GAMMA"},
        {":0123456789ab", BoardCheck::unknown_board, ""},
        // A secret sent alone is not taken for a tag, so it is never logged as one.
        {"0123456789ab", BoardCheck::unknown_board, ""},
        {"", BoardCheck::unknown_board, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.credentials);
        BoardVerdict verdict = check_board(boards, c.credentials);
        EXPECT_EQ(verdict.check, c.check);
        EXPECT_EQ(verdict.tag, c.tag);
    }
}

TEST(BoardCheckTest, SecretsAreEqualOnlyWhenEveryByteAndTheLengthAre) {
    struct Case {
        std::string a;
        std::string b;
        bool equal;
    };
    const Case cases[] = {
        {"0123456789ab", "0123456789ab", true},
        {"", "", true},
        {"0123456789ab", "1123456789ab", false},
        {"0123456789ab", "0123456789ac", false},
        {"0123456789ab", "0123456789abc", false},
        {"0123456789ab", "", false},
        {"a\0b"s, "a\0c"s, false},
        {"\xff"s, "\x7f"s, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(secrets_equal(c.a, c.b), c.equal);
        EXPECT_EQ(secrets_equal(c.b, c.a), c.equal);
    }
}

}  // namespace
