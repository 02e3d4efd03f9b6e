// The files that the resource script embeds into the executable.
#pragma once

#include <cstddef>

struct EmbeddedResource {
    const char* type;  // "XM", "BITMAP", "ICON" or "STRING"
    const char* name;  // for named resources ("TRACK"), else null
    int id;            // for numbered resources (101..107, string 1), else 0
    const unsigned char* data;
    size_t size;
};

extern const EmbeddedResource embedded_resources[];
extern const size_t embedded_resource_count;
