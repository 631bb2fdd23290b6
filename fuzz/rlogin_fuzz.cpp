// The rlogin start-up decoder on any bytes. Byte 0 of an input picks where the rest
// is cut in two; the rest is what the client sends.
//
// Rules: the decoder reads the same fed whole, in those two pieces and a byte at a
// time, and takes the same count of bytes; no string is longer than its bound; it
// is complete exactly when the bytes begin with a NUL and hold three more NULs,
// each string within its bound, and then it has taken exactly the bytes up to the
// last of them, whose strings are the ones it gives; it is malformed exactly when
// the first byte is no NUL or a string runs past its bound.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "platform/rlogin_startup.h"
#include "tests/support/session_fixture.h"

namespace {

using platform::RloginStartup;

struct Read {
    RloginStartup startup;
    std::size_t taken = 0;
};

bool same(const Read& a, const Read& b) {
    return a.taken == b.taken && a.startup.state() == b.startup.state() &&
           a.startup.client_user() == b.startup.client_user() &&
           a.startup.server_user() == b.startup.server_user() &&
           a.startup.terminal() == b.startup.terminal();
}

// The decoder's result worked out another way: the strings split at NULs.
struct Expected {
    RloginStartup::State state = RloginStartup::State::reading;
    std::size_t taken = 0;
    std::string fields[3];
};

Expected model(std::string_view sent) {
    constexpr std::size_t limits[3] = {platform::rlogin_client_user_limit,
                                       platform::rlogin_server_user_limit,
                                       platform::rlogin_terminal_limit};
    Expected e;
    if (sent.empty())
        return e;
    e.taken = 1;
    if (sent[0] != '\0') {
        e.state = RloginStartup::State::malformed;
        return e;
    }
    for (int f = 0; f < 3; ++f) {
        std::size_t end = sent.find('\0', e.taken);
        std::size_t available = (end == std::string_view::npos ? sent.size() : end) - e.taken;
        if (available > limits[f]) {
            e.fields[f] = sent.substr(e.taken, limits[f]);
            e.taken += limits[f] + 1;
            e.state = RloginStartup::State::malformed;
            return e;
        }
        e.fields[f] = sent.substr(e.taken, available);
        if (end == std::string_view::npos) {
            e.taken = sent.size();
            return e;
        }
        e.taken = end + 1;
    }
    e.state = RloginStartup::State::complete;
    return e;
}

bool matches(const Expected& e, const Read& r) {
    return e.taken == r.taken && e.state == r.startup.state() &&
           e.fields[0] == r.startup.client_user() && e.fields[1] == r.startup.server_user() &&
           e.fields[2] == r.startup.terminal();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    std::string_view sent(reinterpret_cast<const char*>(data) + 1, size - 1);
    Read whole;
    whole.taken = whole.startup.feed(sent);

    Read split;
    std::size_t cut = data[0] * sent.size() / 255;
    split.taken = split.startup.feed(sent.substr(0, cut));
    if (split.taken == cut)
        split.taken += split.startup.feed(sent.substr(cut));
    if (!same(split, whole))
        fuzz_support::fail("cut in two it reads otherwise: " + visible(std::string(sent)));

    Read bytewise;
    for (std::size_t i = 0; i < sent.size(); ++i)
        bytewise.taken += bytewise.startup.feed(sent.substr(i, 1));
    if (!same(bytewise, whole))
        fuzz_support::fail("a byte at a time it reads otherwise: " + visible(std::string(sent)));

    if (whole.startup.client_user().size() > platform::rlogin_client_user_limit ||
        whole.startup.server_user().size() > platform::rlogin_server_user_limit ||
        whole.startup.terminal().size() > platform::rlogin_terminal_limit)
        fuzz_support::fail("a string past its bound");
    if (whole.taken > sent.size())
        fuzz_support::fail("took more than was sent");
    if (!matches(model(sent), whole))
        fuzz_support::fail("the model reads otherwise: " + visible(std::string(sent)));
    return 0;
}
