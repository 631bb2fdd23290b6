// The real program when its files cannot grow: a file-size limit, and a full file
// system where a small one can be mounted (a user and mount namespace of the
// test's own). Whichever file meets it, the sign store, the error log or a
// horoscope file, the door ends as the error trap ends it (exit status 0, the
// failure on the caller's line and, where the log can still take it, in
// QELMO.ERR), and no file holds a part of what was being written: the store no
// part of a record, the log no part of a line, a bulletin's name no half file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/door_harness.h"
#include "tests/support/pty_pair.h"

namespace {

using namespace door_test;

// How the door's files are kept from growing.
enum class Medium {
    size_limit,        // RLIMIT_FSIZE for the door: a write past it fails (EFBIG)
    full_file_system,  // a small tmpfs filled to the last page (ENOSPC)
};

constexpr long page = 4096;

// An error line of an earlier run, as the log holds it.
const std::string old_log_line = error_line_head(53) + "12-20-1990/09:00:00\r\n";

std::string repeated(const std::string& text, int times) {
    std::string bytes;
    for (int i = 0; i < times; ++i) bytes += text;
    return bytes;
}

// A store of `records` records: the local operator and earlier callers.
std::string store_of(int records) {
    std::string bytes = store_record("Sysop Local", 0);
    for (int i = 2; i <= records; ++i)
        bytes += store_record("Earlier Caller " + std::to_string(i), i % 13);
    return bytes;
}

// Enter a user and mount namespace of this process's own, where it may mount a
// file system (the test process runs one test and has no threads yet). False where
// the system allows no such namespace.
bool enter_own_namespace() {
    uid_t uid = ::geteuid();
    gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
        return false;
    auto write_text = [](const char* file, const std::string& text) {
        int fd = ::open(file, O_WRONLY);
        bool done =
            fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        if (fd >= 0)
            ::close(fd);
        return done;
    };
    return write_text("/proc/self/setgroups", "deny") &&
           write_text("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") &&
           write_text("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
}

// A tmpfs of `pages` pages over a directory while it lives.
class SmallFileSystem {
  public:
    SmallFileSystem(const std::string& directory, long pages) : directory_(directory) {
        std::string size = "size=" + std::to_string(pages * page);
        mounted_ = ::mount("siderix-test", directory.c_str(), "tmpfs", 0, size.c_str()) == 0;
    }
    ~SmallFileSystem() {
        if (mounted_)
            ::umount2(directory_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }

  private:
    std::string directory_;
    bool mounted_ = false;
};

// Fill the file system of `directory` with FILLER until it takes no more.
void fill_file_system(const DoorDirectory& directory) {
    int fd = ::open(directory.path_of("FILLER").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    const std::string block(page, 'f');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    ::close(fd);
}

// One fault: the files as they stand before the door runs, how the door is
// started, and what must hold afterwards.
struct DiskCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;  // name, bytes
    bool remote_caller;  // a board start with the caller on a line; else "/O"
    int logged_code;     // the code of the new line in QELMO.ERR; 0: the log cannot grow
};

// The limit of Medium::size_limit: the store's fourth record and the log's third
// line do not fit, the log's second line does.
constexpr long long size_limit = 160;

// The store cannot take the new caller's record, the log can take its line; the
// store and the log cannot grow; a horoscope file cannot be written whole.
std::vector<DiskCase> disk_cases(Medium medium) {
    bool limit = medium == Medium::size_limit;
    // A store whose next record needs more room than there is: three records, or
    // 190 records (two pages, the next record crossing into a third).
    std::string store = store_of(limit ? 3 : 190);
    // A log with room for one more line (one line, in a page of its own), and one
    // without (two lines, or 55 lines: 26 bytes left in its page).
    std::string full_log = repeated(old_log_line, limit ? 2 : 55);
    return {
        {"the store", {{"SIDERIX.DAT", store}, {"QELMO.ERR", old_log_line}}, true, 61},
        {"the store and the log", {{"SIDERIX.DAT", store}, {"QELMO.ERR", full_log}}, true, 0},
        {"a horoscope file",
         {{"SIDERIX.DAT", store_of(1)},
          {"QELMO.ERR", old_log_line},
          {"SIDERIX.TXT", "yesterday's text bulletin\r\n"},
          {"SIDERIX.ANS", "yesterday's ANSI bulletin\r\n"}},
         false,
         61},
    };
}

// Every case: exit status 0, the failure recorded where the log can grow (else the
// log as it was), the caller told, every file as it stood and nothing beside them.
void check_disk_faults(Medium medium) {
    if (medium == Medium::full_file_system && !enter_own_namespace())
        GTEST_SKIP() << "no user and mount namespace for a small file system here";
    for (const DiskCase& c : disk_cases(medium)) {
        SCOPED_TRACE(c.name);
        DoorDirectory directory;
        std::unique_ptr<SmallFileSystem> small;
        if (medium == Medium::full_file_system) {
            small = std::make_unique<SmallFileSystem>(directory.path(), 16);
            ASSERT_TRUE(small->mounted());
        }
        PtyPair console, line;
        if (c.remote_caller) {
            directory.write("SIDERIX.CFG", board_config("dorinfo1.def", line.path()));
            directory.write("DORINFO1.DEF", dorinfo("MARY", "CALLER"));
        }
        for (const auto& [name, bytes] : c.files) directory.write(name, bytes);
        if (medium == Medium::full_file_system)
            fill_file_system(directory);
        std::vector<std::string> names_before = directory.names();

        DoorLaunch launch = on_console(console, {c.remote_caller ? "1" : "/O"});
        if (medium == Medium::size_limit)
            launch.file_size_limit = size_limit;
        Door door(directory, launch);
        console.close_slave();
        Transcript screen(console.master());
        Transcript caller(line.master());
        DoorEnd end = door.wait_end(5000);
        caller.stop();

        EXPECT_TRUE(end.exited_with_zero()) << end.status;
        std::string old_log;
        for (const auto& [name, bytes] : c.files) {
            if (name == "QELMO.ERR")
                old_log = bytes;
            else
                EXPECT_EQ(directory.read(name), bytes) << name;
        }
        std::string log = directory.read("QELMO.ERR");
        if (c.logged_code != 0) {
            ASSERT_TRUE(log.starts_with(old_log)) << log;
            std::vector<std::string> added = crlf_lines(log.substr(old_log.size()));
            ASSERT_EQ(added.size(), 1u) << log;
            EXPECT_TRUE(is_error_line(added[0], c.logged_code)) << added[0];
            EXPECT_TRUE(log.ends_with("\r\n"));
        } else {
            EXPECT_EQ(log, old_log);
        }
        if (c.remote_caller) {
            EXPECT_TRUE(holds_error_line(caller.text(), 61)) << caller.text();
        }
        EXPECT_EQ(directory.names(), names_before) << "nothing left beside the files";
    }
}

TEST(DiskFaultTest, AFileSizeLimitLeavesNoPartOfAnyFile) {
    check_disk_faults(Medium::size_limit);
}

TEST(DiskFaultTest, AFullFileSystemLeavesNoPartOfAnyFile) {
    check_disk_faults(Medium::full_file_system);
}

// A limit that lets the text file through and stops the ANSI file: the text file is
// new and whole (as long as one written without a limit), the ANSI file the old one.
TEST(DiskFaultTest, AHoroscopeFileFinishedBeforeTheFailureStaysComplete) {
    SKIP_WITHOUT_FAKETIME();
    DoorDirectory reference;
    {
        PtyPair console;
        auto door = start_on_console(reference, console, {"/O"}, true);
        Transcript screen(console.master());
        ASSERT_TRUE(door->wait_end(5000).exited_with_zero());
    }
    const std::string text_file = reference.read("SIDERIX.TXT");
    const std::string ansi_file = reference.read("SIDERIX.ANS");
    ASSERT_GT(ansi_file.size(), text_file.size() + 100);

    DoorDirectory directory;
    directory.write("SIDERIX.TXT", "yesterday's text bulletin\r\n");
    directory.write("SIDERIX.ANS", "yesterday's ANSI bulletin\r\n");
    PtyPair console;
    DoorLaunch launch = on_console(console, {"/O"});
    launch.file_size_limit = static_cast<long long>(text_file.size() + 50);
    launch.fixed_clock = true;
    Door door(directory, launch);
    console.close_slave();
    Transcript screen(console.master());
    EXPECT_TRUE(door.wait_end(5000).exited_with_zero());
    std::string written = directory.read("SIDERIX.TXT");
    EXPECT_EQ(written.size(), text_file.size());
    EXPECT_TRUE(written.ends_with("\r\n\r\n"));
    EXPECT_EQ(directory.read("SIDERIX.ANS"), "yesterday's ANSI bulletin\r\n");
    std::vector<std::string> log = crlf_lines(directory.read("QELMO.ERR"));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(is_error_line(log[0], 61)) << log[0];
    EXPECT_EQ(directory.names(),
              (std::vector<std::string>{"QELMO.ERR", "SIDERIX.ANS", "SIDERIX.DAT", "SIDERIX.TXT"}));
}

}  // namespace
