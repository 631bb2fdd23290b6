// The door's own pseudo-random generator: values 0 <= r < 1, the same sequence for
// the same seed on every build, compiler and machine.
//
// It is splitmix64 (Steele, Lea and Flood, 2014): the 64-bit state advances by a
// fixed odd constant and each output is a mix of the state. Seeding sets the state
// to the 32-bit pattern of the seed number, so equal floats restart equal
// sequences. A value r is the top 53 bits of an output over 2^53, exact in a
// double; draws scale those 53 bits in integers, never in floating point.
#pragma once

#include <cstdint>

// The generator's whole state.
struct Generator {
    std::uint64_t state = 0;
};

// Restart the sequence from a seed number (a 32-bit float).
void seed_generator(Generator& g, float seed_number);
// The next value, 0 <= r < 1.
double next_random(Generator& g);
// A draw from a table of n entries (1 <= n < 2^31): takes the next r and gives
// floor(r * n) + 1, so 1 to n.
int draw(Generator& g, int n);
