// Reading a module's version from its version resource (VS_VERSIONINFO) in
// the loaded image, through the resource functions of Windows or of the
// Windows layer.
#include "versions.h"

#ifdef _WIN32
#include <windows.h>
#else
#include "win32_layer/windows.h"
#endif

#include <cstdint>
#include <cstring>
#include <iostream>

#include "access_library.h"
#include "driver_session.h"
#include "escaped_text.h"
#include "module.h"

namespace {

constexpr std::uint32_t kFixedInfoSignature = 0xFEEF04BD;

std::uint32_t Read32(const unsigned char* at) {
    std::uint32_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// "major.minor.patch" from the file version of the resource's fixed part,
// which the signature marks; "" when there is none.
std::string FixedFileVersion(const unsigned char* data, std::size_t size) {
    for (std::size_t at = 0; at + 16 <= size; at += 4) {
        if (Read32(data + at) != kFixedInfoSignature)
            continue;
        const std::uint32_t high = Read32(data + at + 8);
        const std::uint32_t low = Read32(data + at + 12);
        return std::to_string(high >> 16) + "." + std::to_string(high & 0xFFFF) + "." +
               std::to_string(low >> 16);
    }
    return "";
}

// The version in module's version resource, or a sentence saying it has none.
std::string ModuleVersion(void* module) {
    const auto handle = static_cast<HMODULE>(module);
    HRSRC resource = FindResourceA(handle, MAKEINTRESOURCEA(1), RT_VERSION);
    HGLOBAL loaded = resource == nullptr ? nullptr : LoadResource(handle, resource);
    const auto* data = static_cast<const unsigned char*>(loaded ? LockResource(loaded) : nullptr);
    const std::string version =
        data == nullptr ? "" : FixedFileVersion(data, SizeofResource(handle, resource));
    return version.empty() ? "(no version resource)" : version;
}

}  // namespace

bool WriteVersions(std::ostream& out, const std::string& driverPath) {
    DriverSession driver(driverPath);
    if (driver.module() == nullptr) {
        out << "sqlgate " << SQLGATE_VERSION << '\n';
        std::cerr << "sqlgate: " << EscapedText(driver.error()) << '\n';
        return false;
    }
    out << "sqlgate " << SQLGATE_VERSION << '\n'
        << "driver " << ModuleVersion(driver.module()) << " (" << EscapedText(driverPath) << ")\n";
    const std::string accessPath = AccessLibraryPath(driverPath);
    if (void* access = LoadedModule(accessPath)) {
        out << "data-access library " << ModuleVersion(access) << " (" << EscapedText(accessPath)
            << ")\n";
        UnloadModule(access);
    } else {
        out << "data-access library not loaded (" << EscapedText(accessPath) << ")\n";
    }
    return true;
}
