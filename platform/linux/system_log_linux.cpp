// The system's log through syslog(3), as "siderix[pid]". Nothing goes to standard
// error: under inetd that is the caller's connection.
#include <syslog.h>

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

}  // namespace platform
