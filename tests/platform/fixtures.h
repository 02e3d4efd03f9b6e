// Shared pieces of the platform tests: the headless backend set up fresh for every test, a
// resource table built in memory, 8-bit palettised BMP files and pixel reading.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "display/display.h"
#include "display/surface.h"
#include "resources/embedded.h"

// An 8-bit BMP file of w x h palette indices (row-major, top row first) over `palette`.
std::vector<unsigned char> make_bmp8(int w, int h, const std::vector<SDL_Color>& palette,
                                     const std::vector<uint8_t>& indices);

// What RGB888 becomes in RGB565: the top bits of each channel.
uint16_t rgb565(SDL_Color colour);

// Every pixel of a surface, read through a lock (rows packed); empty when it cannot be locked.
std::vector<uint16_t> read_pixels(Surface& surface);

// Runs each test on a fresh headless backend; `add_resource` builds the resource table it sees.
class HeadlessTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    void add_resource(const char* type, int id, std::vector<unsigned char> data);

private:
    struct Entry {
        const char* type;
        int id;
        std::vector<unsigned char> data;
    };
    std::vector<Entry> entries_;
    std::vector<EmbeddedResource> table_;
};

// A headless window and an open 640 x 480 x 16 Display with the screen as its clip rectangle,
// as the intro sets them up; released after the test.
class DisplayTest : public HeadlessTest {
protected:
    void SetUp() override;
    void TearDown() override;

    platform::Window* window = nullptr;
    Display display;
};
