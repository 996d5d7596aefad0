// The driver's start-up and shut-down, its calling context and its sessions:
// the entry points that attach the data-access library, hand the host the
// driver's entry points and keep the session table.
#include "../platform/dal_api.h"

#include <cstring>

#include "../core/access_calls.h"
#include "../core/driver_state.h"
#include "../core/session_table.h"
#include "../results/fetch_result_list.h"
#include "interface_status.h"

#if !defined(_WIN32)
#include <dlfcn.h>
#endif

namespace {

constexpr const char* ACCESS_LIBRARY_NAME = "rowlink.dll";

// Sends the detach message, unloads the data-access library and forgets
// everything it handed over.
void DetachAccessLibrary() {
    DriverState& driver = Driver();
    if (driver.accessDispatch != nullptr) {
        driver.accessDispatch(ACCESS_DETACH, driver.accessModule, &driver.accessApi);
    }
    if (driver.accessModule != nullptr)
        HostUnloadLibrary(driver.accessModule);
    driver.accessModule = nullptr;
    driver.accessEntry = nullptr;
    driver.accessEntryInfo = {};
    driver.accessDispatch = nullptr;
    driver.accessApi = {};
}

// True when the library filled every entry of the table: one older than the
// driver leaves those it does not have empty, and a request would call them.
#define SG_NO_GAP(slot, count)
#define SG_ENTRY_FILLED(slot, result, name, params, failure) &&api.name != nullptr
bool EveryEntryFilled(const AccessApi& api) {
    return true DATA_ACCESS_TABLE(SG_NO_GAP, SG_ENTRY_FILLED);
}
#undef SG_ENTRY_FILLED
#undef SG_NO_GAP

// Loads the data-access library and has it fill the access table: 0, the
// loader's status, or 154 when the library gives no entry or no dispatcher,
// or leaves an entry of the table empty.
DriverStatus AttachAccessLibrary() {
    DriverState& driver = Driver();
    HostModule module = nullptr;
    RawRoutine entry = nullptr;
    const std::uint16_t loaded = HostLoadLibrary(ACCESS_LIBRARY_NAME, 0, &module, &entry);
    if (loaded != 0)
        return loaded;
    driver.accessModule = module;
    if (entry == nullptr)
        return STATUS_NO_ACCESS_ENTRY;
    driver.accessEntry = reinterpret_cast<AccessEntryRoutine>(entry);
    driver.accessEntryInfo = {};
    driver.accessEntry(&driver.accessEntryInfo, 0);
    if (driver.accessEntryInfo.dispatch == nullptr)
        return STATUS_NO_ACCESS_ENTRY;
    driver.accessDispatch = driver.accessEntryInfo.dispatch;
    driver.accessDispatch(ACCESS_ATTACH, driver.accessModule, &driver.accessApi);
    return EveryEntryFilled(driver.accessApi) ? STATUS_OK : STATUS_NO_ACCESS_ENTRY;
}

// Detaches and unloads the data-access library and releases the session
// table when no session is open. The caller holds the entry lock
// exclusively.
void ShutDown() {
    DetachAccessLibrary();
    SessionTableRelease();
    StopAccessTrace();
}

HostModule ReadDriverModule(const DALDriverInfo& info) {
    HostModule module;
    std::memcpy(&module, info.bytes + DRIVER_INFO_MODULE_OFFSET, sizeof module);
    return module;
}

template <typename Routine>
void WriteEntryAddress(DALDriverInfo& info, std::size_t n, Routine routine) {
    const auto address = reinterpret_cast<std::uintptr_t>(routine);
    static_assert(sizeof address == DRIVER_INFO_SLOT);
    std::memcpy(info.bytes + DriverInfoEntryOffset(n), &address, sizeof address);
}

void WriteEntryAddresses(DALDriverInfo& info) {
    WriteEntryAddress(info, 0, &DALInit);
    WriteEntryAddress(info, 1, &DALTerm);
    WriteEntryAddress(info, 2, &DALOpen);
    WriteEntryAddress(info, 3, &DALClose);
    WriteEntryAddress(info, 4, &DALSetContext);
    WriteEntryAddress(info, 5, &DALPerform);
}

#if !defined(_WIN32)
// Turns off thread notifications for this module as soon as it is loaded,
// as the Windows build does at process attach.
__attribute__((constructor)) void DisableThreadNotifications() {
    Dl_info location;
    if (dladdr(reinterpret_cast<void*>(&DisableThreadNotifications), &location) == 0)
        return;
    void* module = dlopen(location.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
    if (module == nullptr)
        return;
    DisableThreadLibraryCalls(module);
    dlclose(module);
}
#endif

}  // namespace

#if defined(_WIN32)
// The library notification: only thread notifications are turned off.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/) {
    if (reason == DLL_PROCESS_ATTACH)
        DisableThreadLibraryCalls(instance);
    return TRUE;
}
#endif

std::uint16_t SG_CALL DALInit(DALDriverInfo* info) {
    const std::unique_lock<std::shared_mutex> held(EntryLock());
    DriverState& driver = Driver();
    if (driver.accessModule != nullptr)
        DetachAccessLibrary();
    driver.interactiveFlag = 0;
    driver.driverModule = ReadDriverModule(*info);
    LoadTruncationMarker();
    StartAccessTrace();
    DriverStatus status = AttachAccessLibrary();
    if (status == STATUS_OK) {
        WriteEntryAddresses(*info);
        status = SessionTableCreate();
    }
    if (status == STATUS_OK)
        return 0;
    ShutDown();
    return UnreportedInterfaceStatus(status);
}

std::uint16_t SG_CALL DALTerm(DALDriverInfo* /*info*/) {
    const std::unique_lock<std::shared_mutex> held(EntryLock());
    ShutDown();
    return 0;
}

std::uint16_t SG_CALL DALSetContext(std::uint32_t /*first*/, SessionId session,
                                    std::uint32_t /*second*/, std::uint32_t /*third*/,
                                    std::uint32_t /*fourth*/, std::uint32_t interactive) {
    const std::shared_lock<std::shared_mutex> held(EntryLock());
    Driver().interactiveFlag = interactive;
    return InterfaceStatus(SessionFind(session));
}

std::uint16_t SG_CALL DALOpen(std::uint32_t /*first*/, SessionId* session) {
    if (session == nullptr)
        return UnreportedInterfaceStatus(STATUS_INVALID_PARAMETER);
    const std::shared_lock<std::shared_mutex> held(EntryLock());
    return UnreportedInterfaceStatus(SessionAdd(*session));
}

std::uint16_t SG_CALL DALClose(std::uint32_t /*first*/, SessionId session) {
    const std::shared_lock<std::shared_mutex> held(EntryLock());
    DriverStatus status = SessionFind(session);
    if (status == STATUS_OK)
        status = SessionRemove(session);
    return InterfaceStatus(status);
}
