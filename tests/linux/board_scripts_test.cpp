// The board scripts of the examples (siderix-node.sh, siderix-envy.sh,
// siderix-talisman.sh) run as README's blocks for each board have the boards run
// them: a copy of each, with its DOOR_DIR, SIDERIX and the board's drop-file folder
// set to the test's, started by /bin/sh on the caller's pseudo-terminal as the board
// starts it, finds the drop file and shows the caller the title page. Mystic's
// placeholder for the node's folder must be quoted: a blank in the folder splits it
// otherwise, and the door looks for a drop file that is not there (53).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/door_harness.h"

namespace {

using namespace door_test;

// `text` with each `from` replaced by `to`.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The example script `name` as a sysop sets it up for this door directory, with the
// program at `program`, saved executable as `path`; false when one of the lines
// that a sysop edits is not there, since README would then name a line it lacks.
bool install_script(const std::string& name, const std::string& path, const std::string& door_dir,
                    const std::string& program,
                    const std::vector<std::pair<std::string, std::string>>& more) {
    std::ifstream in(std::string(SIDERIX_SOURCE_DIR) + "/doc/examples/" + name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    std::string text = bytes.str();
    std::vector<std::pair<std::string, std::string>> edits = {
        {"DOOR_DIR=/home/bbs/doors/siderix\n", "DOOR_DIR='" + door_dir + "'\n"},
        {"SIDERIX=/usr/bin/siderix\n", "SIDERIX='" + program + "'\n"}};
    edits.insert(edits.end(), more.begin(), more.end());
    for (const auto& [from, to] : edits) {
        if (text.find(from) == std::string::npos)
            return false;
        text = replaced(text, from, to);
    }
    std::ofstream(path, std::ios::binary) << text;
    return ::chmod(path.c_str(), 0755) == 0;
}

// A board's start of a door: the script copied in, the command line the board's
// shell runs, the drop file it wrote (a folder under the door's directory and the
// file's name), and whether the caller reaches the title page.
struct BoardStart {
    const char* name;
    const char* script;
    std::vector<std::pair<std::string, std::string>> edits;  // "@" the board's folder
    std::string command;  // "@" the board's folder, "%S" the script
    std::string folder;   // the node's folder, under the test's directory
    std::string drop_file;
    std::string bytes;
    bool plays;
};

}  // namespace

TEST(BoardScriptsTest, TheExampleScriptsStartTheDoorAsEachBoardRunsThem) {
    const std::string door32_sys =
        "0\r\n4\r\n38400\r\nEnvy\r\n1\r\nMary Caller\r\nmary\r\n10\r\n30\r\n1\r\n2\r\n";
    const std::string mystic_door_sys = replaced(door_sys_on("COM1:", "38400"), "\r\n", "\n");
    const std::vector<BoardStart> cases = {
        {"Mystic, DOOR.SYS, %P quoted",
         "siderix-node.sh",
         {},
         "%S 1 \"@/temp 1/DOOR.SYS\"",
         "temp 1",
         "DOOR.SYS",
         mystic_door_sys,
         true},
        {"Mystic, DOOR.SYS, %P not quoted",
         "siderix-node.sh",
         {},
         "%S 1 @/temp 1/DOOR.SYS",
         "temp 1",
         "DOOR.SYS",
         mystic_door_sys,
         false},
        {"Synchronet, DOOR32.SYS, an option after the drop file",
         "siderix-node.sh",
         {},
         "%S 3 @/node3/DOOR32.SYS /M=38400",
         "node3",
         "DOOR32.SYS",
         door32_sys,
         true},
        {"Envy, the node number alone",
         "siderix-envy.sh",
         {{"ENVY_TEMP=/home/bbs/envy/tmp\n", "ENVY_TEMP='@/tmp'\n"}},
         "%S 2",
         "tmp/2",
         "door32.sys",
         door32_sys,
         true},
        {"Talisman, the node number alone",
         "siderix-talisman.sh",
         {{"/path/to/node$node/DOOR32.SYS", "@/node$node/DOOR32.SYS"}},
         "%S 5",
         "node5",
         "DOOR32.SYS",
         door32_sys,
         true},
    };
    for (const BoardStart& c : cases) {
        SCOPED_TRACE(c.name);
        DoorDirectory directory;
        directory.write("SIDERIX.CFG", board_config("", "STDIO"));
        std::filesystem::create_directories(directory.path_of(c.folder));
        directory.write(c.folder + "/" + c.drop_file, c.bytes);
        // The program as the scripts start it: one word, the emulator's too.
        std::string program = directory.path_of("program.sh");
        std::string launcher;
        for (const std::string& word : launcher_words()) launcher += word + " ";
        std::ofstream(program) << "#!/bin/sh\nexec " << launcher << SIDERIX_BINARY << " \"$@\"\n";
        ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
        std::vector<std::pair<std::string, std::string>> edits;
        for (const auto& [from, to] : c.edits)
            edits.emplace_back(from, replaced(to, "@", directory.path()));
        std::string script = directory.path_of(c.script);
        ASSERT_TRUE(install_script(c.script, script, directory.path(), program, edits));
        std::string command = replaced(replaced(c.command, "@", directory.path()), "%S", script);

        // The board's shell on the caller's terminal, as descriptors 0, 1 and 2, in a
        // session of its own; started somewhere else than the door's directory.
        PtyPair caller;
        winsize size{24, 80, 0, 0};
        ::ioctl(caller.master(), TIOCSWINSZ, &size);
        std::vector<std::string> words = {"/bin/sh", "-c", command};
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        pid_t board = child_test::start_child(
            caller.slave(), caller.slave(), {caller.master()},
            [&] {
                ::dup2(STDIN_FILENO, STDERR_FILENO);
                ::close_range(STDERR_FILENO + 1, ~0U, 0);
                if (::chdir("/") != 0)
                    return 126;
                ::execv(argv[0], argv.data());
                return 127;
            },
            true);
        caller.close_slave();
        Transcript seen(caller.master());
        if (c.plays) {
            EXPECT_NE(seen.wait_for("ANY KEY", 0, 8000), std::string::npos) << seen.text();
            // The caller hangs up at the title page.
            seen.stop();
            caller.close_master();
            EXPECT_NE(child_test::wait_child(board, 8000), -1);
            EXPECT_FALSE(directory.exists("QELMO.ERR")) << directory.read("QELMO.ERR");
        } else {
            int status = child_test::wait_child(board, 8000);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
            seen.stop();
            std::vector<std::string> logged = crlf_lines(directory.read("QELMO.ERR"));
            ASSERT_EQ(logged.size(), 1u);
            EXPECT_TRUE(is_error_line(logged[0], 53)) << logged[0];
        }
    }
}
