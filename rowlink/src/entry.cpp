// rowlink's entry routine and dispatcher: the entry hands over the
// dispatcher, which fills the driver's table on attach.
#include <cstring>

#include "connection_cache.h"
#include "entries.h"
#include "records.h"
#include "row_block.h"

namespace rowlink {
namespace {

void FillTable(RowlinkApi& api) {
    std::memset(&api, 0, sizeof api);
    ROWLINK_FILL_TABLE(api);
}

// ROWLINK_ATTACH fills api (ROWLINK_FAILED without one); ROWLINK_DETACH
// closes the idle connections kept for reuse and frees the records and the
// block of rows kept for the next objects (environments own every other
// object); any other message is ROWLINK_UNHANDLED.
std::uint32_t ROWLINK_CALL Dispatch(std::uint32_t message, RowlinkModule /*module*/,
                                    RowlinkApi* api) {
    if (message == ROWLINK_ATTACH) {
        if (api == nullptr)
            return ROWLINK_FAILED;
        FillTable(*api);
        return ROWLINK_OK;
    }
    if (message != ROWLINK_DETACH)
        return ROWLINK_UNHANDLED;
    CloseIdleConnections();
    FreeKeptRecords();
    FreeKeptBlock();
    return ROWLINK_OK;
}

}  // namespace
}  // namespace rowlink

std::uint32_t ROWLINK_CALL AccessEntry(RowlinkEntryInfo* info, std::uint32_t /*reserved*/) {
    if (info == nullptr)
        return ROWLINK_FAILED;
    info->version = ROWLINK_INTERFACE_VERSION;
    info->slots = ROWLINK_API_SLOTS;
    info->dispatch = &rowlink::Dispatch;
    return ROWLINK_OK;
}
