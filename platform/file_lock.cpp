// Whole-file locks, waited for asleep.
//
// A blocking F_OFD_SETLKW sleeps in the kernel's queue for the lock, which is what a
// fair wait needs, but nothing ends it but the lock or a signal. The door must also
// give up at its bound and when the caller hangs up, which a signal does not always
// tell (a socket's caller closing is seen only by a poll). So a thread of its own
// makes the blocking call, and the door's thread sleeps in one ppoll on that
// thread's "done" descriptor, the caller's line and the bound. The ending signals
// (SIGHUP, SIGPIPE, SIGTERM, SIGINT) are blocked but inside ppoll, so one that comes
// between a look at their flags and the sleep still ends the sleep. The waiting
// thread has every signal blocked but its own cancel signal, which interrupts its
// call when the door gives up. No one of them wakes while nothing happens.
#include "platform/file_lock.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <utility>

#include "platform/door_error.h"
#include "platform/dos_path.h"
#include "platform/process.h"
#include "platform/serial_line.h"
#include "platform/system_call.h"

namespace platform {
namespace {

struct flock whole_file(short type) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 0;  // to the end of the file, however long it grows
    fl.l_pid = 0;  // open file description locks ask for 0
    return fl;
}

// The signal that interrupts the waiting thread's call: its handler does nothing and
// is installed without SA_RESTART, so the call fails with EINTR.
int cancel_signal() {
    return SIGRTMIN;
}

void on_cancel(int) {}

constexpr std::size_t waiter_stack_size = 64 * 1024;

void install_cancel_handler() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action {};
        action.sa_handler = on_cancel;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;
        ::sigaction(cancel_signal(), &action, nullptr);
    });
}

// What the door's thread and the waiting thread share. Each lets go of it when it
// is done with it; the last to do so frees it, so that a waiting thread that is
// left behind (below) never uses what is gone.
struct WaitState {
    int fd = -1;  // the waiting thread's own descriptor of the store's open file
    short type = F_WRLCK;
    int done = -1;  // an eventfd, readable once the thread has ended its wait
    std::atomic<bool> stop{false};
    std::atomic<int> result{ECANCELED};
    std::atomic<bool> taken{false};  // the door has the lock that was granted
    std::atomic<int> holders{2};
};

void let_go(WaitState* state) {
    if (--state->holders == 0) {
        // A lock granted after the door gave up is released, not left to the file.
        if (state->result == 0 && !state->taken)
            unlock_whole_file(state->fd);
        ::close(state->fd);
        ::close(state->done);
        delete state;
    }
}

// A thread that waits in the kernel's queue for a lock on `fd` and tells through
// done_fd() that it has ended. Given up before the lock comes, it is interrupted and
// joined; a lock it was granted meanwhile is released again. It waits on a
// descriptor of its own for the same open file (whose lock it is): should it not
// end when told (a call that a signal cannot interrupt), the door leaves it behind
// and goes on, and it releases the lock itself once it is granted.
class LockWaiter {
  public:
    LockWaiter(int fd, const std::string& path, short type) : fd_(fd) {
        install_cancel_handler();
        auto* state = new WaitState;
        state->type = type;
        state->fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        state->done = ::eventfd(0, EFD_CLOEXEC);
        if (state->fd < 0 || state->done < 0) {
            int err = errno;
            state->holders = 1;
            let_go(state);
            throw_errno(err, "cannot lock", shown_path(path));
        }
        // The thread starts with every signal blocked, so that the door's own signals
        // reach the door's thread, and then takes only its cancel signal. Its stack
        // is small: it makes one system call.
        sigset_t all, previous;
        sigfillset(&all);
        ::pthread_sigmask(SIG_SETMASK, &all, &previous);
        pthread_attr_t attributes;
        ::pthread_attr_init(&attributes);
        ::pthread_attr_setstacksize(&attributes, waiter_stack_size);
        int err = ::pthread_create(&thread_, &attributes, &LockWaiter::run, state);
        ::pthread_attr_destroy(&attributes);
        ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        if (err != 0) {
            state->holders = 1;
            let_go(state);
            throw_errno(err, "cannot lock", shown_path(path));
        }
        state_ = state;
    }
    ~LockWaiter() {
        if (state_ != nullptr && finish() == 0)
            unlock_whole_file(fd_);
    }
    LockWaiter(const LockWaiter&) = delete;
    LockWaiter& operator=(const LockWaiter&) = delete;

    int done_fd() const { return state_->done; }

    // Stop the wait unless it has ended, and join the thread: 0 when the lock was
    // granted (the door has it now), else the errno of the call (ECANCELED when it
    // was stopped).
    int finish() {
        WaitState* state = std::exchange(state_, nullptr);
        state->stop = true;
        // The signal may come just before the thread enters its call, and then finds
        // nothing to interrupt: it is sent again until the thread has ended, for at
        // most two seconds.
        pollfd p{state->done, POLLIN, 0};
        bool ended = ::poll(&p, 1, 0) > 0;
        for (int tries = 0; !ended && tries < 200; ++tries) {
            ::pthread_kill(thread_, cancel_signal());
            ended = ::poll(&p, 1, 10) > 0;
        }
        int result = ECANCELED;
        if (ended) {
            ::pthread_join(thread_, nullptr);
            result = state->result;
            state->taken = result == 0;
        } else {
            ::pthread_detach(thread_);
        }
        let_go(state);
        return result;
    }

