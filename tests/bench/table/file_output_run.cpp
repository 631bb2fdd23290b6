// How long the real program takes to write the horoscope files: /O in an empty
// directory, from its start to its end with SIDERIX.TXT and SIDERIX.ANS written,
// beside cat of the two files to /dev/null, started and reaped the same way. Both
// run without a terminal, as a board's scheduled job would start /O, alternately,
// and the medians are compared.
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/bench/table/measures.h"
#include "tests/bench/table/program_run.h"
#include "tests/bench/table/scratch_directory.h"

namespace bench {

namespace {

constexpr int runs = 21;
constexpr int limit_ms = 10000;

// The seconds of one run of `command`; throws unless it exited with status 0.
double timed_seconds(const Command& command) {
    ProgramEnd end = run_timed(command, limit_ms);
    if (!exited_cleanly(end))
        throw std::runtime_error(command.argv[0] + " ended with status " +
                                 std::to_string(end.status));
    return end.seconds;
}

}  // namespace

std::vector<TableRow> measure_file_output() {
    ScratchDirectory directory;
    Command output{{SIDERIX_BINARY, "/O"}, directory.path(), {}};
    Command cat{{"cat", "SIDERIX.TXT", "SIDERIX.ANS"}, directory.path(), {}};
    std::vector<double> outputs, cats;
    for (int i = 0; i < runs; ++i) {
        // Every run starts in an empty directory: no files to replace, no store yet.
        for (const char* name : {"SIDERIX.TXT", "SIDERIX.ANS", "SIDERIX.DAT"})
            std::filesystem::remove(directory.file(name));
        outputs.push_back(timed_seconds(output));
        for (const char* name : {"SIDERIX.TXT", "SIDERIX.ANS"})
            if (directory.read(name).empty())
                throw std::runtime_error(std::string("/O did not write ") + name);
        cats.push_back(timed_seconds(cat));
    }
    return {{"/O from start to both files written, ms, median of " + std::to_string(runs),
             1000 * median(outputs), "cat SIDERIX.TXT SIDERIX.ANS > /dev/null",
             1000 * median(cats)}};
}

}  // namespace bench
