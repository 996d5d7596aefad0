// The driver's start-up record and entry points against the command-line
// host's own view of them.
#include "host/driver_interface.h"
#include "mirror.h"
#include "sqlgate/core/request_context.h"
#include "sqlgate/core/status.h"
#include "sqlgate/platform/dal_api.h"

MIRROR_RECORD(DALDriverInfo, DriverRecord);

MIRROR_SIZE(DALDriverInfo, DriverRecord);
MIRROR_FIELD(DALDriverInfo, DriverRecord, bytes, bytes);
MIRROR_VALUE(DRIVER_INFO_MODULE_OFFSET, DRIVER_RECORD_MODULE_OFFSET);
MIRROR_VALUE(DRIVER_INFO_ENTRY_COUNT, DRIVER_RECORD_ENTRY_COUNT);
static_assert(
    [] {
        // Evaluated by the compiler. Since the two counts are checked equal just above, running n
        // from 0 to the count less one covers the host's entries as well.
        for (std::size_t n = 0; n < DRIVER_INFO_ENTRY_COUNT; ++n) {
            if (DriverInfoEntryOffset(n) != DriverRecordEntryOffset(n))
                return false;
        }
        return true;
    }(),
    "an entry address is not where the host reads it");

MIRROR_VALUE(DalStatusBase, DRIVER_STATUS_BASE);
MIRROR_VALUE(STATUS_REPORTED, DRIVER_STATUS_REPORTED);
MIRROR_VALUE(FN_LOOKUP, FUNCTION_LOOKUP);
MIRROR_VALUE(FN_COLUMN, FUNCTION_COLUMN);
MIRROR_VALUE(FN_COMMAND, FUNCTION_COMMAND);

static_assert(kMirrors<DALInitRoutine, InitRoutine>);
static_assert(kMirrors<DALTermRoutine, TermRoutine>);
static_assert(kMirrors<DALOpenRoutine, OpenRoutine>);
static_assert(kMirrors<DALCloseRoutine, CloseRoutine>);
static_assert(kMirrors<DALSetContextRoutine, SetContextRoutine>);
static_assert(kMirrors<DALPerformRoutine, PerformRoutine>);
