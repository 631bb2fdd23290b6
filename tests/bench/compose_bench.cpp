// What one composition of the twelve horoscopes and the moon sentence costs, in
// each frequency mode, and what wrapping a composed horoscope costs.
#include <benchmark/benchmark.h>

#include "horoscope/composition.h"
#include "horoscope/horoscope_state.h"
#include "horoscope/print_wrapped.h"
#include "platform/fake/fake_platform.h"
#include "session/door_session.h"
#include "terminal/terminal_state.h"

namespace {

void compose(benchmark::State& state) {
    fake::reset();
    DoorSession s;
    s.terminal = std::make_shared<TerminalState>();
    s.horoscope = std::make_shared<HoroscopeState>();
    s.horoscope->frequency_code = static_cast<int>(state.range(0));
    for (auto _ : state) {
        compose_horoscopes(s);
        benchmark::DoNotOptimize(s.horoscope->set.horoscopes);
    }
}
BENCHMARK(compose)->Arg(0)->Arg(2)->Arg(3)->Arg(4);

void wrap_horoscope(benchmark::State& state) {
    fake::reset();
    DoorSession s;
    s.terminal = std::make_shared<TerminalState>();
    s.horoscope = std::make_shared<HoroscopeState>();
    compose_horoscopes(s);
    const std::string& text = s.horoscope->set.horoscopes[7];
    for (auto _ : state) benchmark::DoNotOptimize(wrapped_lines(text));
}
BENCHMARK(wrap_horoscope);

}  // namespace

BENCHMARK_MAIN();
