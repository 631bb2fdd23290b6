// The caller's keys: bytes from the line into the decoder, a key at a time out.
#include "terminal/caller_keys.h"

#include <algorithm>
#include <cmath>

#include "platform/serial_line.h"

namespace {

constexpr int escape = 0x1b;

// The most bytes one look takes from the line: room for the longest key and then
// some, so that a flood of parameter bytes leaves the read its passes (the sysop's
// keys, the timeout) between looks.
constexpr int bytes_per_look = 4 * static_cast<int>(KeyDecoder::longest_key);
// The most bytes one pass drops beyond the allowance.
constexpr int bytes_dropped_per_pass = 65536;

}  // namespace

// Bytes from the line into the decoder until a key is whole, at most a look's worth;
// how many were taken.
int CallerKeys::take_bytes(platform::SerialLine& line, double now) {
    int taken = 0;
    while (taken < bytes_per_look && decoded_.empty() && line.input_waiting()) {
        int byte = line.read_byte();
        if (byte < 0)
            break;
        ++taken;
        char c = static_cast<char>(byte);
        decoder_.feed(std::string_view(&c, 1), decoded_);
        if (byte == escape)  // a new ESC waits from now
            escape_since_ = now;
    }
    return taken;
}

std::string CallerKeys::next_key(platform::SerialLine& line, double now, KeyUse use) {
    if (use == KeyUse::starts_answer && decoded_.empty() && resting(now))
        return "";
    // Keys beyond the allowance go as they come, up to a pass's worth of bytes, so
    // that a flood costs the door a pass per many kilobytes, not one per key; then
    // the line rests until the allowance gives an answer again.
    bool dropped_any = false;
    for (int dropped = 0;;) {
        int taken = take_bytes(line, now);
        if (use == KeyUse::within_answer)
            break;
        while (!decoded_.empty() && !within_allowance(now)) {
            decoded_.erase(decoded_.begin());
            dropped_any = true;
        }
        dropped += taken;
        if (!decoded_.empty() || taken == 0 || dropped >= bytes_dropped_per_pass)
            break;
    }
    if (dropped_any && decoded_.empty())
        resting_until_ = now + (1 - allowance_) / answers_per_second;
    // Bytes that were waiting are the rest of a sequence however long they waited
    // (the door may have been busy sending); only a quiet line ends an ESC's wait.
    if (decoded_.empty() && decoder_.escape_waiting() && !line.input_waiting() &&
        escape_wait_over(now))
        decoder_.end_escape_wait(decoded_);
    if (decoded_.empty())
        return "";
    std::string key = std::move(decoded_.front());
    decoded_.erase(decoded_.begin());
    return key;
}

int CallerKeys::wait_ms(double now) const {
    int wait = -1;
    if (decoder_.escape_waiting()) {
        double left = escape_since_ + escape_wait_seconds - now;
        wait =
            static_cast<int>(std::clamp(std::ceil(left * 1000.0), 1.0, escape_wait_seconds * 1000));
    }
    if (resting(now)) {
        int rest = static_cast<int>(std::max(1.0, std::ceil((resting_until_ - now) * 1000.0)));
        wait = wait < 0 ? rest : std::min(wait, rest);
    }
    return wait;
}

// The waiting ESC has waited its time. A clock set back ends the wait at once rather
// than drawing it out.
bool CallerKeys::escape_wait_over(double now) const {
    return now < escape_since_ || now - escape_since_ >= escape_wait_seconds;
}

// One answer more from the allowance, which grows back at the steady rate up to
// the burst. A clock set back restarts the growth from the new time.
bool CallerKeys::within_allowance(double now) {
    if (allowance_at_ >= 0 && now > allowance_at_)
        allowance_ =
            std::min(answer_burst, allowance_ + (now - allowance_at_) * answers_per_second);
    allowance_at_ = now;
    if (allowance_ < 1)
        return false;
    allowance_ -= 1;
    return true;
}
