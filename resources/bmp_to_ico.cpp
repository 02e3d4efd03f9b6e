// bmp-to-ico: writes an icon file holding one picture, an 8-bit palettised BMP (the program's
// icon.bmp), for the resource compiler of the Windows build. Built for the build machine and run
// at build time. The icon is opaque: its transparency mask is all zero.
// Usage: bmp-to-ico INPUT.bmp OUTPUT.ico
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr size_t FILE_HEADER_SIZE = 14;
constexpr uint32_t INFO_HEADER_SIZE = 40;
constexpr size_t ICON_DIRECTORY_SIZE = 6 + 16;  // ICONDIR and its one ICONDIRENTRY
constexpr int32_t LARGEST_ICON = 256;

uint32_t read_u32(const std::vector<uint8_t>& bytes, size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}
uint16_t read_u16(const std::vector<uint8_t>& bytes, size_t at) {
    return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}
void put_u16(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}
void put_u32(std::vector<uint8_t>& out, uint32_t value) {
    put_u16(out, value & 0xFFFF);
    put_u16(out, value >> 16);
}
size_t row_bytes(int32_t width, int bits) { return (static_cast<size_t>(width) * bits + 31) / 32 * 4; }

// The icon file for `bmp`, or an empty vector with `*problem` set when it is not an uncompressed
// 8-bit BMP of 1 to 256 pixels a side stored bottom-up, whole.
std::vector<uint8_t> icon_from_bmp(const std::vector<uint8_t>& bmp, std::string* problem) {
    if (bmp.size() < FILE_HEADER_SIZE + INFO_HEADER_SIZE || bmp[0] != 'B' || bmp[1] != 'M') {
        *problem = "not a BMP file";
        return {};
    }
    const uint32_t pixels_at = read_u32(bmp, 10);
    const auto width = static_cast<int32_t>(read_u32(bmp, 18));
    const auto height = static_cast<int32_t>(read_u32(bmp, 22));
    uint32_t colours = read_u32(bmp, 46);
    if (read_u32(bmp, 14) != INFO_HEADER_SIZE || read_u16(bmp, 26) != 1 || read_u16(bmp, 28) != 8 ||
        read_u32(bmp, 30) != 0) {
        *problem = "not an uncompressed 8-bit BMP with a 40-byte header";
        return {};
    }
    if (width < 1 || width > LARGEST_ICON || height < 1 || height > LARGEST_ICON) {
        *problem = "an icon is 1 to 256 pixels a side, stored bottom-up";
        return {};
    }
    if (colours == 0) colours = 256;
    const size_t palette_at = FILE_HEADER_SIZE + INFO_HEADER_SIZE;
    const size_t palette_size = static_cast<size_t>(colours) * 4;
    const size_t pixel_size = row_bytes(width, 8) * static_cast<size_t>(height);
    if (colours > 256 || palette_at + palette_size > pixels_at || pixels_at > bmp.size() ||
        bmp.size() - pixels_at < pixel_size) {
        *problem = "the palette or the pixels run past the end of the file";
        return {};
    }
    const size_t mask_size = row_bytes(width, 1) * static_cast<size_t>(height);
    const size_t image_size = INFO_HEADER_SIZE + palette_size + pixel_size + mask_size;

    std::vector<uint8_t> icon;
    put_u16(icon, 0);
    put_u16(icon, 1);  // an icon, not a cursor
    put_u16(icon, 1);  // one picture
    // A side of 256 is written as 0; so is the colour count of 256 colours.
    icon.push_back(static_cast<uint8_t>(width));
    icon.push_back(static_cast<uint8_t>(height));
    icon.push_back(static_cast<uint8_t>(colours));
    icon.push_back(0);
    put_u16(icon, 1);  // planes
    put_u16(icon, 8);  // bits per pixel
    put_u32(icon, static_cast<uint32_t>(image_size));
    put_u32(icon, ICON_DIRECTORY_SIZE);
    // The picture's header as in the BMP but for the height, which counts the mask's rows too.
    std::vector<uint8_t> header(bmp.begin() + FILE_HEADER_SIZE, bmp.begin() + palette_at);
    const uint32_t icon_height = static_cast<uint32_t>(height) * 2;
    for (int i = 0; i < 4; ++i) header[8 + i] = static_cast<uint8_t>(icon_height >> (8 * i));
    const uint32_t stored = static_cast<uint32_t>(pixel_size + mask_size);
    for (int i = 0; i < 4; ++i) header[20 + i] = static_cast<uint8_t>(stored >> (8 * i));
    icon.insert(icon.end(), header.begin(), header.end());
    icon.insert(icon.end(), bmp.begin() + palette_at, bmp.begin() + palette_at + palette_size);
    icon.insert(icon.end(), bmp.begin() + pixels_at, bmp.begin() + pixels_at + pixel_size);
    icon.insert(icon.end(), mask_size, 0);
    return icon;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("Usage: bmp-to-ico INPUT.bmp OUTPUT.ico\n", stderr);
        return 2;
    }
    std::ifstream input(argv[1], std::ios::binary);
    if (!input) {
        std::fprintf(stderr, "bmp-to-ico: %s: cannot be read\n", argv[1]);
        return 1;
    }
    const std::vector<uint8_t> bmp{std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>()};
    std::string problem;
    const std::vector<uint8_t> icon = icon_from_bmp(bmp, &problem);
    if (icon.empty()) {
        std::fprintf(stderr, "bmp-to-ico: %s: %s\n", argv[1], problem.c_str());
        return 1;
    }
    std::ofstream output(argv[2], std::ios::binary);
    output.write(reinterpret_cast<const char*>(icon.data()), static_cast<std::streamsize>(icon.size()));
    output.close();
    if (!output) {
        std::fprintf(stderr, "bmp-to-ico: %s: cannot be written\n", argv[2]);
        std::remove(argv[2]);
        return 1;
    }
    return 0;
}
