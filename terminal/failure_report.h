// The trapped failure told in words to the sysop once the run is over: on standard
// error, in the system's log, and, where neither reaches him, in the door's own log
// beside QELMO.ERR. Each place gets the line at most once, and the journal once.
#pragma once

#include <string>

struct DoorSession;

// "SIDERIX.LOG": the door's own log, for failures whose words would reach no one.
std::string own_log_name(const DoorSession& s);
// Tell the failure that the error trap kept (nothing when there was none).
void tell_failure(const DoorSession& s);
