// What a process has cost the machine so far: its CPU time and its context
// switches, read the same way for a door and for its baseline, so that the
// difference over a wait says what the door did in it.
#pragma once

#include <sys/types.h>

namespace bench {

struct ProcessCost {
    double cpu_seconds = 0;  // by the process's CPU-time clock, all its threads
    long voluntary = 0;      // context switches where a thread gave up the CPU: wake-ups
    long involuntary = 0;    // context switches where the scheduler took it back
    long switches() const { return voluntary + involuntary; }
};

// The cost of `pid` so far, summed over its threads; throws when it cannot be read.
ProcessCost cost_of(pid_t pid);

}  // namespace bench
