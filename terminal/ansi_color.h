// ANSI colour: a PC colour pair becomes the local screen's colour and, in a
// remote session, one select-graphic-rendition sequence for the caller.
#pragma once

#include <string>

struct DoorSession;

// The sequence for foreground f (0-31) on background b (0-7), without the
// rewriting of equal colours: byte 27, "[0;", "1;" when bright, "5;" when blinking,
// "3", the colour digit, ";4", the background digit, "m".
std::string ansi_sequence(int foreground, int background);
// Set the local colour and, unless local_only, send the sequence; rewrites equal
// colours (black on black becomes white on black) and, after sending, the background
// back to 0, both into the caller's variables.
void ansi_color(DoorSession& s, int& foreground, int& background, bool local_only);
