// What a door costs the machine while it waits for the sign store: another process
// (this one) holds SIDERIX.DAT's lock, whole and exclusive, as a door adding a
// caller would; a door server's caller connects and his door, once it has answered
// his start-up, waits for the lock. Its CPU time and its context switches over the
// wait are set beside those of `sleep` over the same wait, read through the same
// counters. Then the lock is released, and the door must go on to the title: the
// proof that it was waiting for the lock all along and not gone.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "horoscope/sign_store.h"
#include "tests/bench/table/door_server_directory.h"
#include "tests/bench/table/measures.h"
#include "tests/bench/table/process_cost.h"
#include "tests/bench/table/program_run.h"
#include "tests/bench/table/scratch_directory.h"

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;

// The wait measured; the door gives up after 10 s, so the lock is held for less.
constexpr int wait_seconds = 5;
// Time for the door to reach the lock after it has answered the start-up.
constexpr int settle_ms = 300;

// SIDERIX.DAT of `directory` locked whole and exclusive by this process until it
// goes (a lock of the file's record-lock kind, which every door's lock conflicts
// with, of whichever kind that is).
class HeldStoreLock {
  public:
    explicit HeldStoreLock(const std::string& path)
        : fd_(::open(path.c_str(), O_RDWR | O_CLOEXEC)) {
        struct flock whole {};
        whole.l_type = F_WRLCK;
        whole.l_whence = SEEK_SET;
        if (fd_ < 0 || ::fcntl(fd_, F_SETLK, &whole) != 0)
            throw std::runtime_error("cannot lock " + path);
    }
    ~HeldStoreLock() { release(); }
    HeldStoreLock(const HeldStoreLock&) = delete;
    HeldStoreLock& operator=(const HeldStoreLock&) = delete;
    void release() {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

  private:
    int fd_;
};

}  // namespace

std::vector<TableRow> measure_lock_wait() {
    require_socket_activate();
    ScratchDirectory directory;
    prepare_door_directory(directory);
    directory.write("SIDERIX.DAT", encode_record({"Sysop Local", 0, 0}));
    auto listener = listener_for(directory, {SIDERIX_BINARY, "1"});
    HeldStoreLock lock(directory.file("SIDERIX.DAT"));

    pid_t sleeper = -1;
    {
        Command sleep_command{{"sleep", std::to_string(wait_seconds + 60)}, directory.path(), {}};
        int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        sleeper = start_command(sleep_command, null, null, {}, false);
        ::close(null);
    }
    std::string failure;
    ProcessCost door_before{}, sleep_before{}, door_after{}, sleep_after{};
    double elapsed = 0;
    rlogin_test::Client caller(listener->connect());
    try {
        if (!caller.send(rlogin_test::startup(door_server_credentials, "Waiting Caller", "ansi")) ||
            !caller.wait_for_bytes(1))
            throw std::runtime_error("the door did not answer the start-up");
        std::this_thread::sleep_for(std::chrono::milliseconds(settle_ms));
        std::vector<pid_t> doors = rlogin_test::processes_in({SIDERIX_BINARY}, directory.path());
        if (doors.size() != 1)
            throw std::runtime_error(std::to_string(doors.size()) + " doors, not one");
        door_before = cost_of(doors[0]);
        sleep_before = cost_of(sleeper);
        Clock::time_point start = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(wait_seconds));
        door_after = cost_of(doors[0]);
        sleep_after = cost_of(sleeper);
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        // Anything after the start-up's NUL would be the title, come without the lock.
        caller.wait_for_bytes(2, 50);
        if (caller.received() != std::string(1, '\0') || caller.closed_by_door())
            throw std::runtime_error("the door did not wait for the lock");
        lock.release();
        if (caller.wait_for("ANY KEY") == std::string::npos)
            throw std::runtime_error("the door did not go on to the title once the lock was free");
    } catch (const std::exception& error) {
        failure = error.what();
    }
    caller.reset();
    ::kill(sleeper, SIGKILL);
    wait_for_end(sleeper, 5000);
    if (!failure.empty())
        throw std::runtime_error(failure);

    std::string against = "sleep, the same " + std::to_string(wait_seconds) + " s";
    return {
        {"door waiting for the store's lock: CPU s per s",
         (door_after.cpu_seconds - door_before.cpu_seconds) / elapsed, against,
         (sleep_after.cpu_seconds - sleep_before.cpu_seconds) / elapsed},
        {"door waiting for the store's lock: wake-ups (voluntary context switches) per s",
         static_cast<double>(door_after.voluntary - door_before.voluntary) / elapsed, against,
         static_cast<double>(sleep_after.voluntary - sleep_before.voluntary) / elapsed},
    };
}

}  // namespace bench
