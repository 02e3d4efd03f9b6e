// File names as the tools hold them: UTF-8 on every system, as Linux hands them over. Windows'
// own calls take UTF-16 (its narrow ones the ANSI code page, which cannot name every file), so
// names go through these on their way to and from the system there.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

// The path a UTF-8 name names, and back; byte for byte on Linux.
std::filesystem::path path_from_utf8(const std::string& name);
std::string utf8_from_path(const std::filesystem::path& path);

#ifdef _WIN32
// UTF-16 of UTF-8 and back; a byte sequence that is not UTF-8 becomes U+FFFD.
std::wstring wide_from_utf8(const std::string& text);
std::string utf8_from_wide(const std::wstring& text);
// The process's arguments from its wide command line, as UTF-8: what argv holds, in full.
std::vector<std::string> utf8_arguments();
#endif
