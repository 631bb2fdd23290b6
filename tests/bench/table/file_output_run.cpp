// How long the real program takes to write the horoscope files: /O in an empty
// directory, from its start to its end with SIDERIX.TXT and SIDERIX.ANS written,
// beside cat of the two files to /dev/null, and beside a minimal program
// (bench_durable_copy) that writes the same bytes under the same names as durably
// as the door does (a temporary file, fsync, rename), so that the ratio says what
// the door itself adds. All run without a terminal, as a board's scheduled job
// would start /O, started and reaped the same way, in turn, and the medians are
// compared.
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
    ScratchDirectory directory, copies;
    Command output{{SIDERIX_BINARY, "/O"}, directory.path(), {}};
    Command cat{{"cat", "SIDERIX.TXT", "SIDERIX.ANS"}, directory.path(), {}};
    Command durable{{SIDERIX_DURABLE_COPY, copies.file("SIDERIX.TXT"), "SIDERIX.TXT",
                     copies.file("SIDERIX.ANS"), "SIDERIX.ANS"},
                    directory.path(),
                    {}};
    const char* const bulletins[] = {"SIDERIX.TXT", "SIDERIX.ANS"};
    std::vector<double> outputs, cats, durables;
    for (int i = 0; i < runs; ++i) {
        // Every run starts in an empty directory: no files to replace, no store yet.
        for (const char* name : {"SIDERIX.TXT", "SIDERIX.ANS", "SIDERIX.DAT"})
            std::filesystem::remove(directory.file(name));
        outputs.push_back(timed_seconds(output));
        for (const char* name : bulletins) {
            std::string bytes = directory.read(name);
            if (bytes.empty())
                throw std::runtime_error(std::string("/O did not write ") + name);
            // The bytes of this run, for the durable writes that follow it.
            copies.write(name, bytes);
        }
        cats.push_back(timed_seconds(cat));
        // The durable writes too find no files to replace.
        for (const char* name : bulletins) std::filesystem::remove(directory.file(name));
        durables.push_back(timed_seconds(durable));
        for (const char* name : bulletins)
            if (directory.read(name) != copies.read(name))
                throw std::runtime_error(std::string("bench_durable_copy did not write ") + name);
    }
    std::string measure =
        "/O from start to both files written, ms, median of " + std::to_string(runs);
    return {
        {measure, 1000 * median(outputs), "cat SIDERIX.TXT SIDERIX.ANS > /dev/null",
         1000 * median(cats)},
        {measure, 1000 * median(outputs),
         "the same bytes written durably (temporary file, fsync, rename) by a minimal program",
         1000 * median(durables)},
    };
}

}  // namespace bench
