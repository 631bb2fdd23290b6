// How the door leaves an ANSI caller's terminal: after the last line of every
// ending (the closing lines, F8, the time limit, inactivity, the error trap's line)
// and the colour sequence the status line's refresh queued, the last bytes are the
// attribute reset ESC [ 0 m, so that the board's next screen comes out plain. A
// plain caller and a local session are sent no reset.
#include "terminal/exit_door.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/fake/fake_platform.h"
#include "terminal/closing.h"
#include "terminal/error_trap.h"
#include "terminal/input.h"
#include "terminal/output.h"
#include "terminal/sysop_keys.h"
#include "terminal/terminal_state.h"
#include "tests/support/caller_bytes.h"
#include "tests/support/session_fixture.h"

namespace {

class ExitDoorTest : public FakePlatformTest {};

using caller_bytes::reset;

struct Ending {
    const char* name;
    std::function<void(DoorSession&)> run;
    std::string last_line;  // the last line, as caller_bytes::line sends it
};

TEST_F(ExitDoorTest, EveryEndingLeavesAnAnsiCallerWithTheAttributesReset) {
    const Ending endings[] = {
        {"the closing sequence", [](DoorSession& s) { end_session(s); },
         caller_bytes::line("1;34", "Thanks for calling, and may your stars be kind!")},
        {"F8",
         [](DoorSession& s) {
             s.terminal->setup_finished = true;
             sysop_exit(s);
         },
         caller_bytes::line("1;34", "Thanks for calling, and may your stars be kind!")},
        {"the time limit",
         [](DoorSession& s) {
             s.terminal->text_color = 14;
             fake::advance_clock(31 * 60);
             send_line(s, "late");
         },
         caller_bytes::line("1;33", "TIME LIMIT EXCEEDED!")},
        {"inactivity",
         [](DoorSession& s) {
             s.terminal->text_color = 10;
             read_line(s, "", 1, false);
         },
         caller_bytes::line("1;32", "NO INPUT IN 3 MINUTES! YOU'RE LOGGED OFF!")},
        {"the error trap",
         [](DoorSession& s) {
             s.terminal->text_color = 12;
             error_trap(s, 61, "a full disk");
         },
         caller_bytes::line(
             "1;31", "Error>  61  File> Your Siderix! - Version 2.1  Date> 12-21-1990/14:05:09")},
    };
    for (const Ending& e : endings) {
        SCOPED_TRACE(e.name);
        fake::reset();
        DoorSession s = ending_session(false);
        EXPECT_TRUE(ends_session([&] { e.run(s); }));
        expect_ends_with(fake::line_output(), e.last_line + reset);
    }
}

TEST_F(ExitDoorTest, APlainCallerAndALocalSessionAreSentNoReset) {
    DoorSession plain = remote_session(false, true);
    EXPECT_TRUE(ends_session([&] { end_session(plain); }));
    EXPECT_TRUE(fake::line_output().ends_with("may your stars be kind!\r\n"));
    fake::reset();
    DoorSession local = local_session();
    local.color_mode = 2;
    local.ansi_enabled = true;
    EXPECT_TRUE(ends_session([&] { end_session(local); }));
    EXPECT_EQ(fake::line_output(), "");
}

}  // namespace
