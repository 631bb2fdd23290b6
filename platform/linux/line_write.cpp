// The bounded write loop of the caller's line.
#include "platform/linux/line_write.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "platform/door_error.h"
#include "platform/process.h"
#include "platform/serial_line.h"

namespace platform {
namespace {

// A passing EIO is retried this many times, a short pause apart, while carrier holds.
constexpr int io_error_retries = 3;
constexpr int io_error_pause_ms = 20;
// A line that takes no byte for this long while carrier holds is a device timeout.
constexpr int write_stall_limit_ms = 30000;
constexpr int write_wait_slice_ms = 1000;

}  // namespace

ssize_t write_bytes(int fd, std::string_view bytes) {
    return ::write(fd, bytes.data(), bytes.size());
}

ssize_t send_bytes(int fd, std::string_view bytes) {
    return ::send(fd, bytes.data(), bytes.size(), MSG_DONTWAIT);
}

ssize_t send_bytes_quietly(int fd, std::string_view bytes) {
    return ::send(fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
}

LineWrite write_to_line(SerialLine& line, int fd, std::string_view bytes, PutBytes put) {
    int io_errors = 0;
    int stalled_ms = 0;  // waited for room since the last byte was taken
    while (!bytes.empty()) {
        ssize_t n = put(fd, bytes);
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            stalled_ms = 0;
            continue;
        }
        int err = n < 0 ? errno : EAGAIN;
        if (err == EINTR)
            continue;
        if (err == EAGAIN || err == EWOULDBLOCK) {
            // The line is full. Without carrier the rest is dropped: the caller's
            // next carrier check ends the session. So it is when the run has been
            // asked to end or has hung up.
            if (!line.carrier() || termination_signalled() || hangup_signalled())
                return LineWrite::dropped;
            if (stalled_ms >= write_stall_limit_ms)
                throw DoorError(error_code::device_timeout, "serial line write stalled");
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, write_wait_slice_ms) == 0)
                stalled_ms += write_wait_slice_ms;
            continue;
        }
        if (err == EPIPE || err == ECONNRESET || err == ENOTCONN || err == ETIMEDOUT ||
            err == ENXIO || err == EBADF)
            return LineWrite::far_end_gone;
        if (err == EIO) {
            // A hung-up terminal answers EIO for good; a line that still has its
            // caller may give a passing one, which is tried again a few times.
            if (!line.carrier())
                return LineWrite::far_end_gone;
            if (++io_errors <= io_error_retries) {
                ::poll(nullptr, 0, io_error_pause_ms);
                continue;
            }
        }
        throw_errno(err, "serial line write");
    }
    return LineWrite::written;
}

}  // namespace platform
