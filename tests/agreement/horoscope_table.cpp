// Prints the bulletin files and the web page of a fixed table of dates, times and
// frequency factors, each written by a whole /O /H run on the fake platform's
// clock. Its output must be the same bytes on every machine the door is built for:
// CI runs it natively and under each emulator and compares.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/fake/fake_platform.h"
#include "session/door_session.h"
#include "visit/run_session.h"

namespace {

struct Moment {
    int year, month, day;
    double seconds_since_midnight;
    int frequency_code;  // /T0 to /T4
};

// The edges (leap days, the end of 32-bit time, the last moment of 2100, two
// moments whose moon position a fused multiply-add moves, from 0 to -1 and from 50
// to 49) and 60 moments spread over 1980-2099, every frequency factor among them.
std::vector<Moment> moments() {
    std::vector<Moment> table = {
        {1980, 1, 1, 0, 0},         {1980, 2, 29, 43200.25, 3}, {2000, 2, 29, 86399.5, 4},
        {2038, 1, 19, 11648, 3},    {2038, 1, 19, 11647.75, 4}, {2040, 6, 1, 43200, 0},
        {2100, 2, 28, 3600.125, 2}, {2100, 3, 1, 60.5, 1},      {2100, 12, 31, 86399.875, 4},
        {1980, 5, 11, 50400, 2},    {1980, 2, 28, 86340, 3},
    };
    for (int i = 0; i < 60; ++i) {
        double seconds = static_cast<double>((i * 7919) % 86400) + (i % 8) * 0.125;
        table.push_back({1980 + 2 * i, 1 + (i * 7) % 12, 1 + (i * 11) % 28, seconds, i % 5});
    }
    return table;
}

std::string file_bytes(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

int main() {
    std::filesystem::path directory = std::filesystem::temp_directory_path() /
                                      ("siderix-table-" + std::to_string(::getpid()));
    std::filesystem::create_directory(directory);
    std::filesystem::current_path(directory);
    for (const Moment& m : moments()) {
        for (const char* name :
             {"SIDERIX.TXT", "SIDERIX.ANS", "SIDERIX.HTM", "SIDERIX.DAT", "QELMO.ERR"})
            std::filesystem::remove(name);
        fake::reset();
        fake::set_clock(m.year, m.month, m.day, m.seconds_since_midnight);
        DoorSession s;
        run_session(s, "/T" + std::to_string(m.frequency_code) + " /O /H");
        std::printf("%04d-%02d-%02d %.3f /T%d\n", m.year, m.month, m.day,
                    m.seconds_since_midnight, m.frequency_code);
        for (const char* name : {"SIDERIX.TXT", "SIDERIX.ANS", "SIDERIX.HTM", "QELMO.ERR"}) {
            std::string bytes = file_bytes(name);
            std::printf("%s %zu\n", name, bytes.size());
            std::fwrite(bytes.data(), 1, bytes.size(), stdout);
        }
    }
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    std::filesystem::remove_all(directory);
    return 0;
}
