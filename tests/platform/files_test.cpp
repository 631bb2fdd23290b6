// Files with DOS-style names: case-insensitive lookup, the three line ends,
// appended lines, record files, and the error codes of failures.
#include "platform/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "platform/door_error.h"
#include "tests/support/session_fixture.h"

namespace {

class FilesTest : public FakePlatformTest {};

int error_of(auto&& body) {
    try {
        body();
    } catch (const DoorError& e) {
        return e.code;
    }
    return 0;
}

std::vector<std::string> all_lines(const std::string& name) {
    platform::TextFileReader reader(name);
    std::vector<std::string> lines;
    while (!reader.at_end()) lines.push_back(reader.read_line());
    return lines;
}

TEST_F(FilesTest, AnUpperCasedPathFindsALowerCaseFile) {
    std::filesystem::create_directories("bbs/node1");
    write_file("bbs/node1/dorinfo1.def", "one\r\n");
    EXPECT_EQ(all_lines("BBS\\NODE1\\DORINFO1.DEF"), std::vector<std::string>{"one"});
    EXPECT_EQ(all_lines(directory_ + "/BBS/Node1/DORINFO1.def"), std::vector<std::string>{"one"});
}

TEST_F(FilesTest, LinesEndInCrLfLfOrCrAndALastLineWithoutEndCounts) {
    struct Case {
        const char* bytes;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb\n", {"a", "b"}},
        {"a\rb\r", {"a", "b"}},
        {"a\r\nb", {"a", "b"}},
        {"a\n\nb\n", {"a", "", "b"}},
        {"a\r\r\nb", {"a", "", "b"}},
        {"\r\n", {""}},
        {"", {}},
    };
    for (const Case& c : cases) {
        write_file("T.TXT", c.bytes);
        EXPECT_EQ(all_lines("T.TXT"), c.lines) << visible(c.bytes);
    }
}

TEST_F(FilesTest, ReadingPastTheLastLineIsInputPastEnd) {
    write_file("T.TXT", "only\n");
    platform::TextFileReader reader("T.TXT");
    EXPECT_EQ(reader.read_line(), "only");
    EXPECT_EQ(error_of([&] { reader.read_line(); }), error_code::input_past_end);
}

TEST_F(FilesTest, MissingFileAndMissingDirectoryHaveTheirOwnCodes) {
    EXPECT_EQ(error_of([] { platform::TextFileReader r("NOFILE.CFG"); }),
              error_code::file_not_found);
    EXPECT_EQ(error_of([] { platform::TextFileReader r("NODIR\\FILE.CFG"); }),
              error_code::path_not_found);
    EXPECT_EQ(error_of([] { platform::read_record("NOFILE.SYS", 128, 1); }),
              error_code::file_not_found);
    EXPECT_EQ(error_of([] { platform::TextFileWriter w("NODIR\\OUT.TXT"); }),
              error_code::path_not_found);
    EXPECT_EQ(error_of([] { platform::append_line("NODIR/LOG.ERR", "x"); }),
              error_code::path_not_found);
}

TEST_F(FilesTest, AFileThatMayNotBeReadIsPermissionDenied) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "runs as root";  // root reads every file
    write_file("LOCKED.CFG", "x\n");
    ::chmod("LOCKED.CFG", 0);
    EXPECT_EQ(error_of([] { platform::TextFileReader r("LOCKED.CFG"); }),
              error_code::permission_denied);
}

TEST_F(FilesTest, AppendedLinesEndInCrLfAndTheFileIsNeverTruncated) {
    platform::append_line("QELMO.ERR", "first");
    platform::append_line("qelmo.err", "second");
    EXPECT_EQ(read_file("QELMO.ERR"), "first\r\nsecond\r\n");
}

TEST_F(FilesTest, TextWriterReplacesTheFileAndKeepsItsBytesOnEveryWayOut) {
    write_file("OUT.TXT", "old content that is longer");
    {
        platform::TextFileWriter writer("OUT.TXT");
        writer.write("new\r\n");
    }
    EXPECT_EQ(read_file("OUT.TXT"), "new\r\n");
}

TEST_F(FilesTest, RecordsAreReadByNumberAndAShortRecordIsPastEnd) {
    std::string content = std::string(128, 'a') + std::string(128, 'b') + std::string(50, 'c');
    write_file("MESSAGES", content);
    EXPECT_EQ(platform::read_record("MESSAGES", 128, 2), std::string(128, 'b'));
    EXPECT_EQ(error_of([] { platform::read_record("MESSAGES", 128, 3); }),
              error_code::input_past_end);
    EXPECT_EQ(error_of([] { platform::read_record("MESSAGES", 128, 0); }),
              error_code::bad_record_number);
}

TEST_F(FilesTest, RecordFileIsCreatedCountsWholeRecordsAndWritesInPlace) {
    platform::RecordFile file("STORE.DAT", 43);
    EXPECT_EQ(file.count(), 0);
    file.write(1, std::string(43, '1'));
    file.write(2, std::string(43, '2'));
    EXPECT_EQ(file.count(), 2);
    file.write(1, std::string(43, 'x'));
    EXPECT_EQ(file.read(1), std::string(43, 'x'));
    EXPECT_EQ(file.read_block(1, 10), std::string(43, 'x') + std::string(43, '2'));
    EXPECT_EQ(error_of([&] { file.read(3); }), error_code::input_past_end);
    file.close();
    write_file("PART.DAT", std::string(43, 'a') + "partial");
    platform::RecordFile part("PART.DAT", 43);
    EXPECT_EQ(part.count(), 1);
    EXPECT_EQ(part.read_block(1, 5), std::string(43, 'a'));
}

TEST_F(FilesTest, TheLockKeepsASecondProcessOutUntilReleased) {
    platform::RecordFile file("STORE.DAT", 43);
    file.lock();
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    pid_t child = ::fork();
    if (child == 0) {
        platform::RecordFile other("STORE.DAT", 43);
        other.lock();  // waits for the parent's unlock
        char done = 'x';
        (void)!::write(pipe_fds[1], &done, 1);
        other.unlock();
        ::_exit(0);
    }
    ::usleep(200 * 1000);
    char got = 0;
    ::fcntl(pipe_fds[0], F_SETFL, O_NONBLOCK);
    EXPECT_EQ(::read(pipe_fds[0], &got, 1), -1) << "the child took a held lock";
    file.unlock();
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(::read(pipe_fds[0], &got, 1), 1);
    EXPECT_EQ(got, 'x');
}

}  // namespace
