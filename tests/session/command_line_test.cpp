// The command tail (output options, node number, board options, route) and the
// local identity.
#include "session/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console.h"
#include "session/text_conversions.h"
#include "terminal/exit_door.h"
#include "terminal/sysop_key_service.h"
#include "tests/support/session_fixture.h"

namespace {

class CommandLineTest : public FakePlatformTest {};

const char* route_name(StartRoute route) {
    switch (route) {
        case StartRoute::file_output:
            return "file_output";
        case StartRoute::local_start:
            return "local_start";
        case StartRoute::help:
            return "help";
        case StartRoute::board_start:
            return "board_start";
    }
    return "?";
}

// Everything the tail decides, as one comparable line.
std::string tail_outcome(const std::string& tail) {
    DoorSession s = new_session();
    std::string rest = parse_command_line(s, tail);
    StartRoute route = start_route(s, rest);
    if (route == StartRoute::board_start)
        read_board_options(s, rest);
    return std::string(route_name(route)) + " options=[" + s.output_options + "] rest=[" + rest +
           "] node=" + decimal_text(s.node_number) + " p14=" + (s.pcboard14 ? "1" : "0") +
           " forced=" + (s.forced_baud_given ? decimal_text(s.forced_baud) : "-") +
           " locked=" + decimal_text(s.locked_speed);
}

TEST(CommandTail, OptionsNodeNumberBoardOptionsAndRoute) {
    struct Case {
        const char* tail;
        const char* outcome;
    };
    const Case cases[] = {
        {"", "local_start options=[] rest=[] node=0 p14=0 forced=- locked=0"},
        {"2 /C=19200",
         "board_start options=[] rest=[2 /C=19200] node=2 p14=0 forced=- locked=19200"},
        {"/C", "board_start options=[] rest=[/C] node=0 p14=0 forced=- locked=19200"},
        {"/C=9600", "board_start options=[] rest=[/C=9600] node=0 p14=0 forced=- locked=9600"},
        {"/C=0", "board_start options=[] rest=[/C=0] node=0 p14=0 forced=- locked=0"},
        {"/C=", "board_start options=[] rest=[/C=] node=0 p14=0 forced=- locked=19200"},
        {"/C=38400", "board_start options=[] rest=[/C=38400] node=0 p14=0 forced=- locked=38400"},
        {"/C=115200", "board_start options=[] rest=[/C=115200] node=0 p14=0 forced=- locked=11520"},
        {"/C=FAST", "board_start options=[] rest=[/C=FAST] node=0 p14=0 forced=- locked=0"},
        {"/M", "board_start options=[] rest=[/M] node=0 p14=0 forced=- locked=0"},
        {"/M=", "board_start options=[] rest=[/M=] node=0 p14=0 forced=- locked=0"},
        {"/M=1200", "board_start options=[] rest=[/M=1200] node=0 p14=0 forced=1200 locked=0"},
        {"/M=1200 /C",
         "board_start options=[] rest=[/M=1200 /C] node=0 p14=0 forced=1200 locked=19200"},
        {"/M=ABC", "board_start options=[] rest=[/M=ABC] node=0 p14=0 forced=0 locked=0"},
        {"/P=14 /M=2400 3",
         "board_start options=[] rest=[/P=14 /M=2400 3] node=0 p14=1 forced=2400 locked=0"},
        {"/A=BULL /T 2",
         "board_start options=[/A=BULL /T ] rest=[2] node=2 p14=0 forced=- locked=0"},
        {"/A=BULL /T", "local_start options=[/A=BULL /T ] rest=[] node=0 p14=0 forced=- locked=0"},
        {"LOCAL /O", "file_output options=[/O ] rest=[LOCAL ] node=0 p14=0 forced=- locked=0"},
        {"2 /C /O=BULL.TXT",
         "file_output options=[/O=BULL.TXT ] rest=[2 /C ] node=2 p14=0 forced=- locked=0"},
        {"2 LOCAL", "local_start options=[] rest=[2 LOCAL] node=2 p14=0 forced=- locked=0"},
        {"?", "help options=[] rest=[?] node=0 p14=0 forced=- locked=0"},
        {"? /C", "board_start options=[] rest=[? /C] node=0 p14=0 forced=- locked=19200"},
        {"? ", "board_start options=[] rest=[? ] node=0 p14=0 forced=- locked=0"},
        {"/T ?", "help options=[/T ] rest=[?] node=0 p14=0 forced=- locked=0"},
        // Every option once, in the order /A, /O, /T whatever the order on the line.
        {"/T3 /O=B.TXT /A=03/21",
         "file_output options=[/A=03/21 /O=B.TXT /T3 ] rest=[] node=0 p14=0 forced=- locked=0"},
        // Only the first of each is taken; the second stays in the tail.
        {"3 /A=X /A=Y", "board_start options=[/A=X ] rest=[3 /A=Y] node=3 p14=0 forced=- locked=0"},
        // A value travels with its option: the /T inside it is not another option.
        {"/A=C:\\TMP/T",
         "local_start options=[/A=C:\\TMP/T ] rest=[] node=0 p14=0 forced=- locked=0"},
        {"-2 /C", "board_start options=[] rest=[-2 /C] node=0 p14=0 forced=- locked=19200"},
    };
    for (const Case& c : cases) EXPECT_EQ(tail_outcome(c.tail), c.outcome) << '"' << c.tail << '"';
}

// /D= names the drop file: taken off the tail before any other option, so that a
// path holding "/O", "/T", "/A", "/C" or LOCAL is only a path; a path with blanks in
// double quotes. The node number may stand before or after it.
TEST(CommandTail, TheDropFileOptionIsTakenFirstAndWhole) {
    struct Case {
        const char* tail;
        const char* outcome;
    };
    const Case cases[] = {
        {"1 /D=/OPT/BBS/NODE1/DOOR32.SYS",
         "board_start options=[] rest=[1 ] node=1 p14=0 forced=- locked=0 "
         "drop=[/OPT/BBS/NODE1/DOOR32.SYS]"},
        {"/D=/TMP/NODE2/CHAIN.TXT 2 /C",
         "board_start options=[] rest=[2 /C] node=2 p14=0 forced=- locked=19200 "
         "drop=[/TMP/NODE2/CHAIN.TXT]"},
        {"/D=/USR/LOCAL/BBS/NODE3/DOOR.SYS",
         "board_start options=[] rest=[] node=0 p14=0 forced=- locked=0 "
         "drop=[/USR/LOCAL/BBS/NODE3/DOOR.SYS]"},
        {"/D=C:\\BBS\\NODE4\\DORINFO1.DEF /M=38400 /T2",
         "board_start options=[/T2 ] rest=[/M=38400 ] node=0 p14=0 forced=38400 locked=0 "
         "drop=[C:\\BBS\\NODE4\\DORINFO1.DEF]"},
        {"/D=/ATTIC/BBS/DOOR.SYS /A=03/25",
         "board_start options=[/A=03/25 ] rest=[] node=0 p14=0 forced=- locked=0 "
         "drop=[/ATTIC/BBS/DOOR.SYS]"},
        {"5 /D=\"/HOME/BBS/MY NODE/DOOR32.SYS\" /P=14",
         "board_start options=[] rest=[5 /P=14] node=5 p14=1 forced=- locked=0 "
         "drop=[/HOME/BBS/MY NODE/DOOR32.SYS]"},
        {"/D=\"C:\\MY BBS\\DOOR.SYS\"",
         "board_start options=[] rest=[] node=0 p14=0 forced=- locked=0 "
         "drop=[C:\\MY BBS\\DOOR.SYS]"},
        // A quote that is not closed runs to the end of the tail.
        {"6 /D=\"/HOME/MY NODE/DOOR.SYS /C",
         "board_start options=[] rest=[6 ] node=6 p14=0 forced=- locked=0 "
         "drop=[/HOME/MY NODE/DOOR.SYS /C]"},
        // Given empty, it is empty: line 3 is not read in its place.
        {"/D=", "board_start options=[] rest=[] node=0 p14=0 forced=- locked=0 drop=[]"},
        {"/D= 7", "board_start options=[] rest=[7] node=7 p14=0 forced=- locked=0 drop=[]"},
        {"/D=A.SYS /D=B.SYS",
         "board_start options=[] rest=[/D=B.SYS] node=0 p14=0 forced=- locked=0 drop=[A.SYS]"},
        {"LOCAL /D=DOOR.SYS",
         "local_start options=[] rest=[LOCAL ] node=0 p14=0 forced=- locked=0 drop=[DOOR.SYS]"},
        {"/D=DOOR.SYS /O",
         "file_output options=[/O ] rest=[] node=0 p14=0 forced=- locked=0 drop=[DOOR.SYS]"},
        // Only a token that begins with /D= is the option.
        {"/O=X/D=Y", "file_output options=[/O=X/D=Y ] rest=[] node=0 p14=0 forced=- locked=0 -"},
        {"2 /DOOR.SYS",
         "board_start options=[] rest=[2 /DOOR.SYS] node=2 p14=0 forced=- "
         "locked=0 -"},
    };
    for (const Case& c : cases) {
        DoorSession s = new_session();
        parse_command_line(s, c.tail);
        std::string drop = s.drop_file_given ? "drop=[" + s.drop_file_path + "]" : "-";
        EXPECT_EQ(tail_outcome(c.tail) + " " + drop, c.outcome) << '"' << c.tail << '"';
    }
}

// The drop file's path as the board wrote it, for the words of a failure: the same
// bytes of the tail before it was upper-cased, quoted or not; the path the door
// opens is still the upper-cased one.
TEST(CommandTail, TheDropFileIsKeptAsWrittenBesideItsUpperCasedPath) {
    struct Case {
        const char* written;
        const char* path;
        const char* kept;
    };
    const Case cases[] = {
        {"2 /D=/home/bbs/Node2/door32.sys /K", "/HOME/BBS/NODE2/DOOR32.SYS",
         "/home/bbs/Node2/door32.sys"},
        {"/D=\"/opt/My BBS/temp 1/DOOR.SYS\" 1", "/OPT/MY BBS/TEMP 1/DOOR.SYS",
         "/opt/My BBS/temp 1/DOOR.SYS"},
        {"3 /D=c:\\bbs\\dorinfo1.def", "C:\\BBS\\DORINFO1.DEF", "c:\\bbs\\dorinfo1.def"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        DoorSession s = new_session();
        std::string written = c.written;
        std::string tail = written;
        for (char& ch : tail)
            if (ch >= 'a' && ch <= 'z')
                ch = static_cast<char>(ch - 32);
        parse_command_line(s, tail, written);
        EXPECT_EQ(s.drop_file_path, c.path);
        EXPECT_EQ(s.drop_file_written, c.kept);
    }
}

// /H is found in what the option tokens leave, anywhere there, and stays in the
// rest: the route and the node number are what they are without it.
TEST(CommandTail, WebPageOptionOutsideTheOptionTokens) {
    struct Case {
        const char* tail;
        bool web_page;
        const char* outcome;
    };
    const Case cases[] = {
        {"/O /H", true, "file_output options=[/O ] rest=[/H] node=0 p14=0 forced=- locked=0"},
        {"/H /O=BULL", true,
         "file_output options=[/O=BULL ] rest=[/H ] node=0 p14=0 forced=- locked=0"},
        {"/O", false, "file_output options=[/O ] rest=[] node=0 p14=0 forced=- locked=0"},
        // A path after /O= or /A= is the option's value, not a /H.
        {"/O=/HOME/BBS/WEB/SIDERIX", false,
         "file_output options=[/O=/HOME/BBS/WEB/SIDERIX ] rest=[] node=0 p14=0 forced=- locked=0"},
        {"/A=03/HX /O", false,
         "file_output options=[/A=03/HX /O ] rest=[] node=0 p14=0 forced=- locked=0"},
        {"/T2/H /O", false,
         "file_output options=[/O /T2/H ] rest=[] node=0 p14=0 forced=- locked=0"},
        // Without /O it changes nothing: a board start of node 2.
        {"2 /H", true, "board_start options=[] rest=[2 /H] node=2 p14=0 forced=- locked=0"},
        {"LOCAL /H", true, "local_start options=[] rest=[LOCAL /H] node=0 p14=0 forced=- locked=0"},
        // Nor is a path after /D=.
        {"/D=/HOME/BBS/NODE1/DOOR.SYS /O", false,
         "file_output options=[/O ] rest=[] node=0 p14=0 forced=- locked=0"},
    };
    for (const Case& c : cases) {
        DoorSession s = new_session();
        parse_command_line(s, c.tail);
        EXPECT_EQ(s.web_page, c.web_page) << '"' << c.tail << '"';
        EXPECT_EQ(tail_outcome(c.tail), c.outcome) << '"' << c.tail << '"';
    }
}

// /K keeps the last screen: a board option, found anywhere in what the /D=, /A=,
// /O= and /T tokens leave (the tail is upper-cased, so /k too), never in a path; the
// node number, the route and the other options are what they are without it.
TEST(CommandTail, KeepLastScreenOutsidePathsAndOptionTokens) {
    struct Case {
        const char* tail;
        bool keep;
        const char* outcome;
    };
    const Case cases[] = {
        {"2 /K", true, "board_start options=[] rest=[2 /K] node=2 p14=0 forced=- locked=0"},
        {"/K", true, "board_start options=[] rest=[/K] node=0 p14=0 forced=- locked=0"},
        {"1 /C=38400 /K /P=14", true,
         "board_start options=[] rest=[1 /C=38400 /K /P=14] node=1 p14=1 forced=- locked=38400"},
        {"3 /K/M=2400", true,
         "board_start options=[] rest=[3 /K/M=2400] node=3 p14=0 forced=2400 locked=0"},
        {"2", false, "board_start options=[] rest=[2] node=2 p14=0 forced=- locked=0"},
        // Paths of /D=, with and without quotes, hold it as a path only.
        {"1 /D=/HOME/KIM/BBS/DOOR32.SYS", false,
         "board_start options=[] rest=[1 ] node=1 p14=0 forced=- locked=0"},
        {"1 /D=\"/OPT/MY /KIOSK/DOOR.SYS\"", false,
         "board_start options=[] rest=[1 ] node=1 p14=0 forced=- locked=0"},
        {"1 /D=/BBS/K/DOOR.SYS /K", true,
         "board_start options=[] rest=[1 /K] node=1 p14=0 forced=- locked=0"},
        // So do the values of /A= and /O=, and a /T token.
        {"4 /A=/K /T/K", false,
         "board_start options=[/A=/K /T/K ] rest=[4 ] node=4 p14=0 forced=- locked=0"},
        {"/O=/HOME/BBS/KEEP", false,
         "file_output options=[/O=/HOME/BBS/KEEP ] rest=[] node=0 p14=0 forced=- locked=0"},
    };
    for (const Case& c : cases) {
        DoorSession s = new_session();
        std::string rest = parse_command_line(s, c.tail);
        read_board_options(s, rest);
        EXPECT_EQ(s.keep_last_screen, c.keep) << '"' << c.tail << '"';
        EXPECT_EQ(tail_outcome(c.tail), c.outcome) << '"' << c.tail << '"';
    }
}

TEST(LocalDefaults, FillTheLocalIdentityAndLeaveTheRestAlone) {
    DoorSession s = new_session();
    parse_command_line(s, "2 LOCAL");
    s.modem_status_port = 0;
    apply_local_defaults(s, "JOHN SMITH");
    EXPECT_EQ(s.com_port, "COM0");
    EXPECT_EQ(s.bbs_name, "DOS");
    EXPECT_EQ(s.user_name, "JOHN SMITH");
    EXPECT_EQ(s.color_mode, 0);
    EXPECT_FALSE(s.ansi_enabled);
    EXPECT_EQ(s.max_minutes, 999);
    EXPECT_TRUE(s.eight_bit_line);
    EXPECT_TRUE(s.snoop);
    EXPECT_EQ(s.inactivity_minutes, "3");
    EXPECT_EQ(s.sysop_first_name, "SYSOP");
    EXPECT_EQ(s.sysop_last_name, "LOCAL");
    EXPECT_EQ(s.sysop_message, "Local Workstation Mode Enabled!");
    EXPECT_EQ(s.node_number, 2);
    EXPECT_EQ(s.connect_speed, "");
    EXPECT_EQ(s.drop_file_path, "");
    EXPECT_EQ(s.modem_status_port, 0);
    EXPECT_EQ(s.modem_control_port, 0);
}

}  // namespace
