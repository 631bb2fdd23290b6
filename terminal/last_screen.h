// Holding the door's last screen (the board option /K): some boards clear the
// caller's screen the moment the door has ended, so the closing lines, a failure's
// line or the log-off message would never be read.
#pragma once

struct DoorSession;

// With /K, in a remote session whose caller is still there: the pause prompt under
// the last line, until the caller (or the sysop) presses a key, the idle limit
// passes, the line hangs up or the run is told to end; then the prompt is wiped.
// Keys typed before the prompt went out are dropped, so that a key meant for an
// earlier prompt does not skip this one. Nothing is watched meanwhile: the run is
// ending already. Runs once; a failure of the line ends the hold.
void hold_last_screen(DoorSession& s);
