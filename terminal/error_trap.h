// The error trap: shows a failure to the caller, appends it to QELMO.ERR, keeps it
// in words for the sysop and ends the session. Device I/O errors are retried where they happen
// (line_write and the line's reads) and reach the trap only when the retries are used up.
#pragma once

#include <string>

#include "platform/clock.h"

struct DoorSession;

// "Error> ", the number text of the code, "  File> ", the title, "  Date> ",
// mm-dd-yyyy, "/", hh:mm:ss.
std::string error_log_line(const DoorSession& s, int code, const platform::ClockReading& now);
// The same with every field of the date and time "?", for a clock that cannot be read.
std::string error_log_line_without_clock(const DoorSession& s, int code);
// "siderix: node N: error C: " and the failure's words; a start without a node
// number is node 1.
std::string failure_report_line(const DoorSession& s, int code, const std::string& words);
// Never returns: ends through exit_door. `words` tell the failure to the sysop
// (DoorError::what()), `brief` the same without the file or port
// (DoorError::words_without_object()), for a place the caller may read as well; the
// caller sees only the log line.
[[noreturn]] void error_trap(DoorSession& s, int code, const std::string& words,
                             const std::string& brief);
// The same for words that name no file or port: `brief` is `words`.
[[noreturn]] void error_trap(DoorSession& s, int code, const std::string& words);
