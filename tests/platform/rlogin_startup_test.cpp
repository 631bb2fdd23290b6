// The rlogin start-up decoder: what each kind of start-up gives, fed whole, cut in
// two at every position and a byte at a time, and where the caller's bytes begin.
#include "platform/rlogin_startup.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;
using platform::RloginStartup;
using State = RloginStartup::State;

struct StartupCase {
    const char* name;
    std::string sent;
    State state;
    std::size_t taken;  // bytes the decoder takes of `sent`
    std::string client_user;
    std::string server_user;
    std::string terminal;
};

const StartupCase startup_cases[] = {
    {"a whole start-up", "\0ALPHA:s3cret\0John Smith\0ansi/38400\0"s, State::complete, 36,
     "ALPHA:s3cret", "John Smith", "ansi/38400"},
    {"the caller's bytes after it are not taken", "\0a\0b\0c\0\xff\r"s, State::complete, 7, "a",
     "b", "c"},
    {"empty strings", "\0\0\0\0"s, State::complete, 4, "", "", ""},
    {"cut short after the second string", "\0a\0b\0vt1"s, State::reading, 8, "a", "b", "vt1"},
    {"nothing yet", "", State::reading, 0, "", "", ""},
    {"no leading NUL", "ALPHA:x\0John\0ansi\0"s, State::malformed, 1, "", "", ""},
    {"a client user name at its bound", "\0"s + std::string(128, 'c') + "\0u\0t\0"s,
     State::complete, 134, std::string(128, 'c'), "u", "t"},
    {"a client user name past its bound", "\0"s + std::string(129, 'c') + "\0u\0t\0"s,
     State::malformed, 130, std::string(128, 'c'), "", ""},
    {"a server user name past its bound", "\0c\0"s + std::string(65, 'u') + "\0t\0"s,
     State::malformed, 68, "c", std::string(64, 'u'), ""},
    {"a terminal past its bound", "\0c\0u\0"s + std::string(65, 't') + "\0"s, State::malformed, 70,
     "c", "u", std::string(64, 't')},
    {"an endless string of 0xFF", "\0"s + std::string(500, '\xff'), State::malformed, 130,
     std::string(128, '\xff'), "", ""},
};

void expect_case(const RloginStartup& startup, const StartupCase& c) {
    EXPECT_EQ(startup.state(), c.state);
    EXPECT_EQ(startup.client_user(), c.client_user);
    EXPECT_EQ(startup.server_user(), c.server_user);
    EXPECT_EQ(startup.terminal(), c.terminal);
}

TEST(RloginStartupTest, EachStartupDecodesWholeInTwoPiecesAndByteByByte) {
    for (const StartupCase& c : startup_cases) {
        SCOPED_TRACE(c.name);
        RloginStartup whole;
        EXPECT_EQ(whole.feed(c.sent), c.taken);
        expect_case(whole, c);
        for (std::size_t cut = 0; cut <= c.sent.size(); ++cut) {
            RloginStartup split;
            std::size_t taken = split.feed(std::string_view(c.sent).substr(0, cut));
            if (taken == cut)
                taken += split.feed(std::string_view(c.sent).substr(cut));
            EXPECT_EQ(taken, c.taken) << "cut at " << cut;
            expect_case(split, c);
        }
        RloginStartup bytewise;
        std::size_t taken = 0;
        for (char b : c.sent) taken += bytewise.feed(std::string_view(&b, 1));
        EXPECT_EQ(taken, c.taken);
        expect_case(bytewise, c);
    }
}

TEST(RloginStartupTest, NothingMoreIsTakenOnceCompleteOrMalformed) {
    RloginStartup complete;
    complete.feed("\0a\0b\0c\0"s);
    EXPECT_EQ(complete.feed("\0x\0"s), 0u);
    EXPECT_EQ(complete.client_user(), "a");
    RloginStartup malformed;
    malformed.feed("x");
    EXPECT_EQ(malformed.feed("\0a\0b\0c\0"s), 0u);
    EXPECT_EQ(malformed.state(), State::malformed);
}

TEST(RloginStartupTest, TheTerminalStringGivesTypeAndSpeed) {
    struct TerminalCase {
        std::string terminal;
        std::string type;
        long speed;
    };
    const TerminalCase cases[] = {
        {"ansi/38400", "ansi", 38400},
        {"xterm-256color/9600", "xterm-256color", 9600},
        {"vt100", "vt100", 0},
        {"ansi/", "ansi", 0},
        {"ansi/fast", "ansi", 0},
        {"ansi/12x", "ansi", 0},
        {"/2400", "", 2400},
        {"ansi/4000000000", "ansi", 4000000000L},
        {"ansi/4000000001", "ansi", 0},
        {"ansi/99999999999999999999", "ansi", 0},
        {"ansi/1/2", "ansi", 0},
    };
    for (const TerminalCase& c : cases) {
        SCOPED_TRACE(c.terminal);
        RloginStartup startup;
        startup.feed("\0c\0u\0"s + c.terminal + "\0"s);
        ASSERT_EQ(startup.state(), State::complete);
        EXPECT_EQ(startup.terminal_type(), c.type);
        EXPECT_EQ(startup.terminal_speed(), c.speed);
    }
}

}  // namespace
