// platform/resources.h over the executable's own resources (FindResource, LoadResource,
// LockResource; LoadString for the string table). Bitmaps and the icon are loaded through GDI
// and the window class, not here. The table that the software platform lets tests swap does not
// exist: the resources are the module's.
#include <list>
#include <string>

#include "platform/resources.h"
#include "platform/win32_internal.h"

namespace platform {
namespace {

// Records handed out by find_resource; they live as long as the module's resources do.
struct FoundResource {
    std::string type;
    std::string name;
    EmbeddedResource record;
};

std::list<FoundResource> found;

}  // namespace

const EmbeddedResource* find_resource(const char* type, const char* name, int id) {
    for (const FoundResource& resource : found)
        if (resource.type == type && (name ? resource.name == name : resource.name.empty() && resource.record.id == id))
            return &resource.record;
    HMODULE module = program_module()->instance;
    // The raw data of every type ("XM") is compiled in as RCDATA (resources/windows_rc.cmake).
    HRSRC located = FindResourceA(module, name ? name : MAKEINTRESOURCEA(id), RT_RCDATA);
    HGLOBAL loaded = located ? LoadResource(module, located) : nullptr;
    const void* data = loaded ? LockResource(loaded) : nullptr;
    if (!data) return nullptr;
    found.push_back({type, name ? name : "", {}});
    FoundResource& kept = found.back();
    kept.record = {kept.type.c_str(), name ? kept.name.c_str() : nullptr, name ? 0 : id,
                   static_cast<const unsigned char*>(data), SizeofResource(module, located)};
    return &kept.record;
}

int load_string(Module* module, int id, char* buffer, int buffer_size) {
    if (!buffer || buffer_size <= 0) return 0;
    buffer[0] = '\0';
    return LoadStringA(module ? module->instance : program_module()->instance, UINT(id), buffer, buffer_size);
}

}  // namespace platform
