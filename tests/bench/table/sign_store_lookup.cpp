// How fast the sign store finds a caller at the end of a store of a million
// records, beside the least a search of the whole file could cost (reading it once,
// read() after read() into one buffer), and beside finding the caller at the end of
// a store of a thousand: a look-up that costs the same at any size shows a ratio
// near 1; and how long adding a new caller to the large store takes, beside the
// look-up there (what a storm of new callers waits for, one after another). All run in this process
// on a warm page cache, in turn, and the medians are compared. Each store is looked in once before
// the timed runs, so that what a first look-up may leave beside the store for the next is there for
// all.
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
constexpr long small_store_records = 1000;
constexpr int runs = 11;

// The operator, `records` - 2 other callers and the caller last.
void write_store(const std::string& path, long records) {
    std::ofstream out(path, std::ios::binary);
    out << encode_record({"Sysop Local", 0, 0});
    std::string block;
    for (long i = 2; i < records; ++i) {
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

// A door's session of the caller `first_name` `last_name`, as far as the store needs.
void prepare_session(DoorSession& s, const std::string& first_name, const std::string& last_name) {
    s.terminal = std::make_shared<TerminalState>();
    s.horoscope = std::make_shared<HoroscopeState>();
    s.program_stem = "SIDERIX";
    s.first_name = first_name;
    s.last_name = last_name;
}

// Seconds for open_for_caller to find John Smith in the store of the working
// directory; throws unless he is its last record, the `records`-th.
double find_last_caller(long records) {
    DoorSession s;
    prepare_session(s, "John", "Smith");
    Clock::time_point start = Clock::now();
    open_for_caller(s);
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (s.horoscope->store.caller_record != records || s.horoscope->store.sign_code != 7)
        throw std::runtime_error("the sign store found record " +
                                 std::to_string(s.horoscope->store.caller_record) +
                                 ", not the last caller");
    return seconds;
}

// Seconds for open_for_caller to add the i-th new caller to the store of the
// working directory; throws unless he is added as its record `record`, signless.
double add_new_caller(int i, long record) {
    DoorSession s;
    prepare_session(s, "Newcomer", "Number" + std::to_string(i));
    Clock::time_point start = Clock::now();
    open_for_caller(s);
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (s.horoscope->store.caller_record != record || s.horoscope->store.sign_code != 0)
        throw std::runtime_error("the sign store put a new caller in record " +
                                 std::to_string(s.horoscope->store.caller_record) + ", not " +
                                 std::to_string(record));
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
    ScratchDirectory directory, small;
    write_store(small.file("SIDERIX.DAT"), small_store_records);
    {
        WorkingDirectory inside(small.path());
        find_last_caller(small_store_records);
    }
    WorkingDirectory inside(directory.path());
    write_store("SIDERIX.DAT", store_records);
    long bytes = 0;
    read_once("SIDERIX.DAT", bytes);  // all start from a warm page cache
    if (bytes != store_records * static_cast<long>(store_record_size))
        throw std::runtime_error("the store holds " + std::to_string(bytes) + " bytes");
    find_last_caller(store_records);

    std::vector<double> lookups, reads, small_lookups;
    for (int i = 0; i < runs; ++i) {
        lookups.push_back(find_last_caller(store_records));
        reads.push_back(read_once("SIDERIX.DAT", bytes));
        WorkingDirectory in_small(small.path());
        small_lookups.push_back(find_last_caller(small_store_records));
    }
    // New callers last, since each makes the store longer.
    std::vector<double> adds;
    for (int i = 0; i < runs; ++i) adds.push_back(add_new_caller(i, store_records + 1 + i));
    std::string medians = ", ms, median of " + std::to_string(runs);
    std::string measure = "sign-store lookup of the last of 1,000,000 records" + medians;
    return {
        {measure, 1000 * median(lookups), "read() of the whole file once", 1000 * median(reads)},
        {measure, 1000 * median(lookups), "lookup of the last of 1,000 records",
         1000 * median(small_lookups)},
        {"sign-store add of a new caller to 1,000,000 records" + medians, 1000 * median(adds),
         "lookup of the last of 1,000,000 records", 1000 * median(lookups)}};
}

}  // namespace bench
