// The program's own resources: raw data by type and name or id, over the table that the
// resource script embeds. Tests and tools may swap the table (a program without its module).
#pragma once

#include <cstddef>

#include "resources/embedded.h"

namespace platform {

// The resource of `type` with the numeric `id` (when name is null) or the `name`; null if none.
const EmbeddedResource* find_resource(const char* type, const char* name, int id);

// Replaces the table that find_resource searches; a null table restores the embedded one.
void set_resource_table(const EmbeddedResource* table, size_t count);

}  // namespace platform
