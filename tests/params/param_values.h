// Host values as the dispatcher hands them to the parameter decoders.
#pragma once

#include "nfolio/host_values.h"
#include "sqlgate/params/host_value.h"

// The parameter over bytes, which must outlive it.
inline HostParam Param(const nfolio::Bytes& bytes) {
    return HostParam{static_cast<std::uint32_t>(bytes.size()), bytes.data()};
}
