// Reading a fuzzer's input as a stream of small values, and the check that
// stops a fuzz target (or its replay) at the first wrong result.
//
// A drained input keeps yielding zeros, so every input of any length is a
// complete case; the fuzzer finds the interesting lengths by itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

struct FuzzInput {
    const uint8_t* data;
    size_t size;
    size_t pos;
};

inline uint8_t TakeByte(FuzzInput& in) { return in.pos < in.size ? in.data[in.pos++] : 0; }

inline uint16_t TakeU16(FuzzInput& in) {
    const uint16_t low = TakeByte(in);
    return static_cast<uint16_t>(low | TakeByte(in) << 8);
}

inline uint32_t TakeU32(FuzzInput& in) {
    const uint32_t low = TakeU16(in);
    return low | static_cast<uint32_t>(TakeU16(in)) << 16;
}

// A 32-bit value that is often one of the values where arithmetic breaks:
// 0, 1, -1, the extremes, a small number, or else any value at all.
inline int32_t TakeEdgyInt(FuzzInput& in) {
    switch (TakeByte(in) % 8) {
        case 0: return 0;
        case 1: return 1;
        case 2: return -1;
        case 3: return INT32_MIN;
        case 4: return INT32_MAX;
        case 5: return static_cast<int8_t>(TakeByte(in));
        case 6: return static_cast<int16_t>(TakeU16(in));
        default: return static_cast<int32_t>(TakeU32(in));
    }
}

// Bytes for pixel rows: the input's own bytes while they last, then a
// generator seeded from what was read, so long rows are not all zero.
struct ByteSource {
    FuzzInput* in;
    uint32_t state;
};

inline uint8_t NextPixelByte(ByteSource& source) {
    if (source.in->pos < source.in->size) return TakeByte(*source.in);
    source.state ^= source.state << 13;
    source.state ^= source.state >> 17;
    source.state ^= source.state << 5;
    return static_cast<uint8_t>(source.state >> 24);
}

#define FUZZ_CHECK(condition, ...)                                       \
    do {                                                                 \
        if (!(condition)) {                                              \
            std::fprintf(stderr, "%s:%d: check failed: %s: ", __FILE__,  \
                         __LINE__, #condition);                          \
            std::fprintf(stderr, __VA_ARGS__);                           \
            std::fputc('\n', stderr);                                    \
            std::abort();                                                \
        }                                                                \
    } while (0)
