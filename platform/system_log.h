// Lines for the system's log (syslog, the journal under systemd): what a sysop of a
// door server needs to see of connections that nobody watches, and the failures of
// runs that nobody watched.
#pragma once

#include <string>

namespace platform {

// A refused connection or a failure that the caller could not be told of, under
// the authorisation facility, as a warning.
void log_refusal(const std::string& message);
// A caller let in, as information.
void log_notice(const std::string& message);
// A failure that ended a run, in words, under the user facility as an error: where
// a board runs the door without a terminal, the sysop finds it there
// (journalctl -t siderix).
void log_failure(const std::string& message);
// Whether the system's log takes lines now: something listens on /dev/log. Where
// nothing does (many containers), what is sent to it is lost.
bool system_log_reachable();

}  // namespace platform
