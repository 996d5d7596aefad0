// The entries of rowlink's table, as the dispatcher hands them out. Every
// handle argument is checked for its kind; a wrong or null one fails the
// call (ROWLINK_FAILED, a null handle, or nothing done).
#pragma once

#include "rowlink/access_api.h"

namespace rowlink {

using Handle = RowlinkHandle;
using Module = RowlinkModule;
using Request = RowlinkConnectRequest;

// Environments own every object made in them and the buffers; destroying
// one releases whatever of it is still alive. EnvironmentCreate's
// driverModule is the module whose DALCallBack answers login requests.
#define ROWLINK_NO_GAP(slot, count)
#define ROWLINK_DECLARE(slot, result, name, params, failure) result ROWLINK_CALL name params;
DATA_ACCESS_TABLE(ROWLINK_NO_GAP, ROWLINK_DECLARE)
#undef ROWLINK_DECLARE
#undef ROWLINK_NO_GAP

}  // namespace rowlink
