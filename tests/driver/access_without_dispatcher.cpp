// A data-access library whose entry routine hands over no dispatcher.
#include "sqlgate/platform/data_access.h"

extern "C" __attribute__((visibility("default"))) std::uint32_t SG_CALL
AccessEntry(AccessEntryInfo* info, std::uint32_t /*reserved*/) {
    info->version = 1;
    info->slots = 1;
    info->dispatch = nullptr;
    return 0;
}
