// Writing to the caller's line without ever blocking for long: the one write loop
// of the terminal line and the socket line.
//
// The descriptor is written without waiting; when it is full the loop waits for room
// in slices while the line has carrier, and gives up on a caller who takes no byte
// for a long time. Without carrier, or once the run has been asked to end or has hung
// up, what is left is dropped: closing must not wait for a caller who takes nothing.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string_view>

namespace platform {

class SerialLine;

// One attempt to put bytes on descriptor `fd` without waiting: the count taken, or
// -1 with errno set.
using PutBytes = ssize_t (*)(int fd, std::string_view bytes);
// write(): for a descriptor of the line's own, opened non-blocking.
ssize_t write_bytes(int fd, std::string_view bytes);
// send() with MSG_DONTWAIT: for a socket whose file description is shared.
ssize_t send_bytes(int fd, std::string_view bytes);
// send() with MSG_DONTWAIT and MSG_NOSIGNAL: a caller gone is EPIPE, never SIGPIPE.
ssize_t send_bytes_quietly(int fd, std::string_view bytes);

enum class LineWrite {
    written,       // every byte was taken
    dropped,       // the rest was dropped: no carrier, the run is ending, or the deadline came
    far_end_gone,  // hang-up, reset or end of the device: the line has no carrier now
};

// Put all of `bytes` on `fd` through `put`, asking `line` for carrier while it waits;
// past `deadline` (the session's next deadline) it waits for room no more and drops
// the rest, since the watch that follows ends the session.
// A passing EIO is retried by the one retry policy (platform/device_retry.h); a line that takes no
// byte for 30 seconds is error 24; other failures are thrown as their error codes.
LineWrite write_to_line(SerialLine& line, int fd, std::string_view bytes, PutBytes put,
                        std::chrono::steady_clock::time_point deadline);

}  // namespace platform
