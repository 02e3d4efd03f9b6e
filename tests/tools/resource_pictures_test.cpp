// The committed picture resources, as the program embeds them: each must decode with SDL at the
// size the intro draws it, and the background must leave the star band's window transparent.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string_view>

#include "resources/embedded.h"

namespace {

using SurfacePtr = std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)>;

// Scans the embedded resource table linearly and returns the first entry whose type string and id
// both match, or nullptr if none does, which the tests then stop on with ASSERT_NE.
const EmbeddedResource* find_resource(const char* type, int id) {
    for (size_t i = 0; i < embedded_resource_count; ++i) {
        if (std::strcmp(embedded_resources[i].type, type) == 0 && embedded_resources[i].id == id)
            return &embedded_resources[i];
    }
    return nullptr;
}

// SDL_LoadBMP_RW is given 1 so it closes the memory stream itself. A picture that decodes at a
// depth other than 8 bits per pixel is still returned as null, so a null result means either a
// failed decode or the wrong depth. The converted RGB565 surface has one uint16_t per pixel, which
// is what the tests index.
SurfacePtr decode_as_rgb565(const EmbeddedResource& resource) {
    SurfacePtr decoded(SDL_LoadBMP_RW(SDL_RWFromConstMem(resource.data, int(resource.size)), 1), SDL_FreeSurface);
    if (!decoded || decoded->format->BitsPerPixel != 8) return SurfacePtr(nullptr, SDL_FreeSurface);
    return SurfacePtr(SDL_ConvertSurfaceFormat(decoded.get(), SDL_PIXELFORMAT_RGB565, 0), SDL_FreeSurface);
}

// One expected picture: the resource type and id to look up, and the width and height the decoded
// surface must have.
struct PictureCase {
    const char* type;
    int id;
    int width;
    int height;
};

class ResourcePicture : public testing::TestWithParam<PictureCase> {};

// The eight-bit check is inside decode_as_rgb565, so a wrong depth shows here as a null surface
// with SDL_GetError printed.
TEST_P(ResourcePicture, DecodesAsEightBitAtItsSize) {
    const PictureCase& expected = GetParam();
    const EmbeddedResource* resource = find_resource(expected.type, expected.id);
    ASSERT_NE(resource, nullptr);
    const SurfacePtr surface = decode_as_rgb565(*resource);
    ASSERT_NE(surface, nullptr) << SDL_GetError();
    EXPECT_EQ(surface->w, expected.width);
    EXPECT_EQ(surface->h, expected.height);
}

INSTANTIATE_TEST_SUITE_P(Embedded, ResourcePicture,
                         testing::Values(PictureCase{"BITMAP", 101, 640, 480}, PictureCase{"BITMAP", 102, 320, 200},
                                         PictureCase{"BITMAP", 103, 204, 20}, PictureCase{"BITMAP", 104, 227, 20},
                                         PictureCase{"BITMAP", 105, 356, 20}, PictureCase{"BITMAP", 106, 306, 20},
                                         PictureCase{"ICON", 107, 32, 32}));

TEST(ResourcePictures, BackgroundIsTransparentWhereTheStarsShow) {
    const EmbeddedResource* resource = find_resource("BITMAP", 101);
    ASSERT_NE(resource, nullptr);
    const SurfacePtr surface = decode_as_rgb565(*resource);
    ASSERT_NE(surface, nullptr);
    // Rows 274 to 443 hold the star band; only a narrow frame at the sides may cover it.
    for (int y = 274; y <= 443; ++y) {
        // Rows are found by byte offset through pitch, because pitch can be larger than width
        // times two bytes.
        const auto* row =
            reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch);
        // Transparency is checked as the RGB565 value 0. Columns 8 to 631 must be clear, which
        // leaves 8 columns free for the frame on each side of the 640-pixel width.
        for (int x = 8; x < 632; ++x) ASSERT_EQ(row[x], 0) << "pixel " << x << "," << y;
    }
}

TEST(ResourcePictures, FontCellGapsAndMarginsAreTransparent) {
    const EmbeddedResource* resource = find_resource("BITMAP", 102);
    ASSERT_NE(resource, nullptr);
    const SurfacePtr surface = decode_as_rgb565(*resource);
    ASSERT_NE(surface, nullptr);
    const auto pixel = [&](int x, int y) {
        return reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch)[x];
    };
    // Every 19th row and column is a gap; a glyph that spilled over would show beside its neighbour.
    for (int line = 0; line <= 6 * 19; line += 19) {
        for (int x = 0; x < 320; ++x) ASSERT_EQ(pixel(x, line), 0) << "row " << line << " column " << x;
    }
    // Gap columns are 0, 19, …, 304, which is 17 lines bounding 16 cells; each is checked down all
    // 200 rows.
    for (int line = 0; line <= 16 * 19; line += 19) {
        for (int y = 0; y < 200; ++y) ASSERT_EQ(pixel(line, y), 0) << "column " << line << " row " << y;
    }
}

TEST(ResourcePictures, ScrollTextFitsAndHasOnlyPrintableCharacters) {
    const EmbeddedResource* resource = find_resource("STRING", 1);
    ASSERT_NE(resource, nullptr);
    // The view takes its length from resource.size, so the text needs no terminating zero.
    const std::string_view text(reinterpret_cast<const char*>(resource->data), resource->size);
    EXPECT_GT(text.size(), 0u);
    EXPECT_LE(text.size(), 511u);
    // The byte is cast through unsigned char so that a high byte prints as 128 to 255 rather than
    // as a negative code.
    for (char c : text) EXPECT_TRUE(c >= 32 && c <= 126) << "code " << int(static_cast<unsigned char>(c));
}

}  // namespace
