// splitmix64 and the exact scaling of its outputs to values and draws.
#include "horoscope/generator.h"

#include <bit>

namespace {

constexpr std::uint64_t state_increment = 0x9E3779B97F4A7C15;  // 2^64 / golden ratio
constexpr int value_bits = 53;                                 // a double's precision

// The next splitmix64 output.
std::uint64_t next_output(Generator& g) {
    g.state += state_increment;
    std::uint64_t z = g.state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EB;
    return z ^ (z >> 31);
}

// The numerator k of the next value r = k / 2^53, 0 <= k < 2^53.
std::uint64_t next_numerator(Generator& g) {
    return next_output(g) >> (64 - value_bits);
}

}  // namespace

void seed_generator(Generator& g, float seed_number) {
    g.state = std::bit_cast<std::uint32_t>(seed_number);
}

double next_random(Generator& g) {
    return static_cast<double>(next_numerator(g)) * 0x1p-53;
}

int draw(Generator& g, int n) {
    // floor(k * n / 2^53) without overflow or rounding: with k = high * 2^27 + low,
    // k * n / 2^53 = (high * n + low * n / 2^27) / 2^26, and high * n is whole.
    // A product r * n in a double can round up to a whole number lying just above it.
    std::uint64_t k = next_numerator(g);
    auto scale = static_cast<std::uint64_t>(n);
    std::uint64_t high = k >> 27;
    std::uint64_t low = k & ((std::uint64_t{1} << 27) - 1);
    std::uint64_t scaled = (high * scale + ((low * scale) >> 27)) >> 26;
    return static_cast<int>(scaled) + 1;
}
