// The drawing canvas of the asset generator: pictures are painted in floating-point RGB and
// turned into palettised images at the end.
#pragma once

#include <vector>

#include "tools/make_assets/indexed_image.h"

// Channels from 0 to 255.
struct Colour {
    float r = 0, g = 0, b = 0;
};

Colour lerp(Colour from, Colour to, float t);
Colour scaled(Colour colour, float factor);

// A colour at position `at` (0..1) of a gradient.
struct Stop {
    float at;
    Colour colour;
};

// Colour at t along stops sorted by position; flat beyond the first and the last.
Colour gradient(const std::vector<Stop>& stops, float t);

float clamp01(float value);
float smoothstep(float edge0, float edge1, float value);

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<Colour> pixels;  // rows top to bottom, all black at first

    Picture(int width, int height);
    bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    Colour& at(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
    const Colour& at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    // Covers (x, y) with `colour` by `alpha`; points off the picture are ignored.
    void blend(int x, int y, Colour colour, float alpha);
};

// Coverage values from 0 to 1, e.g. rasterised letters.
struct Mask {
    int width = 0;
    int height = 0;
    std::vector<float> coverage;

    Mask(int width, int height);
    float at(int x, int y) const;  // 0 outside the mask
    float& cell(int x, int y) { return coverage[static_cast<size_t>(y) * width + x]; }
};

// The mask grown by `radius` pixels (a disc), keeping its size and position.
Mask dilate(const Mask& mask, float radius);

enum class Dither { none, ordered };

// Reduces a picture to the colours the display can show (RGB565) and then to at most 256 palette
// entries by median cut. Index 0 is black; every pixel whose RGB565 value is 0 lands on it.
// Ordered dithering spreads the 565 steps of smooth gradients. Deterministic.
IndexedImage quantise(const Picture& picture, Dither dither);
