// The error trap: the one place a failure ends up. It appends the failure to the
// error log, shows it, keeps it in words for the sysop and ends the session.
#include "terminal/error_trap.h"

#include <chrono>
#include <exception>

#include "platform/console.h"
#include "platform/door_error.h"
#include "platform/files.h"
#include "platform/serial_line.h"
#include "session/door_session.h"
#include "session/text_conversions.h"
#include "terminal/exit_door.h"
#include "terminal/output.h"
#include "terminal/raw_output.h"
#include "terminal/terminal_state.h"
#include "terminal/watches.h"

namespace {

constexpr const char* error_log_name = "QELMO.ERR";
// How long the line of a failure before set-up may wait for a caller who takes
// nothing.
constexpr std::chrono::milliseconds early_write_wait{2000};

// The log line to a caller whose line the board handed over open, when set-up did
// not get so far as to open it: plain, since his colour is not known yet. A line
// that cannot be opened or written is past helping; the log is still written.
void tell_early_caller(DoorSession& s, const std::string& line) {
    // A door server's line, open before set-up, has had the server's own answer.
    if (s.serial_port || s.com_port.empty() || !platform::port_handed_over(s.com_port))
        return;
    try {
        s.serial_port = platform::open_serial_line(s.com_port, 0, true);
        s.serial_port->limit_write_wait(early_write_wait);
        s.serial_port->write(line + "\r\n");
    } catch (const DoorError&) {
    }
}

}  // namespace

std::string error_log_line(const DoorSession& s, int code, const platform::ClockReading& now) {
    return "Error> " + number_text(code) + "  File> " + s.title + "  Date> " +
           platform::date_text(now) + "/" + platform::time_text(now);
}

std::string error_log_line_without_clock(const DoorSession& s, int code) {
    auto unknown = [](std::size_t digits) { return std::string(digits, '?'); };
    return "Error> " + number_text(code) + "  File> " + s.title + "  Date> " + unknown(2) + "-" +
           unknown(2) + "-" + unknown(4) + "/" + unknown(2) + ":" + unknown(2) + ":" + unknown(2);
}

std::string failure_report_line(const DoorSession& s, int code, const std::string& words) {
    double node = s.node_number == 0 ? 1 : static_cast<double>(s.node_number);
    return "siderix: node " + decimal_text(node) + ": error " + std::to_string(code) + ": " + words;
}

void error_trap(DoorSession& s, int code, const std::string& words) {
    error_trap(s, code, words, words);
}

void error_trap(DoorSession& s, int code, const std::string& words, const std::string& brief) {
    s.terminal->in_trap = true;
    // Until set-up has finished there is no line and no carrier to watch, and
    // local or remote is not decided: the failure is shown on the local screen,
    // and to the caller where the board has handed his line over already.
    bool session_ready = s.terminal->setup_finished;
    if (session_ready)
        check_carrier(s);
    s.terminal->failure_report = failure_report_line(s, code, words);
    s.terminal->failure_brief = failure_report_line(s, code, brief);
    // The failure is logged even when it is the clock's: without the date then.
    std::string line;
    try {
        line = error_log_line(s, code, platform::read_clock());
    } catch (const DoorError&) {
        line = error_log_line_without_clock(s, code);
    }
    s.terminal->failure_stamp = line.substr(line.rfind("  Date> ") + 8);
    // The log first, so that neither a line that takes nothing nor a door killed
    // while it shows the failure keeps the failure from it. A log that cannot be
    // written still leaves the line shown before the run ends.
    // A connection refused before it showed a board's secret is counted in the
    // refusal tally instead: a line each would let strangers grow the log at will.
    std::exception_ptr log_failure;
    try {
        if (!s.refused_stranger)
            platform::append_line(error_log_name, line);
    } catch (const DoorError&) {
        log_failure = std::current_exception();
    }
    if (session_ready) {
        send_line(s, line);
    } else {
        local_line(line);
        tell_early_caller(s, line);
    }
    if (log_failure)
        std::rethrow_exception(log_failure);
    exit_door(s, ExitKind::immediate);
}
