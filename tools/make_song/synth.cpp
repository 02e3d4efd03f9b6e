/*
 * Builds instrument samples from plain numbers: a xorshift noise source, a one-pole low-pass, sums
 * of sines for softened saw and square waves, peak scaling, and quantising into an XmSample tuned
 * for a chosen rate. Tables from saw_harmonics or square_harmonics feed additive; the caller
 * collects the values, may normalise them, and passes them to make_sample.
 */
#include "tools/make_song/synth.h"

#include <algorithm>
#include <cmath>
#include <numbers>

double Noise::next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    // state_ never becomes 0 once seeded nonzero, so it runs over 1..2^32-1, and dividing by 2^31
    // maps that to just above -1 up to just below 1.
    return double(state_) / 2147483648.0 - 1.0;
}

// Each call to low() closes this fraction, 1 - e^(-2π·cutoff), of the gap between state_ and the
// input.
OnePole::OnePole(double cutoff) : coefficient_(1.0 - std::exp(-2.0 * std::numbers::pi * cutoff)) {}

double OnePole::low(double x) {
    state_ += coefficient_ * (x - state_);
    return state_;
}

double additive(const std::vector<double>& harmonics, double phase) {
    double sum = 0.0;
    for (size_t k = 0; k < harmonics.size(); ++k) {
        if (harmonics[k] != 0.0) sum += harmonics[k] * std::sin(2.0 * std::numbers::pi * double(k + 1) * phase);
    }
    return sum;
}

namespace {

// Gain 1/(1 + (n/corner)^2): exactly 1/2 when the harmonic equals the corner.
double softened(int harmonic, double corner) {
    const double ratio = double(harmonic) / corner;
    return 1.0 / (1.0 + ratio * ratio);
}

}  // namespace

std::vector<double> saw_harmonics(int count, double corner) {
    std::vector<double> amplitudes(size_t(count), 0.0);
    for (int k = 1; k <= count; ++k) amplitudes[size_t(k - 1)] = softened(k, corner) / double(k);
    return amplitudes;
}

std::vector<double> square_harmonics(int count, double corner) {
    std::vector<double> amplitudes(size_t(count), 0.0);
    // k steps by 2, so even harmonics keep amplitude 0; harmonic 3 with corner 6 gets (1/1.25)/3 ≈
    // 0.267.
    for (int k = 1; k <= count; k += 2) amplitudes[size_t(k - 1)] = softened(k, corner) / double(k);
    return amplitudes;
}

void normalise(std::vector<double>& wave, double peak) {
    double largest = 0.0;
    for (double v : wave) largest = std::max(largest, std::abs(v));
    // An all-zero wave is left as it is instead of dividing by zero.
    if (largest == 0.0) return;
    for (double& v : wave) v *= peak / largest;
}

void tune(XmSample& sample, double rate) {
    // Rate 16726 is one octave above 8363: semitones 12, relative note 12, finetune 0; the
    // remainder of up to half a semitone goes to finetune in steps of 1/128.
    const double semitones = 12.0 * std::log2(rate / 8363.0);
    const int relative = int(std::lround(semitones));
    sample.relative_note = int8_t(relative);
    sample.finetune = int8_t(std::clamp<long>(std::lround((semitones - relative) * 128.0), -128, 127));
}

XmSample make_sample(const std::vector<double>& wave, bool sixteen_bit, double rate) {
    XmSample sample;
    sample.sixteen_bit = sixteen_bit;
    const double full_scale = sixteen_bit ? 32767.0 : 127.0;
    sample.pcm.reserve(wave.size());
    for (double v : wave) {
        // Clipping before scaling keeps 8-bit data within -127..127.
        const long quantised = std::lround(std::clamp(v, -1.0, 1.0) * full_scale);
        sample.pcm.push_back(int16_t(quantised));
    }
    tune(sample, rate);
    return sample;
}
