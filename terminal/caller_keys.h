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

// The answers a caller can type: a burst at once (a paste, a typist ahead of a slow
// screen), then a steady rate above any typist's and any key's auto-repeat. A key
// that starts an answer costs the door a screen of output; keys beyond the rate
// come from a program sending as fast as it can, and are read and dropped whole (a
// cursor key's sequence with its first byte), so that it gets no more screens than
// a caller could ask for.
constexpr double answer_burst = 32;
constexpr double answers_per_second = 20;

// Whether a key taken is the first of an answer (held to the rate above) or one
// more of an answer under way (a long line's next character, never dropped).
enum class KeyUse { within_answer, starts_answer };

// The caller's keys across reads: a sequence may come in pieces over several.
class CallerKeys {
  public:
    // The caller's next key from `line` at session time `now`, or "" when no whole
    // key has come yet: one byte for an ordinary key, the sequence's bytes for a key
    // that sends one.
    std::string next_key(platform::SerialLine& line, double now,
                         KeyUse use = KeyUse::within_answer);
    // Milliseconds from `now` until a waiting ESC must be looked at again, or the
    // rest below ends; -1 when neither waits.
    int wait_ms(double now) const;
    // Whether the line is left unread at `now`: after a pass that dropped keys
    // beyond the allowance, until it gives an answer again. A program that floods
    // the door then waits on its full connection instead of having the door read
    // and drop its keys as fast as it sends them, a core's worth of work.
    // A clock set back ends the rest rather than drawing it out.
    bool resting(double now) const {
        return now < resting_until_ && resting_until_ - now <= 1 / answers_per_second;
    }

  private:
    bool escape_wait_over(double now) const;
    int take_bytes(platform::SerialLine& line, double now);
    bool within_allowance(double now);

    KeyDecoder decoder_;
    std::vector<std::string> decoded_;  // keys decoded and not yet taken, oldest first
    double escape_since_ = 0;           // session time at which the waiting ESC came
    double allowance_ = answer_burst;   // answers that may be started now
    double allowance_at_ = -1;          // session time of the allowance; -1 before the first key
    double resting_until_ = -1;         // session time until which the line is left unread
};
