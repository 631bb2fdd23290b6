// A process's cost by its CPU-time clock and the context-switch counters of each of
// its threads in /proc/PID/task/TID/status.
#include "tests/bench/table/process_cost.h"

#include <time.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace bench {

ProcessCost cost_of(pid_t pid) {
    ProcessCost cost;
    clockid_t cpu_clock;
    timespec used{};
    if (::clock_getcpuclockid(pid, &cpu_clock) != 0 || ::clock_gettime(cpu_clock, &used) != 0)
        throw std::runtime_error("cannot read the CPU clock of process " + std::to_string(pid));
    cost.cpu_seconds = static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) / 1e9;
    int counters = 0;
    std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& task : std::filesystem::directory_iterator(tasks)) {
        std::ifstream status(task.path() / "status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.starts_with("voluntary_ctxt_switches:")) {
                cost.voluntary += std::stol(line.substr(line.find(':') + 1));
                ++counters;
            } else if (line.starts_with("nonvoluntary_ctxt_switches:")) {
                cost.involuntary += std::stol(line.substr(line.find(':') + 1));
                ++counters;
            }
        }
    }
    if (counters == 0)
        throw std::runtime_error("no context-switch counters in " + tasks);
    return cost;
}

}  // namespace bench
