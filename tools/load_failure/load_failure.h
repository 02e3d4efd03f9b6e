// The reason, for a person, why song_load refused a module file: the tools' error lines.
#pragma once

#include <string>

// "cannot open: <system reason>", "cannot read: <system reason>", "not an XM module" or
// "damaged or unsupported XM module".
std::string load_failure(const char* path);
