/*
 * Turns byte strings stored in a module, read as Latin-1, into text that is fit to print: UTF-8 or
 * JSON with control bytes replaced or escaped. It also formats a frame count as a clock time,
 * rounding down to tenths of a second.
 */
#include "tools/module_text/module_text.h"

#include <cstdio>

std::string displayed_name(const char* name) {
    std::string text;
    for (const char* c = name; *c != '\0'; ++c) {
        const auto byte = static_cast<unsigned char>(*c);
        // C0 controls, DEL and the C1 range 0x80..0x9F all become spaces.
        if (byte < 0x20 || (byte >= 0x7F && byte < 0xA0)) {
            text += ' ';
        } else if (byte < 0x80) {
            text += char(byte);
        } else {
            // A Latin-1 byte from 0xA0 up becomes two UTF-8 bytes; 0xE9 gives 0xC3 0xA9.
            text += char(0xC0 | byte >> 6);
            text += char(0x80 | (byte & 0x3F));
        }
    }
    return text;
}

std::string displayed_file_name(const std::string& name) {
    std::string text = name;
    for (char& c : text) {
        // Only C0 controls and DEL are replaced; bytes from 0x80 up pass through unchanged.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    }
    return text;
}

std::string json_string(const char* name) {
    std::string text = "\"";
    for (const char* c = name; *c != '\0'; ++c) {
        const auto byte = static_cast<unsigned char>(*c);
        if (byte == '"' || byte == '\\') {
            text += '\\';
            text += char(byte);
        } else if (byte < 0x20 || byte >= 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", byte);
            text += escape;
        } else {
            text += char(byte);
        }
    }
    return text + "\"";
}

std::string clock_time(int64_t frames, int32_t rate) {
    // Truncates to tenths: 2,646,000 frames at 44100 Hz give 600 tenths, shown as 1:00.0.
    const int64_t tenths = frames * 10 / rate;
    char text[32];
    // 36000 tenths is one hour; 37250 tenths give 1:02:05.0.
    if (tenths >= 36000) {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld.%lld", static_cast<long long>(tenths / 36000),
                      static_cast<long long>(tenths / 600 % 60), static_cast<long long>(tenths / 10 % 60),
                      static_cast<long long>(tenths % 10));
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld.%lld", static_cast<long long>(tenths / 600),
                      static_cast<long long>(tenths / 10 % 60), static_cast<long long>(tenths % 10));
    }
    return text;
}
