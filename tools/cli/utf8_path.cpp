/*
 * Converts between UTF-8 byte strings and filesystem paths by reading the same bytes as char8_t.
 * On Windows it also converts between UTF-8 and UTF-16 through the system calls, in two passes:
 * one measures the length and one fills the buffer. Arguments come from the wide command line, so
 * no name is lost to the ANSI code page.
 */
#include "tools/cli/utf8_path.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>
#endif

std::filesystem::path path_from_utf8(const std::string& name) {
    return std::filesystem::path(std::u8string(name.begin(), name.end()));
}

std::string utf8_from_path(const std::filesystem::path& path) {
    const std::u8string name = path.u8string();
    return std::string(name.begin(), name.end());
}

#ifdef _WIN32
std::wstring wide_from_utf8(const std::string& text) {
    if (text.empty()) return {};
    // Empty text returns early above, because these calls treat a zero length as an error.
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring wide(size_t(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), wide.data(), length);
    return wide;
}

std::string utf8_from_wide(const std::wstring& text) {
    if (text.empty()) return {};
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(size_t(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), utf8.data(), length, nullptr, nullptr);
    return utf8;
}

std::vector<std::string> utf8_arguments() {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    if (wide == nullptr) return arguments;
    for (int k = 0; k < count; ++k) arguments.push_back(utf8_from_wide(wide[k]));
    // CommandLineToArgvW returns its array as a single block, which is freed only after every
    // argument has been copied out.
    LocalFree(wide);
    return arguments;
}
#endif
