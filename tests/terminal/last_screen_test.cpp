// The hold on the last screen (/K): every ending of a remote session shows the
// pause prompt under its last line and waits for one key, bounded by the idle
// limit, a hang-up ending it at once; keys typed before the prompt do not count.
#include "terminal/last_screen.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/console.h"
#include "platform/fake/fake_platform.h"
#include "terminal/closing.h"
#include "terminal/error_trap.h"
#include "terminal/exit_door.h"
#include "terminal/input.h"
#include "terminal/output.h"
#include "terminal/session_clock.h"
#include "terminal/sysop_keys.h"
#include "terminal/terminal_state.h"
#include "tests/support/caller_bytes.h"
#include "tests/support/session_fixture.h"

namespace {

class LastScreenTest : public FakePlatformTest {};

const std::string esc = "\x1b";
using caller_bytes::reset;
const std::string yellow = esc + "[0;1;33;40m";
// What the read of the prompt's key sends after it.
const std::string wiped = caller_bytes::pause_prompt_wiped();

// The prompt as an ANSI caller receives it, each piece in its colours.
const std::string ansi_prompt = yellow + "Press " + reset + esc + "[0;30;47mANY KEY" + reset +
                                yellow + " to continue: " + reset;

struct Ending {
    const char* name;
    std::function<void(DoorSession&)> run;  // schedules the caller's key, then ends
    std::string last_line;
};

TEST_F(LastScreenTest, EveryEndingHoldsItsLastLineUntilTheCallerPressesAKey) {
    const Ending endings[] = {
        {"the closing sequence",
         [](DoorSession& s) {
             fake::remote_keys("k", 20);
             end_session(s);
         },
         caller_bytes::line("1;34", "Thanks for calling, and may your stars be kind!")},
        {"F8",
         [](DoorSession& s) {
             s.terminal->setup_finished = true;
             fake::remote_keys("k", 20);
             sysop_exit(s);
         },
         caller_bytes::line("1;34", "Thanks for calling, and may your stars be kind!")},
        {"the time limit",
         [](DoorSession& s) {
             s.terminal->text_color = 14;
             fake::advance_clock(31 * 60);
             fake::remote_keys("k", 20);
             send_line(s, "late");
         },
         caller_bytes::line("1;33", "TIME LIMIT EXCEEDED!")},
        {"inactivity",
         [](DoorSession& s) {
             s.terminal->text_color = 10;
             // After the three minutes of the read, within the hold's three.
             fake::remote_keys("k", 300);
             read_line(s, "", 1, false);
         },
         caller_bytes::line("1;32", "NO INPUT IN 3 MINUTES! YOU'RE LOGGED OFF!")},
        {"the error trap",
         [](DoorSession& s) {
             s.terminal->text_color = 12;
             fake::remote_keys("k", 20);
             error_trap(s, 61, "a full disk");
         },
         caller_bytes::line(
             "1;31", "Error>  61  File> Your Siderix! - Version 2.1  Date> 12-21-1990/14:05:09")},
    };
    for (const Ending& e : endings) {
        SCOPED_TRACE(e.name);
        fake::reset();
        DoorSession s = ending_session(true);
        EXPECT_TRUE(ends_session([&] { e.run(s); }));
        expect_ends_with(fake::line_output(), e.last_line + reset + ansi_prompt + wiped);
    }
}

// What ends the hold, with a plain caller at the end of the closing sequence: the
// bytes after the closing lines, and the seconds the hold took.
struct Way {
    const char* name;
    std::function<void()> script;  // what happens once the closing lines are out
    std::string after_closing;
    double seconds;
};

TEST_F(LastScreenTest, AKeyTheIdleLimitOrAHangUpEndsTheHoldAndOnlyKeysAfterThePromptCount) {
    const std::string prompt = "Press ANY KEY to continue: ";
    const Way ways[] = {
        {"a key", [] { fake::remote_keys("x", 42); }, prompt + wiped, 42},
        {"a cursor key", [] { fake::remote_bytes("\x1b[A", 42); }, prompt + wiped, 42},
        {"no key", [] {}, prompt, 180},
        {"a key past the idle limit", [] { fake::remote_keys("x", 200); }, prompt, 180},
        {"a hang-up", [] { fake::drop_carrier(42); }, prompt, 42},
        {"the sysop's key", [] { fake::local_keys("y", 42); }, prompt + wiped, 42},
        {"the sysop's F8", [] { fake::sysop_key(platform::SysopKey::f8, 42); }, prompt + wiped, 42},
    };
    for (const Way& w : ways) {
        SCOPED_TRACE(w.name);
        fake::reset();
        DoorSession s = remote_session(false);
        s.keep_last_screen = true;
        s.terminal->setup_finished = true;
        // Typed before the prompt: a key meant for the pause prompt the caller saw
        // last, and one queued by a ";" there.
        s.terminal->type_ahead = "\r";
        fake::remote_keys("zz", 0);
        w.script();
        double started = session_time(s);
        EXPECT_TRUE(ends_session([&] { end_session(s); }));
        std::string out = fake::line_output();
        std::string closing = "Thanks for calling, and may your stars be kind!\r\n";
        std::size_t at = out.find(closing);
        ASSERT_NE(at, std::string::npos) << visible(out);
        EXPECT_EQ(visible(out.substr(at + closing.size())), visible(w.after_closing));
        EXPECT_NEAR(session_time(s) - started, w.seconds, 1.0);
        // Asleep while it waits: a poll at most every half minute.
        EXPECT_LE(fake::waits(), 12);
    }
}

TEST_F(LastScreenTest, WithoutTheOptionOrInALocalSessionNothingIsHeld) {
    DoorSession remote = remote_session(false);
    fake::remote_keys("x", 42);
    double started = session_time(remote);
    EXPECT_TRUE(ends_session([&] { end_session(remote); }));
    EXPECT_TRUE(fake::line_output().ends_with("may your stars be kind!\r\n"));
    EXPECT_LT(session_time(remote) - started, 1.0);

    fake::reset();
    DoorSession local = local_session();
    local.keep_last_screen = true;
    fake::local_keys("x", 42);
    started = session_time(local);
    EXPECT_TRUE(ends_session([&] { end_session(local); }));
    EXPECT_EQ(fake::line_output(), "");
    EXPECT_LT(session_time(local) - started, 1.0);
    for (const std::string& row : used_screen_rows())
        EXPECT_EQ(row.find("ANY KEY"), std::string::npos) << row;
}

// A caller who has gone before the end is not held for: the carrier watch ends the
// session and the hold sends nothing.
TEST_F(LastScreenTest, ACallerWhoHasHungUpIsNotHeldFor) {
    DoorSession s = remote_session(false);
    s.keep_last_screen = true;
    fake::drop_carrier(5);
    double started = session_time(s);
    EXPECT_TRUE(ends_session([&] { read_line(s, "", 1, false); }));
    EXPECT_EQ(fake::line_output(), "");
    EXPECT_NEAR(session_time(s) - started, 5, 1.0);
}

}  // namespace
