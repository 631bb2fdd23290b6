// The bounded write loop of the caller's line.
#include "platform/linux/line_write.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "platform/device_retry.h"
#include "platform/door_error.h"
#include "platform/process.h"
#include "platform/serial_line.h"
#include "platform/system_call.h"

namespace platform {
namespace {

// A passing EIO is tried again by the retry policy after this pause.
constexpr int io_error_pause_ms = 20;
// A line that takes no byte for this long while carrier holds is a device timeout.
constexpr int write_stall_limit_ms = 30000;
constexpr int write_wait_slice_ms = 1000;

// Bytes sent but still queued in the device or socket, or -1 where it cannot tell
// (a pipe; a pseudo-terminal always says 0).
int output_queued(int fd) {
    int queued = 0;
    return ::ioctl(fd, TIOCOUTQ, &queued) == 0 ? queued : -1;
}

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

namespace {

// Put bytes on `fd` until none are left, taking off what has gone; a passing EIO
// is thrown as 57 with the rest still in `bytes`, for the retry policy.
LineWrite write_some(SerialLine& line, int fd, std::string_view& bytes, PutBytes put,
                     std::chrono::steady_clock::time_point deadline) {
    int stalled_ms = 0;  // waited for room since the last byte was taken
    while (!bytes.empty()) {
        ssize_t n = retry_on_eintr([&] { return put(fd, bytes); });
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            stalled_ms = 0;
            continue;
        }
        int err = n < 0 ? errno : EAGAIN;
        if (err == EAGAIN || err == EWOULDBLOCK) {
            // The line is full. Without carrier the rest is dropped: the caller's
            // next carrier check ends the session. So it is when the run has been
            // asked to end or has hung up.
            if (!line.carrier() || termination_signalled() || hangup_signalled())
                return LineWrite::dropped;
            auto now = std::chrono::steady_clock::now();
            if (now >= deadline)
                return LineWrite::dropped;
            if (stalled_ms >= write_stall_limit_ms)
                throw DoorError(error_code::device_timeout, "serial line write stalled");
            int slice = write_wait_slice_ms;
            if (deadline - now < std::chrono::milliseconds(slice))
                slice = static_cast<int>(
                    std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count());
            // A slow line is not a stalled one: at 1200 bits per second a full UART
            // takes half a minute to fall below the level at which poll reports room,
            // but its queue shrinks all the while.
            int queued = output_queued(fd);
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, slice) == 0) {
                if (queued > 0 && output_queued(fd) < queued)
                    stalled_ms = 0;
                else
                    stalled_ms += slice;
            }
            continue;
        }
        if (err == EPIPE || err == ECONNRESET || err == ENOTCONN || err == ETIMEDOUT ||
            err == ENXIO || err == EBADF)
            return LineWrite::far_end_gone;
        if (err == EIO) {
            // A hung-up terminal answers EIO for good; a line that still has its
            // caller may give a passing one, which the retry policy tries again.
            if (!line.carrier())
                return LineWrite::far_end_gone;
            throw DoorError(error_code::device_io, "serial line write");
        }
        throw_errno(err, "cannot write to", "the caller's line");
    }
    return LineWrite::written;
}

}  // namespace

LineWrite write_to_line(SerialLine& line, int fd, std::string_view bytes, PutBytes put,
                        std::chrono::steady_clock::time_point deadline) {
    LineWrite result = LineWrite::written;
    retry_device_io([&] { result = write_some(line, fd, bytes, put, deadline); },
                    [&] { return line.carrier(); }, [] { ::poll(nullptr, 0, io_error_pause_ms); });
    return result;
}

}  // namespace platform
