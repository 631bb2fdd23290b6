// The session's clock: started once by the set-up, it counts on across midnight,
// so that a session's deadlines beyond midnight are reached.
#pragma once

struct DoorSession;

// session_deadline from max_minutes and the time of day; ansi_enabled from color_mode.
void start_clock(DoorSession& s);
// Whole seconds of the session's clock: seconds_of_day counted on from the day
// start_clock ran.
long session_seconds(const DoorSession& s);
// The same with the fraction of the current second.
double session_time(const DoorSession& s);
// Seconds from now to session_deadline (negative once it has passed).
double seconds_left(const DoorSession& s);
