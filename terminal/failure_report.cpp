// Where the words of a failure go. Standard error is the sysop's where it leads to
// his terminal or to a board's log of its doors; it is not when it is the caller's
// own line (the board's or inetd's), nor /dev/null. Under systemd both standard
// error and the system's log end in the journal: the system's log alone carries the
// ident, the pid and the error priority, so it takes the line there, and standard
// error only when no log listens. Where neither reaches the sysop (the caller's line
// or nothing for standard error, and no /dev/log, as in many containers), the line
// goes to the door's own log, so that QELMO.ERR's bare code is never all he gets.
// That log is written only then: elsewhere the words are kept already, by a log
// that is rotated and read with the system's tools.
#include "terminal/failure_report.h"

#include "platform/door_error.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/serial_line.h"
#include "platform/system_log.h"
#include "session/door_session.h"
#include "terminal/terminal_state.h"

namespace {

// The words with each control byte shown as "?": one line of the log stays one
// line, and reading it on a terminal does nothing to the terminal.
std::string one_plain_line(std::string text) {
    for (char& c : text) {
        unsigned char b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F)
            c = '?';
    }
    return text;
}

// The failure with QELMO.ERR's date and time in front, so that the two files'
// lines can be paired. A log that cannot be written is past helping.
void append_to_own_log(const DoorSession& s, const std::string& report) {
    try {
        platform::append_line(own_log_name(s),
                              one_plain_line(s.terminal->failure_stamp + " " + report));
    } catch (const DoorError&) {
    }
}

}  // namespace

std::string own_log_name(const DoorSession& s) {
    return s.program_stem + ".LOG";
}

void tell_failure(const DoorSession& s) {
    const std::string& report = s.terminal->failure_report;
    if (report.empty())
        return;
    platform::ErrorStream stream = platform::standard_error_reaches_caller(s.com_port)
                                       ? platform::ErrorStream::discarded
                                       : platform::standard_error_stream();
    bool system_log = platform::system_log_reachable();
    bool to_standard_error = stream == platform::ErrorStream::readable ||
                             (stream == platform::ErrorStream::journal && !system_log);
    if (to_standard_error)
        platform::write_standard_error(report + "\n");
    if (system_log)
        platform::log_failure(report);
    // A stranger's refusal is in the refusal tally, whose size is fixed.
    if (!to_standard_error && !system_log && !s.refused_stranger)
        append_to_own_log(s, report);
}
