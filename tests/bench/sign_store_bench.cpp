// How fast the sign store finds a caller at the end of a store of a million
// records, against reading the same file once with a plain read loop and with
// cat. The ratio counter of the search is its time over the plain read's.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "horoscope/horoscope_state.h"
#include "horoscope/sign_store.h"
#include "session/door_session.h"
#include "terminal/terminal_state.h"

namespace {

constexpr long store_records = 1000000;
double plain_read_seconds = 0;  // per read, from the plain-read benchmark

std::string padded(const std::string& name, char code) {
    std::string bytes = name + std::string(40 - name.size(), ' ');
    bytes.push_back(code);
    bytes.append(2, '\0');
    return bytes;
}

// SIDERIX.DAT with the operator, 999,998 other callers and the caller last.
void write_store() {
    std::ofstream out("SIDERIX.DAT", std::ios::binary);
    out << padded("Sysop Local", 0);
    std::string block;
    for (long i = 2; i < store_records; ++i) {
        block += padded("Caller Number " + std::to_string(i), static_cast<char>(i % 14));
        if (block.size() > (1 << 20)) {
            out << block;
            block.clear();
        }
    }
    out << block << padded("John Smith", 7);
}

void read_plainly() {
    int fd = ::open("SIDERIX.DAT", O_RDONLY);
    std::vector<char> buffer(1 << 17);
    long total = 0;
    for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;) total += n;
    ::close(fd);
    benchmark::DoNotOptimize(total);
}

void BM_PlainRead(benchmark::State& state) {
    double seconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        read_plainly();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    plain_read_seconds = seconds / static_cast<double>(state.iterations());
}

void BM_CatToDevNull(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(std::system("cat SIDERIX.DAT > /dev/null"));
}

void BM_OpenForCaller(benchmark::State& state) {
    double seconds = 0;
    for (auto _ : state) {
        DoorSession s;
        s.terminal = std::make_shared<TerminalState>();
        s.horoscope = std::make_shared<HoroscopeState>();
        s.program_stem = "SIDERIX";
        s.first_name = "John";
        s.last_name = "Smith";
        auto start = std::chrono::steady_clock::now();
        open_for_caller(s);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (s.horoscope->store.caller_record != store_records)
            state.SkipWithError("caller not found");
    }
    if (plain_read_seconds > 0)
        state.counters["times_plain_read"] =
            seconds / static_cast<double>(state.iterations()) / plain_read_seconds;
}

BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CatToDevNull)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenForCaller)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    auto previous = std::filesystem::current_path();
    auto directory = std::filesystem::temp_directory_path() / "siderix-store-bench";
    std::filesystem::create_directories(directory);
    std::filesystem::current_path(directory);
    write_store();
    read_plainly();  // both contenders start from a warm page cache

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::filesystem::current_path(previous);
    std::filesystem::remove_all(directory);
    return 0;
}
