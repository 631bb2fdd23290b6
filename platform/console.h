// The sysop's console: the local screen model, drawn on the terminal when the
// program has one, and the local keyboard with the sysop's F8 and F9.
//
// The terminal is taken over lazily (console_activate), the first time something
// must be seen or read on it; until then, and always when standard input and output
// are not a terminal, the screen lives in the model only.
#pragma once

#include <deque>
#include <string>

#include "platform/screen_model.h"

namespace platform {

// The sysop's function keys, taken as events and never delivered as keys.
enum class SysopKey { f8, f9 };

// The one local screen of the run.
ScreenModel& local_screen();

// Take over the terminal now, when standard input and output are one (and the
// caller's line is not standard I/O); otherwise nothing.
void console_activate();
// Keep the console off the terminal for the rest of the run: the caller's line is
// standard I/O, so nothing of the local screen may be drawn there.
void console_detach();
// Draw what changed in the model (nothing when there is no terminal).
void console_refresh();
// Give the terminal back as it was; safe to call more than once.
void console_restore();

// One key without waiting: "" for none, one byte (Enter 13, Backspace 8), or two
// bytes with the first 0 for an extended key. F8 and F9 are queued as events.
std::string console_poll_key();
// Look at the keyboard for F8 and F9 without taking ordinary keys away, and give
// the presses not yet serviced, oldest first. The caller takes what it services
// from the front.
std::deque<SysopKey>& console_sysop_keys();
// The descriptor to poll for keyboard input, or -1 when there is no keyboard.
int console_wait_fd();
// The sysop's keyboard can be read: the console has been taken over and runs the
// terminal. False when the program runs without one (or it was given back), so
// that nothing waits for a key that can never come.
bool console_has_keyboard();
// Why the console has no keyboard, in words ("standard input is no terminal");
// empty while it has one.
std::string console_missing_reason();

}  // namespace platform
