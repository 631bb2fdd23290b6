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
//
// A board may show its doors' standard error to the caller as well as log it (it
// reads it through a pipe or a socket, as Synchronet does for a door on standard
// I/O). Where the caller is on standard I/O (or may be: the configuration was not
// read) and standard error is a pipe or a socket, the file or port is therefore
// left out there: the line says what failed and where the whole line is, and the
// whole line goes to the system's log, or to the door's own log where none
// listens. A terminal other than the caller's (the console of a board's listener)
// and a file keep the whole line, and so does a line that names no file or port.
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
// lines can be paired; whether it was written. A log that cannot be written is past
// helping.
bool append_to_own_log(const DoorSession& s, const std::string& report) {
    try {
        platform::append_line(own_log_name(s),
                              one_plain_line(s.terminal->failure_stamp + " " + report));
        return true;
    } catch (const DoorError&) {
        return false;
    }
}

// The caller is on standard input and output, or may be: line 4 says STDIO, or the
// configuration was never read, and most boards on Linux put him there.
bool caller_may_be_on_standard_io(const DoorSession& s) {
    return s.com_port == "STDIO" || s.com_port.empty();
}

// The failure for standard error that a board may relay to a caller on standard
// I/O: what failed without the file or port, and where the whole line went (the
// system log, else the door's own log). Nothing is said of where when neither took it.
void tell_withholding_object(const DoorSession& s, bool system_log) {
    const std::string& report = s.terminal->failure_report;
    std::string where;
    if (system_log) {
        platform::log_failure(report);
        where = "the system log";
    } else if (append_to_own_log(s, report)) {
        where = own_log_name(s);
    }
    platform::write_standard_error(s.terminal->failure_brief +
                                   (where.empty() ? "" : " (the whole line is in " + where + ")") +
                                   "\n");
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
    if (stream == platform::ErrorStream::relay && caller_may_be_on_standard_io(s) &&
        s.terminal->failure_brief != report) {
        tell_withholding_object(s, system_log);
        return;
    }
    bool to_standard_error = stream == platform::ErrorStream::readable ||
                             stream == platform::ErrorStream::relay ||
                             (stream == platform::ErrorStream::journal && !system_log);
    if (to_standard_error)
        platform::write_standard_error(report + "\n");
    if (system_log)
        platform::log_failure(report);
    // A stranger's refusal is in the refusal tally, whose size is fixed.
    if (!to_standard_error && !system_log && !s.refused_stranger)
        append_to_own_log(s, report);
}
