// The drop-file readers on files as boards write them: PCBOARD.SYS in both layouts,
// CALLINFO.BBS, DORINFOx.DEF, MESSAGES, DOOR32.SYS, DOOR.SYS and CHAIN.TXT, with
// bare LF line ends, numbers padded with blanks, names in capitals, file names in
// any case, and short files; what each means for a caller on standard I/O; and names
// with control bytes, which no kind lets through.
#include "session/drop_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "platform/door_error.h"
#include "session/text_conversions.h"
#include "tests/support/session_fixture.h"

namespace {

class DropFileTest : public FakePlatformTest {
  protected:
    // Read `path` as the configuration and command line left it; the five results.
    std::string read(const std::string& path, bool pcboard14 = false, float node = 0) {
        DoorSession s = new_session();
        s.drop_file_path = path;
        s.pcboard14 = pcboard14;
        s.node_number = node;
        read_drop_file(s);
        node_after_ = s.node_number;
        return outcome(s);
    }

    int failure_of(const std::string& path, float node = 0) {
        DoorSession s = new_session();
        s.drop_file_path = path;
        s.node_number = node;
        try {
            read_drop_file(s);
        } catch (const DoorError& e) {
            return e.code;
        }
        return 0;
    }

    static std::string outcome(const DoorSession& s) {
        return "name=[" + s.user_name + "] speed=[" + s.connect_speed +
               "] color=" + decimal_text(s.color_mode) +
               " eight=" + (s.eight_bit_line ? "1" : "0") + " snoop=" + (s.snoop ? "1" : "0");
    }

