// Test pictures for the intro's effects and shell: a font whose every glyph cell is one colour,
// logos whose every column is its own colour, a background, and the resource table that holds
// them; plus reading the pictures back, and a fixture for runs of the whole program.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/platform/fixtures.h"

// The 565 value of palette index `index` of the test pictures; never 0 but for index 0.
uint16_t test_colour(int index);

// Palette indices of the test font (320 x 200, 16 x 6 cells of 18 x 18 with 1-pixel gaps and
// a 1-pixel margin): glyph g's 17 x 17 box is index glyph_index(g), its cell's last column and
// last row CELL_EDGE_INDEX, the gaps black.
int glyph_index(int glyph);
inline constexpr int CELL_EDGE_INDEX = 250;
std::vector<unsigned char> make_test_font();
// A width x 20 logo whose column c is index logo_column_index(c).
int logo_column_index(int column);
std::vector<unsigned char> make_test_logo(int width);
// A 640 x 480 background: index BACKGROUND_INDEX but for a black window over rows
// 300 to 419 and columns 100 to 539.
inline constexpr int BACKGROUND_INDEX = 251;
std::vector<unsigned char> make_test_background();

// A text of `length` characters of codes 33 to 126 (no blank glyph).
std::string make_test_text(int length);

// The last presented frame, rows packed; empty before the first flip.
std::vector<uint16_t> presented_pixels();

struct TestResource {
    const char* type;
    int id;
    std::vector<unsigned char> data;
};
// The intro's resources in test form: background 101, font 102, logos 103 to 106, and the
// scroll text as string 1 (none when `text` is null).
std::vector<TestResource> intro_resources(const std::string* text);

// A run of the program through its entry function on a fresh headless backend: no window yet,
// no options and the intro in its first state, as at program start; the present hook is
// cleared after it.
class IntroRunTest : public HeadlessTest {
protected:
    void SetUp() override;
    void TearDown() override;
};

// A headless test (HeadlessTest, DisplayTest or IntroRunTest) that can put the intro's test
// resources in place.
template <typename Base>
class WithIntroResources : public Base {
protected:
    void add_intro_resources(const std::string* text) {
        for (TestResource& resource : intro_resources(text))
            this->add_resource(resource.type, resource.id, std::move(resource.data));
    }
};
