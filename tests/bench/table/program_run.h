// Runs of real programs for the benchmark table: started with their own standard
// input and output (and terminal), waited for with their resource usage.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace bench {

// A program, found on PATH unless given by its path, with its arguments, started
// in `directory` with `environment` set.
struct Command {
    std::vector<std::string> argv;
    std::string directory = ".";
    std::vector<std::pair<std::string, std::string>> environment;
};

// How a program ended.
struct ProgramEnd {
    int status = 0;      // as waitpid gives it
    rusage usage{};      // ru_maxrss in KiB
    double seconds = 0;  // from its start to its end, where run_timed measured it
};

// `command` started with standard input `in_fd` and standard output `out_fd`,
// `close_in_child` closed in the child; with `new_session` it leads a session of
// its own whose controlling terminal is `in_fd`.
pid_t start_command(const Command& command, int in_fd, int out_fd,
                    std::initializer_list<int> close_in_child, bool new_session);

// The end of `pid` and its usage; throws when it is still running after `limit_ms`
// (after killing it).
ProgramEnd wait_for_end(pid_t pid, int limit_ms);

// `command` run on /dev/null from fork to reaped, timed.
ProgramEnd run_timed(const Command& command, int limit_ms);

// True when `end` is an exit with status 0.
bool exited_cleanly(const ProgramEnd& end);

}  // namespace bench
