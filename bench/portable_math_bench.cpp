// The portable functions beside the C library's, over the arguments the engine gives them: the
// linear frequency's powers and the auto-vibrato's sines.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "portable_math/portable_math.h"

namespace {

std::vector<double> linear_exponents() {
    std::vector<double> exponents;
    for (int n = -4905; n <= 4915; n += 7) exponents.push_back(n * static_cast<double>(1.0f / 768));
    return exponents;
}

std::vector<double> vibrato_angles() {
    std::vector<double> angles;
    for (int phase = 0; phase < 256; ++phase) angles.push_back(2 * phase * 0.01227184375);
    return angles;
}

template <double (*function)(double)>
void run(benchmark::State& state, const std::vector<double>& arguments) {
    for (auto _ : state) {
        double sum = 0;
        for (double x : arguments) sum += function(x);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(arguments.size()));
}

double library_power_of_two(double x) { return std::pow(2.0, x); }
double library_sine(double x) { return std::sin(x); }

void BM_PowerOfTwoPortable(benchmark::State& state) { run<portable::exp2>(state, linear_exponents()); }
void BM_PowerOfTwoLibrary(benchmark::State& state) { run<library_power_of_two>(state, linear_exponents()); }
void BM_SinePortable(benchmark::State& state) { run<portable::sin>(state, vibrato_angles()); }
void BM_SineLibrary(benchmark::State& state) { run<library_sine>(state, vibrato_angles()); }

BENCHMARK(BM_PowerOfTwoPortable);
BENCHMARK(BM_PowerOfTwoLibrary);
BENCHMARK(BM_SinePortable);
BENCHMARK(BM_SineLibrary);

}  // namespace

BENCHMARK_MAIN();
