// Resource lookup through the module's resource note. A dlopen handle leads
// to the module's link map; the loaded object whose load address and dynamic
// section match it is the module, and its PT_NOTE segments hold the note.

#include "module_resources.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>

#include <cstring>

#include "win32_layer/resource_note.h"

namespace win32_layer {
namespace {

std::uint32_t Read32(const unsigned char* at) {
    std::uint32_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

std::uint16_t Read16(const unsigned char* at) {
    std::uint16_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

std::size_t Padded(std::size_t size, std::size_t alignment) {
    return (size + alignment - 1) / alignment * alignment;
}

struct ModuleSearch {
    const link_map* module;  // null: the first object, the main program
    ResourceData note;       // the note's descriptor, once found
    bool found;
};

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

// The descriptor of the resource note within one PT_NOTE segment.
bool FindNoteInSegment(const unsigned char* segment, std::size_t size, std::size_t alignment,
                       ResourceData* note) {
    if (alignment < 4)
        alignment = 4;
    for (std::size_t at = 0; at + 12 <= size;) {
        const std::uint32_t nameSize = Read32(segment + at);
        const std::uint32_t descriptorSize = Read32(segment + at + 4);
        const std::uint32_t type = Read32(segment + at + 8);
        const std::size_t name = at + 12;
        const std::size_t descriptor = name + Padded(nameSize, alignment);
        if (descriptor > size || descriptorSize > size - descriptor)
            return false;
        if (type == RESOURCE_NOTE_TYPE && nameSize == sizeof RESOURCE_NOTE_NAME &&
            std::memcmp(segment + name, RESOURCE_NOTE_NAME, nameSize) == 0) {
            *note = {segment + descriptor, descriptorSize};
            return true;
        }
        at = descriptor + Padded(descriptorSize, alignment);
    }
    return false;
}

int VisitLoadedObject(dl_phdr_info* info, std::size_t, void* context) {
    auto& search = *static_cast<ModuleSearch*>(context);
    if (!IsSearchedModule(info, search))
        return 0;
    for (ElfW(Half) i = 0; i < info->dlpi_phnum && !search.found; ++i) {
        const ElfW(Phdr)& header = info->dlpi_phdr[i];
        if (header.p_type != PT_NOTE)
            continue;
        const auto* segment =
            reinterpret_cast<const unsigned char*>(info->dlpi_addr + header.p_vaddr);
        search.found = FindNoteInSegment(segment, header.p_memsz, header.p_align, &search.note);
    }
    return 1;  // the module was seen: stop
}

bool FindResourceNote(void* module, ResourceData* note) {
    ModuleSearch search{nullptr, {nullptr, 0}, false};
    if (module != nullptr) {
        link_map* map = nullptr;
        if (dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr)
            return false;
        search.module = map;
    }
    dl_iterate_phdr(&VisitLoadedObject, &search);
    if (!search.found || search.note.size < RESOURCE_NOTE_HEADER_SIZE)
        return false;
    if (Read32(search.note.data) != RESOURCE_NOTE_MAGIC ||
        Read32(search.note.data + 4) != RESOURCE_NOTE_VERSION) {
        return false;
    }
    *note = search.note;
    return true;
}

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

}  // namespace

bool FindModuleResource(void* module, std::uint16_t type, std::uint32_t number, const char* name,
                        ResourceData* found) {
    ResourceData note;
    if (!FindResourceNote(module, &note))
        return false;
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
        const bool match = name == nullptr ? nameLength == 0 && entryNumber == number
                                           : NameMatches(note.data + nameAt, nameLength, name);
        if (entryType == type && match) {
            *found = {note.data + dataAt, dataSize};
            return true;
        }
        at = dataAt + Padded(dataSize, 4);
    }
    return false;
}

}  // namespace win32_layer
