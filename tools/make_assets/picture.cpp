/*
 * Colour arithmetic, gradients, a floating-point canvas with alpha blending, coverage masks with
 * disc dilation, and the quantiser that turns a canvas into a palettised image. quantise rounds
 * each pixel to an RGB565 key, optionally with ordered dither, and counts the keys in a
 * 65536-entry histogram. The nonzero keys form a population list that median cut splits into at
 * most 255 boxes, each a contiguous range of that list. The weighted mean of each box becomes a
 * palette entry after entry 0, which is kept for black, and pixels are mapped through a
 * key-to-index table.
 */
#include "tools/make_assets/picture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

Colour lerp(Colour from, Colour to, float t) {
    return {from.r + (to.r - from.r) * t, from.g + (to.g - from.g) * t, from.b + (to.b - from.b) * t};
}

Colour scaled(Colour colour, float factor) { return {colour.r * factor, colour.g * factor, colour.b * factor}; }

Colour gradient(const std::vector<Stop>& stops, float t) {
    // stops must not be empty. With GOLD's stops at 0.42 and 0.5, t = 0.46 lies halfway between
    // their colours; two stops at one position (span 0) jump to the later colour.
    if (t <= stops.front().at) return stops.front().colour;
    for (size_t i = 1; i < stops.size(); ++i) {
        if (t <= stops[i].at) {
            const float span = stops[i].at - stops[i - 1].at;
            return lerp(stops[i - 1].colour, stops[i].colour, span > 0 ? (t - stops[i - 1].at) / span : 1);
        }
    }
    return stops.back().colour;
}

float clamp01(float value) { return std::clamp(value, 0.0f, 1.0f); }

float smoothstep(float edge0, float edge1, float value) {
    // Eases from 0 at edge0 to 1 at edge1, with 0.5 halfway and zero slope at both ends.
    const float t = clamp01((value - edge0) / (edge1 - edge0));
    return t * t * (3 - 2 * t);
}

Picture::Picture(int width, int height) : width(width), height(height), pixels(static_cast<size_t>(width) * height) {}

void Picture::blend(int x, int y, Colour colour, float alpha) {
    // Alpha above 1 paints the colour fully; zero or negative alpha leaves the pixel as it was.
    if (!contains(x, y) || alpha <= 0) return;
    Colour& pixel = at(x, y);
    pixel = lerp(pixel, colour, clamp01(alpha));
}

Mask::Mask(int width, int height) : width(width), height(height), coverage(static_cast<size_t>(width) * height) {}

float Mask::at(int x, int y) const {
    // Reads outside the mask give 0, so dilate and the shadow offset can look past its edges.
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    return coverage[static_cast<size_t>(y) * width + x];
}

Mask dilate(const Mask& mask, float radius) {
    Mask grown(mask.width, mask.height);
    const int reach = static_cast<int>(std::ceil(radius));
    for (int y = 0; y < mask.height; ++y) {
        for (int x = 0; x < mask.width; ++x) {
            float best = 0;
            for (int dy = -reach; dy <= reach; ++dy) {
                for (int dx = -reach; dx <= reach; ++dx) {
                    // Neighbours beyond the radius count in part, which keeps the edge soft.
                    const float weight = clamp01(radius + 0.5f - std::hypot(float(dx), float(dy)));
                    // The maximum, not the sum, so coverage stays within 0..1.
                    best = std::max(best, mask.at(x + dx, y + dy) * weight);
                }
            }
            grown.cell(x, y) = best;
        }
    }
    return grown;
}

