// Resource lookup through the module's resource notes. A dlopen handle leads
// to the module's link map; the loaded object whose load address and dynamic
// section match it is the module, and its PT_NOTE segments hold the notes
// (one for each resource script linked into it).

#include "module_resources.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>

#include <cstring>
#include <vector>

#include "win32_layer/resource_note.h"

namespace win32_layer {
namespace {

// Finds a resource's bytes in the image of a loaded module, without copying them.
// FindModuleResource has ResourceNotes turn the handle into a link map and walk the loaded
// objects; the callback VisitLoadedObject fills the ModuleSearch handed to it as context, and only
// notes with the expected magic and version are kept. FindInNote then walks the entries of one
// note after another until one matches. The pointers handed out lie in the module's mapping, so
// they hold only while it stays loaded.
std::uint32_t Read32(const unsigned char* at) {
    std::uint32_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// The memcpy lets the address have any alignment; the value is taken in the machine's own byte
// order.
std::uint16_t Read16(const unsigned char* at) {
    std::uint16_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// Rounds size up to a multiple of alignment, which must not be zero: with alignment 4, 5 gives 8,
// 8 stays 8 and 0 stays 0.
std::size_t Padded(std::size_t size, std::size_t alignment) {
    return (size + alignment - 1) / alignment * alignment;
}

struct ModuleSearch {
    const link_map* module;           // null: the first object, the main program
    std::vector<ResourceData> notes;  // the descriptors of the resource notes found
};

// The load address alone may not tell objects apart, since those linked at fixed addresses can
// report 0, so the dynamic section's address must agree too.
bool IsSearchedModule(const dl_phdr_info* info, const ModuleSearch& search) {
    if (search.module == nullptr)
        return true;
    if (info->dlpi_addr != search.module->l_addr)
        return false;
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& header = info->dlpi_phdr[i];
        if (header.p_type == PT_DYNAMIC) {
            return reinterpret_cast<const void*>(info->dlpi_addr + header.p_vaddr) ==
                   search.module->l_ld;
        }
    }
    return search.module->l_ld == nullptr;
}

// Adds the descriptors of the resource notes within one PT_NOTE segment.
void FindNotesInSegment(const unsigned char* segment, std::size_t size, std::size_t alignment,
                        std::vector<ResourceData>& notes) {
    // A segment may give its alignment as 0 or 1; raising it to 4 also keeps Padded from dividing
    // by zero.
    if (alignment < 4)
        alignment = 4;
    for (std::size_t at = 0; at + 12 <= size;) {
        const std::uint32_t nameSize = Read32(segment + at);
        const std::uint32_t descriptorSize = Read32(segment + at + 4);
        const std::uint32_t type = Read32(segment + at + 8);
        const std::size_t name = at + 12;
        const std::size_t descriptor = name + Padded(nameSize, alignment);
        // A note that runs past the segment ends the scan, and the notes found before it stay. The
        // first test keeps the subtraction from wrapping.
        if (descriptor > size || descriptorSize > size - descriptor)
            return;
        if (type == RESOURCE_NOTE_TYPE && nameSize == sizeof RESOURCE_NOTE_NAME &&
            std::memcmp(segment + name, RESOURCE_NOTE_NAME, nameSize) == 0) {
            notes.push_back({segment + descriptor, descriptorSize});
        }
        at = descriptor + Padded(descriptorSize, alignment);
    }
}

int VisitLoadedObject(dl_phdr_info* info, std::size_t, void* context) {
    auto& search = *static_cast<ModuleSearch*>(context);
    if (!IsSearchedModule(info, search))
        return 0;
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& header = info->dlpi_phdr[i];
        if (header.p_type != PT_NOTE)
            continue;
        const auto* segment =
            reinterpret_cast<const unsigned char*>(info->dlpi_addr + header.p_vaddr);
        FindNotesInSegment(segment, header.p_memsz, header.p_align, search.notes);
    }
    // With a null module every object would match, so this stop is what limits the search to the
    // main program.
    return 1;  // the module was seen: stop
}

// The size is tested first, since the reads need the header's bytes to be there.
bool IsResourceNote(const ResourceData& note) {
    return note.size >= RESOURCE_NOTE_HEADER_SIZE && Read32(note.data) == RESOURCE_NOTE_MAGIC &&
           Read32(note.data + 4) == RESOURCE_NOTE_VERSION;
}

// The well-formed resource notes of module, in the order the linker placed
// them.
std::vector<ResourceData> ResourceNotes(void* module) {
    ModuleSearch search{nullptr, {}};
    if (module != nullptr) {
        link_map* map = nullptr;
        if (dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr)
            return {};
        search.module = map;
    }
    dl_iterate_phdr(&VisitLoadedObject, &search);
    std::vector<ResourceData> notes;
    for (const ResourceData& note : search.notes) {
        if (IsResourceNote(note))
            notes.push_back(note);
    }
    return notes;
}

// The stored name is bounded by length, not by a terminator, so the lengths are compared first;
// that keeps the loop within both names.
bool NameMatches(const unsigned char* stored, std::size_t length, const char* name) {
    if (std::strlen(name) != length)
        return false;
    for (std::size_t i = 0; i < length; ++i) {
        const auto upper = [](unsigned char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; };
        if (upper(stored[i]) != upper(static_cast<unsigned char>(name[i])))
            return false;
    }
    return true;
}

// The resource of type with number (name null) or name in one note.
bool FindInNote(const ResourceData& note, std::uint16_t type, std::uint32_t number,
                const char* name, ResourceData* found) {
    const std::uint32_t count = Read32(note.data + 8);
    std::size_t at = RESOURCE_NOTE_HEADER_SIZE;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (note.size - at < RESOURCE_ENTRY_HEADER_SIZE)
            return false;
        const unsigned char* entry = note.data + at;
        const std::uint16_t entryType = Read16(entry);
        const std::uint16_t nameLength = Read16(entry + 2);
        const std::uint32_t entryNumber = Read32(entry + 4);
        const std::uint32_t dataSize = Read32(entry + 8);
        const std::size_t nameAt = at + RESOURCE_ENTRY_HEADER_SIZE;
        const std::size_t dataAt = nameAt + Padded(nameLength, 4);
        if (dataAt > note.size || dataSize > note.size - dataAt)
            return false;
        // An entry that has a name is never found by number, whatever its entryNumber.
        const bool match = name == nullptr ? nameLength == 0 && entryNumber == number
                                           : NameMatches(note.data + nameAt, nameLength, name);
        if (entryType == type && match) {
            *found = {note.data + dataAt, dataSize};
            return true;
        }
        // Name and data are each padded to 4: with nameLength 5 and dataSize 6, the data starts at
        // nameAt + 8 and the next entry at nameAt + 16.
        at = dataAt + Padded(dataSize, 4);
    }
    return false;
}

}  // namespace

// The first match in note order wins; found is written only on success.
bool FindModuleResource(void* module, std::uint16_t type, std::uint32_t number, const char* name,
                        ResourceData* found) {
    for (const ResourceData& note : ResourceNotes(module)) {
        if (FindInNote(note, type, number, name, found))
            return true;
    }
    return false;
}

}  // namespace win32_layer
