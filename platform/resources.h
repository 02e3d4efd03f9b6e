// The program's own resources: raw data by type and name or id, over the table that the
// resource script embeds, and the string resources. Tests and tools may swap the table (a program
// without its module, small test bitmaps). Bitmaps are loaded through platform/gdi.h, the icon
// through platform/window.h.
#pragma once

#include <cstddef>

#include "resources/embedded.h"

namespace platform {

struct Module;

// The resource of `type` with the numeric `id` (when name is null) or the `name`; null if none.
const EmbeddedResource* find_resource(const char* type, const char* name, int id);

// Replaces the table that find_resource searches; a null table restores the embedded one. The
// Windows platform, which reads the executable's own resources, has no such table.
void set_resource_table(const EmbeddedResource* table, size_t count);

// Copies the string resource `id` (type "STRING", the text as it stands, up to its end or its
// first zero byte) into `buffer`: at most buffer_size - 1 characters and a terminating zero.
// Returns the characters copied; 0 (with an empty buffer) when there is no such string. Nothing
// is written when buffer_size is 0 or less. `module` is the program's (program_module()).
int load_string(Module* module, int id, char* buffer, int buffer_size);

}  // namespace platform
