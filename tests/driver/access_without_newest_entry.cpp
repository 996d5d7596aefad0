// A data-access library older than the driver: its dispatcher fills every
// entry of the table but the newest, StatementPeekRows, which it does not
// have. None of its entries is ever meant to run.
#include <cstring>

#include "sqlgate/platform/data_access.h"

namespace {

void NotToBeCalled() {}

std::uint32_t SG_CALL Dispatch(std::uint32_t message, HostModule /*module*/, AccessApi* api) {
    if (message != ACCESS_ATTACH || api == nullptr)
        return ACCESS_OK;
    const RawRoutine filled = &NotToBeCalled;
    auto* slots = reinterpret_cast<unsigned char*>(api);
    for (std::size_t slot = 0; slot < ACCESS_API_SLOTS; ++slot)
        std::memcpy(slots + slot * sizeof filled, &filled, sizeof filled);
    api->StatementPeekRows = nullptr;
    return ACCESS_OK;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) std::uint32_t SG_CALL
AccessEntry(AccessEntryInfo* info, std::uint32_t /*reserved*/) {
    info->version = 1;
    info->slots = ACCESS_API_SLOTS;
    info->dispatch = &Dispatch;
    return 0;
}
