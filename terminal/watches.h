// The watches that end a session: carrier and time limit, and the time-left
// warning before the limit.
#pragma once

struct DoorSession;

// Ends the session when the run has been asked to end or has hung up (a local
// visit too), or when a remote line has lost carrier; otherwise returns.
void check_carrier(DoorSession& s);
// Returns while the deadline has not passed; otherwise "TIME LIMIT EXCEEDED!" once
// and the end.
void check_time_limit(DoorSession& s);
// The time-left warning at 2, 1 and 0 minutes (a bell and CR, then the line).
void time_left_warning(DoorSession& s);
