// Loading of libraries by their Windows names and of strings from a module's
// string table. "name.dll" is the platform's libname.so, looked for beside
// this runtime first and then on the library path, unless a host mapped the
// name to a file of its own.
#include <dlfcn.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "ascii.h"
#include "nfolio/host.h"
#include "nfolio/services.h"

// The Windows layer's string loader: copies at most capacity - 1 characters
// of string id of module's table into buffer, terminates it and answers the
// length, 0 when the entry does not exist.
extern "C" int LoadStringA(void* module, unsigned int id, char* buffer, int capacity);

namespace {

constexpr const char* kEntryName = "AccessEntry";

struct LibraryMap {
    std::mutex lock;
    std::map<std::string, std::string, nfolio::IgnoreCaseLess> paths;
};

LibraryMap& Mapped() {
    static LibraryMap map;
    return map;
}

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

void* OpenLibrary(const std::string& name) {
    {
        LibraryMap& map = Mapped();
        std::lock_guard guard(map.lock);
        const auto found = map.paths.find(name);
        if (found != map.paths.end())
            return dlopen(found->second.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    const std::string file = PlatformFileName(name);
    if (file.find('/') == std::string::npos) {
        const std::string folder = RuntimeFolder();
        if (!folder.empty()) {
            if (void* module = dlopen((folder + file).c_str(), RTLD_NOW | RTLD_LOCAL))
                return module;
        }
    }
    return dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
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
        *entry = reinterpret_cast<NfolioRoutine>(dlsym(loaded, kEntryName));
    return 0;
}

void NF_CALL HostUnloadLibrary(NfolioModule module) {
    if (module != nullptr)
        dlclose(module);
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
    const int length = LoadStringA(module, number, buffer, capacity);
    if (length <= 0) {
        *buffer = '\0';
        return 0;
    }
    return static_cast<std::uint16_t>(length);
}

}  // extern "C"