    float node_after_ = 0;
};

std::string padded(const std::string& text, std::size_t width) {
    return text + std::string(width - text.size(), ' ');
}

// A 128-byte record filled with '#', so that a field taken one byte off shows it.
std::string record(const std::map<std::size_t, std::string>& fields) {
    std::string r(128, '#');
    for (const auto& [position, text] : fields) r.replace(position - 1, text.size(), text);
    return r;
}

// Text lines "L1", "L2", ... with some replaced; each ended by LF alone.
std::string lines(int count, const std::map<int, std::string>& replaced) {
    std::string text;
    for (int n = 1; n <= count; ++n) {
        auto it = replaced.find(n);
        text += (it != replaced.end() ? it->second : "L" + std::to_string(n)) + "\n";
    }
    return text;
}

TEST(DropFileKindTest, TheFileNameOrTheLastThreeCharactersOfThePathTellTheKind) {
    struct Case {
        const char* path;
        DropFileKind kind;
    };
    const Case cases[] = {
        {"C:\\PCB\\PCBOARD.SYS", DropFileKind::pcboard_sys},
        {"/HOME/BBS/CALLINFO.BBS", DropFileKind::wildcat_callinfo},
        {"C:\\BBS\\DORINFO1.DEF", DropFileKind::dorinfo},
        {"DORINFO1.DEF", DropFileKind::dorinfo},
        {"C:\\RBBS\\MESSAGES", DropFileKind::rbbs_messages},
        {"DOOR.SYS", DropFileKind::door_sys},
        {"C:\\BBS\\DOOR.SYS", DropFileKind::door_sys},
        {"/home/bbs/node3/door.sys", DropFileKind::door_sys},
        {"DOOR32.SYS", DropFileKind::door32_sys},
        {"/HOME/BBS/NODE1/DOOR32.SYS", DropFileKind::door32_sys},
        {"/home/bbs/node1/door32.sys", DropFileKind::door32_sys},
        {"C:DOOR32.SYS", DropFileKind::door32_sys},
        {"/HOME/BBS/NODE1/CHAIN.TXT", DropFileKind::chain_txt},
        {"/home/bbs/temp1/chain.txt", DropFileKind::chain_txt},
        {"C:\\WWIV\\TEMP1\\Chain.Txt", DropFileKind::chain_txt},
        {"XCHAIN.TXT", DropFileKind::rbbs_messages},
        {"CHAIN.TXT.BAK", DropFileKind::rbbs_messages},
        {"/BBS/DOOR32.SYS/PCBOARD.SYS", DropFileKind::pcboard_sys},
        {"XDOOR.SYS", DropFileKind::pcboard_sys},
        {"DOOR32.SYS.OLD", DropFileKind::rbbs_messages},
        {"SYS", DropFileKind::pcboard_sys},
        {"C:\\BBS\\EXITINFO.DAT", DropFileKind::rbbs_messages},
        {"dorinfo1.def", DropFileKind::rbbs_messages},
        {"YS", DropFileKind::rbbs_messages},
        {"", DropFileKind::rbbs_messages},
    };
    for (const Case& c : cases) EXPECT_EQ(drop_file_kind(c.path), c.kind) << c.path;
}

TEST_F(DropFileTest, PcBoard14RecordAndTheSameRecordReadAsPcBoard12) {
    std::string pcb14 =
        record({{1, "-1"}, {12, "Y"}, {19, "2400 "}, {85, padded("JOHN SMITH", 25)}});
    write_file("PCBOARD.SYS", pcb14 + "EXTRA BYTES");
    EXPECT_EQ(read("PCBOARD.SYS", true),
              "name=[JOHN SMITH               ] speed=[2400 ] color=2 eight=1 snoop=1");
    // Without /P=14 the PCBoard 12 positions are read: meaningless, never guessed.
    EXPECT_EQ(read("PCBOARD.SYS", false),
              "name=[####2400 ##################] speed=[#Y##] color=0 eight=1 snoop=1");
}

TEST_F(DropFileTest, PcBoardFlagsAndGraphics) {
    struct Case {
        bool pcboard14;
        std::map<std::size_t, std::string> fields;
        const char* outcome;
    };
    const Case cases[] = {
        {true,
         {{1, " 0"}, {12, "N"}, {19, "9600 "}, {85, padded("ANN LEE", 25)}},
         "name=[ANN LEE                  ] speed=[9600 ] color=1 eight=1 snoop=0"},
        {true,
         {{1, " 1"}, {12, "y"}, {19, "Local"}, {85, padded("ANN LEE", 25)}},
         "name=[ANN LEE                  ] speed=[Local] color=1 eight=1 snoop=0"},
        {false,
         {{1, "-1"}, {11, "2400"}, {15, padded("MARY ANN SMITH", 27)}, {57, " 1"}},
         "name=[MARY ANN SMITH             ] speed=[2400] color=2 eight=1 snoop=1"},
        {false,
         {{1, " 0"}, {11, "1200"}, {15, padded("MARY ANN SMITH", 27)}, {57, " 0"}},
         "name=[MARY ANN SMITH             ] speed=[1200] color=0 eight=1 snoop=0"},
        {false,
         {{1, " 0"}, {11, "1200"}, {15, padded("MARY ANN SMITH", 27)}, {57, "-1"}},
         "name=[MARY ANN SMITH             ] speed=[1200] color=2 eight=1 snoop=0"},
    };
    for (const Case& c : cases) {
        write_file("PCBOARD.SYS", record(c.fields));
        EXPECT_EQ(read("PCBOARD.SYS", c.pcboard14), c.outcome);
    }
}

// `text` filled to `width` with NUL bytes, as boards that write C strings fill a field.
std::string nul_padded(const std::string& text, std::size_t width) {
    return text + std::string(width - text.size(), '\0');
}

// NUL bytes that fill a fixed field to its end (alone or among blanks) are padding and
// read as the blanks of a blank-filled field, in both PCBoard layouts and in MESSAGES;
// the flags and speeds around them read as before.
TEST_F(DropFileTest, NulPaddingOfARecordFieldReadsAsBlanks) {
    struct Case {
        const char* path;
        bool pcboard14;
        std::string record;
        const char* outcome;
    };
    const Case cases[] = {
        {"PCBOARD.SYS", true,
         record({{1, "-1"},
                 {12, "Y"},
                 {19, std::string("3840\0", 5)},
                 {85, nul_padded("JOHN SMITH", 25)}}),
         "name=[JOHN SMITH               ] speed=[3840 ] color=2 eight=1 snoop=1"},
        {"PCBOARD.SYS", true,
         record({{1, "-1"},
                 {12, "N"},
                 {19, "2400 "},
                 {85, nul_padded("ANN LEE  ", 12) + std::string(" \0 ", 3) + nul_padded("", 10)}}),
         "name=[ANN LEE                  ] speed=[2400 ] color=1 eight=1 snoop=1"},
        {"PCBOARD.SYS", false,
         record({{1, "-1"}, {11, "2400"}, {15, nul_padded("MARY ANN SMITH", 27)}, {57, " 1"}}),
         "name=[MARY ANN SMITH             ] speed=[2400] color=2 eight=1 snoop=1"},
        {"MESSAGES", false,
         record({{1, nul_padded("FIRST CALLER", 31)},
                 {42, "-1"},
                 {53, " 2"},
                 {58, "-1"},
                 {60, "2400"}}),
         "name=[FIRST CALLER                   ] speed=[2400] color=2 eight=1 snoop=1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(visible(c.record));
        write_file(c.path, c.record);
        EXPECT_EQ(read(c.path, c.pcboard14), c.outcome);
    }
}

TEST_F(DropFileTest, AShortPcBoardFileIsInputPastEnd) {
    write_file("PCBOARD.SYS", record({{1, "-1"}}).substr(0, 127));
    EXPECT_EQ(failure_of("PCBOARD.SYS"), error_code::input_past_end);
    std::filesystem::remove("PCBOARD.SYS");
    EXPECT_EQ(failure_of("PCBOARD.SYS"), error_code::file_not_found);
}

std::string rbbs_record(const std::string& name, const char* line_flag, const char* graphics,
                        const char* display, const char* speed) {
    return record(
        {{1, padded(name, 31)}, {42, line_flag}, {53, graphics}, {58, display}, {60, speed}});
}

TEST_F(DropFileTest, RbbsReadsTheRecordOfTheNode) {
    std::filesystem::create_directories("rbbs");
    write_file("rbbs/messages", rbbs_record("FIRST CALLER", "-1", " 2", "-1", "2400") +
                                    rbbs_record("SECOND CALLER", " 0", " 1", " 0", "1200") +
                                    rbbs_record("THIRD CALLER", " 1", "  ", " 1", "9600"));
    EXPECT_EQ(read("RBBS\\MESSAGES", false, 3),
              "name=[THIRD CALLER                   ] speed=[9600] color=0 eight=0 snoop=0");
    EXPECT_EQ(read("RBBS\\MESSAGES", false, 2),
              "name=[SECOND CALLER                  ] speed=[1200] color=1 eight=0 snoop=0");
    EXPECT_EQ(read("RBBS\\MESSAGES", false, 0),
              "name=[FIRST CALLER                   ] speed=[2400] color=2 eight=1 snoop=1");
    EXPECT_EQ(node_after_, 1);
    EXPECT_EQ(failure_of("RBBS\\MESSAGES", 4), error_code::input_past_end);
}

std::string callinfo(const std::string& name, const std::string& color, const std::string& bits,
                     const std::string& connection, const std::string& speed) {
    return lines(36, {{1, name}, {6, color}, {27, bits}, {28, connection}, {31, speed}});
}

TEST_F(DropFileTest, WildcatCallinfo) {
    struct Case {
        std::string file;
        const char* outcome;
    };
    const Case cases[] = {
        {callinfo("JOHN SMITH", "COLOR", "8", "REMOTE", "2400"),
         "name=[JOHN SMITH   ] speed=[2400] color=2 eight=1 snoop=1"},
        {callinfo("Sysop", "COLOR", "8", "REMOTE", "2400"),
         "name=[SYSOP   ] speed=[2400] color=2 eight=1 snoop=1"},
        {callinfo("SYSOP", "MONO", "8", "REMOTE", "2400"),
         "name=[SYSOP   ] speed=[2400] color=1 eight=1 snoop=1"},
        {callinfo("sysop", "MONO", "8", "REMOTE", "2400"),
         "name=[sysop   ] speed=[2400] color=1 eight=1 snoop=1"},
        // Seven data bits: plain text and even parity, whatever line 6 asked for.
        {callinfo("JOHN SMITH", "COLOR", "7", "REMOTE", "2400"),
         "name=[JOHN SMITH   ] speed=[2400] color=1 eight=0 snoop=1"},
        {callinfo("JOHN SMITH", "COLOR", " 7 ", "REMOTE", "2400"),
         "name=[JOHN SMITH   ] speed=[2400] color=1 eight=0 snoop=1"},
        {callinfo("JOHN SMITH", "COLOR", "8", "LOCAL", "2400"),
         "name=[JOHN SMITH   ] speed=[LOCAL] color=2 eight=1 snoop=1"},
        {callinfo("JOHN SMITH", "color", "8", "local", " 14400 "),
         "name=[JOHN SMITH   ] speed=[ 14400 ] color=1 eight=1 snoop=1"},
    };
    for (const Case& c : cases) {
        write_file("CALLINFO.BBS", c.file);
        EXPECT_EQ(read("CALLINFO.BBS"), c.outcome);
    }
}

TEST_F(DropFileTest, AWildcatFileOfThirtyLinesIsInputPastEnd) {
    write_file("CALLINFO.BBS", lines(30, {{1, "JOHN SMITH"}}));
    EXPECT_EQ(failure_of("CALLINFO.BBS"), error_code::input_past_end);
    write_file("CALLINFO.BBS", lines(31, {{1, "JOHN SMITH"}}));
    EXPECT_EQ(failure_of("CALLINFO.BBS"), 0);
}

std::string dorinfo(const std::string& port, const std::string& speed,
                    const std::string& graphics) {
    return lines(13, {{1, "THE EXAMPLE BOARD"},
                      {2, "JOHN"},
                      {3, "SMITH"},
                      {4, port},
                      {5, speed},
                      {6, " 0"},
                      {7, "MARY"},
                      {8, "JONES"},
                      {9, "SPRINGFIELD, IL"},
                      {10, graphics},
                      {11, " 30"},
                      {12, " 45"},
                      {13, "-1"}});
}

TEST_F(DropFileTest, Dorinfo) {
    struct Case {
        std::string file;
        const char* outcome;
    };
    const Case cases[] = {
        {dorinfo("COM1", "2400 BAUD,N,8,1", " 2"),
         "name=[MARY JONES] speed=[2400] color=2 eight=1 snoop=1"},
        {dorinfo("COM1", "2400 BAUD,E,7,1", " 2"),
         "name=[MARY JONES] speed=[2400] color=2 eight=0 snoop=1"},
        {dorinfo("COM0", "2400 BAUD", " 2"), "name=[MARY JONES] speed=[0] color=2 eight=1 snoop=1"},
        // The local case comes first: its "0" has no E in it.
        {dorinfo("COM0", "2400 BAUD,E,7,1", " 1"),
         "name=[MARY JONES] speed=[0] color=2 eight=1 snoop=1"},
        {dorinfo("", "9600 BAUD,N,8,1", "0"),
         "name=[MARY JONES] speed=[0] color=1 eight=1 snoop=1"},
        {dorinfo("COM2", " 19200 BAUD,N,8,1", " 0"),
         "name=[MARY JONES] speed=[19200] color=1 eight=1 snoop=1"},
        {dorinfo("COM2", "1200", "3"), "name=[MARY JONES] speed=[1200] color=1 eight=1 snoop=1"},
        {dorinfo("COM2", "LOCAL", ""), "name=[MARY JONES] speed=[0] color=1 eight=1 snoop=1"},
    };
    for (const Case& c : cases) {
        write_file("DORINFO1.DEF", c.file);
        EXPECT_EQ(read("DORINFO1.DEF"), c.outcome);
    }
}

TEST_F(DropFileTest, DorinfoWithCrLfLineEndsAndExactlyTwelveLines) {
    std::string file = dorinfo("COM1", "2400 BAUD,N,8,1", " 1");
    std::string crlf;
    int count = 0;
    for (char c : file) {
        if (c == '\n' && ++count == 13)
            break;
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    write_file("DORINFO1.DEF", crlf);
    EXPECT_EQ(read("DORINFO1.DEF"), "name=[MARY JONES] speed=[2400] color=2 eight=1 snoop=1");
}

TEST_F(DropFileTest, ALowerCaseFileIsFoundFromTheUpperCasedPath) {
    std::filesystem::create_directories("bbs/node1");
    write_file("bbs/node1/dorinfo1.def", dorinfo("COM1", "2400 BAUD,N,8,1", " 2"));
    EXPECT_EQ(read(directory_ + "/BBS/NODE1/DORINFO1.DEF"),
              "name=[MARY JONES] speed=[2400] color=2 eight=1 snoop=1");
    EXPECT_EQ(read("BBS\\NODE1\\DORINFO1.DEF"),
              "name=[MARY JONES] speed=[2400] color=2 eight=1 snoop=1");
}

// No path at all, from an empty line 3 or an empty /D=, names no file: 53, in words
// that say so rather than naming the current directory.
TEST_F(DropFileTest, AnEmptyPathNamesNoDropFile) {
    for (bool given : {false, true}) {
        DoorSession s = new_session();
        s.drop_file_given = given;
        try {
            read_drop_file(s);
            ADD_FAILURE() << "read";
        } catch (const DoorError& e) {
            EXPECT_EQ(e.code, error_code::file_not_found);
            EXPECT_EQ(std::string(e.what()),
                      given ? "no drop file named: /D= gives no path"
                            : "no drop file named: configuration line 3 is empty");
        }
    }
}

TEST_F(DropFileTest, AShortOrMissingDorinfoIsAReadFailure) {
    write_file("DORINFO1.DEF", lines(11, {}));
    EXPECT_EQ(failure_of("DORINFO1.DEF"), error_code::input_past_end);
    EXPECT_EQ(failure_of("DORINFO2.DEF"), error_code::file_not_found);
    EXPECT_EQ(failure_of("NODE9\\DORINFO1.DEF"), error_code::path_not_found);
}

// DOOR32.SYS as a board writes it: comm type, handle, baud, board, record, real
// name, handle, security, minutes left, emulation, node.
std::string door32(const std::string& comm_type, const std::string& real_name,
                   const std::string& emulation, const std::string& minutes_left = "45") {
    return comm_type + "\n5\n115200\nStarport BBS 1.2\n17\n" + real_name + "\nStarGazer\n50\n" +
           minutes_left + "\n" + emulation + "\n3\n";
}

// DOOR.SYS of `count` lines (52 in full); a password on line 14 that must go nowhere.
std::string door_sys(const std::string& port, const std::string& speed,
                     const std::string& data_bits, const std::string& display,
                     const std::string& graphics, int count = 52) {
    return lines(count, {{1, port},
                         {2, speed},
                         {3, data_bits},
                         {4, "2"},
                         {6, display},
                         {10, "MARY JONES"},
                         {14, "SECRET-PW"},
                         {19, "30"},
                         {20, graphics}});
}

class CurrentBoardDropFileTest : public DropFileTest {
  protected:
    // The five results, the line, the limit and the node after reading `name`
    // with the configuration's 60 minutes and port COM1.
    std::string read_current(const std::string& name, float node = 0) {
        DoorSession s = new_session();
        s.drop_file_path = name;
        s.com_port = "COM1";
        s.max_minutes = 60;
        s.node_number = node;
        read_drop_file(s);
        return outcome(s) + " port=" + s.com_port + " minutes=" + decimal_text(s.max_minutes) +
               " node=" + decimal_text(s.node_number);
    }
};

TEST_F(CurrentBoardDropFileTest, Door32SysNamesTheLineAndTheTimeLeft) {
    struct Case {
        std::string file;
        const char* outcome;
    };
    const Case cases[] = {
        {door32("2", "John Smith", "1"),
         "name=[John Smith] speed=[115200] color=2 eight=1 snoop=1 port=TELNET:5 minutes=45 "
         "node=3"},
        {door32("1", "John Smith", "0"),
         "name=[John Smith] speed=[115200] color=1 eight=1 snoop=1 port=/dev/fd/5 minutes=45 "
         "node=3"},
        {door32("0", "John Smith", "4"),
         "name=[John Smith] speed=[0] color=2 eight=1 snoop=1 port=COM1 minutes=45 node=3"},
        // An empty real name falls back to the handle; more time left than the
        // configuration allows leaves the configured limit.
        {door32("2", "", "2", "600"),
         "name=[StarGazer] speed=[115200] color=2 eight=1 snoop=1 port=TELNET:5 minutes=60 "
         "node=3"},
        {door32("2", "   ", "3", "0"),
         "name=[StarGazer] speed=[115200] color=2 eight=1 snoop=1 port=TELNET:5 minutes=0 "
         "node=3"},
    };
    for (const Case& c : cases) {
        write_file("DOOR32.SYS", c.file);
        EXPECT_EQ(read_current("DOOR32.SYS"), c.outcome) << visible(c.file);
    }
}

TEST_F(CurrentBoardDropFileTest, Door32SysRemoteWithoutASpeedIsNeverOpenedAtSpeedZero) {
    std::string file = door32("2", "John Smith", "1");
    file.replace(file.find("115200"), 6, "0");
    write_file("door32.sys", file);
    EXPECT_EQ(read_current(directory_ + "/DOOR32.SYS", 7),
              "name=[John Smith] speed=[38400] color=2 eight=1 snoop=1 port=TELNET:5 minutes=45 "
              "node=7");
}

TEST_F(CurrentBoardDropFileTest, DoorSysLocalAndRemote) {
    struct Case {
        std::string file;
        const char* outcome;
    };
    const Case cases[] = {
        {door_sys("COM1:", "19200", "8", "Y", "GR"),
         "name=[MARY JONES] speed=[19200] color=2 eight=1 snoop=1 port=COM1 minutes=30 node=2"},
        {door_sys("COM0:", "0", "8", "N", "NG"),
         "name=[MARY JONES] speed=[0] color=1 eight=1 snoop=0 port=COM1 minutes=30 node=2"},
        {door_sys("COM2:", "2400", "7", "y", "gr"),
         "name=[MARY JONES] speed=[2400] color=2 eight=0 snoop=1 port=COM1 minutes=30 node=2"},
        // A board that writes only the lines up to the last one used.
        {door_sys("COM1:", "38400", "8", "Y", "GR", 20),
         "name=[MARY JONES] speed=[38400] color=2 eight=1 snoop=1 port=COM1 minutes=30 node=2"},
    };
    for (const Case& c : cases) {
        write_file("DOOR.SYS", c.file);
        std::string outcome = read_current("DOOR.SYS");
        EXPECT_EQ(outcome, c.outcome);
        EXPECT_EQ(outcome.find("SECRET"), std::string::npos);
    }
}

TEST_F(CurrentBoardDropFileTest, AShortOrMissingFileIsAReadFailure) {
    write_file("DOOR.SYS", door_sys("COM1:", "19200", "8", "Y", "GR", 19));
    EXPECT_EQ(failure_of("DOOR.SYS"), error_code::input_past_end);
    std::string door32_file = door32("2", "John Smith", "1");
    write_file("DOOR32.SYS", door32_file.substr(0, door32_file.rfind("3\n")));
    EXPECT_EQ(failure_of("DOOR32.SYS"), error_code::input_past_end);
    EXPECT_EQ(failure_of("NODE2/DOOR32.SYS"), error_code::path_not_found);
}

// CHAIN.TXT as WWIV writes it, 37 lines: the user number, handle, real name and the
// rest of the caller, ANSI on line 14, seconds left on 16 (WWIV's "%8ld.00"), the
// speed or KB on 20, the COM port on 21, 8N1 on 30, WWIV's own lines after it.
std::string chain_txt(const std::string& real_name, const std::string& ansi,
                      const std::string& seconds_left, const std::string& speed,
                      const std::string& port, const std::string& framing = "8N1", int count = 37) {
    return lines(count, {{1, "7"},
                         {2, "STARGAZER"},
                         {3, real_name},
                         {4, ""},
                         {5, "34"},
                         {6, "F"},
                         {7, "      0.00"},
                         {8, "12/20/90"},
                         {14, ansi},
                         {15, "1"},
                         {16, seconds_left},
                         {17, "/home/bbs/gfiles/"},
                         {18, "/home/bbs/data/"},
                         {19, "901221.log"},
                         {20, speed},
                         {21, port},
                         {22, "The Example Board"},
                         {23, "John Smith"},
                         {30, framing}});
}

TEST_F(CurrentBoardDropFileTest, ChainTxtAsWwivAndSynchronetWriteIt) {
    struct Case {
        std::string file;
        const char* outcome;
    };
    const Case cases[] = {
        {chain_txt("Mary Caller", "1", "    2225.00", "38400", "1"),
         "name=[Mary Caller] speed=[38400] color=2 eight=1 snoop=1 port=COM1 minutes=37 node=0"},
        // No real name: the handle. More time than the configuration allows: its limit.
        {chain_txt("", "0", "    9999.00", "2400", "2"),
         "name=[STARGAZER] speed=[2400] color=1 eight=1 snoop=1 port=COM1 minutes=60 node=0"},
        {chain_txt("   ", "1", "59", "19200", "1", "7E1"),
         "name=[STARGAZER] speed=[19200] color=2 eight=0 snoop=1 port=COM1 minutes=0 node=0"},
        // At the board's own console: KB for the speed, port 0.
        {chain_txt("Mary Caller", "1", "    1800.00", "KB", "0"),
         "name=[Mary Caller] speed=[0] color=2 eight=1 snoop=1 port=COM1 minutes=30 node=0"},
        {chain_txt("Mary Caller", "1", "1800", "38400", "0"),
         "name=[Mary Caller] speed=[0] color=2 eight=1 snoop=1 port=COM1 minutes=30 node=0"},
        // Synchronet's: 30 lines, the names in capitals, the seconds without a fraction.
        {chain_txt("MARY CALLER", "1", "1799", "115200", "1", "8N1", 30),
         "name=[MARY CALLER] speed=[115200] color=2 eight=1 snoop=1 port=COM1 minutes=29 "
         "node=0"},
    };
    for (const Case& c : cases) {
        write_file("chain.txt", c.file);
        EXPECT_EQ(read_current(directory_ + "/CHAIN.TXT"), c.outcome) << visible(c.file);
    }
}

TEST_F(CurrentBoardDropFileTest, AChainTxtShorterThanThirtyLinesIsInputPastEnd) {
    write_file("CHAIN.TXT", chain_txt("Mary Caller", "1", "1800", "38400", "1", "8N1", 29));
    EXPECT_EQ(failure_of("CHAIN.TXT"), error_code::input_past_end);
    EXPECT_EQ(failure_of("NODE2/CHAIN.TXT"), error_code::path_not_found);
}

// A DOOR32.SYS of a serial or telnet line on a port other than STDIO whose handle
// names no descriptor is error 68, in words that say what the handle is: -1 is a
// board's mark of a door on its standard I/O, not a word that is no number.
TEST_F(CurrentBoardDropFileTest, Door32SysHandlesThatNameNoDescriptorSayWhatTheyAre) {
    const std::string minus_one =
        "DOOR32.SYS handle -1 names no open line: a board writes it for a door on its standard "
        "I/O (line 4 STDIO)";
    const std::string no_descriptor = "DOOR32.SYS handle is no descriptor (0 or more, in digits)";
    struct Case {
        const char* comm_type;
        const char* handle;
        std::string words;
    };
    const Case cases[] = {
        {"2", "-1", minus_one},
        {"1", "-1", minus_one},
        {"2", " -1 ", minus_one},
        {"2", "-2", no_descriptor},
        {"1", "3.5", no_descriptor},
        {"2", "&H3", no_descriptor},
        {"2", "", "DOOR32.SYS gives no descriptor"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.comm_type) + " [" + c.handle + "]");
        std::string file = door32(c.comm_type, "John Smith", "1");
        write_file("DOOR32.SYS",
                   file.replace(file.find("\n5\n"), 3, "\n" + std::string(c.handle) + "\n"));
        DoorSession s = new_session();
        s.drop_file_path = "DOOR32.SYS";
        s.com_port = "COM1";
        try {
            read_drop_file(s);
            ADD_FAILURE() << "read: port " << s.com_port;
        } catch (const DoorError& e) {
            EXPECT_EQ(e.code, error_code::device_unavailable);
            EXPECT_EQ(std::string(e.what()), c.words);
        }
    }
}

// A drop file's own mark of a local caller (a port of COM0 or 0, DOOR32.SYS comm type
// 0, CALLINFO.BBS's LOCAL) is told in words for the failure of a local caller with no
// console; a speed of 0 alone, a remote caller and the caller on STDIO have none.
TEST_F(CurrentBoardDropFileTest, ALocalMarkIsToldInWords) {
    struct Case {
        const char* name;
        std::string file;
        const char* port;
        const char* mark;
    };
    const Case cases[] = {
        {"DOOR32.SYS", door32("0", "John Smith", "1"), "COM1",
         "the drop file's comm type, line 1, is 0"},
        {"DOOR32.SYS", door32("3", "John Smith", "1"), "COM1",
         "the drop file's comm type, line 1, is 3, neither 1 (serial) nor 2 (telnet)"},
        {"DOOR32.SYS", door32("0", "John Smith", "1"), "STDIO", ""},
        {"DOOR32.SYS", door32("2", "John Smith", "1"), "COM1", ""},
        {"DORINFO1.DEF", dorinfo("COM0", "2400 BAUD,N,8,1", " 2"), "COM1",
         "the drop file's port, line 4, is COM0"},
        {"DORINFO1.DEF", dorinfo("", "2400 BAUD,N,8,1", " 2"), "COM1",
         "the drop file's port, line 4, is empty"},
        {"DORINFO1.DEF", dorinfo("COM1", "0 BAUD,N,8,1", " 2"), "COM1", ""},
        {"DOOR.SYS", door_sys("COM0:", "19200", "8", "Y", "GR"), "COM1",
         "the drop file's port, line 1, is COM0"},
        {"DOOR.SYS", door_sys("COM0:", "19200", "8", "Y", "GR"), "STDIO", ""},
        {"CHAIN.TXT", chain_txt("Mary Caller", "1", "1800", "9600", "0"), "COM1",
         "the drop file's COM port, line 21, is 0"},
        {"CALLINFO.BBS", callinfo("JOHN SMITH", "COLOR", "8", "LOCAL", "2400"), "COM1",
         "the drop file's connection, line 28, begins with LOC"},
        {"CALLINFO.BBS", callinfo("JOHN SMITH", "COLOR", "8", "REMOTE", "2400"), "COM1", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " on " + c.port + ": " + visible(c.file));
        write_file(c.name, c.file);
        DoorSession s = new_session();
        s.drop_file_path = c.name;
        s.com_port = c.port;
        s.max_minutes = 60;
        read_drop_file(s);
        EXPECT_EQ(s.local_mark, c.mark);
    }
}

// A file read as a kind by its name's end, not by its own name, says in a failure of
// its reading (too short, or a name of control bytes) which kind it was read as: a
// TRIBBS.SYS read as PCBOARD.SYS. A file under the kind's own name says nothing more.
TEST_F(CurrentBoardDropFileTest, AFileReadAsAKindByItsNamesEndSaysWhichKind) {
    struct Case {
        const char* name;
        std::string file;
        int code;
        std::string words;  // after "... drop file <path>"
    };
    const std::string tribbs = lines(18, {{1, "1"}, {2, "Mary Caller"}});
    const Case cases[] = {
        {"TRIBBS.SYS", tribbs, error_code::input_past_end,
         ": it is shorter than one record (read as PCBOARD.SYS, the kind of a name ending in "
         "SYS)"},
        {"PCBOARD.SYS", tribbs, error_code::input_past_end, ": it is shorter than one record"},
        {"NODE1.DEF", lines(7, {}), error_code::input_past_end,
         ": it has only 7 lines (read as DORINFOx.DEF, the kind of a name ending in DEF)"},
        {"DORINFO3.DEF", lines(7, {}), error_code::input_past_end, ": it has only 7 lines"},
        {"USER.BBS", lines(5, {}), error_code::input_past_end,
         ": it has only 5 lines (read as CALLINFO.BBS, the kind of a name ending in BBS)"},
        {"DOOR32.TXT", door32("2", "John Smith", "1"), error_code::input_past_end,
         ": it is shorter than one record (read as RBBS's MESSAGES, the kind of a name no other "
         "kind claims)"},
        {"NODE.DAT", chain_txt("Mary Caller", "1", "1800", "38400", "1"),
         error_code::illegal_function_call,
         ": the caller's name holds control bytes (read as RBBS's MESSAGES, the kind of a name "
         "no other kind claims)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(c.name, c.file);
        DoorSession s = new_session();
        s.drop_file_path = c.name;
        s.com_port = "STDIO";
        try {
            read_drop_file(s);
            ADD_FAILURE() << "read: " << visible(s.user_name);
        } catch (const DoorError& e) {
            EXPECT_EQ(e.code, c.code);
            std::string words = e.what();
            std::size_t path = words.find(directory_ + "/" + c.name);
            ASSERT_NE(path, std::string::npos) << words;
            EXPECT_EQ(words.substr(path + directory_.size() + 1 + std::string(c.name).size()),
                      c.words);
        }
    }
}

class StandardIoDropFileTest : public CurrentBoardDropFileTest {
  protected:
    // The speed and line after reading `name` with STDIO on configuration line 4.
    std::string read_on_standard_io(const std::string& name, bool pcboard14 = false) {
        DoorSession s = new_session();
        s.drop_file_path = name;
        s.com_port = "STDIO";
        s.max_minutes = 60;
        s.pcboard14 = pcboard14;
        read_drop_file(s);
        return "speed=[" + s.connect_speed + "] port=" + s.com_port;
    }
};

// On standard I/O a drop file's mark of a local caller means the caller there, at
// the drop file's speed or 38400 where it gives none; so does a DOOR32.SYS line that
// is no descriptor the door has open as a line of its kind. One it has open is the
// line, as on any other port.
TEST_F(StandardIoDropFileTest, LocalMarksAndLinesTheDoorDoesNotHaveMeanTheCallerThere) {
    fake::open_descriptor(5, platform::DescriptorLine::stream_socket);
    fake::open_descriptor(6, platform::DescriptorLine::terminal);
    struct Case {
        const char* name;
        std::string file;
        const char* outcome;
    };
    auto door32_on = [](const std::string& type, const std::string& handle,
                        const std::string& baud) {
        return type + "\n" + handle + "\n" + baud +
               "\nStarport BBS 1.2\n17\nJohn Smith\nStarGazer\n50\n45\n1\n3\n";
    };
    const Case cases[] = {
        {"DOOR32.SYS", door32_on("0", "5", "115200"), "speed=[115200] port=STDIO"},
        {"DOOR32.SYS", door32_on("0", "0", "0"), "speed=[38400] port=STDIO"},
        {"DOOR32.SYS", door32_on("2", "-1", "38400"), "speed=[38400] port=STDIO"},
        {"DOOR32.SYS", door32_on("2", "", "19200"), "speed=[19200] port=STDIO"},
        {"DOOR32.SYS", door32_on("2", "7", "0"), "speed=[38400] port=STDIO"},
        {"DOOR32.SYS", door32_on("2", "6", "57600"), "speed=[57600] port=STDIO"},
        {"DOOR32.SYS", door32_on("1", "5", "57600"), "speed=[57600] port=STDIO"},
        {"DOOR32.SYS", door32_on("2", "1234567890", "57600"), "speed=[57600] port=STDIO"},
        {"DOOR32.SYS", door32_on("2", "005", "0"), "speed=[38400] port=TELNET:5"},
        {"DOOR32.SYS", door32_on("1", " 6 ", "57600"), "speed=[57600] port=/dev/fd/6"},
        {"DORINFO1.DEF", dorinfo("COM0", "2400 BAUD,N,8,1", " 2"), "speed=[2400] port=STDIO"},
        {"DORINFO1.DEF", dorinfo("", "0 BAUD,N,8,1", " 2"), "speed=[38400] port=STDIO"},
        {"DORINFO1.DEF", dorinfo("COM1", "LOCAL", " 2"), "speed=[38400] port=STDIO"},
        {"DOOR.SYS", door_sys("COM0:", "0", "8", "Y", "GR"), "speed=[38400] port=STDIO"},
        {"DOOR.SYS", door_sys("COM0:", "19200", "8", "Y", "GR"), "speed=[19200] port=STDIO"},
        {"CHAIN.TXT", chain_txt("Mary Caller", "1", "1800", "KB", "0"), "speed=[38400] port=STDIO"},
        {"CHAIN.TXT", chain_txt("Mary Caller", "1", "1800", "9600", "0"),
         "speed=[9600] port=STDIO"},
        {"CALLINFO.BBS", callinfo("JOHN SMITH", "COLOR", "8", "LOCAL", " 14400 "),
         "speed=[ 14400 ] port=STDIO"},
        {"CALLINFO.BBS", callinfo("JOHN SMITH", "COLOR", "8", "LOCAL", "0"),
         "speed=[38400] port=STDIO"},
        {"PCBOARD.SYS", record({{1, "-1"}, {12, "Y"}, {19, "Local"}, {85, padded("ANN LEE", 25)}}),
         "speed=[38400] port=STDIO"},
        {"MESSAGES", rbbs_record("FIRST CALLER", "-1", " 2", "-1", "0   "),
         "speed=[38400] port=STDIO"},
    };
    for (const Case& c : cases) {
        write_file(c.name, c.file);
        EXPECT_EQ(read_on_standard_io(c.name, true), c.outcome) << c.name << " " << visible(c.file);
    }
}

// `text` with its first `from` replaced by `to`.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    return text.replace(text.find(from), from.size(), to);
}

// A name with a byte below 32 or 127 in it is refused, from every kind, as a bad drop
// file (5), in words that name the file and never the name; bytes from 128 up are
// code page 437 letters and stay.
TEST_F(CurrentBoardDropFileTest, ANameWithControlBytesIsRefusedFromEveryKind) {
    struct Case {
        const char* name;
        std::string file;
    };
    const std::string bad = "MARY\x1b[2JCALLER";
    const Case refused[] = {
        {"DOOR32.SYS", door32("2", "Mary\aCaller", "1")},
        {"DOOR32.SYS", replaced(door32("2", "", "1"), "StarGazer", "Star\x7fGazer")},
        {"DOOR.SYS", replaced(door_sys("COM1:", "19200", "8", "Y", "GR"), "MARY", "MARY\x1f")},
        {"CHAIN.TXT", chain_txt("Mary\tCaller", "1", "1800", "38400", "1")},
        {"CALLINFO.BBS", callinfo(bad, "COLOR", "8", "REMOTE", "2400")},
        {"DORINFO1.DEF", replaced(dorinfo("COM1", "2400 BAUD,N,8,1", " 2"), "JONES", "JO\001ES")},
        {"PCBOARD.SYS", record({{1, "-1"}, {12, "Y"}, {19, "2400 "}, {85, padded(bad, 25)}})},
        // NULs that are no padding: inside the name, and before text at its end.
        {"PCBOARD.SYS", record({{1, "-1"},
                                {12, "Y"},
                                {19, "2400 "},
                                {85, nul_padded(std::string("JOHN\0SMITH", 10), 25)}})},
        {"PCBOARD.SYS", record({{1, "-1"},
                                {12, "Y"},
                                {19, "2400 "},
                                {85, std::string("JOHN SMITH\0\0\0X", 14) + padded("", 11)}})},
        {"MESSAGES", rbbs_record(bad, "-1", " 2", "-1", "2400")},
        // CHAIN.TXT under a name no kind claims is read as MESSAGES: its text lines.
        {"MESSAGES", chain_txt("Mary Caller", "1", "1800", "38400", "1")},
    };
    for (const Case& c : refused) {
        write_file(c.name, c.file);
        DoorSession s = new_session();
        s.drop_file_path = c.name;
        s.com_port = "STDIO";
        s.pcboard14 = true;
        try {
            read_drop_file(s);
            ADD_FAILURE() << c.name << " read: " << visible(s.user_name);
        } catch (const DoorError& e) {
            EXPECT_EQ(e.code, error_code::illegal_function_call) << c.name;
            EXPECT_EQ(std::string(e.what()), "bad drop file " + directory_ + "/" + c.name +
                                                 ": the caller's name holds control bytes");
        }
    }
    write_file("DORINFO1.DEF",
               replaced(dorinfo("COM1", "2400 BAUD,N,8,1", " 2"), "MARY", "M\x84RY"));
    EXPECT_EQ(read("DORINFO1.DEF"), "name=[M\x84RY JONES] speed=[2400] color=2 eight=1 snoop=1");
}

// The sample drop files shipped in doc/examples read as README describes them: Mary
// Caller at 38400 bits per second in ANSI colour, on the board's telnet socket 0
// with 30 minutes left in DOOR32.SYS and CHAIN.TXT.
TEST_F(DropFileTest, TheShippedSamplesReadAsDocumented) {
    const std::string examples = std::string(SIDERIX_SOURCE_DIR) + "/doc/examples/";
    EXPECT_EQ(read(examples + "DORINFO1.DEF"),
              "name=[MARY CALLER] speed=[38400] color=2 eight=1 snoop=1");
    DoorSession s = new_session();
    s.drop_file_path = examples + "DOOR32.SYS";
    s.max_minutes = 60;
    read_drop_file(s);
    EXPECT_EQ(outcome(s), "name=[Mary Caller] speed=[38400] color=2 eight=1 snoop=1");
    EXPECT_EQ(s.com_port, "TELNET:0");
    EXPECT_EQ(s.max_minutes, 30);
    EXPECT_EQ(s.node_number, 1);
    s = new_session();
    s.drop_file_path = examples + "CHAIN.TXT";
    s.com_port = "STDIO";
    s.max_minutes = 60;
    read_drop_file(s);
    EXPECT_EQ(outcome(s), "name=[Mary Caller] speed=[38400] color=2 eight=1 snoop=1");
    EXPECT_EQ(s.max_minutes, 30);
}

}  // namespace
