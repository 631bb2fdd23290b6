// The error trap: the one place a failure ends up. It shows the failure, appends
// it to the error log and ends the session.
#include "terminal/error_trap.h"

#include "platform/console.h"
#include "platform/files.h"
#include "session/door_session.h"
#include "session/text_conversions.h"
#include "terminal/exit_door.h"
#include "terminal/output.h"
#include "terminal/raw_output.h"
#include "terminal/terminal_state.h"
#include "terminal/watches.h"

namespace {

constexpr const char* error_log_name = "QELMO.ERR";

}  // namespace

std::string error_log_line(const DoorSession& s, int code, const platform::ClockReading& now) {
    return "Error> " + number_text(code) + "  File> " + s.title + "  Date> " +
           platform::date_text(now) + "/" + platform::time_text(now);
}

void error_trap(DoorSession& s, int code) {
    s.terminal->in_trap = true;
    // Until set-up has finished there is no line and no carrier to watch, and
    // local or remote is not decided: the failure is shown on the local screen.
    bool session_ready = s.terminal->setup_finished;
    if (session_ready)
        check_carrier(s);
    std::string line = error_log_line(s, code, platform::read_clock());
    if (session_ready)
        send_line(s, line);
    else
        local_line(line);
    platform::append_line(error_log_name, line);
    exit_door(s, ExitKind::immediate);
}
