// Files with DOS-style names: case-insensitive lookup, the three line ends,
// appended lines, record files, and the error codes of failures.
#include "platform/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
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

// The names in the working directory, sorted: what a failed write has left.
std::vector<std::string> directory_names() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator("."))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// While it lives, no file of this process may grow beyond `bytes`; a write past
// that fails with EFBIG (the door ignores SIGXFSZ, and so does this).
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{bytes, saved_.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        ::signal(SIGXFSZ, previous_);
    }

  private:
    rlimit saved_{};
    sighandler_t previous_;
};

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

// A file read in many steps, a line end split between two of them, comes back whole.
TEST_F(FilesTest, AFileLongerThanOneReadComesBackWhole) {
    std::vector<std::string> lines;
    std::string bytes;
    for (int i = 0; bytes.size() < 20000; ++i) {
        lines.push_back(std::string(static_cast<std::size_t>(i % 97), 'a' + i % 26) + "#" +
                        std::to_string(i));
        bytes += lines.back() + "\r\n";
    }
    // The first line's CR the last byte of the first 4 KiB, its LF the next one.
    std::string padded = std::string(4095, 'z') + "\r\n" + bytes;
    lines.insert(lines.begin(), std::string(4095, 'z'));
    write_file("LONG.TXT", padded);
    EXPECT_EQ(all_lines("LONG.TXT"), lines);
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

// A horoscope file takes its name only once it is complete: closed, it replaces
// the old file, bytes beyond the write buffer included; given up or destroyed
// unclosed, the old file stays and nothing is left beside it.
TEST_F(FilesTest, TextWriterReplacesTheFileOnlyWhenClosed) {
    const std::string large(70000, 'x');
    write_file("OUT.TXT", "old content that is longer");
    {
        platform::TextFileWriter writer("OUT.TXT");
        writer.write("new\r\n");
        writer.write(large);
        EXPECT_EQ(read_file("OUT.TXT"), "old content that is longer");
        writer.close();
    }
    EXPECT_EQ(read_file("OUT.TXT"), "new\r\n" + large);
    struct stat st;
    ASSERT_EQ(::stat("OUT.TXT", &st), 0);
    EXPECT_EQ(st.st_mode & 0044, 0044u) << "a bulletin the board can read";
    {
        platform::TextFileWriter writer("OUT.TXT");
        writer.write(large + "unfinished");
    }
    {
        platform::TextFileWriter writer("out.txt");
        writer.write("given up");
        writer.abandon();
        writer.close();
    }
    EXPECT_EQ(read_file("OUT.TXT"), "new\r\n" + large);
    EXPECT_EQ(directory_names(), std::vector<std::string>{"OUT.TXT"});
}

// A full disk or a file-size limit while a horoscope file is written: 61, the old
// file as it was, no half file under the name or beside it.
TEST_F(FilesTest, ATextFileThatCannotBeWrittenWholeLeavesTheOldOne) {
    write_file("BULL.TXT", "yesterday's bulletin\r\n");
    {
        FileSizeLimit limit(1000);
        EXPECT_EQ(error_of([] {
                      platform::TextFileWriter writer("BULL.TXT");
                      writer.write(std::string(5000, 'h'));
                      writer.close();
                  }),
                  error_code::disk_full);
    }
    EXPECT_EQ(read_file("BULL.TXT"), "yesterday's bulletin\r\n");
    EXPECT_EQ(directory_names(), std::vector<std::string>{"BULL.TXT"});
}

// An error line that the file-size limit cuts off: 61, and the log keeps exactly
// the lines it had, with no half line at its end.
TEST_F(FilesTest, AnAppendedLineThatDoesNotFitLeavesNoPartOfIt) {
    platform::append_line("QELMO.ERR", "first");
    {
        FileSizeLimit limit(20);
        EXPECT_EQ(error_of([] { platform::append_line("QELMO.ERR", "second line, too long"); }),
                  error_code::disk_full);
    }
    EXPECT_EQ(read_file("QELMO.ERR"), "first\r\n");
}

TEST_F(FilesTest, ANameWithANulByteIsABadFileNameOrNumber) {
    write_file("STORE.DAT", "x");
    const std::string name("STORE.DAT\0.TXT", 14);
    EXPECT_EQ(error_of([&] { platform::TextFileReader r(name); }),
              error_code::bad_file_name_or_number);
    EXPECT_EQ(error_of([&] { platform::RecordFile f(name, 43); }),
              error_code::bad_file_name_or_number);
    EXPECT_EQ(error_of([&] { platform::append_line(name, "x"); }),
              error_code::bad_file_name_or_number);
    EXPECT_EQ(error_of([&] { platform::TextFileWriter w(name); }),
              error_code::bad_file_name_or_number);
    EXPECT_EQ(read_file("STORE.DAT"), "x");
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
    file.lock(platform::LockKind::exclusive, std::chrono::seconds(10));
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    pid_t child = ::fork();
    if (child == 0) {
        platform::RecordFile other("STORE.DAT", 43);
        other.lock(platform::LockKind::exclusive,
                   std::chrono::seconds(10));  // waits for the parent's unlock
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

// A holder that never lets go: the wait ends after its bound with 70, as an access
// to a locked file does, and not much later.
TEST_F(FilesTest, TheLockWaitGivesUpAfterItsBound) {
    platform::RecordFile file("STORE.DAT", 43);
    file.lock(platform::LockKind::exclusive, std::chrono::seconds(10));
    pid_t child = ::fork();
    if (child == 0) {
        platform::RecordFile other("STORE.DAT", 43);
        auto start = std::chrono::steady_clock::now();
        int code = error_of(
            [&] { other.lock(platform::LockKind::exclusive, std::chrono::milliseconds(300)); });
        auto waited = std::chrono::steady_clock::now() - start;
        bool in_bounds =
            waited >= std::chrono::milliseconds(300) && waited < std::chrono::milliseconds(2000);
        ::_exit(code == error_code::permission_denied && in_bounds ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// A record that a file-size limit cuts off part-way: 61, and the file ends where it
// ended, its records unchanged.
TEST_F(FilesTest, ARecordThatDoesNotFitLeavesTheFileAsItWas) {
    const std::string before = std::string(43, '1') + std::string(43, '2');
    write_file("STORE.DAT", before);
    platform::RecordFile file("STORE.DAT", 43);
    {
        FileSizeLimit limit(100);
        EXPECT_EQ(error_of([&] { file.write(3, std::string(43, '3')); }), error_code::disk_full);
    }
    EXPECT_EQ(file.count(), 2);
    file.close();
    EXPECT_EQ(read_file("STORE.DAT"), before);
}

}  // namespace
