// make-assets OUTDIR: paints the intro's picture resources (background, font, logos, icon) and
// writes them into OUTDIR as 8-bit palettised BMP files, and the icon at the desktop's sizes as
// RGBA PNG files. The output is the same on every run.
#include <reel/version.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tools/make_assets/assets.h"
#include "tools/make_assets/bmp.h"
#include "tools/make_assets/lettering.h"
#include "tools/make_assets/png.h"

namespace {

constexpr const char* TYPEFACE_PATH = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

void print_usage(FILE* stream)
{
    std::fprintf(stream,
                 "usage: make-assets OUTDIR\n"
                 "Writes the intro's picture resources (background.bmp, font.bmp, logo*.bmp,\n"
                 "icon.bmp) and its desktop icons (icon_SIZE.png) into OUTDIR, which must\n"
                 "exist. Letters come from\n%s.\n",
                 TYPEFACE_PATH);
}

bool write_file(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("make-assets %s\n", REEL_VERSION_STRING);
        return 0;
    }
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        print_usage(stdout);
        return 0;
    }
    if (argc != 2) {
        print_usage(stderr);
        return 2;
    }
    const std::filesystem::path out_dir = argv[1];
    std::error_code error;
    if (!std::filesystem::is_directory(out_dir, error)) {
        std::fprintf(stderr, "make-assets: %s: not a directory\n", argv[1]);
        return 1;
    }
    Typeface lettering;
    if (!lettering.open(TYPEFACE_PATH)) {
        std::fprintf(stderr, "make-assets: %s: cannot open the typeface\n", TYPEFACE_PATH);
        return 1;
    }

    // Everything is painted and encoded before the first file is written.
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    for (const Asset& asset : make_assets(lettering))
        files.emplace_back(asset.file_name, encode_bmp(asset.image));
    for (int size : DESKTOP_ICON_SIZES) {
        const std::vector<uint8_t> png = encode_png(size, size, icon_rgba(paint_icon(size)));
        if (png.empty()) {
            std::fprintf(stderr, "make-assets: libpng could not encode the %d-pixel icon\n", size);
            return 1;
        }
        files.emplace_back("icon_" + std::to_string(size) + ".png", png);
    }
    for (const auto& [name, bytes] : files) {
        const std::filesystem::path path = out_dir / name;
        if (!write_file(path, bytes)) {
            std::fprintf(stderr, "make-assets: %s: cannot write\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
