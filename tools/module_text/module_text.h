// A module's names (title, tracker, instruments, samples) and times as the tools show them. The
// names are bytes as the tracker stored them, read as Latin-1; control characters, which could
// steer a terminal, never pass through.
#pragma once

#include <cstdint>
#include <string>

// `name` as UTF-8 text for a terminal, each control character a space.
std::string displayed_name(const char* name);
// A file name for a terminal: its bytes as they are (file names are in the terminal's own
// encoding), each control character a space.
std::string displayed_file_name(const std::string& name);
// `name` as a JSON string, quotes included: Latin-1 as \u00XX escapes where not plain ASCII.
std::string json_string(const char* name);
// `frames` at `rate` as M:SS.s, or H:MM:SS.s from an hour on.
std::string clock_time(int64_t frames, int32_t rate);
