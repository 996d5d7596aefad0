// FindResourceA, LoadResource, LockResource and SizeofResource over the
// resources of a module's resource note.

#include <map>

#include "module_resources.h"
#include "win32_layer/windows.h"

namespace {

// Serves the Windows resource calls, whose name and type arguments carry either a number up to
// 0xFFFF or a string pointer. FindResourceA looks the resource up and answers the address of a
// record; LoadResource and SizeofResource read the data pointer and size back from that record,
// and LockResource passes the pointer through.
bool IsNumber(LPCSTR name) {
    return reinterpret_cast<std::uintptr_t>(name) <= 0xFFFF;
}

}  // namespace

extern "C" HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type) {
    if (!IsNumber(type))
        return nullptr;
    const auto number = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(name));
    win32_layer::ResourceData found{nullptr, 0};
    if (!win32_layer::FindModuleResource(
            module, static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(type)),
            IsNumber(name) ? number : 0, IsNumber(name) ? nullptr : name, &found)) {
        return nullptr;
    }
    // One record per resource, kept for the process as Windows keeps a
    // module's resource directory.
    static std::map<const unsigned char*, win32_layer::ResourceData> records;
    // Finding the same resource again yields the record already there, hence the same handle. A
    // map's elements don't move on insertion, so handles given out earlier stay valid.
    auto& record = records.emplace(found.data, found).first->second;
    return reinterpret_cast<HRSRC>(&record);
}

extern "C" HGLOBAL LoadResource(HMODULE, HRSRC resource) {
    if (resource == nullptr)
        return nullptr;
    const auto* record = reinterpret_cast<const win32_layer::ResourceData*>(resource);
    return const_cast<unsigned char*>(record->data);
}

extern "C" LPVOID LockResource(HGLOBAL loaded) {
    return loaded;
}

extern "C" DWORD SizeofResource(HMODULE, HRSRC resource) {
    if (resource == nullptr)
        return 0;
    return static_cast<DWORD>(reinterpret_cast<const win32_layer::ResourceData*>(resource)->size);
}
