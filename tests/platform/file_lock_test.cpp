// Whole-file locks of the sign store: readers together, a writer alone, the locks of
// older copies of the door (classic fcntl record locks) and the new ones keeping
// each other out, and a door that waits asleep until the holder lets go.
#include "platform/file_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/door_error.h"
#include "platform/record_file.h"
#include "tests/support/session_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;
using platform::LockKind;

class FileLockTest : public FakePlatformTest {};

// How a lock is taken: as an older door takes it (a classic fcntl record lock,
// F_SETLK, held by the process) or as this one does.
enum class Taker { classic_read, classic_write, shared, exclusive };

const char* name_of(Taker t) {
    switch (t) {
        case Taker::classic_read:
            return "classic read lock";
        case Taker::classic_write:
            return "classic write lock";
        case Taker::shared:
            return "shared lock";
        case Taker::exclusive:
            return "exclusive lock";
    }
    return "";
}

bool classic(Taker t) {
    return t == Taker::classic_read || t == Taker::classic_write;
}

// Take `t` on open file `fd` without waiting (`path` for the words of a failure);
// true when it was granted.
bool take_at_once(int fd, const std::string& path, Taker t) {
    if (classic(t)) {
        struct flock fl {};
        fl.l_type = t == Taker::classic_read ? F_RDLCK : F_WRLCK;
        fl.l_whence = SEEK_SET;
        return ::fcntl(fd, F_SETLK, &fl) == 0;
    }
    try {
        platform::lock_whole_file(fd, path,
                                  t == Taker::shared ? LockKind::shared : LockKind::exclusive,
                                  std::chrono::milliseconds(0), nullptr);
        return true;
    } catch (const DoorError& e) {
        EXPECT_EQ(e.code, error_code::permission_denied);
        return false;
    }
}

// Another process that holds a lock on STORE.DAT until release() or its end.
class Holder {
  public:
    explicit Holder(Taker t) {
        int ready[2], release[2];
        EXPECT_EQ(::pipe(ready), 0);
        EXPECT_EQ(::pipe(release), 0);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            int fd = ::open("STORE.DAT", O_RDWR);
            char granted = fd >= 0 && take_at_once(fd, "STORE.DAT", t) ? 'y' : 'n';
            (void)!::write(ready[1], &granted, 1);
            char none;
            (void)!::read(release[0], &none, 1);  // until the pipe is closed
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        release_ = release[1];
        char granted = 0;
        EXPECT_EQ(::read(ready[0], &granted, 1), 1);
        EXPECT_EQ(granted, 'y') << "the holder could not take its " << name_of(t);
        ::close(ready[0]);
    }
    ~Holder() { release(); }
    void release() {
        if (pid_ <= 0)
            return;
        ::close(release_);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }

  private:
    pid_t pid_ = -1;
    int release_ = -1;
};

// Every pair of holder and newcomer, old locks and new: only two readers share.
TEST_F(FileLockTest, OldAndNewLocksKeepEachOtherOutAndOnlyReadersShare) {
    write_file("STORE.DAT", std::string(43, 'x'));
    const Taker all[] = {Taker::classic_read, Taker::classic_write, Taker::shared,
                         Taker::exclusive};
    auto reads = [](Taker t) { return t == Taker::classic_read || t == Taker::shared; };
    for (Taker held : all) {
        for (Taker wanted : all) {
            SCOPED_TRACE(std::string(name_of(wanted)) + " while another holds a " + name_of(held));
            Holder holder(held);
            int fd = ::open("STORE.DAT", O_RDWR);
            ASSERT_GE(fd, 0);
            EXPECT_EQ(take_at_once(fd, "STORE.DAT", wanted), reads(held) && reads(wanted));
            ::close(fd);
        }
    }
}

// A writer waits while a reader holds the store, and has it as soon as he lets go.
TEST_F(FileLockTest, AWriterWaitsForTheReaders) {
    write_file("STORE.DAT", std::string(43, 'x'));
    Holder reader(Taker::shared);
    std::thread letting_go([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        reader.release();
    });
    platform::RecordFile file("STORE.DAT", 43);
    Clock::time_point start = Clock::now();
    file.lock(LockKind::exclusive, std::chrono::seconds(5));
    long waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    letting_go.join();
    EXPECT_GE(waited, 350);
    EXPECT_LT(waited, 1500);
}

