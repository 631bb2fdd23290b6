// The benchmark driver: runs every measure with its baseline in this one run and
// prints one table. The waiting time is the first argument, or else
// SIDERIX_BENCH_WAIT_SECONDS, or 20 s. The doors held at once are
// SIDERIX_BENCH_HELD (1,000 unless told), the storm SIDERIX_BENCH_STORM as
// CALLERS/RECORDS (2000/200000 unless told). It fails only when something cannot
// be measured (the table then lacks its rows), never because a figure is high.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "tests/bench/table/measures.h"
#include "tests/bench/table/table.h"

namespace {

constexpr int default_wait_seconds = 20;
constexpr int default_held = 1000;
constexpr int default_storm_callers = 2000;
constexpr long default_storm_records = 200000;
constexpr long most_callers = 100000;
constexpr long most_records = 100000000;

// Whole seconds from `text`, or 0 when it is not a positive number.
int seconds_from(const char* text) {
    if (text == nullptr)
        return 0;
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    return end != text && *end == '\0' && value > 0 && value <= 3600 ? static_cast<int>(value) : 0;
}

// A whole number from `text` from 1 to `most`, or 0 when it is not one; the first
// byte after it in `end` when that is given, else there must be none.
long count_from(const char* text, long most, const char** end = nullptr) {
    char* after = nullptr;
    long value = std::strtol(text, &after, 10);
    bool whole = after != text && (end != nullptr || *after == '\0');
    if (end != nullptr)
        *end = after;
    return whole && value > 0 && value <= most ? value : 0;
}

}  // namespace

int main(int argc, char** argv) {
    int wait_seconds = default_wait_seconds;
    if (argc > 1) {
        wait_seconds = seconds_from(argv[1]);
    } else if (const char* given = std::getenv("SIDERIX_BENCH_WAIT_SECONDS")) {
        wait_seconds = seconds_from(given);
    }
    if (wait_seconds == 0) {
        std::fprintf(stderr, "usage: %s [waiting seconds, 1 to 3600]\n", argv[0]);
        return 2;
    }

    int held = default_held;
    if (const char* given = std::getenv("SIDERIX_BENCH_HELD"))
        held = static_cast<int>(count_from(given, most_callers));
    int storm_callers = default_storm_callers;
    long storm_records = default_storm_records;
    if (const char* given = std::getenv("SIDERIX_BENCH_STORM")) {
        const char* slash = nullptr;
        storm_callers = static_cast<int>(count_from(given, most_callers, &slash));
        storm_records = *slash == '/' ? count_from(slash + 1, most_records) : 0;
    }
    if (held == 0 || storm_callers == 0 || storm_records == 0) {
        std::fprintf(stderr,
                     "%s: SIDERIX_BENCH_HELD must be a count of doors, SIDERIX_BENCH_STORM "
                     "CALLERS/RECORDS\n",
                     argv[0]);
        return 2;
    }

    struct Measure {
        const char* name;
        std::function<std::vector<bench::TableRow>()> run;
    };
    const Measure measures[] = {
        {"peak memory of a local visit", bench::measure_local_visit_memory},
        {"/O", bench::measure_file_output},
        {"sign-store lookup", bench::measure_sign_store_lookup},
        {"waiting door", [&] { return bench::measure_waiting_door(wait_seconds); }},
        {"door server", bench::measure_door_server},
        {"many doors at once", [&] { return bench::measure_many_doors(held); }},
        {"waiting for the store's lock", bench::measure_lock_wait},
        {"a storm of callers", [&] { return bench::measure_storm(storm_callers, storm_records); }},
    };
    // A measure that fails leaves its rows out; the others still run.
    std::vector<bench::TableRow> rows;
    bool all_measured = true;
    for (const Measure& measure : measures) {
        std::fprintf(stderr, "bench: measuring %s ...\n", measure.name);
        try {
            for (bench::TableRow& row : measure.run()) rows.push_back(row);
        } catch (const std::exception& failure) {
            std::fprintf(stderr, "bench: cannot measure %s: %s\n", measure.name, failure.what());
            all_measured = false;
        }
    }
    std::printf("%s", bench::table_text(rows).c_str());
    return all_measured ? 0 : 1;
}
