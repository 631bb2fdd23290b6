// The caller's keys from his line: his bytes through the key decoder, so that a
// cursor or function key of his terminal is one key, and the short wait that tells
// his Escape key from the first byte of such a key.
#pragma once

#include <string>
#include <vector>

#include "terminal/key_decoder.h"

namespace platform {
class SerialLine;
}

// How long an ESC waits for the rest of a sequence before it is the Escape key. A
// terminal sends a key's sequence in one write; what can part its bytes is the way
// there: a slow serial line (a byte every 33 ms at 300 bits per second), a USB
// adapter's latency timer (16 ms), a relay that forwards a byte at a time, a late
// packet on a busy network. An Escape key alone does nothing at any prompt, and a
// byte other than "[" or "O" after it ends the wait at once, so a long wait costs
// the caller nothing he can see; a short one would break his keys into letters.
constexpr double escape_wait_seconds = 0.25;

// The caller's keys across reads: a sequence may come in pieces over several.
class CallerKeys {
  public:
    // The caller's next key from `line` at session time `now`, or "" when no whole
    // key has come yet: one byte for an ordinary key, the sequence's bytes for a key
    // that sends one.
    std::string next_key(platform::SerialLine& line, double now);
    // Milliseconds from `now` until a waiting ESC must be looked at again, or -1
    // when none waits.
    int wait_ms(double now) const;

  private:
    bool escape_wait_over(double now) const;

    KeyDecoder decoder_;
    std::vector<std::string> decoded_;  // keys decoded and not yet taken, oldest first
    double escape_since_ = 0;           // session time at which the waiting ESC came
};
