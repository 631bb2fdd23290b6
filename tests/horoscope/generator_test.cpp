// The generator: the published splitmix64 sequence, seeding from a float's bit
// pattern, restarts, and draws that stay within 1 to n even for r next to 1.
#include "horoscope/generator.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

namespace {

constexpr std::uint64_t increment = 0x9E3779B97F4A7C15;

// The inverse of x ^= x >> shift.
std::uint64_t undo_xorshift(std::uint64_t y, int shift) {
    std::uint64_t x = y;
    for (int i = 0; i < 64 / shift + 1; ++i) x = y ^ (x >> shift);
    return x;
}

// The inverse of an odd multiplier modulo 2^64 (Newton's iteration).
std::uint64_t inverse(std::uint64_t a) {
    std::uint64_t x = a;
    for (int i = 0; i < 6; ++i) x *= 2 - a * x;
    return x;
}

// A generator whose next splitmix64 output is `output`.
Generator about_to_give(std::uint64_t output) {
    std::uint64_t z = undo_xorshift(output, 31);
    z *= inverse(0x94D049BB133111EB);
    z = undo_xorshift(z, 27);
    z *= inverse(0xBF58476D1CE4E5B9);
    z = undo_xorshift(z, 30);
    return Generator{z - increment};
}

std::vector<double> values(Generator& g, int count) {
    std::vector<double> v;
    for (int i = 0; i < count; ++i) v.push_back(next_random(g));
    return v;
}

}  // namespace

TEST(Generator, ZeroSeedGivesThePublishedSplitmix64Sequence) {
    // The first outputs of splitmix64 from state 0, as published with the algorithm.
    const std::uint64_t published[] = {0xE220A8397B1DCDAF, 0x6E789E6AA1B965F4, 0x06C45D188009454F,
                                       0xF88BB8A8724C81EC};
    Generator g;
    seed_generator(g, 0.0f);
    for (std::uint64_t output : published)
        EXPECT_EQ(next_random(g), static_cast<double>(output >> 11) / 9007199254740992.0);
}

TEST(Generator, SeedIsTheFloatBitPattern) {
    Generator g;
    seed_generator(g, 1.0f);
    EXPECT_EQ(g.state, 0x3F800000u);
    seed_generator(g, 211290.0f);
    EXPECT_EQ(g.state, std::bit_cast<std::uint32_t>(211290.0f));
}

TEST(Generator, ReseedingRestartsTheSequenceWhateverWasDrawn) {
    Generator g;
    seed_generator(g, 211290.0f);
    std::vector<double> first = values(g, 20);
    values(g, 7);
    draw(g, 130);
    seed_generator(g, 211290.0f);
    EXPECT_EQ(values(g, 20), first);

    Generator other;
    seed_generator(other, 211291.0f);
    EXPECT_NE(values(other, 20), first);
    for (double r : first) {
        EXPECT_GE(r, 0.0);
        EXPECT_LT(r, 1.0);
    }
}

TEST(Generator, DrawsAtTheEndsOfTheRangeAndAtBoundaries) {
    Generator top = about_to_give(~std::uint64_t{0});  // r = 1 - 2^-53
    Generator top_value = top;
    EXPECT_EQ(draw(top, 130), 130);
    EXPECT_EQ(next_random(top_value), 1.0 - 0x1p-53);
    Generator top20 = about_to_give(~std::uint64_t{0});
    EXPECT_EQ(draw(top20, 20), 20);
    Generator top1 = about_to_give(~std::uint64_t{0});
    EXPECT_EQ(draw(top1, 1), 1);

    Generator bottom = about_to_give(0x7FF);  // below the 53 bits used: r = 0
    Generator bottom_value = bottom;
    EXPECT_EQ(draw(bottom, 130), 1);
    EXPECT_EQ(next_random(bottom_value), 0.0);

    // The largest r below 33/130, where r * 130 in a double rounds up to 33.
    std::uint64_t k = ((std::uint64_t{33} << 53) - 1) / 130;
    Generator below = about_to_give(k << 11);
    EXPECT_EQ(draw(below, 130), 33);
    Generator above = about_to_give((k + 1) << 11);
    EXPECT_EQ(draw(above, 130), 34);
}

TEST(Generator, EveryPositionIsDrawn) {
    Generator g;
    seed_generator(g, 514211290.0f);
    std::vector<int> counts(131, 0);
    for (int i = 0; i < 130 * 200; ++i) {
        int p = draw(g, 130);
        ASSERT_GE(p, 1);
        ASSERT_LE(p, 130);
        ++counts[p];
    }
    for (int p = 1; p <= 130; ++p) {
        EXPECT_GT(counts[p], 120) << p;  // about 200 each
        EXPECT_LT(counts[p], 280) << p;
    }
}
