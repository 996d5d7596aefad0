// Loading of libraries by their Windows names and of strings from a module's
// string table. On Windows "name.dll" is that file; elsewhere it is the
// platform's libname.so. Either is looked for beside this runtime first and
// then on the library path, unless a host mapped the name to a file of its own.
#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "ascii.h"
#include "nfolio/host.h"
#include "nfolio/services.h"

#if !defined(_WIN32)
// The Windows layer's string loader: copies at most capacity - 1 characters
// of string id of module's table into buffer, terminates it and answers the
// length, 0 when the entry does not exist.
extern "C" int LoadStringA(void* module, unsigned int id, char* buffer, int capacity);
#endif

namespace {

constexpr const char* kEntryName = "AccessEntry";
#if defined(_WIN32)
constexpr const char* kDecoratedEntryName = "AccessEntry@8";
#endif

struct LibraryMap {
    std::mutex lock;
    std::map<std::string, std::string, nfolio::IgnoreCaseLess> paths;
};

LibraryMap& Mapped() {
    static LibraryMap map;
    return map;
}

#if defined(_WIN32)
constexpr const char* kFolderSeparators = "\\/";

// The folder holding this runtime, with its closing separator; empty when
// unknown.
std::string RuntimeFolder() {
    HMODULE self = nullptr;
    if (!GetModuleHandleExA(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            reinterpret_cast<LPCSTR>(&HostLoadLibrary), &self))
        return {};
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(self, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return {};
    const std::string file(path, length);
    const std::size_t separator = file.find_last_of(kFolderSeparators);
    return separator == std::string::npos ? std::string() : file.substr(0, separator + 1);
}

// On Windows a library name is its file name.
std::string PlatformFileName(const std::string& name) {
    return name;
}

bool NamesAFolder(const std::string& file) {
    return file.find_first_of(kFolderSeparators) != std::string::npos;
}

void* OpenFile(const std::string& file) {
    return LoadLibraryA(file.c_str());
}

// The entry routine by its plain name, or as the 32-bit __stdcall export of
// a library without a .def decorates it.
NfolioRoutine FindEntry(void* module) {
    FARPROC entry = GetProcAddress(static_cast<HMODULE>(module), kEntryName);
    if (entry == nullptr)
        entry = GetProcAddress(static_cast<HMODULE>(module), kDecoratedEntryName);
    return reinterpret_cast<NfolioRoutine>(entry);
}

void CloseLibrary(void* module) {
    FreeLibrary(static_cast<HMODULE>(module));
}

// Copies string number of module's table into buffer as UTF-8: whole
// characters, at most capacity - 1 bytes, and a terminator. Answers the
// bytes copied, 0 when the entry does not exist.
int LoadTableString(void* module, std::uint32_t number, char* buffer, std::uint16_t capacity) {
    const wchar_t* text = nullptr;
    const int units =
        LoadStringW(static_cast<HINSTANCE>(module), number, reinterpret_cast<LPWSTR>(&text), 0);
    int written = 0;
    for (int at = 0; text != nullptr && at < units;) {
        const int width =
            IS_HIGH_SURROGATE(text[at]) && at + 1 < units && IS_LOW_SURROGATE(text[at + 1]) ? 2 : 1;
        char bytes[4];
        const int length = WideCharToMultiByte(CP_UTF8, 0, text + at, width, bytes, sizeof bytes,
                                               nullptr, nullptr);
        if (length <= 0 || written + length > capacity - 1)
            break;
        std::memcpy(buffer + written, bytes, static_cast<std::size_t>(length));
        written += length;
        at += width;
    }
    buffer[written] = '\0';
    return written;
}
#else
// The folder holding this runtime, with its closing '/'; empty when unknown.
std::string RuntimeFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&HostLoadLibrary), &info) == 0 || info.dli_fname == nullptr)
        return {};
    const std::string path = info.dli_fname;
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The platform's file name for a library name: "name.dll" becomes
// "libname.so"; any other name stays as it is.
std::string PlatformFileName(const std::string& name) {
    constexpr std::string_view kSuffix = ".dll";
    if (name.size() <= kSuffix.size() ||
        nfolio::CompareIgnoringCase(name.c_str() + name.size() - kSuffix.size(), kSuffix.data(),
                                    kSuffix.size()) != 0)
        return name;
    return "lib" + name.substr(0, name.size() - kSuffix.size()) + ".so";
}

bool NamesAFolder(const std::string& file) {
    return file.find('/') != std::string::npos;
}

void* OpenFile(const std::string& file) {
    return dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
}

NfolioRoutine FindEntry(void* module) {
    return reinterpret_cast<NfolioRoutine>(dlsym(module, kEntryName));
}

void CloseLibrary(void* module) {
    dlclose(module);
}

int LoadTableString(void* module, std::uint32_t number, char* buffer, std::uint16_t capacity) {
    return LoadStringA(module, number, buffer, capacity);
}
#endif

void* OpenLibrary(const std::string& name) {
    {
        LibraryMap& map = Mapped();
        std::lock_guard guard(map.lock);
        const auto found = map.paths.find(name);
        if (found != map.paths.end())
            return OpenFile(found->second);
    }
    const std::string file = PlatformFileName(name);
    if (!NamesAFolder(file)) {
        const std::string folder = RuntimeFolder();
        if (!folder.empty()) {
            if (void* module = OpenFile(folder + file))
                return module;
        }
    }
    return OpenFile(file);
}

}  // namespace

extern "C" {

std::uint16_t NF_CALL HostLoadLibrary(const char* fileName, std::uint32_t, NfolioModule* module,
                                      NfolioRoutine* entry) {
    if (module == nullptr)
        return NFOLIO_BAD_ARGUMENT;
    *module = nullptr;
    if (entry != nullptr)
        *entry = nullptr;
    if (fileName == nullptr || *fileName == '\0')
        return NFOLIO_BAD_ARGUMENT;
    void* loaded = OpenLibrary(fileName);
    if (loaded == nullptr)
        return NFOLIO_NOT_LOADED;
    *module = loaded;
    if (entry != nullptr)
        *entry = FindEntry(loaded);
    return 0;
}

void NF_CALL HostUnloadLibrary(NfolioModule module) {
    if (module != nullptr)
        CloseLibrary(module);
}

void NF_CALL NfolioMapLibrary(const char* name, const char* path) {
    if (name == nullptr)
        return;
    LibraryMap& map = Mapped();
    std::lock_guard guard(map.lock);
    if (path == nullptr) {
        map.paths.erase(name);
    } else {
        map.paths.insert_or_assign(name, path);
    }
}

std::uint16_t NF_CALL HostLoadString(NfolioModule module, std::uint32_t number, char* buffer,
                                     std::uint16_t capacity) {
    if (buffer == nullptr || capacity == 0)
        return 0;
    const int length = LoadTableString(module, number, buffer, capacity);
    if (length <= 0) {
        *buffer = '\0';
        return 0;
    }
    return static_cast<std::uint16_t>(length);
}

}  // extern "C"
