// The eight-line configuration file: its fields, the line ends it is written with,
// the register addresses of the port, and the failures of a missing or short file.
#include "session/config_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/door_error.h"
#include "session/command_line.h"
#include "session/text_conversions.h"
#include "terminal/session_clock.h"
#include "tests/support/session_fixture.h"

namespace {

class ConfigFileTest : public FakePlatformTest {
  protected:
    // The session after reading the file, every configured field on one line.
    std::string read_fields(const std::string& bytes) {
        write_file("SIDERIX.CFG", bytes);
        DoorSession s = new_session();
        s.program_stem = "SIDERIX";
        read_config(s);
        return "[" + s.sysop_first_name + "][" + s.sysop_last_name + "][" + s.drop_file_path +
               "][" + s.com_port + "][" + s.bbs_name + "][" + s.inactivity_minutes + "][" +
               decimal_text(s.max_minutes) + "][" + s.sysop_message + "] " +
               std::to_string(s.modem_control_port) + " " + std::to_string(s.modem_status_port);
    }

    int failure_of(const std::string* bytes) {
        if (bytes != nullptr)
            write_file("SIDERIX.CFG", *bytes);
        DoorSession s = new_session();
        s.program_stem = "SIDERIX";
        try {
            read_config(s);
        } catch (const DoorError& e) {
            return e.code;
        }
        return 0;
    }
};

const char* const example_fields =
    "[John][Smith][C:\\BBS\\DORINFO1.DEF][COM1][The Example Board][5][30][Welcome to the "
    "stars.] 1020 1022";

TEST_F(ConfigFileTest, EightLinesWithAnyLineEndAndWithoutAFinalOne) {
    const char* files[] = {
        "John\r\nSmith\r\nC:\\BBS\\DORINFO1.DEF\r\nCOM1\r\nThe Example Board\r\n5\r\n30\r\n"
        "Welcome to the stars.\r\n",
        "John\r\nSmith\r\nC:\\BBS\\DORINFO1.DEF\r\nCOM1\r\nThe Example Board\r\n5\r\n30\r\n"
        "Welcome to the stars.",
        "John\nSmith\nC:\\BBS\\DORINFO1.DEF\nCOM1\nThe Example Board\n5\n30\nWelcome to the "
        "stars.\n",
        "John\rSmith\rC:\\BBS\\DORINFO1.DEF\rCOM1\rThe Example Board\r5\r30\rWelcome to the "
        "stars.\r",
        // Lines after the eighth are ignored.
        "John\r\nSmith\r\nC:\\BBS\\DORINFO1.DEF\r\nCOM1\r\nThe Example Board\r\n5\r\n30\r\n"
        "Welcome to the stars.\r\nA NINTH LINE\r\n",
    };
    for (const char* file : files) EXPECT_EQ(read_fields(file), example_fields) << visible(file);
}

TEST_F(ConfigFileTest, ValuesAreTakenWholeAndOnlyLineThreeIsUpperCased) {
    EXPECT_EQ(read_fields(" Mary \nvan der Berg\nc:\\bbs\\node2\\callinfo.bbs\nCOM2\n"
                          "Stars, Moons & Co.\n 3 \n45.5\n  Hello, stargazers!  \n"),
              "[ Mary ][van der Berg][C:\\BBS\\NODE2\\CALLINFO.BBS][COM2][Stars, Moons & Co.][ 3 "
              "][45.5][  Hello, stargazers!  ] 764 766");
}

TEST_F(ConfigFileTest, EmptyLinesAreEmptyValues) {
    EXPECT_EQ(read_fields("\n\n\n\n\n\n\n\n"), "[][][][][][][0][] 764 766");
}

TEST_F(ConfigFileTest, OnlyExactlyCom1NamesTheFirstPortsRegisters) {
    struct Case {
        const char* port;
        int control;
        int status;
    };
    const Case cases[] = {
        {"COM1", 1020, 1022}, {"COM2", 764, 766},  {"com1", 764, 766},
        {"COM1 ", 764, 766},  {"STDIO", 764, 766}, {"/dev/ttyUSB0", 764, 766},
    };
    for (const Case& c : cases) {
        write_file("SIDERIX.CFG", std::string("J\nS\nD.DEF\n") + c.port + "\nB\n3\n30\nM\n");
        DoorSession s = new_session();
        s.program_stem = "SIDERIX";
        read_config(s);
        EXPECT_EQ(s.com_port, c.port);
        EXPECT_EQ(s.modem_control_port, c.control) << c.port;
        EXPECT_EQ(s.modem_status_port, c.status) << c.port;
    }
}

TEST_F(ConfigFileTest, AFractionOfAMinuteCounts) {
    write_file("SIDERIX.CFG", "J\nS\nD.DEF\nCOM1\nB\n3\n2.5\nM\n");
    DoorSession s = new_session();
    s.program_stem = "SIDERIX";
    read_config(s);
    EXPECT_FLOAT_EQ(s.max_minutes, 2.5f);
    start_clock(s);
    EXPECT_FLOAT_EQ(s.session_deadline - static_cast<float>(seconds_of_day()), 150.0f);
}

TEST_F(ConfigFileTest, TheFileIsFoundWhateverTheCaseOfItsName) {
    write_file("siderix.cfg", "J\nS\nD.DEF\nCOM1\nB\n3\n30\nM\n");
    DoorSession s = new_session();
    s.program_stem = "SIDERIX";
    read_config(s);
    EXPECT_EQ(s.sysop_message, "M");
}

// Line 3 is upper-cased for the door to look for, and kept as written for the words
// of a failure.
TEST_F(ConfigFileTest, LineThreeIsKeptAsWrittenBesideItsUpperCasedPath) {
    write_file("SIDERIX.CFG", "J\nS\n/home/bbs/Node1/door32.sys\nSTDIO\nB\n3\n30\nM\n");
    DoorSession s = new_session();
    s.program_stem = "SIDERIX";
    read_config(s);
    EXPECT_EQ(s.drop_file_path, "/HOME/BBS/NODE1/DOOR32.SYS");
    EXPECT_EQ(s.drop_file_written, "/home/bbs/Node1/door32.sys");
}

// A drop file named on the command line takes the place of line 3, which must still
// be there (blank, say) with the seven others.
TEST_F(ConfigFileTest, ADropFileOnTheCommandLineTakesThePlaceOfLineThree) {
    write_file("SIDERIX.CFG", "J\nS\n/home/bbs/node1/door32.sys\nSTDIO\nB\n3\n30\nM\n");
    DoorSession s = new_session();
    s.program_stem = "SIDERIX";
    parse_command_line(s, "2 /D=/HOME/BBS/NODE2/DOOR32.SYS");
    read_config(s);
    EXPECT_EQ(s.drop_file_path, "/HOME/BBS/NODE2/DOOR32.SYS");
    EXPECT_EQ(s.drop_file_written, "/HOME/BBS/NODE2/DOOR32.SYS");
    EXPECT_EQ(s.com_port, "STDIO");
    write_file("SIDERIX.CFG", "J\nS\n\nSTDIO\nB\n3\n30\n");
    EXPECT_EQ(failure_of(nullptr), error_code::input_past_end);
}

TEST_F(ConfigFileTest, AShortFileIsInputPastEndAndAMissingOneFileNotFound) {
    const std::string seven_lines = "J\r\nS\r\nD.DEF\r\nCOM1\r\nB\r\n3\r\n30\r\n";
    const std::string empty;
    EXPECT_EQ(failure_of(&seven_lines), error_code::input_past_end);
    EXPECT_EQ(failure_of(&empty), error_code::input_past_end);
    std::remove("SIDERIX.CFG");
    EXPECT_EQ(failure_of(nullptr), error_code::file_not_found);
}

}  // namespace
