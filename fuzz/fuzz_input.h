// What the fuzz targets share: reading their choices from the input, and ending a run that
// finds a broken promise (libFuzzer keeps the input as a crash).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// The input read from the front; past its end every value reads as 0.
struct FuzzInput {
    const uint8_t* data;
    size_t size;
    size_t at = 0;

    bool empty() const { return at >= size; }
    // The next `bytes` bytes (1 to 4) as a little-endian number.
    uint32_t take(int bytes) {
        uint32_t value = 0;
        for (int i = 0; i < bytes && at < size; ++i) value |= uint32_t{data[at++]} << (8 * i);
        return value;
    }
};

// Ends the run, saying `what`, when `condition` does not hold.
inline void expect(bool condition, const char* what = "") {
    if (!condition) {
        std::fprintf(stderr, "%s\n", what);
        std::abort();
    }
}
