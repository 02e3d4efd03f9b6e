// Every argument for which the engine and the picture take a transcendental value, and how each
// derives an integer from it: trunc(offset + scale × f(argument)), f being 2^x, sin x or |sin x|.
// The linear frequency 8363 × 2^(n s) (s the single-precision 1/768) for n = 4608 - period +
// offset from -4905 to 4915, beyond which the voice's clamp decides; the Amiga period
// 13.375 × 2^((132 - k) / 12) for notes k from 0 to 271; the vibrato sine for phases -32 to 31,
// the auto-vibrato sine for 0 to 255; the scroller's row for x from -18 (a glyph's width left of
// the screen) to 639.
#pragma once

#include <cstdint>
#include <vector>

namespace exact_domains {

enum class Function { exp2, sin, absolute_sin };

struct Domain {
    const char* name;
    int32_t first;
    int32_t last;
    Function function;
    double scale;
    double offset;
    // The argument of f for one member, formed as the engine or the picture forms it.
    double (*argument)(int32_t member);
    // The integer the engine or the picture derives, through its own code.
    int32_t (*derived)(int32_t member);
};

const std::vector<Domain>& domains();

// f(x) by the portable functions, or by the C library's.
double portable_value(Function function, double x);
double library_value(Function function, double x);

// trunc(offset + scale × value), as the engine and the picture compute it.
int32_t truncated(const Domain& domain, double value);

}  // namespace exact_domains
