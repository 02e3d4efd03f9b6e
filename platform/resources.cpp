/*
 * Serves the program's resources from a table that starts as the embedded one and can be swapped.
 * find_resource scans it in order and returns the first entry whose type and either name or id
 * match. load_string reads "STRING" entries through find_resource, so swapping the table changes
 * which strings it sees.
 */
#include "platform/resources.h"

#include <algorithm>
#include <cstring>

namespace platform {
namespace {
const EmbeddedResource* table = embedded_resources;
size_t table_count = embedded_resource_count;
}  // namespace

const EmbeddedResource* find_resource(const char* type, const char* name, int id) {
    for (size_t i = 0; i < table_count; ++i) {
        const EmbeddedResource& resource = table[i];
        if (std::strcmp(resource.type, type) != 0) continue;
        // An entry with a name never matches a lookup by id, even when its id field is equal.
        bool matches =
            name ? resource.name && std::strcmp(resource.name, name) == 0 : !resource.name && resource.id == id;
        if (matches) return &resource;
    }
    return nullptr;
}

void set_resource_table(const EmbeddedResource* new_table, size_t count) {
    table = new_table ? new_table : embedded_resources;
    table_count = new_table ? count : embedded_resource_count;
}

int load_string(Module*, int id, char* buffer, int buffer_size) {
    if (!buffer || buffer_size <= 0) return 0;
    const EmbeddedResource* resource = find_resource("STRING", nullptr, id);
    size_t length = 0;
    if (resource) {
        // The text ends at its first zero byte, or at the resource's size when there is none.
        const void* end = std::memchr(resource->data, 0, resource->size);
        length = end ? static_cast<const unsigned char*>(end) - resource->data : resource->size;
        length = std::min(length, static_cast<size_t>(buffer_size - 1));
        std::memcpy(buffer, resource->data, length);
    }
    // The terminator is written even when the string is missing, so the buffer is always a valid
    // empty string in that case.
    buffer[length] = '\0';
    return static_cast<int>(length);
}

}  // namespace platform
