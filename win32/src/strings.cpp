// LoadStringA over the string entries of a module's resources.

#include "module_resources.h"
#include "text_copy.h"
#include "win32_layer/resource_note.h"
#include "win32_layer/windows.h"

// Looks a string up by number and copies it out. An id above 0xFFFF or a missing string goes
// through the same copy as an empty text, so the buffer is still terminated and the answer is 0.
extern "C" int LoadStringA(HINSTANCE module, UINT id, LPSTR buffer, int capacity) {
    win32_layer::ResourceData entry{nullptr, 0};
    if (id > 0xFFFF || !win32_layer::FindModuleResource(module, win32_layer::RESOURCE_TYPE_STRING,
                                                        id, nullptr, &entry)) {
        return win32_layer::CopyTextToBuffer("", 0, buffer, capacity);
    }
    return win32_layer::CopyTextToBuffer(reinterpret_cast<const char*>(entry.data), entry.size,
                                         buffer, capacity);
}
