// The two text lists a command returns without reading rows: the empty list
// and the contributor list.
#pragma once

#include "../core/status.h"
#include "../platform/host_services.h"

// On failure both outputs are 0 and no block stays allocated.
DriverStatus WriteEmptyTextList(HostHandle& resultHandle, std::uint32_t& resultSize);
DriverStatus WriteContributorList(HostHandle& resultHandle, std::uint32_t& resultSize);
