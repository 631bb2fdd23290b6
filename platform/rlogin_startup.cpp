// The rlogin start-up's states.
#include "platform/rlogin_startup.h"

namespace platform {
namespace {

constexpr std::size_t limits[3] = {rlogin_client_user_limit, rlogin_server_user_limit,
                                   rlogin_terminal_limit};
constexpr long highest_speed = 4000000000L;

}  // namespace

std::size_t RloginStartup::feed(std::string_view bytes) {
    std::size_t taken = 0;
    while (taken < bytes.size() && state_ == State::reading) {
        char c = bytes[taken++];
        if (!opened_) {
            if (c != '\0')
                state_ = State::malformed;
            opened_ = true;
        } else if (c == '\0') {
            if (++field_ == 3)
                state_ = State::complete;
        } else if (fields_[field_].size() == limits[field_]) {
            state_ = State::malformed;
        } else {
            fields_[field_] += c;
        }
    }
    return taken;
}

std::string RloginStartup::terminal_type() const {
    return terminal().substr(0, terminal().find('/'));
}

long RloginStartup::terminal_speed() const {
    std::size_t slash = terminal().find('/');
    if (slash == std::string::npos || slash + 1 == terminal().size())
        return 0;
    long speed = 0;
    for (std::size_t i = slash + 1; i < terminal().size(); ++i) {
        char c = terminal()[i];
        if (c < '0' || c > '9')
            return 0;
        speed = speed * 10 + (c - '0');
        if (speed > highest_speed)
            return 0;
    }
    return speed;
}

}  // namespace platform
