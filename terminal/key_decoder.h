// The keys of the caller's terminal, from the bytes it sends: a cursor, editing or
// function key arrives as an escape sequence of several bytes, and is one key.
//
// A sequence is a control sequence of ECMA-48 in the shape terminals send for keys:
// CSI (ESC [) or SS3 (ESC O), then any parameter bytes (0x30-0x3F) and intermediate
// bytes (0x20-0x2F), ended by one final byte (0x40-0x7E): ESC [ A (up), ESC [ 1 ; 5 C
// (Ctrl-right), ESC [ 2 ~ (Insert), ESC [ 1 5 ~ (F5), ESC O P (F1), ESC O H (Home in
// application mode). The Linux console's F1-F5 are ESC [ [ A to ESC [ [ E, whose
// second "[" would be a final byte: there the byte after it ends the key.
//
// A byte outside 0x20-0x7E inside a sequence cuts it short: what came before it is
// one key, and the byte is decoded afresh, so that an Enter or a new ESC is not
// swallowed. An ESC followed by any byte but "[" or "O" is a key of its own (the
// Escape key), and so is that byte. An ESC with nothing after it yet stays open: the
// caller may have pressed Escape, or the rest of a sequence may be on its way, and
// only time tells which; the decoder's user ends the wait (end_escape_wait) once
// nothing has followed for a while. A sequence under way has no such wait: the
// terminal sent its bytes together, and the rest is the same key.
//
// Bytes 0x8F and 0x9B (SS3 and CSI in eight bits) start nothing: terminals send them
// only when asked to, and they are letters of code page 437 and parts of UTF-8 text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The caller's bytes to keys, fed in pieces as they are read; a sequence split
// between pieces decodes as if it came in one.
class KeyDecoder {
  public:
    // The longest key kept: a sequence goes on to its final byte, but bytes past
    // this many are taken without being kept, so that a flood of parameter bytes
    // holds no more than this.
    static constexpr std::size_t longest_key = 32;

    // Decode `bytes`, appending each key they complete to `keys`: one byte for an
    // ordinary key (the Escape key included), the sequence's bytes for the others.
    void feed(std::string_view bytes, std::vector<std::string>& keys);
    // An ESC has come with nothing after it yet.
    bool escape_waiting() const { return state_ == State::escape; }
    // Nothing has followed the waiting ESC in time: it is the Escape key. Nothing
    // when no ESC is waiting.
    void end_escape_wait(std::vector<std::string>& keys);

  private:
    enum class State {
        text,             // between keys
        escape,           // after an ESC
        sequence,         // after ESC [ or ESC O and any parameter or intermediate bytes
        console_function  // after ESC [ [: the next byte ends the key
    };
    void byte(unsigned char b, std::vector<std::string>& keys);
    void keep(unsigned char b);
    void finish(std::vector<std::string>& keys);

    State state_ = State::text;
    std::string key_;  // the sequence under way, at most longest_key bytes
};
