// PNG files of 8-bit RGBA pixels, written with libpng: the desktop's icons.
#pragma once

#include <cstdint>
#include <vector>

// The whole file for width × height pixels given as RGBA rows, top row first; empty when libpng
// fails. Nothing in it depends on the time or the machine: the same pixels give the same bytes.
std::vector<uint8_t> encode_png(int width, int height, const std::vector<uint8_t>& rgba);
