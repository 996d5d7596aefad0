// Compile-time comparison of the driver's copy of a neighbour's interface
// with the neighbour's own header: records are the same size with every
// field at the same offset and of the counterpart type, and every routine
// has the counterpart function type, calling convention included.
#pragma once

#include <cstddef>
#include <type_traits>

#include "sqlgate/platform/abi.h"

// The neighbour's type for a driver type. A mirror names its records'
// counterparts by specialising Counterpart; everything else maps to itself,
// through pointers, const, arrays and routine types. A driver routine maps
// to the same routine with the driver's calling convention, which is the
// convention both sides must declare.
template <typename T>
struct Counterpart {
    using type = T;
};

template <typename T>
using CounterpartOf = typename Counterpart<T>::type;

template <typename T>
struct Counterpart<T*> {
    using type = CounterpartOf<T>*;
};

template <typename T>
struct Counterpart<const T> {
    using type = const CounterpartOf<T>;
};

template <typename T, std::size_t N>
struct Counterpart<T[N]> {
    using type = CounterpartOf<T>[N];
};

template <typename Result, typename... Params>
struct Counterpart<Result(SG_CALL*)(Params...)> {
    using type = CounterpartOf<Result>(SG_CALL*)(CounterpartOf<Params>...);
};

// Whether the neighbour's declared type is the counterpart of the driver's.
template <typename Driver, typename Neighbour>
inline constexpr bool kMirrors = std::is_same_v<CounterpartOf<Driver>, Neighbour>;

// A field of two mirrored records: the same offset and counterpart types.
#define MIRROR_FIELD(DriverRecord, NeighbourRecord, driverField, neighbourField)                  \
    static_assert(                                                                                \
        offsetof(DriverRecord, driverField) == offsetof(NeighbourRecord, neighbourField),         \
        #DriverRecord "::" #driverField " is not where " #NeighbourRecord "::" #neighbourField    \
                      " is");                                                                     \
    static_assert(                                                                                \
        kMirrors<decltype(DriverRecord::driverField), decltype(NeighbourRecord::neighbourField)>, \
        #DriverRecord "::" #driverField " is not of the type of " #NeighbourRecord                \
                      "::" #neighbourField)

// Names NeighbourRecord as the counterpart of DriverRecord; at namespace
// scope, before the record's first comparison.
#define MIRROR_RECORD(DriverRecord, NeighbourRecord) \
    template <>                                      \
    struct Counterpart<DriverRecord> {               \
        using type = NeighbourRecord;                \
    }

// Two mirrored records of the same size.
#define MIRROR_SIZE(DriverRecord, NeighbourRecord)                 \
    static_assert(sizeof(DriverRecord) == sizeof(NeighbourRecord), \
                  #DriverRecord " and " #NeighbourRecord " differ in size")

// A routine of the driver's copy and the neighbour's declaration of it.
#define MIRROR_ROUTINE(driverRoutine, neighbourRoutine)                            \
    static_assert(kMirrors<decltype(&driverRoutine), decltype(&neighbourRoutine)>, \
                  #driverRoutine " is not declared as " #neighbourRoutine)

// A constant both sides define.
#define MIRROR_VALUE(driverValue, neighbourValue) \
    static_assert(driverValue == neighbourValue, #driverValue " differs from " #neighbourValue)
