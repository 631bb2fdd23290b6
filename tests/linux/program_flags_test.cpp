// The flags a Linux user types first, on the real program: --help and -h print the
// usage on standard output, --version the name and version, each with status 0;
// any other word beginning with "--" prints the usage on standard error with status
// 64. None of them writes a file, QELMO.ERR included.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/door_harness.h"

namespace {

using namespace door_test;

// Everything read from `fd` until its writers have all gone.
std::string read_to_end(int fd) {
    std::string bytes;
    char chunk[4096];
    for (;;) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n <= 0)
            return bytes;
        bytes.append(chunk, static_cast<std::size_t>(n));
    }
}

const std::string usage =
    "Usage: siderix [node] [/D=dropfile] [/P=14] [/M[=speed]] [/C[=speed]] [/K]\n"
    "               [/Tdigit] [/A=MM/DD]\n"
    "       siderix [LOCAL]           play at the console, the name asked for\n"
    "       siderix /O[=name] [/H]    write the day's horoscopes as bulletin files\n"
    "                                 (/H: and as a web page, name.HTM)\n"
    "       siderix ?                 the door's own help\n"
    "       siderix --help | -h | --version\n"
    "A board start reads SIDERIX.CFG (8 lines: the sysop's names, the drop file,\n"
    "the port, the board's name, the limits, the sysop's message) in the current\n"
    "directory; /D=dropfile names the drop file in place of line 3; /K keeps the\n"
    "last screen until the caller presses a key.\n"
    "The manual: man siderix\n";

struct FlagCase {
    std::vector<std::string> arguments;
    std::string out, err;
    int status;
};

TEST(ProgramFlagsTest, TheUsualFlagsPrintAndWriteNoFile) {
    const FlagCase cases[] = {
        {{"--help"}, usage, "", 0},
        {{"-h"}, usage, "", 0},
        {{"--help", "1", "/P=14"}, usage, "", 0},
        {{"--version"}, "siderix 2.2.0\n", "", 0},
        {{"--verbose"}, "", usage, 64},
        {{"--"}, "", usage, 64},
        {{"--HELP"}, "", usage, 64},
        {{"1", "/P=14", "--node=2"}, "", usage, 64},
        {{"1", "-h"}, usage, "", 0},
    };
    for (const FlagCase& c : cases) {
        SCOPED_TRACE(c.arguments[0]);
        DoorDirectory directory;
        int out[2], err[2];
        ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
        ASSERT_EQ(::pipe2(err, O_CLOEXEC), 0);
        DoorLaunch launch;
        launch.arguments = c.arguments;
        launch.out_fd = out[1];
        launch.err_fd = err[1];
        Door door(directory, launch);
        ::close(out[1]);
        ::close(err[1]);
        EXPECT_EQ(read_to_end(out[0]), c.out);
        EXPECT_EQ(read_to_end(err[0]), c.err);
        ::close(out[0]);
        ::close(err[0]);
        DoorEnd end = door.wait_end(3000);
        ASSERT_TRUE(end.ended);
        ASSERT_TRUE(WIFEXITED(end.status));
        EXPECT_EQ(WEXITSTATUS(end.status), c.status);
        EXPECT_EQ(directory.names(), std::vector<std::string>{});
    }
}

}  // namespace
