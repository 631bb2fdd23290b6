// The bounded wait for the door's last bytes to be taken.
#include "platform/linux/line_delivery.h"

#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cmath>

#include "platform/linux/wait_wakeup.h"
#include "platform/process.h"

namespace platform {
namespace {

// The pace of the slowest board the linger allows for. WWIV's pump, one byte per
// wake-up, was measured moving some 8 bytes a millisecond; a quarter of that leaves
// room for a busy machine. The closing screen (some 700 bytes) then lingers 350 ms.
constexpr double board_bytes_per_ms = 2;
// No wait lasts longer than this: a reader who takes nothing is not waited for.
constexpr int longest_delivery_ms = 2000;
// How often a wait on a pipe or socket looks at what is left.
constexpr int look_interval_ms = 5;

// The device numbers of pseudo-terminal slaves: Unix 98 ptys (/dev/pts/N, majors
// 136-143) and the old BSD ones (/dev/ttyp0 ..., major 3).
bool pseudo_terminal_slave(const struct stat& st) {
    if (!S_ISCHR(st.st_mode))
        return false;
    unsigned int m = major(st.st_rdev);
    return (m >= 136 && m <= 143) || m == 3;
}

// The bytes still to be taken on `fd`, or -1 when it cannot tell.
int untaken(int fd, OutputReader reader) {
    int bytes = 0;
    unsigned long request = reader == OutputReader::pipe ? FIONREAD : SIOCOUTQ;
    return ::ioctl(fd, request, &bytes) == 0 ? bytes : -1;
}

bool ending_now() {
    return hangup_signalled() || termination_signalled();
}

}  // namespace

OutputReader output_reader(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return OutputReader::unknown;
    if (S_ISFIFO(st.st_mode))
        return OutputReader::pipe;
    if (S_ISSOCK(st.st_mode))
        return OutputReader::socket;
    if (pseudo_terminal_slave(st))
        return OutputReader::pseudo_terminal;
    return OutputReader::unknown;
}

double PtyBacklog::left_at(Clock::time_point now) const {
    double since_ms = std::chrono::duration<double, std::milli>(now - last_write_).count();
    return std::max(0.0, bytes_ - std::max(0.0, since_ms) * board_bytes_per_ms);
}

void PtyBacklog::wrote(std::size_t bytes, Clock::time_point now) {
    bytes_ = left_at(now) + static_cast<double>(bytes);
    last_write_ = now;
}

int PtyBacklog::linger_ms(Clock::time_point now) const {
    return static_cast<int>(std::ceil(left_at(now) / board_bytes_per_ms));
}

void deliver_written(int hangup_fd, int out_fd, OutputReader reader, const PtyBacklog& backlog) {
    using Clock = PtyBacklog::Clock;
    bool pty = reader == OutputReader::pseudo_terminal;
    if (!pty && reader != OutputReader::pipe && reader != OutputReader::socket)
        return;
    Clock::time_point start = Clock::now();
    // A pseudo-terminal lingers, and a pipe waits, as long as a slow board would take
    // to move what is left; a socket's queue drains at the network's pace.
    int longest = longest_delivery_ms;
    if (pty)
        longest = std::min(backlog.linger_ms(start), longest_delivery_ms);
    else if (reader == OutputReader::pipe)
        longest = std::min(
            static_cast<int>(std::ceil(std::max(untaken(out_fd, reader), 0) / board_bytes_per_ms)),
            longest_delivery_ms);
    Clock::time_point give_up = start + std::chrono::milliseconds(longest);
    // A signal that ends nothing (a resize of the sysop's window) does not end the
    // wait either; one that ends the run does, and so does a hang-up.
    for (Clock::time_point now = start; now < give_up; now = Clock::now()) {
        if (ending_now() || (!pty && untaken(out_fd, reader) <= 0))
            return;
        int left =
            static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(give_up - now).count());
        int slice = pty ? left : std::min(left, look_interval_ms);
        if (sleep_unless_hung_up(out_fd, slice) == SleepEnd::hung_up)
            return;
        if (hangup_fd != out_fd && sleep_unless_hung_up(hangup_fd, 0) == SleepEnd::hung_up)
            return;
    }
}

}  // namespace platform
