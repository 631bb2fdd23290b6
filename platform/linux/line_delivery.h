// Delivering what the door wrote before it ends: a board may stop relaying the
// door's output the moment the door has gone, so the line waits, bounded, until
// its last bytes can have been taken.
//
// What the door can learn depends on the descriptor it writes. A pipe says how many
// bytes its reader has not read yet (FIONREAD), and a socket how many are still in
// the kernel's send queue (SIOCOUTQ): the wait lasts until that is none, on a pipe
// no longer than a slow board would take to read them (a reader that reads only
// once the door has ended is not kept waiting long), on a socket up to 2 s. A
// pseudo-terminal's slave learns nothing of the master's reading (measured on
// Linux 7.3: TIOCOUTQ says 0, tcdrain returns at once and poll reports room with
// 11 KiB unread), so there the line lingers after its last write as long as a slow
// board would take to move what is left, and no longer. Every wait ends at once when
// the line hangs up or a signal comes: a caller who has gone is let go as quickly as
// ever.
#pragma once

#include <chrono>
#include <cstddef>

namespace platform {

// What the door can tell of the reading of descriptor `fd`.
enum class OutputReader {
    unknown,          // a file, a serial device (whose close drains it), anything else
    pipe,             // FIONREAD: bytes its reader has not read
    socket,           // SIOCOUTQ: bytes not yet sent and acknowledged
    pseudo_terminal,  // the slave end: nothing; the linger stands in for it
};
OutputReader output_reader(int fd);

// The bytes written to a pseudo-terminal that a slow board may not have moved yet,
// supposing it moves at least `board_bytes_per_ms`: each write adds to the backlog,
// and it shrinks at that pace while nothing is written. A key of the caller's
// answers what he has seen: what came before it has reached him.
class PtyBacklog {
  public:
    using Clock = std::chrono::steady_clock;
    void wrote(std::size_t bytes, Clock::time_point now);
    void caller_answered() { bytes_ = 0; }
    // How long from `now` until the backlog has gone, in milliseconds.
    int linger_ms(Clock::time_point now) const;

  private:
    double left_at(Clock::time_point now) const;
    double bytes_ = 0;  // the backlog at last_write_
    Clock::time_point last_write_{};
};

// Wait until what was written to `out_fd` (read as `reader` says) has been taken,
// or, on a pseudo-terminal, for `backlog`'s linger; never longer than the bound, and
// not at all past a hang-up of `hangup_fd` or `out_fd`, or a signal that ends the
// run.
void deliver_written(int hangup_fd, int out_fd, OutputReader reader, const PtyBacklog& backlog);

}  // namespace platform
