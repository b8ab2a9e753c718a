// splitmix64: the same numbers on every compiler and platform, for the
// benchmarks' pictures, so that every run and every program gets the same ones.
#ifndef BENCH_SEEDED_GENERATOR_H
#define BENCH_SEEDED_GENERATOR_H

#include <cstdint>

struct SeededGenerator {
    uint64_t state;
    uint64_t Next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15u);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        return z ^ (z >> 31);
    }
    uint32_t Below(uint32_t bound) { return static_cast<uint32_t>(Next() % bound); }
    uint8_t NonZeroByte() { return static_cast<uint8_t>(1 + Below(255)); }
};

#endif
