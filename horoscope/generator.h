// The door's own pseudo-random generator: values 0 <= r < 1, the same sequence for
// the same seed on every build, compiler and machine.
#pragma once

#include <cstdint>

struct Generator {
    std::uint64_t state = 0;
};

// Restart the sequence from a seed number (a 32-bit float).
void seed_generator(Generator& g, float seed_number);
// The next value, 0 <= r < 1.
double next_random(Generator& g);
// A draw from a table of n entries: floor(r * n) + 1, so 1 to n.
int draw(Generator& g, int n);
