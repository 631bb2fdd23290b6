// Input: read_line, the only way the caller's keys are read. It takes the
// type-ahead queue, the local keyboard and the line, echoes, erases, ends at Enter
// or at the length limit, and enforces the inactivity timeout and the carrier
// watch while it waits (in poll(), never spinning).
#pragma once

#include <string>
#include <string_view>

struct DoorSession;

// What a read makes of a key that is no character: an extended key of the sysop's
// keyboard or a key of the caller's terminal that sends an escape sequence (a
// cursor, editing or function key). It is never echoed or stored; a prompt that
// wants a letter or a line ignores it, and the pause prompt counts it as the key it
// waits for, as if a character had been typed.
enum class ExtendedKeys { ignored, counted };

// The line typed, without its Enter; max_length 0 = no limit. A hidden read echoes
// nothing and queues what follows a ";" as further answers.
std::string read_line(DoorSession& s, std::string_view prompt, int max_length, bool hidden,
                      ExtendedKeys extended = ExtendedKeys::ignored);

// Drop what the caller has typed that the door has not read, as a board flushes his
// input before it starts a door: called before the first page he is shown, so the
// keys he typed before it (the Enter that chose the door at the board's menu, which
// a board's gate passes on) answer nothing there. A hang-up among them ends the
// session here. Nothing in a local session, whose keys are the sysop's.
void discard_type_ahead(DoorSession& s);
