// make-assets OUTDIR: paints the intro's picture resources (background, font, logos, icon) and
// writes them into OUTDIR as 8-bit palettised BMP files. The output is the same on every run.
#include <reel/version.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "tools/make_assets/assets.h"
#include "tools/make_assets/bmp.h"
#include "tools/make_assets/lettering.h"

namespace {

constexpr const char* TYPEFACE_PATH = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

void print_usage(FILE* stream)
{
    std::fprintf(stream,
                 "usage: make-assets OUTDIR\n"
                 "Writes the intro's picture resources (background.bmp, font.bmp, logo*.bmp,\n"
                 "icon.bmp) into OUTDIR, which must exist. Letters come from\n%s.\n",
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

    // Everything is painted before the first file is written.
    const std::vector<Asset> assets = make_assets(lettering);
    for (const Asset& asset : assets) {
        const std::filesystem::path path = out_dir / asset.file_name;
        if (!write_file(path, encode_bmp(asset.image))) {
            std::fprintf(stderr, "make-assets: %s: cannot write\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
