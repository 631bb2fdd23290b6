// The tally of refused connections: one record of a fixed size, read and written
// whole under the file's lock, so that doors refusing at the same moment each
// count theirs.
#include "session/refusal_tally.h"

#include <chrono>
#include <vector>

#include "platform/clock.h"
#include "platform/door_error.h"
#include "platform/files.h"
#include "session/door_session.h"

namespace {

const std::string count_field = "Refused> ";
const std::string since_field = "  Since> ";
constexpr std::size_t line_text_size = refusal_tally_line_size - 2;
// Another door holds the lock for one read and one write of a kilobyte.
constexpr std::chrono::milliseconds tally_lock_wait{2000};

// A line of the file: the text, each byte that is not visible ASCII shown as "?"
// and cut to the line's width, blank-filled to it, then CR LF.
std::string tally_line(std::string text) {
    for (char& c : text)
        if (c < ' ' || c > '~')
            c = '?';
    text.resize(line_text_size, ' ');
    return text + "\r\n";
}

// The lines of `old` without their blank filling, when `old` is a whole tally.
std::vector<std::string> tally_texts(const std::string& old) {
    std::vector<std::string> texts;
    if (old.size() != refusal_tally_size)
        return texts;
    for (std::size_t at = 0; at < old.size(); at += refusal_tally_line_size) {
        if (old.compare(at + line_text_size, 2, "\r\n") != 0)
            return {};
        std::string text = old.substr(at, line_text_size);
        text.erase(text.find_last_not_of(' ') + 1);
        texts.push_back(text);
    }
    return texts;
}

// The count and the first stamp of a tally's first line, when it is one.
bool read_count(const std::string& text, long long& count, std::string& since) {
    if (!text.starts_with(count_field))
        return false;
    std::size_t digits_end = text.find_first_not_of("0123456789", count_field.size());
    if (digits_end == count_field.size() || digits_end == std::string::npos ||
        digits_end - count_field.size() > 18 ||
        text.compare(digits_end, since_field.size(), since_field) != 0)
        return false;
    count = std::stoll(text.substr(count_field.size(), digits_end - count_field.size()));
    since = text.substr(digits_end + since_field.size());
    return true;
}

}  // namespace

std::string refusal_tally_name(const DoorSession& s) {
    return s.program_stem + ".REF";
}

std::string counted_refusal(const std::string& old, const std::string& stamp,
                            const std::string& peer, const std::string& why) {
    std::vector<std::string> texts = tally_texts(old);
    long long count = 0;
    std::string since = stamp;
    if (texts.empty() || !read_count(texts[0], count, since)) {
        texts.assign(refusal_tally_lines, "");
        count = 0;
        since = stamp;
    }
    std::string tally = tally_line(count_field + std::to_string(count + 1) + since_field + since);
    tally += tally_line(stamp + "  " + peer + ": " + why);
    for (std::size_t i = 1; i + 1 < refusal_tally_lines; ++i) tally += tally_line(texts[i]);
    return tally;
}

void count_refusal(const DoorSession& s, const std::string& peer, const std::string& why) {
    try {
        platform::ClockReading now = platform::read_clock();
        std::string stamp = platform::date_text(now) + "/" + platform::time_text(now);
        platform::RecordFile file(refusal_tally_name(s), refusal_tally_size);
        file.lock(platform::LockKind::exclusive, tally_lock_wait);
        std::string old = file.count() >= 1 ? file.read(1) : "";
        file.write(1, counted_refusal(old, stamp, peer, why));
        file.close();
    } catch (const DoorError&) {
    }
}
