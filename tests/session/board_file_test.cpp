// The board file and a board's credentials: which lines make a board, what
// "TAG:SECRET" comes to, and the secrets' comparison.
#include "session/board_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/session_fixture.h"

namespace {

using namespace std::string_literals;

class BoardFileTest : public FakePlatformTest {};

// The boards as "TAG=SECRET" words, for one comparison; " +certificate" after a
// board that must show its certificate.
std::vector<std::string> listed(const std::vector<Board>& boards) {
    std::vector<std::string> words;
    for (const Board& b : boards)
        words.push_back(b.tag + "=" + b.secret + (b.needs_certificate ? " +certificate" : ""));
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
        {"KAPPA:0123456789ab certificate", "KAPPA=0123456789ab +certificate"},
        {"LAMBDA:0123456789ab  certificate", ""},  // two blanks before the word
        {"MU:0123456789ab certificate ", ""},      // a blank after it
        {"NU:0123456789ab Certificate", ""},       // another word
        {"XI:0123456789ab cert", ""},              // part of the word
        {"OMICRON:short certificate", ""},         // a secret under twelve still
        {"PI:" + longest + " certificate", "PI=" + longest + " +certificate"},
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
    write_file("SIDERIX.BRD", file);
    auto boards = read_board_file("SIDERIX.BRD");
    ASSERT_TRUE(boards);
    EXPECT_EQ(listed(*boards), expected);
}

TEST_F(BoardFileTest, AMissingFileIsNoList) {
    EXPECT_FALSE(read_board_file("SIDERIX.BRD"));
    write_file("SIDERIX.BRD", "");
    auto empty = read_board_file("SIDERIX.BRD");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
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
        EXPECT_FALSE(verdict.needs_certificate);
    }
}

// Only a board that is known, secret and all, is said to need its certificate: a
// wrong secret is refused as that, whatever the board has.
TEST(BoardCheckTest, ABoardWithACertificateIsSaidToNeedItOnceKnown) {
    const std::vector<Board> boards = {{"ALPHA", "0123456789ab", true},
                                       {"BETA", "zyxwvutsrqpo", false}};
    struct Case {
        std::string credentials;
        BoardCheck check;
        bool needs_certificate;
    };
    const Case cases[] = {
        {"ALPHA:0123456789ab", BoardCheck::known, true},
        {"ALPHA:zyxwvutsrqpo", BoardCheck::wrong_secret, false},
        {"BETA:zyxwvutsrqpo", BoardCheck::known, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.credentials);
        BoardVerdict verdict = check_board(boards, c.credentials);
        EXPECT_EQ(verdict.check, c.check);
        EXPECT_EQ(verdict.needs_certificate, c.needs_certificate);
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
