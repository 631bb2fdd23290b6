// Signals that end a run, and the one wait of the read loops.
//
// The wait is one poll on the sysop's console and the caller's line. A key, the
// caller's bytes, his hang-up (on a pseudo-terminal, standard I/O or a socket) and
// every signal end it at once, so a read loop may wait up to its next deadline; only
// a serial port with modem signals bounds it by the line's carrier tick.
//
// The handlers only set flags: the loops look at them between steps and end the
// run through the ordinary closing, so nothing is lost and the terminal is given
// back. They are installed without SA_RESTART, so a signal also ends a wait at once.
// Each handler also writes a byte to a pipe that every wait polls, so a signal that
// comes after the loop last looked at the flags, but before the wait began, still
// ends that wait at once. (A self-pipe rather than ppoll's signal mask, which
// qemu-user does not honour for 32-bit ARM programs.)
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/console.h"
#include "platform/linux/console_input.h"
#include "platform/linux/wait_wakeup.h"
#include "platform/process.h"
#include "platform/serial_line.h"
#include "platform/system_call.h"

namespace platform {
namespace {

volatile sig_atomic_t hangup_flag = 0;
volatile sig_atomic_t termination_flag = 0;
// The pipe that wakes the wait: [0] polled and drained by it, [1] written by the
// handlers; -1 before the handlers are installed.
int wakeup_pipe[2] = {-1, -1};

// Write all of `text` to `fd`; a stream that takes nothing more loses the rest.
void write_out(int fd, std::string_view text) {
    while (!text.empty()) {
        ssize_t n = retry_on_eintr([&] { return ::write(fd, text.data(), text.size()); });
        if (n <= 0)
            return;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

void on_hangup(int) {
    hangup_flag = 1;
    wake_the_wait();
}
void on_termination(int) {
    termination_flag = 1;
    wake_the_wait();
}

// Take every byte the handlers have written: the signals they stand for are in the
// flags, which the loops look at after the wait.
void drain_wakeups() {
    char bytes[64];
    while (::read(wakeup_pipe[0], bytes, sizeof bytes) > 0) {
    }
}

void catch_signal(int sig, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    ::sigaction(sig, &action, nullptr);
}

constexpr short hang_up_events = POLLHUP | POLLERR | POLLNVAL;

// Whether `file` is the stream JOURNAL_STREAM names: its device and inode in
// decimal, "device:inode", as systemd sets it for a service whose standard output
// or error it connects to the journal. Inherited by a program whose standard
// error leads elsewhere, it names another file, which the comparison tells.
bool named_journal_stream(const struct stat& file) {
    const char* named = std::getenv("JOURNAL_STREAM");
    if (named == nullptr)
        return false;
    std::string text = named;
    std::size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == text.size() ||
        text.find_first_not_of("0123456789:") != std::string::npos ||
        text.find(':', colon + 1) != std::string::npos)
        return false;
    errno = 0;
    unsigned long long device = std::strtoull(text.c_str(), nullptr, 10);
    unsigned long long inode = std::strtoull(text.c_str() + colon + 1, nullptr, 10);
    return errno == 0 && device == static_cast<unsigned long long>(file.st_dev) &&
           inode == static_cast<unsigned long long>(file.st_ino);
}

// Whether `file` is the null device, which takes every line and keeps none.
bool null_device(const struct stat& file) {
    struct stat null_file;
    return S_ISCHR(file.st_mode) && ::stat("/dev/null", &null_file) == 0 &&
           S_ISCHR(null_file.st_mode) && file.st_rdev == null_file.st_rdev;
}

}  // namespace

void wake_the_wait() {
    if (wakeup_pipe[1] < 0)
        return;
    int saved = errno;
    ssize_t ignored = ::write(wakeup_pipe[1], "", 1);  // a full pipe wakes the wait already
    (void)ignored;
    errno = saved;
}

void install_signal_handlers() {
    if (wakeup_pipe[0] < 0 && ::pipe2(wakeup_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        wakeup_pipe[0] = wakeup_pipe[1] = -1;
    catch_signal(SIGHUP, on_hangup);
    catch_signal(SIGPIPE, on_hangup);
    catch_signal(SIGTERM, on_termination);
    catch_signal(SIGINT, on_termination);
    // Ignored, a write past the file-size limit fails with EFBIG, a full disk for
    // the error trap, instead of ending the program where it stands.
    ::signal(SIGXFSZ, SIG_IGN);
}

SleepEnd sleep_unless_hung_up(int fd, int timeout_ms) {
    pollfd fds[2];
    nfds_t count = 0;
    // No events asked: only a hang-up or a failure of `fd` is reported.
    fds[count++] = pollfd{fd, 0, 0};
    if (wakeup_pipe[0] >= 0)
        fds[count++] = pollfd{wakeup_pipe[0], POLLIN, 0};
    int ready = ::poll(fds, count, std::max(timeout_ms, 0));
    if (wakeup_pipe[0] >= 0)
        drain_wakeups();
    if (ready == 0)
        return SleepEnd::ran_its_time;
    return ready > 0 && (fds[0].revents & hang_up_events) != 0 ? SleepEnd::hung_up
                                                               : SleepEnd::signalled;
}

bool hangup_signalled() {
    return hangup_flag != 0;
}
bool termination_signalled() {
    return termination_flag != 0;
}

void wait_for_input(SerialLine* line, int timeout_ms) {
    if (console_keys_queued() || (line != nullptr && line->input_waiting()))
        return;
    pollfd fds[3];
    nfds_t count = 0;
    int console_fd = console_wait_fd();
    if (console_fd >= 0)
        fds[count++] = pollfd{console_fd, POLLIN, 0};
    int line_fd = line != nullptr ? line->wait_fd() : -1;
    // A line that offers no descriptor has lost its caller (perhaps just now, in the
    // look for input above): nothing can come, and the carrier check that follows
    // every wait ends the session. Sleeping on the console alone would miss it.
    if (line != nullptr && line_fd < 0)
        return;
    if (line_fd >= 0)
        fds[count++] = pollfd{line_fd, POLLIN, 0};
    // A hang-up wakes the poll, except on a line whose carrier only asking the port
    // tells: there the wait lasts no longer than that line's tick.
    int tick_ms = line != nullptr ? line->carrier_tick_ms() : 0;
    if (tick_ms > 0)
        timeout_ms = std::min(timeout_ms, tick_ms);
    timeout_ms = std::max(timeout_ms, 0);
    nfds_t waited_on = count;
    if (wakeup_pipe[0] >= 0)
        fds[count++] = pollfd{wakeup_pipe[0], POLLIN, 0};
    // A signal ends the wait through the pipe, or early with EINTR.
    int ready = ::poll(count > 0 ? fds : nullptr, count, timeout_ms);
    if (wakeup_pipe[0] >= 0)
        drain_wakeups();
    if (ready <= 0)
        return;
    for (nfds_t i = 0; i < waited_on; ++i) {
        if ((fds[i].revents & hang_up_events) == 0)
            continue;
        // A hung-up descriptor would report itself at once on every wait. The line
        // now says it has no carrier (and offers no descriptor), which ends the
        // session; a console whose terminal has gone ends the run like SIGTERM,
        // since no one is left to type at it.
        if (fds[i].fd == line_fd) {
            line->carrier();
        } else {
            console_terminal_lost();
            termination_flag = 1;
        }
    }
}

void write_standard_output(std::string_view text) {
    write_out(STDOUT_FILENO, text);
}

void write_standard_error(std::string_view text) {
    write_out(STDERR_FILENO, text);
}

ErrorStream standard_error_stream() {
    struct stat file;
    if (::fstat(STDERR_FILENO, &file) != 0 || null_device(file))
        return ErrorStream::discarded;
    if (named_journal_stream(file))
        return ErrorStream::journal;
    return S_ISFIFO(file.st_mode) || S_ISSOCK(file.st_mode) ? ErrorStream::relay
                                                            : ErrorStream::readable;
}

}  // namespace platform
