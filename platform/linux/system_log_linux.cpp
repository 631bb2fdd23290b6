// The system's log through syslog(3), as "siderix[pid]". Nothing goes to standard
// error: under inetd that is the caller's connection.
#include <sys/socket.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

#include <cstring>

#include "platform/system_log.h"

namespace platform {
namespace {

void log_line(int facility, int priority, const std::string& message) {
    ::openlog("siderix", LOG_PID | LOG_NDELAY, facility);
    ::syslog(priority, "%s", message.c_str());
    ::closelog();
}

}  // namespace

void log_refusal(const std::string& message) {
    log_line(LOG_AUTH, LOG_WARNING, message);
}

void log_notice(const std::string& message) {
    log_line(LOG_AUTH, LOG_INFO, message);
}

void log_failure(const std::string& message) {
    log_line(LOG_USER, LOG_ERR, message);
}

// The C library drops a line it cannot send without a word; so a connection is
// tried here as it tries one, a datagram socket first, then a stream.
bool system_log_reachable() {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, "/dev/log", sizeof address.sun_path - 1);
    for (int type : {SOCK_DGRAM, SOCK_STREAM}) {
        int fd = ::socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
        if (fd < 0)
            continue;
        bool connected =
            ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        if (connected)
            return true;
    }
    return false;
}

}  // namespace platform
