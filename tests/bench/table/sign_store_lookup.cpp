// How fast the sign store finds a caller at the end of a store of a million
// records, beside the least such a search could cost: reading the same file once,
// read() after read() into one buffer. Both run in this process on a warm page
// cache, alternately, and the medians are compared.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "horoscope/horoscope_state.h"
#include "horoscope/sign_store.h"
#include "session/door_session.h"
#include "terminal/terminal_state.h"
#include "tests/bench/table/measures.h"
#include "tests/bench/table/scratch_directory.h"

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;

constexpr long store_records = 1000000;
constexpr int runs = 11;

// The operator, 999,998 other callers and the caller last.
void write_store(const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    out << encode_record({"Sysop Local", 0, 0});
    std::string block;
    for (long i = 2; i < store_records; ++i) {
        block += encode_record({"Caller Number " + std::to_string(i), static_cast<int>(i % 14), 0});
        if (block.size() > (1 << 20)) {
            out << block;
            block.clear();
        }
    }
    out << block << encode_record({"John Smith", 7, 0});
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

// Seconds to read the whole file once; its size in `bytes`.
double read_once(const std::string& path, long& bytes) {
    static std::vector<char> buffer(1 << 17);
    Clock::time_point start = Clock::now();
    int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0)
        throw std::runtime_error("cannot open " + path);
    bytes = 0;
    for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;) bytes += n;
    ::close(fd);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Seconds for open_for_caller to find John Smith; throws unless he is the last record.
double find_last_caller() {
    DoorSession s;
    s.terminal = std::make_shared<TerminalState>();
    s.horoscope = std::make_shared<HoroscopeState>();
    s.program_stem = "SIDERIX";
    s.first_name = "John";
    s.last_name = "Smith";
    Clock::time_point start = Clock::now();
    open_for_caller(s);
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (s.horoscope->store.caller_record != store_records || s.horoscope->store.sign_code != 7)
        throw std::runtime_error("the sign store found record " +
                                 std::to_string(s.horoscope->store.caller_record) +
                                 ", not the last caller");
    return seconds;
}

// Works in `path` while it lives; back to where it was after.
class WorkingDirectory {
  public:
    explicit WorkingDirectory(const std::string& path)
        : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(path);
    }
    ~WorkingDirectory() { std::filesystem::current_path(previous_); }
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;

  private:
    std::filesystem::path previous_;
};

}  // namespace

std::vector<TableRow> measure_sign_store_lookup() {
    ScratchDirectory directory;
    WorkingDirectory inside(directory.path());
    write_store("SIDERIX.DAT");
    long bytes = 0;
    read_once("SIDERIX.DAT", bytes);  // both start from a warm page cache
    if (bytes != store_records * static_cast<long>(store_record_size))
        throw std::runtime_error("the store holds " + std::to_string(bytes) + " bytes");

    std::vector<double> lookups, reads;
    for (int i = 0; i < runs; ++i) {
        lookups.push_back(find_last_caller());
        reads.push_back(read_once("SIDERIX.DAT", bytes));
    }
    std::string medians = ", ms, median of " + std::to_string(runs);
    return {{"sign-store lookup of the last of 1,000,000 records" + medians, 1000 * median(lookups),
             "read() of the whole file once", 1000 * median(reads)}};
}

}  // namespace bench
