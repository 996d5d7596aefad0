// Library loading by Windows name: a library with an entry routine, one
// without, a missing one, and a host's mapping of a name to a file.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "nfolio/host.h"
#include "nfolio/services.h"

namespace {

using EntryRoutine = int (*)();

// Loads two small probe libraries by Windows-style names and checks what came back: a module, and
// an entry routine where the library has one. LoadedFile asks the dynamic linker which file holds
// a routine, and answers an empty text if it cannot tell. Its address also serves as a non-null
// filler for results the loader must overwrite. Modules that were loaded are unloaded again by the
// test that loaded them.
std::string LoadedFile(NfolioRoutine routine) {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(routine), &info) == 0 || info.dli_fname == nullptr)
        return {};
    return info.dli_fname;
}

TEST(LoadLibraryTest, LoadsTheLibraryBesideTheRuntimeWithItsEntry) {
    NfolioModule module = nullptr;
    NfolioRoutine entry = nullptr;
    ASSERT_EQ(HostLoadLibrary("nfolio_probe_entry.dll", 0, &module, &entry), 0);
    ASSERT_NE(module, nullptr);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(reinterpret_cast<EntryRoutine>(entry)(), 4585);
    EXPECT_EQ(LoadedFile(entry), NFOLIO_PROBE_ENTRY_PATH);
    HostUnloadLibrary(module);
}

TEST(LoadLibraryTest, LibraryWithoutEntryLoadsWithNone) {
    NfolioModule module = nullptr;
    // Starts out non-null, so the null expected below proves that the loader wrote it.
    NfolioRoutine entry = reinterpret_cast<NfolioRoutine>(&LoadedFile);
    ASSERT_EQ(HostLoadLibrary("nfolio_probe_plain.DLL", 0, &module, &entry), 0);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(entry, nullptr);
    // Finding ProbeValue shows that the module is the plain library and that dlsym accepts it as a
    // handle.
    EXPECT_NE(dlsym(module, "ProbeValue"), nullptr);
    HostUnloadLibrary(module);
}

TEST(LoadLibraryTest, MissingLibraryGivesNoModule) {
    for (const char* name : {"nfolio_probe_missing.dll", "", "/no/such/folder/libx.so"}) {
        SCOPED_TRACE(name);
        NfolioModule module = reinterpret_cast<NfolioModule>(&LoadedFile);
        NfolioRoutine entry = reinterpret_cast<NfolioRoutine>(&LoadedFile);
        EXPECT_NE(HostLoadLibrary(name, 0, &module, &entry), 0);
        EXPECT_EQ(module, nullptr);
        EXPECT_EQ(entry, nullptr);
    }
}

TEST(LoadLibraryTest, MappingWinsUntilRemoved) {
    // The name of the library with an entry is mapped to the file without one, so a null entry
    // shows that the mapping was followed.
    NfolioMapLibrary("nfolio_probe_entry.dll", NFOLIO_PROBE_PLAIN_PATH);
    NfolioModule module = nullptr;
    NfolioRoutine entry = nullptr;
    ASSERT_EQ(HostLoadLibrary("NFolio_Probe_Entry.dll", 0, &module, &entry), 0);
    EXPECT_EQ(entry, nullptr) << "loaded the unmapped library";
    HostUnloadLibrary(module);

    // Mapping the name again replaces the file, and a mapped file that cannot be loaded is an
    // error: the loader does not fall back to the library beside the runtime.
    NfolioMapLibrary("nfolio_probe_entry.dll", "/no/such/folder/libx.so");
    EXPECT_NE(HostLoadLibrary("nfolio_probe_entry.dll", 0, &module, &entry), 0);
    EXPECT_EQ(module, nullptr);

    NfolioMapLibrary("nfolio_probe_entry.dll", nullptr);
    ASSERT_EQ(HostLoadLibrary("nfolio_probe_entry.dll", 0, &module, &entry), 0);
    EXPECT_NE(entry, nullptr);
    HostUnloadLibrary(module);
}

}  // namespace
