// Finding a resource in a loaded module: the module's resource notes, reached
// from its dlopen handle through its link map and program headers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace win32_layer {

struct ResourceData {
    const unsigned char* data;  // inside the module's mapped image
    std::size_t size;
};

// The resource of type with the given number (name null) or name (compared
// ignoring ASCII case) in the resources of module, a dlopen handle or null
// for the main program. False when the module has no such resource.
bool FindModuleResource(void* module, std::uint16_t type, std::uint32_t number, const char* name,
                        ResourceData* found);

}  // namespace win32_layer
