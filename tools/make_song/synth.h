// Small building blocks for synthesising instrument samples: a fixed-seed noise source, one-pole
// filters, additive band-limited waves, and the tuning that makes a sample play at the right
// pitch in the linear frequency table.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/xm_writer/xm_writer.h"

// The pitch that a pitched sample sounds at when played as C-4 (XM note 49): middle C.
constexpr double MIDDLE_C_HZ = 261.6255653;

// xorshift32 with a fixed seed per instrument, so that every run writes the same bytes.
class Noise {
public:
    explicit Noise(uint32_t seed) : state_(seed ? seed : 1) {}
    double next();  // uniform in [-1, 1)

private:
    uint32_t state_;
};

// One-pole low-pass; `cutoff` as a fraction of the sample rate.
class OnePole {
public:
    explicit OnePole(double cutoff);
    double low(double x);
    double high(double x) { return x - low(x); }

private:
    double coefficient_;
    double state_ = 0.0;
};

// A periodic wave given by the amplitudes of its harmonics (sine phase), evaluated at `phase`
// in cycles. harmonics[0] is the fundamental.
double additive(const std::vector<double>& harmonics, double phase);

// Harmonic amplitudes of a sawtooth up to `count` harmonics, softened by a low-pass that halves
// the amplitude at harmonic `corner`.
std::vector<double> saw_harmonics(int count, double corner);
// Harmonic amplitudes of a square wave (odd harmonics only) up to `count` harmonics.
std::vector<double> square_harmonics(int count, double corner);

// Scales `wave` so that its largest magnitude is `peak` (0..1).
void normalise(std::vector<double>& wave, double peak);

// An XmSample of `wave` (values in -1..1) in 8 or 16 bits, tuned so that C-4 plays the data at
// `rate` Hz.
XmSample make_sample(const std::vector<double>& wave, bool sixteen_bit, double rate);

// Sets relative_note and finetune so that C-4 plays the sample at `rate` Hz (C-4 at relative
// note 0 and finetune 0 plays 8363 Hz).
void tune(XmSample& sample, double rate);
