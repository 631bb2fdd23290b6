// The process: the command tail, waiting for input, and the signals that end a run.
#pragma once

#include <string>
#include <string_view>

namespace platform {

class SerialLine;

// The program's arguments joined by single blanks.
std::string command_tail(int argc, char** argv);

// Write `text` as it stands to standard output or standard error.
void write_standard_output(std::string_view text);
void write_standard_error(std::string_view text);

// Where standard error leads, for a line meant for the sysop: a terminal or a file,
// where he reads it; a pipe or a socket, whose reader may pass it on to anyone (a
// board that shows its doors' standard error to the caller as well as logging it);
// the journal (systemd names that stream in JOURNAL_STREAM, "device:inode"); or
// nowhere (closed, or /dev/null).
enum class ErrorStream { readable, relay, journal, discarded };
ErrorStream standard_error_stream();

// Catch SIGHUP and SIGPIPE (carrier lost) and SIGTERM and SIGINT (end the run);
// ignore SIGXFSZ, so that a file-size limit fails the write instead.
void install_signal_handlers();
// The line or the board hung up (SIGHUP, SIGPIPE).
bool hangup_signalled();
// The run was asked to end (SIGTERM, SIGINT).
bool termination_signalled();

// Wait until the keyboard or the line has input, the line or the console hangs up,
// a signal comes or `timeout_ms` has passed, in one poll that never spins. On a line
// with a carrier tick the wait lasts at most the tick, so that the caller can look at
// carrier again. `line` may be null.
void wait_for_input(SerialLine* line, int timeout_ms);

}  // namespace platform
