// Advisory locks on a whole file shared by several doors: shared for those that
// only read, exclusive for one that writes.
//
// The locks are open file description locks (F_OFD_SETLK), owned by the open file
// rather than by the process, so that a thread of the door can wait for one on the
// door's behalf. On Linux they conflict with classic fcntl record locks, which older
// copies of the door take on the same file, so old and new doors still keep each
// other out. A door that must wait sleeps in the kernel's queue for the lock; the
// wait ends when the lock is granted, at its bound, when the run is asked to end or
// hangs up, or when the caller's line loses its caller.
#pragma once

#include <chrono>
#include <string>

namespace platform {

class SerialLine;

enum class LockKind {
    shared,     // readers together
    exclusive,  // one writer alone
};

// Lock all of open file `fd` (host path `path`, for the words of a failure) as
// `kind`, replacing a lock the door holds on it already. Waits at most
// `longest_wait`, and not at all once the run has been asked to end or has hung up,
// or once `caller_line` (when given) has lost its caller; then fails with 70, as an
// access to a locked file does.
void lock_whole_file(int fd, const std::string& path, LockKind kind,
                     std::chrono::milliseconds longest_wait, SerialLine* caller_line);
// Release the door's lock on `fd`, if it holds one.
void unlock_whole_file(int fd);

}  // namespace platform
