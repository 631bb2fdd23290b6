// The drop files five real boards on Linux wrote for node 1 (Envy, ENiGMA½, WWIV,
// Synchronet, Mystic), byte for byte as kept in tests/fixtures/boards, through the
// door's readers and its set-up with STDIO on line 4, as README tells each of these
// boards' sysops: who the caller is (his name as the store keeps it), his speed,
// remote or local, colour, and the line he is on. One row per file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "horoscope/sign_store.h"
#include "platform/door_error.h"
#include "platform/serial_line.h"
#include "session/door_session.h"
#include "session/drop_file.h"
#include "session/text_conversions.h"
#include "tests/support/session_fixture.h"
#include "visit/setup_session.h"

namespace {

// The bytes of a drop file a board wrote, from tests/fixtures/boards.
std::string board_file(const std::string& path) {
    std::ifstream file(std::string(SIDERIX_SOURCE_DIR) + "/tests/fixtures/boards/" + path,
                       std::ios::binary);
    EXPECT_TRUE(file) << path;
    return std::string(std::istreambuf_iterator<char>(file), {});
}

class BoardDropFilesTest : public FakePlatformTest {
  protected:
    // The caller as the door takes him from the board's file `path`, copied under
    // its own name into a folder of the board's, as line 3 names it.
    std::string caller_of(const std::string& path, bool pcboard14) {
        std::filesystem::create_directories(path.substr(0, path.rfind('/')));
        write_file(path, board_file(path));
        DoorSession s = new_session();
        s.program_stem = "SIDERIX";
        s.sysop_first_name = "JOHN";
        s.sysop_last_name = "SYSOP";
        s.bbs_name = "The Test Board";
        s.inactivity_minutes = "5";
        s.max_minutes = 60;
        s.com_port = "STDIO";
        s.modem_status_port = 0x3FE;
        s.modem_control_port = 0x3FC;
        // As configuration line 3 leaves it: upper-cased, found in any case.
        s.drop_file_path = upper_case(directory_ + "/" + path);
        s.pcboard14 = pcboard14;
        try {
            read_drop_file(s);
            setup_session(s);
            open_for_caller(s);
        } catch (const DoorError& failure) {
            return "error " + std::to_string(failure.code) + ": " + failure.what();
        }
        return "[" + s.full_name + "] speed=" + s.connect_speed +
               (s.local_mode ? " local" : " remote") + (s.color_mode == 2 ? " ANSI" : " plain") +
               " line=" + (s.serial_port ? fake::line_port() : "none");
    }
};

TEST_F(BoardDropFilesTest, EachBoardsOwnDropFileGivesItsCaller) {
    struct Row {
        const char* path;
        bool pcboard14;    // /P=14 on the command line
        int board_socket;  // a descriptor the board leaves open in the door: its socket
        const char* caller;
    };
    const Row rows[] = {
        {"enigma/DOOR.SYS", false, -1, "[Joe Caller] speed=57600 remote ANSI line=STDIO"},
        {"enigma/door32.sys", false, -1, "[Joe Caller] speed=115200 remote ANSI line=STDIO"},
        {"envy/chain.txt", false, 4, "[Joe Caller] speed=9600 remote ANSI line=STDIO"},
        {"envy/door.sys", false, 4, "[Joe Caller] speed=38400 remote ANSI line=STDIO"},
        {"envy/door32.sys", false, 4, "[Joe Caller] speed=38400 remote ANSI line=STDIO"},
        {"envy/dorinfo1.def", false, 4, "[Joe Caller] speed=115200 remote ANSI line=STDIO"},
        {"mystic/CHAIN.TXT", false, 5, "[Mary Caller] speed=38400 remote ANSI line=STDIO"},
        {"mystic/DOOR.SYS", false, 5, "[Mary Caller] speed=38400 remote ANSI line=STDIO"},
        {"mystic/DORINFO1.DEF", false, 5, "[Mary Caller] speed=38400 remote ANSI line=STDIO"},
        {"mystic/door32.sys", false, 5, "[Mary Caller] speed=38400 remote ANSI line=STDIO"},
        {"synchronet/socket-io/DOOR32.SYS", false, 17,
         "[Mary Caller] speed=38400 remote ANSI line=TELNET:17"},
        {"synchronet/standard-io/CHAIN.TXT", false, -1,
         "[Mary Caller] speed=38400 remote ANSI line=STDIO"},
        {"synchronet/standard-io/DOOR.SYS", false, -1,
         "[Erin Fifth] speed=38400 remote ANSI line=STDIO"},
        {"synchronet/standard-io/DOOR32.SYS", false, -1,
         "[Mary Caller] speed=38400 remote ANSI line=STDIO"},
        {"synchronet/standard-io/DORINFO1.DEF", false, -1,
         "[Mary Caller] speed=38400 remote ANSI line=STDIO"},
        {"wwiv/callinfo.bbs", false, -1, "[John Smith] speed=38400 remote ANSI line=STDIO"},
        {"wwiv/chain.txt", false, -1, "[John Smith] speed=38400 remote ANSI line=STDIO"},
        {"wwiv/door.sys", false, -1, "[John Smith] speed=38400 remote ANSI line=STDIO"},
        {"wwiv/door32.sys", false, -1, "[John Smith] speed=38400 remote ANSI line=STDIO"},
        {"wwiv/dorinfo1.def", false, -1, "[John Smith] speed=38400 remote ANSI line=STDIO"},
        // WWIV writes the 5-byte speed field as a C string: 38400 loses its last digit.
        {"wwiv/pcboard.sys", true, -1, "[John Smith] speed=3840  remote ANSI line=STDIO"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        fake::reset();
        // Mystic's door runs on the caller's pseudo-terminal, descriptor 0 among them.
        fake::open_descriptor(0, platform::DescriptorLine::terminal);
        if (row.board_socket >= 0)
            fake::open_descriptor(row.board_socket, platform::DescriptorLine::stream_socket);
        EXPECT_EQ(caller_of(row.path, row.pcboard14), row.caller);
    }
}

}  // namespace
