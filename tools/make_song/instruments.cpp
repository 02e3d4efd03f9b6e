#include "tools/make_song/instruments.h"

#include <cmath>
#include <numbers>

#include "tools/make_song/synth.h"

namespace {

constexpr double DRUM_RATE = 22050.0;
// Pitched waves hold one cycle of middle C in 64 frames.
constexpr int CYCLE_FRAMES = 64;
constexpr double WAVE_RATE = MIDDLE_C_HZ * CYCLE_FRAMES;
constexpr double TWO_PI = 2.0 * std::numbers::pi;

XmEnvelope envelope(std::vector<XmEnvelopePoint> points, uint8_t flags = XM_ENVELOPE_ON) {
    XmEnvelope result;
    result.points = std::move(points);
    result.flags = flags;
    return result;
}

XmEnvelope sustained(std::vector<XmEnvelopePoint> points, uint8_t sustain) {
    XmEnvelope result = envelope(std::move(points), XM_ENVELOPE_ON | XM_ENVELOPE_SUSTAIN);
    result.sustain = sustain;
    return result;
}

XmEnvelope looped(std::vector<XmEnvelopePoint> points, uint8_t loop_start, uint8_t loop_end) {
    XmEnvelope result = envelope(std::move(points), XM_ENVELOPE_ON | XM_ENVELOPE_LOOP);
    result.loop_start = loop_start;
    result.loop_end = loop_end;
    return result;
}

XmInstrument instrument(const char* name, XmSample sample, uint8_t volume) {
    XmInstrument result;
    result.name = name;
    sample.name = name;
    sample.volume = volume;
    result.samples.push_back(std::move(sample));
    return result;
}

void loop(XmSample& sample, XmLoop mode, size_t start, size_t end) {
    sample.loop = mode;
    sample.loop_start = uint32_t(start);
    sample.loop_length = uint32_t(end - start);
}

// A sine that sweeps down from a click to a low thump.
XmInstrument kick() {
    const size_t frames = size_t(DRUM_RATE * 0.30);
    std::vector<double> wave(frames);
    double phase = 0.0;
    for (size_t i = 0; i < frames; ++i) {
        const double t = double(i) / DRUM_RATE;
        const double frequency = 48.0 + 130.0 * std::exp(-t / 0.035);
        phase += frequency / DRUM_RATE;
        const double body = std::sin(TWO_PI * phase) * std::exp(-t / 0.14);
        const double click = std::exp(-t / 0.002) * 0.3;
        wave[i] = std::tanh(1.6 * (body + click));
    }
    normalise(wave, 0.97);
    return instrument("kick", make_sample(wave, true, DRUM_RATE), 64);
}

// A short tone under band-passed noise.
XmInstrument snare() {
    const size_t frames = size_t(DRUM_RATE * 0.24);
    std::vector<double> wave(frames);
    Noise noise(0x5eed5a4e);
    OnePole bright(0.30), dark(0.04);
    double phase = 0.0;
    for (size_t i = 0; i < frames; ++i) {
        const double t = double(i) / DRUM_RATE;
        phase += (180.0 + 60.0 * std::exp(-t / 0.01)) / DRUM_RATE;
        const double tone = std::sin(TWO_PI * phase) * std::exp(-t / 0.045);
        const double hiss = dark.high(bright.low(noise.next())) * std::exp(-t / 0.075);
        wave[i] = 0.55 * tone + 1.1 * hiss;
    }
    normalise(wave, 0.98);
    return instrument("snare", make_sample(wave, false, DRUM_RATE), 60);
}

// Looped noise: the hats and the crash take their length from their envelopes.
XmSample noise_loop(size_t frames, double high_pass, uint32_t seed) {
    std::vector<double> wave(frames);
    Noise noise(seed);
    OnePole filter(high_pass);
    for (double& v : wave) v = filter.high(noise.next());
    normalise(wave, 0.95);
    XmSample sample = make_sample(wave, false, DRUM_RATE);
    loop(sample, XmLoop::forward, 0, frames);
    return sample;
}

// The hats sit a little to the right of the kick and snare.
constexpr uint8_t HAT_PANNING = 160;

XmInstrument closed_hat() {
    XmInstrument hat = instrument("closed hat", noise_loop(2048, 0.22, 0x4a7c1d), 40);
    hat.samples[0].panning = HAT_PANNING;
    hat.volume_envelope = envelope({{0, 64}, {2, 28}, {5, 8}, {9, 0}});
    return hat;
}

XmInstrument open_hat() {
    XmInstrument hat = instrument("open hat", noise_loop(2048, 0.20, 0x0be4a7), 34);
    hat.samples[0].panning = HAT_PANNING;
    hat.volume_envelope = envelope({{0, 64}, {6, 40}, {18, 14}, {30, 0}});
    hat.fadeout = 2048;
    return hat;
}

XmInstrument crash() {
    XmInstrument cymbal = instrument("crash", noise_loop(8192, 0.08, 0xc4a54), 40);
    cymbal.volume_envelope = envelope({{0, 64}, {8, 44}, {60, 18}, {160, 0}});
    cymbal.fadeout = 512;
    // Drifts from right to left as it dies away.
    cymbal.panning_envelope = envelope({{0, 44}, {80, 20}});
    return cymbal;
}

// The crash's noise held at full level, for sweeps shaped by the pattern's slides.
XmInstrument sweep() {
    XmInstrument noise = instrument("sweep", noise_loop(8192, 0.05, 0x5ee9), 40);
    noise.volume_envelope = sustained({{0, 40}, {10, 64}, {20, 64}}, 1);
    noise.fadeout = 3000;
    return noise;
}

// A soft saw with a resonant bump, one cycle looped.
XmInstrument bass() {
    std::vector<double> harmonics = saw_harmonics(24, 7.0);
    harmonics[4] *= 1.8;
    harmonics[5] *= 1.4;
    std::vector<double> wave(CYCLE_FRAMES * 2);
    for (size_t i = 0; i < wave.size(); ++i) {
        const double phase = double(i) / CYCLE_FRAMES;
        wave[i] = additive(harmonics, phase) + 0.6 * std::sin(TWO_PI * phase);
    }
    normalise(wave, 0.9);
    XmSample sample = make_sample(wave, true, WAVE_RATE);
    loop(sample, XmLoop::forward, 0, wave.size());
    XmInstrument result = instrument("bass", std::move(sample), 54);
    result.volume_envelope = sustained({{0, 64}, {6, 50}, {40, 38}, {50, 0}}, 1);
    result.fadeout = 2200;
    return result;
}

// Two saws 128 and 129 cycles long over the loop: a slow chorus that loops seamlessly.
XmInstrument lead() {
    const std::vector<double> harmonics = saw_harmonics(12, 5.0);
    const size_t frames = CYCLE_FRAMES * 128;
    std::vector<double> wave(frames);
    for (size_t i = 0; i < frames; ++i) {
        const double position = double(i) / double(frames);
        wave[i] = additive(harmonics, position * 128.0) + 0.8 * additive(harmonics, position * 129.0 + 0.3);
    }
    normalise(wave, 0.9);
    XmSample sample = make_sample(wave, true, WAVE_RATE);
    loop(sample, XmLoop::forward, 0, frames);
    XmInstrument result = instrument("lead", std::move(sample), 54);
    result.volume_envelope = sustained({{0, 40}, {3, 64}, {12, 50}, {60, 0}}, 2);
    result.fadeout = 1400;
    result.vibrato_type = 0;
    result.vibrato_sweep = 40;
    result.vibrato_depth = 8;
    result.vibrato_rate = 24;
    return result;
}

// Five detuned saws, warm; the ping-pong loop over the body keeps the chorus moving.
XmInstrument pad() {
    const std::vector<double> harmonics = saw_harmonics(10, 3.5);
    const double detune[] = {1.0, 1.0046, 0.9955, 1.0093, 0.9908};
    const double offset[] = {0.0, 0.21, 0.47, 0.66, 0.83};
    const size_t frames = 16384;
    std::vector<double> wave(frames);
    for (size_t i = 0; i < frames; ++i) {
        const double cycles = double(i) / CYCLE_FRAMES;
        double sum = 0.0;
        for (int k = 0; k < 5; ++k) sum += additive(harmonics, cycles * detune[k] + offset[k]);
        wave[i] = sum;
    }
    normalise(wave, 0.9);
    XmSample sample = make_sample(wave, true, WAVE_RATE);
    loop(sample, XmLoop::pingpong, 4096, frames);
    XmInstrument result = instrument("strings", std::move(sample), 32);
    result.volume_envelope = sustained({{0, 16}, {20, 64}, {50, 54}, {120, 0}}, 2);
    result.fadeout = 420;
    // A slow sweep across the stereo field, around and around.
    result.panning_envelope = looped({{0, 32}, {48, 14}, {144, 50}, {192, 32}}, 0, 3);
    return result;
}

// A band-limited square, one cycle; the looped envelope chops it into a 3-tick pulse that
// follows the arpeggio.
XmInstrument arp() {
    const std::vector<double> harmonics = square_harmonics(15, 8.0);
    std::vector<double> wave(CYCLE_FRAMES);
    for (size_t i = 0; i < wave.size(); ++i) wave[i] = additive(harmonics, double(i) / CYCLE_FRAMES);
    normalise(wave, 0.85);
    XmSample sample = make_sample(wave, false, WAVE_RATE);
    loop(sample, XmLoop::forward, 0, wave.size());
    XmInstrument result = instrument("arp", std::move(sample), 19);
    result.volume_envelope = looped({{0, 64}, {2, 30}, {3, 64}}, 0, 2);
    result.fadeout = 1024;
    return result;
}

// Inharmonic partials over a steady tone; the envelope does the decay so the 8-bit data stays
// loud, and the tail ping-pongs.
XmInstrument bell() {
    struct Partial {
        double ratio, amplitude, decay;  // decay in seconds at C-4
    };
    const Partial partials[] = {
        {1.0, 1.0, 100.0}, {2.0, 0.5, 1.2}, {2.76, 0.45, 0.35}, {4.07, 0.3, 0.18}, {5.43, 0.25, 0.1}};
    const size_t frames = 8192;
    std::vector<double> wave(frames);
    for (size_t i = 0; i < frames; ++i) {
        const double t = double(i) / WAVE_RATE;
        double sum = 0.0;
        for (const Partial& p : partials) {
            sum += p.amplitude * std::exp(-t / p.decay) * std::sin(TWO_PI * MIDDLE_C_HZ * p.ratio * t);
        }
        wave[i] = sum;
    }
    normalise(wave, 0.95);
    XmSample sample = make_sample(wave, false, WAVE_RATE);
    loop(sample, XmLoop::pingpong, 6144, frames);
    XmInstrument result = instrument("bell", std::move(sample), 46);
    result.volume_envelope = envelope({{0, 64}, {6, 44}, {30, 24}, {90, 10}, {180, 0}});
    result.fadeout = 700;
    // Swings to the right while held, settles in the centre after the release.
    result.panning_envelope = sustained({{0, 20}, {16, 46}, {40, 32}}, 1);
    return result;
}

}  // namespace

std::vector<XmInstrument> make_instruments() {
    return {kick(), snare(), closed_hat(), open_hat(), bass(), lead(), pad(), arp(), bell(), crash(), sweep()};
}