namespace {

constexpr int MAX_COLOURS = 256;

// 4 × 4 Bayer thresholds, centred in (0, 1).
float bayer_threshold(int x, int y) {
    static constexpr std::array<int, 16> ORDER = {0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5};
    // The low two bits of x and y pick the entry, so the pattern repeats every 4 pixels; (1, 0)
    // gives (8 + 0.5) / 16 ≈ 0.53.
    return (static_cast<float>(ORDER[(y & 3) * 4 + (x & 3)]) + 0.5f) / 16.0f;
}

int to_bits(float channel, int levels, float threshold) {
    // Scales to 0..levels and truncates after adding the threshold, so 0.5 rounds: 200 with 31
    // levels is 24.31 + 0.5, giving 24. min keeps 255 plus a high threshold at levels.
    const float value = std::clamp(channel, 0.0f, 255.0f) * static_cast<float>(levels) / 255.0f;
    return std::min(static_cast<int>(value + threshold), levels);
}

uint16_t rgb565_of(Colour colour, float threshold) {
    // Red and blue have 31 steps and green 63, packed in the same layout as to_rgb565 but rounded
    // by the threshold instead of truncated.
    return static_cast<uint16_t>(to_bits(colour.r, 31, threshold) << 11 | to_bits(colour.g, 63, threshold) << 5 |
                                 to_bits(colour.b, 31, threshold));
}

// One distinct RGB565 key and the number of pixels that have it.
struct Population {
    uint16_t key;
    uint32_t count;
};

int channel_of(uint16_t key, int channel) {
    // Channels are compared after widening to 8 bits, so green's finer steps and the coarser red
    // and blue steps share one scale.
    const Rgb8 colour = from_rgb565(key);
    return channel == 0 ? colour.r : channel == 1 ? colour.g : colour.b;
}

// extent is the 8-bit range along widest_channel; weight is the number of pixels in the range.
struct Box {
    size_t begin, end;  // range in the population list
    uint64_t weight;
    int widest_channel;
    int extent;
};

Box measure(const std::vector<Population>& population, size_t begin, size_t end) {
    Box box{begin, end, 0, 0, 0};
    for (int channel = 0; channel < 3; ++channel) {
        // The box's extent is its largest max − min over the three channels; on a tie the earlier
        // channel (red, then green, then blue) is kept.
        int low = 255, high = 0;
        for (size_t i = begin; i < end; ++i) {
            low = std::min(low, channel_of(population[i].key, channel));
            high = std::max(high, channel_of(population[i].key, channel));
        }
        if (high - low > box.extent) {
            box.extent = high - low;
            box.widest_channel = channel;
        }
    }
    for (size_t i = begin; i < end; ++i) box.weight += population[i].count;
    return box;
}

uint16_t average_key(const std::vector<Population>& population, const Box& box) {
    double sum[3] = {0, 0, 0};
    // The most-used key in the box, the first one on a tie.
    const Population* most = &population[box.begin];
    for (size_t i = box.begin; i < box.end; ++i) {
        const Rgb8 colour = from_rgb565(population[i].key);
        sum[0] += double(colour.r) * population[i].count;
        sum[1] += double(colour.g) * population[i].count;
        sum[2] += double(colour.b) * population[i].count;
        if (population[i].count > most->count) most = &population[i];
    }
    const auto mean = [&](int channel) { return static_cast<float>(sum[channel] / double(box.weight)); };
    // Each channel is the pixel-weighted mean of the widened channels, rounded to the nearest 565
    // step.
    const uint16_t key = rgb565_of({mean(0), mean(1), mean(2)}, 0.5f);
    // A box of dark colours must not average to the transparent colour.
    return key != 0 ? key : most->key;
}

}  // namespace

IndexedImage quantise(const Picture& picture, Dither dither) {
    std::vector<uint16_t> keys(picture.pixels.size());
    // One counter for every possible 565 key.
    std::vector<uint32_t> histogram(65536, 0);
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            // Without dithering every channel is rounded to the nearest step.
            const float threshold = dither == Dither::ordered ? bayer_threshold(x, y) : 0.5f;
            const uint16_t key = rgb565_of(picture.at(x, y), threshold);
            keys[static_cast<size_t>(y) * picture.width + x] = key;
            ++histogram[key];
        }
    }

    std::vector<Population> population;
    // Starting at 1 keeps key 0 out of every box; it then maps to index 0 through the zero-filled
    // table below.
    for (uint32_t key = 1; key < histogram.size(); ++key) {
        if (histogram[key] != 0) population.push_back({static_cast<uint16_t>(key), histogram[key]});
    }

    std::vector<Box> boxes;
    // An all-black picture makes no boxes, and its palette holds black alone.
    if (!population.empty()) boxes.push_back(measure(population, 0, population.size()));
    // At most 255 boxes, which with the reserved index 0 gives 256 entries.
    while (boxes.size() < MAX_COLOURS - 1) {
        // Split the box whose colours are spread widest, weighted by how many pixels use them.
        Box* chosen = nullptr;
        for (Box& box : boxes) {
            // A box with a single key cannot be split.
            if (box.end - box.begin < 2) continue;
            // The score is pixel count × extent, and on a tie the earlier box stays chosen; 1000
            // pixels over a range of 40 (40000) beat 5000 over a range of 5 (25000).
            if (!chosen || box.weight * uint64_t(box.extent) > chosen->weight * uint64_t(chosen->extent)) chosen = &box;
        }
        // The loop ends early once every box holds a single key.
        if (!chosen) break;
        const Box box = *chosen;
        // Only the box's own range is sorted, along its widest channel; the stable sort keeps keys
        // with equal channels in their previous order.
        std::stable_sort(population.begin() + box.begin, population.begin() + box.end,
                         [&](const Population& a, const Population& b) {
                             return channel_of(a.key, box.widest_channel) < channel_of(b.key, box.widest_channel);
                         });
        uint64_t running = 0;
        size_t split = box.begin + 1;
        // The split falls after the key at which the running count reaches half the weight, and
        // always leaves both halves non-empty; with counts 3, 1, 5 (weight 9) the running counts 3
        // and 4 never reach half, so the halves are {3, 1} and {5}.
        for (size_t i = box.begin; i < box.end - 1; ++i) {
            running += population[i].count;
            split = i + 1;
            if (running * 2 >= box.weight) break;
        }
        *chosen = measure(population, box.begin, split);
        boxes.push_back(measure(population, split, box.end));
    }

    IndexedImage image;
    image.width = picture.width;
    image.height = picture.height;
    // Index 0 is black whatever the picture holds.
    image.palette.push_back({0, 0, 0});
    std::vector<uint8_t> index_of_key(65536, 0);
    for (const Box& box : boxes) {
        // Box order fixes palette order: the first box gets index 1.
        const uint8_t index = static_cast<uint8_t>(image.palette.size());
        image.palette.push_back(from_rgb565(average_key(population, box)));
        for (size_t i = box.begin; i < box.end; ++i) index_of_key[population[i].key] = index;
    }
    image.pixels.reserve(keys.size());
    for (uint16_t key : keys) image.pixels.push_back(index_of_key[key]);
    return image;
}
