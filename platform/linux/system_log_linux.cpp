// The system's log through syslog(3), as "siderix[pid]". Nothing goes to standard
// error: under inetd that is the caller's connection.
#include <syslog.h>

#include "platform/system_log.h"

namespace platform {
namespace {

void log_line(int priority, const std::string& message) {
    ::openlog("siderix", LOG_PID | LOG_NDELAY, LOG_AUTH);
    ::syslog(priority, "%s", message.c_str());
    ::closelog();
}

}  // namespace

void log_refusal(const std::string& message) {
    log_line(LOG_WARNING, message);
}

void log_notice(const std::string& message) {
    log_line(LOG_INFO, message);
}

}  // namespace platform
