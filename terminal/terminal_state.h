// The run-wide state of the terminal layer: the current colours, the type-ahead
// queue, and what the watches and the sysop keys remember between calls.
#pragma once

#include <optional>
#include <string>

#include "platform/console.h"
#include "terminal/caller_keys.h"

struct DoorSession;

struct TerminalState {
    int text_color = 0;               // foreground of the next output, PC colours 0-31
    int back_color = 0;               // background of the next output, 0-7
    std::string type_ahead;           // queued by a hidden read, taken before any other source
    CallerKeys caller_keys;           // the caller's bytes to keys, across reads
    std::string line_pending;         // bytes for the line not yet written (see line_flush)
    long clock_day = 0;               // day serial of start_clock: deadlines survive midnight
    bool time_limit_sending = false;  // "TIME LIMIT EXCEEDED!" is being sent
    bool setup_finished = false;      // setup_session has finished: F8 and F9 are serviced
    // What runs a serviced F8 or F9 press (arm_sysop_keys); none: presses are dropped.
    void (*sysop_key_handler)(DoorSession&, platform::SysopKey) = nullptr;
    bool f9_running = false;           // toggle_snoop is running: further F9 presses wait
    bool f8_taken = false;             // sysop_exit has run: F8 is not serviced again
    bool in_trap = false;              // the error trap is showing its line
    bool holding_last_screen = false;  // the end of the run waits for the caller's key (/K)
    // The trapped failure in words for the sysop ("siderix: node 1: error 53: ..."),
    // told once the terminal is given back; empty: none.
    std::string failure_report;
    // The same without the file or port, for where the caller may read it too
    // ("siderix: node 1: error 53: cannot open drop file: No such file or directory").
    std::string failure_brief;
    // The date and time of that failure as its QELMO.ERR line gives them
    // ("mm-dd-yyyy/hh:mm:ss", "?" for each digit of a clock that cannot be read).
    std::string failure_stamp;
    // The inactivity deadline of the read under way, in session seconds; none
    // between reads.
    std::optional<double> read_deadline;
    // Past this moment, in session seconds, the error trap's writes wait for room no
    // more; set at the trap's first write.
    std::optional<double> trap_write_deadline;
};
