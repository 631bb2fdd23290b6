// The one way the platform makes a system call that a signal may interrupt: the
// door catches SIGHUP, SIGTERM and the like without SA_RESTART, so that they end
// its waits, and every other call is simply made again.
#pragma once

#include <cerrno>

namespace platform {

// Make `call` again while it fails with EINTR; gives its last result (errno set
// by that call on failure).
template <typename Call>
auto retry_on_eintr(Call call) {
    for (;;) {
        auto result = call();
        if (!(result < 0 && errno == EINTR))
            return result;
    }
}

}  // namespace platform