// The context switches of every thread of process `pid` so far, and its CPU time in
// clock ticks.
struct Activity {
    long switches = 0;
    long ticks = 0;
};
Activity activity_of(pid_t pid) {
    Activity a;
    std::string base = "/proc/" + std::to_string(pid);
    for (const auto& task : std::filesystem::directory_iterator(base + "/task")) {
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);) {
            if (line.starts_with("voluntary_ctxt_switches:") ||
                line.starts_with("nonvoluntary_ctxt_switches:"))
                a.switches += std::stol(line.substr(line.find(':') + 1));
        }
    }
    std::ifstream stat(base + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14 || i == 15)
            a.ticks += std::stol(field);
    }
    return a;
}

// A door that must wait for the lock sleeps: over two seconds of waiting it does not
// wake once and takes no CPU time, and it has the lock at once when the holder lets
// go.
TEST_F(FileLockTest, AWaitingDoorSleepsUntilTheLockIsFree) {
    write_file("STORE.DAT", std::string(43, 'x'));
    int fd = ::open("STORE.DAT", O_RDWR);
    ASSERT_TRUE(take_at_once(fd, "STORE.DAT", Taker::classic_write));
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    Clock::time_point start = Clock::now();
    pid_t child = ::fork();
    if (child == 0) {
        ::close(report[0]);
        platform::RecordFile file("STORE.DAT", 43);
        char result = 'y';
        try {
            file.lock(LockKind::exclusive, std::chrono::seconds(20));
        } catch (const DoorError&) {
            result = 'n';
        }
        (void)!::write(report[1], &result, 1);
        ::_exit(0);
    }
    ::close(report[1]);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    Activity before = activity_of(child);
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    Activity after = activity_of(child);
    EXPECT_LE(after.switches - before.switches, 1) << "the waiting door woke";
    EXPECT_LE(after.ticks - before.ticks, 1) << "the waiting door took CPU time";
    Clock::time_point released = Clock::now();
    ::close(fd);
    char result = 0;
    EXPECT_EQ(::read(report[0], &result, 1), 1);
    long took =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - released).count();
    EXPECT_EQ(result, 'y');
    EXPECT_LT(took, 200) << "the lock came late after its release";
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(released - start).count(),
              2500);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(report[0]);
}

// A wait that no signal interrupts (here the cancel signal is made to be ignored)
// still ends at its bound, a little late; the thread left waiting releases the lock
// it is granted afterwards instead of keeping the store locked.
TEST_F(FileLockTest, AWaitThatCannotBeInterruptedIsLeftBehindAndLetsGo) {
    write_file("STORE.DAT", std::string(43, 'x'));
    int fd = ::open("STORE.DAT", O_RDWR);
    ASSERT_TRUE(take_at_once(fd, "STORE.DAT", Taker::classic_write));
    int report[2], released[2];
    ASSERT_EQ(::pipe(report), 0);
    ASSERT_EQ(::pipe(released), 0);
    pid_t child = ::fork();
    if (child == 0) {
        ::close(report[0]);
        ::close(released[1]);
        platform::RecordFile file("STORE.DAT", 43);
        char result = 'y';
        try {
            file.lock(LockKind::exclusive, std::chrono::milliseconds(0));  // sets the handler
            result = 'n';
        } catch (const DoorError&) {
        }
        ::signal(SIGRTMIN, SIG_IGN);
        Clock::time_point start = Clock::now();
        try {
            file.lock(LockKind::exclusive, std::chrono::milliseconds(300));
            result = 'n';
        } catch (const DoorError& e) {
            long waited =
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
            if (e.code != error_code::permission_denied || waited < 300 || waited > 4000)
                result = 'n';
        }
        (void)!::write(report[1], &result, 1);
        char none;
        (void)!::read(released[0], &none, 1);
        std::this_thread::sleep_for(std::chrono::seconds(1));  // the file stays open
        ::_exit(0);
    }
    ::close(report[1]);
    ::close(released[0]);
    char result = 0;
    EXPECT_EQ(::read(report[0], &result, 1), 1);
    EXPECT_EQ(result, 'y');
    ::close(fd);  // the thread left waiting is granted the lock now
    ::close(released[1]);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    int again = ::open("STORE.DAT", O_RDWR);
    EXPECT_TRUE(take_at_once(again, "STORE.DAT", Taker::classic_write))
        << "the thread left waiting kept the lock";
    ::close(again);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(report[0]);
}

}  // namespace
