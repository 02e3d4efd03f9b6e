/*
 * Lists the .xm files, with the extension matched in any letter case, found in three fixed system
 * folders, as one sorted list. It also turns such a path into a test name built from its folder
 * and file stem.
 */
#include "tests/support/installed_modules.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace fs = std::filesystem;

std::vector<std::string> installed_modules() {
    std::vector<std::string> paths;
    for (const char* folder : {"/usr/share/games/heroes/mod", "/usr/share/games/pekka-kana-2/data/music",
                               "/usr/share/games/flobopuyo/sfx"}) {
        std::error_code error;
        // With the error_code overload a missing folder yields no entries instead of throwing, so
        // an uninstalled package adds nothing.
        for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
            std::string extension = entry.path().extension().string();
            std::transform(extension.begin(), extension.end(), extension.begin(), ::tolower);
            if (extension == ".xm") paths.push_back(entry.path().string());
        }
    }
    // Sorting makes the list, and the tests named from it, independent of the order in which
    // directory entries are iterated.
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::string installed_module_test_name(const std::string& path) {
    const fs::path file(path);
    // For example, ".../mod/Song-1.XM" becomes "mod_Song-1" and then "mod_Song_1".
    std::string name = file.parent_path().filename().string() + "_" + file.stem().string();
    std::replace_if(
        name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
}
