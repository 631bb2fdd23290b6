// The status rows of the local screen: who the caller is, the title, local or
// remote, the minutes left, and the sysop's keys.
#pragma once

struct DoorSession;

// Rows 24 and 25 drawn; the window then rows 1-23, cursor at its top left.
void status_line(DoorSession& s);
// F9 on: the status rows and the minutes left drawn over the caller's screen as it
// stands, which is shown again; the cursor and the colour are kept.
void show_status_line(DoorSession& s);
// The minutes left rewritten on row 24 (only while snooping).
void refresh_time_left(DoorSession& s);
// F9 off: row 24 blanked in the current colour, the cursor kept; row 25 stays. The
// mirror of the caller's screen is no longer shown.
void hide_status_line();