  private:
    static void* run(void* shared) {
        auto* state = static_cast<WaitState*>(shared);
        sigset_t cancel;
        sigemptyset(&cancel);
        sigaddset(&cancel, cancel_signal());
        ::pthread_sigmask(SIG_UNBLOCK, &cancel, nullptr);
        for (;;) {
            if (state->stop) {
                state->result = ECANCELED;
                break;
            }
            struct flock fl = whole_file(state->type);
            if (::fcntl(state->fd, F_OFD_SETLKW, &fl) == 0) {
                state->result = 0;
                break;
            }
            if (errno != EINTR) {
                state->result = errno;
                break;
            }
        }
        std::uint64_t one = 1;
        ssize_t ignored = ::write(state->done, &one, sizeof one);
        (void)ignored;
        let_go(state);
        return nullptr;
    }

    int fd_;
    WaitState* state_ = nullptr;
    pthread_t thread_{};
};

// Blocks the signals that end a run while it lives; ppoll opens them for its sleep.
class EndingSignalsBlocked {
  public:
    EndingSignalsBlocked() {
        sigset_t ending;
        sigemptyset(&ending);
        for (int sig : {SIGHUP, SIGPIPE, SIGTERM, SIGINT}) sigaddset(&ending, sig);
        ::pthread_sigmask(SIG_BLOCK, &ending, &open_);
    }
    ~EndingSignalsBlocked() { ::pthread_sigmask(SIG_SETMASK, &open_, nullptr); }
    EndingSignalsBlocked(const EndingSignalsBlocked&) = delete;
    EndingSignalsBlocked& operator=(const EndingSignalsBlocked&) = delete;
    const sigset_t* open() const { return &open_; }

  private:
    sigset_t open_;
};

[[noreturn]] void give_up(const std::string& path, const char* why) {
    throw DoorError(error_code::permission_denied, "cannot lock", shown_path(path), why);
}

}  // namespace

void lock_whole_file(int fd, const std::string& path, LockKind kind,
                     std::chrono::milliseconds longest_wait, SerialLine* caller_line) {
    short type = kind == LockKind::shared ? F_RDLCK : F_WRLCK;
    struct flock fl = whole_file(type);
    if (retry_on_eintr([&] { return ::fcntl(fd, F_OFD_SETLK, &fl); }) == 0)
        return;
    if (errno != EACCES && errno != EAGAIN)
        throw_errno(errno, "cannot lock", shown_path(path));

    auto deadline = std::chrono::steady_clock::now() + longest_wait;
    EndingSignalsBlocked blocked;
    LockWaiter waiter(fd, path, type);
    // Only a hang-up is watched for on the line (POLLHUP and POLLERR come unasked,
    // POLLRDHUP is a socket's caller closing): his keys stay for the read after the
    // lock. A line that shows a hang-up but still has carrier (bytes he sent before
    // it wait unread) would show it at once again: it is not watched any more.
    bool watch_line = caller_line != nullptr;
    int tick_ms = caller_line != nullptr ? caller_line->carrier_tick_ms() : 0;
    for (;;) {
        if (termination_signalled() || hangup_signalled())
            give_up(path, "the wait for another node was ended by a signal");
        if (caller_line != nullptr && !caller_line->carrier())
            give_up(path, "the wait for another node was ended by a hang-up");
        auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            give_up(path, "another node holds it locked");
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
        if (tick_ms > 0)
            left = std::min(left, std::chrono::milliseconds(tick_ms));
        timespec timeout{static_cast<time_t>(left.count() / 1000),
                         static_cast<long>(left.count() % 1000) * 1000000L};
        int line_fd = watch_line ? caller_line->wait_fd() : -1;
        pollfd fds[2] = {{waiter.done_fd(), POLLIN, 0}, {line_fd, POLLRDHUP, 0}};
        int ready = ::ppoll(fds, line_fd >= 0 ? 2 : 1, &timeout, blocked.open());
        if (ready < 0 && errno != EINTR)
            throw_errno(errno, "cannot lock", shown_path(path));
        if (ready > 0 && fds[0].revents != 0) {
            int err = waiter.finish();
            if (err != 0)
                throw_errno(err, "cannot lock", shown_path(path));
            return;
        }
        if (ready > 0 && line_fd >= 0 && fds[1].revents != 0)
            watch_line = false;
    }
}

void unlock_whole_file(int fd) {
    struct flock fl = whole_file(F_UNLCK);
    ::fcntl(fd, F_OFD_SETLK, &fl);
}

}  // namespace platform
