#include "platform/resources.h"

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
        bool matches = name ? resource.name && std::strcmp(resource.name, name) == 0
                            : !resource.name && resource.id == id;
        if (matches) return &resource;
    }
    return nullptr;
}

void set_resource_table(const EmbeddedResource* new_table, size_t count) {
    table = new_table ? new_table : embedded_resources;
    table_count = new_table ? count : embedded_resource_count;
}

}  // namespace platform
