// The session's clock and the watches that end a session: carrier and time limit.
#pragma once

struct DoorSession;

// session_deadline from max_minutes and the time of day; ansi_enabled from color_mode.
void start_clock(DoorSession& s);
// Returns when local or the carrier is present; otherwise ends the session.
void check_carrier(DoorSession& s);
// Returns while the deadline has not passed; otherwise "TIME LIMIT EXCEEDED!" once
// and the end.
void check_time_limit(DoorSession& s);
// Seconds of the session's clock: seconds_of_day counted on from the day
// start_clock ran, so that deadlines beyond midnight are reached.
long session_seconds(const DoorSession& s);
// The time-left warning at 2, 1 and 0 minutes (a bell and CR, then the line).
void time_left_warning(DoorSession& s);
