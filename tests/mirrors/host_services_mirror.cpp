// The driver's copy of the host runtime's services against the runtime's
// own header. The runtime's declarations are read under other names, since
// both sides declare the same C routines.
#include "sqlgate/platform/host_services.h"

#include "mirror.h"

// Holds two declarations of the same C routines in one translation unit and compares them at
// compile time. The defines rename the runtime's routines while nfolio/services.h is read, and the
// undefs give the plain names back to the driver's declarations, which were included before the
// renaming. After that the record pairs are named, then handle types, constants, layouts and
// lastly routine types are checked. A routine added to the comparison needs a define, an undef and
// a MIRROR_ROUTINE line.
#define HostMemAlloc RuntimeHostMemAlloc
#define HostMemFree RuntimeHostMemFree
#define HostMemLock RuntimeHostMemLock
#define HostMemUnlock RuntimeHostMemUnlock
#define HostTextAppend RuntimeHostTextAppend
#define HostTextCopy RuntimeHostTextCopy
#define HostMemCopy RuntimeHostMemCopy
#define HostTextLength RuntimeHostTextLength
#define HostTextToNumber RuntimeHostTextToNumber
#define HostTextToTime RuntimeHostTextToTime
#define HostTimeToParts RuntimeHostTimeToParts
#define HostFormat RuntimeHostFormat
#define HostUnloadLibrary RuntimeHostUnloadLibrary
#define HostLoadLibrary RuntimeHostLoadLibrary
#define HostTranslate RuntimeHostTranslate
#define HostGetRoutine RuntimeHostGetRoutine
#define HostSetEnvironment RuntimeHostSetEnvironment
#define HostEnvironmentInt RuntimeHostEnvironmentInt
#define HostLoadString RuntimeHostLoadString
// The preprocessor replaces whole names only, so the define for HostTextCompare leaves
// HostTextCompareN alone and each of the two needs its own.
#define HostTextCompareN RuntimeHostTextCompareN
#define HostTextCompare RuntimeHostTextCompare
#include "nfolio/services.h"
#undef HostMemAlloc
#undef HostMemFree
#undef HostMemLock
#undef HostMemUnlock
#undef HostTextAppend
#undef HostTextCopy
#undef HostMemCopy
#undef HostTextLength
#undef HostTextToNumber
#undef HostTextToTime
#undef HostTimeToParts
#undef HostFormat
#undef HostUnloadLibrary
#undef HostLoadLibrary
#undef HostTranslate
#undef HostGetRoutine
#undef HostSetEnvironment
#undef HostEnvironmentInt
#undef HostLoadString
#undef HostTextCompareN
#undef HostTextCompare

// These pairs let a HostTime or TimeParts pointer in a routine's parameters match an NfolioTime or
// NfolioTimeParts pointer; without them the distinct record types would not compare equal.
MIRROR_RECORD(HostTime, NfolioTime);
MIRROR_RECORD(TimeParts, NfolioTimeParts);

static_assert(std::is_same_v<HostHandle, NfolioHandle>);
static_assert(std::is_same_v<HostModule, NfolioModule>);
static_assert(std::is_same_v<RawRoutine, NfolioRoutine>);
MIRROR_VALUE(TRANSLATE_IN, NFOLIO_TRANSLATE_IN);
MIRROR_VALUE(TRANSLATE_OUT, NFOLIO_TRANSLATE_OUT);
MIRROR_VALUE(HOST_ROUTINE_MESSAGE, NFOLIO_ROUTINE_MESSAGE);

MIRROR_SIZE(HostTime, NfolioTime);
// The length of an array belongs to its type, so this check covers how many bytes a date-time
// holds as well as where they start.
MIRROR_FIELD(HostTime, NfolioTime, bytes, bytes);

MIRROR_SIZE(TimeParts, NfolioTimeParts);
MIRROR_FIELD(TimeParts, NfolioTimeParts, year, year);
MIRROR_FIELD(TimeParts, NfolioTimeParts, month, month);
MIRROR_FIELD(TimeParts, NfolioTimeParts, day, day);
MIRROR_FIELD(TimeParts, NfolioTimeParts, reserved12, reserved12);
MIRROR_FIELD(TimeParts, NfolioTimeParts, hour, hour);
MIRROR_FIELD(TimeParts, NfolioTimeParts, minute, minute);
MIRROR_FIELD(TimeParts, NfolioTimeParts, second, second);
MIRROR_FIELD(TimeParts, NfolioTimeParts, reserved28, reserved28);
// input is a whole date-time inside the record, so its type matches only through the HostTime pair
// named above.
MIRROR_FIELD(TimeParts, NfolioTimeParts, input, input);

// The addresses are taken only inside decltype, so the renamed routines need no definition when
// the test is linked.
MIRROR_ROUTINE(HostMemAlloc, RuntimeHostMemAlloc);
MIRROR_ROUTINE(HostMemFree, RuntimeHostMemFree);
MIRROR_ROUTINE(HostMemLock, RuntimeHostMemLock);
MIRROR_ROUTINE(HostMemUnlock, RuntimeHostMemUnlock);
MIRROR_ROUTINE(HostTextAppend, RuntimeHostTextAppend);
MIRROR_ROUTINE(HostTextCopy, RuntimeHostTextCopy);
MIRROR_ROUTINE(HostMemCopy, RuntimeHostMemCopy);
MIRROR_ROUTINE(HostTextLength, RuntimeHostTextLength);
MIRROR_ROUTINE(HostTextToNumber, RuntimeHostTextToNumber);
MIRROR_ROUTINE(HostTextToTime, RuntimeHostTextToTime);
MIRROR_ROUTINE(HostTimeToParts, RuntimeHostTimeToParts);
MIRROR_ROUTINE(HostFormat, RuntimeHostFormat);
MIRROR_ROUTINE(HostUnloadLibrary, RuntimeHostUnloadLibrary);
MIRROR_ROUTINE(HostLoadLibrary, RuntimeHostLoadLibrary);
MIRROR_ROUTINE(HostTranslate, RuntimeHostTranslate);
MIRROR_ROUTINE(HostGetRoutine, RuntimeHostGetRoutine);
MIRROR_ROUTINE(HostSetEnvironment, RuntimeHostSetEnvironment);
MIRROR_ROUTINE(HostEnvironmentInt, RuntimeHostEnvironmentInt);
MIRROR_ROUTINE(HostLoadString, RuntimeHostLoadString);
MIRROR_ROUTINE(HostTextCompareN, RuntimeHostTextCompareN);
MIRROR_ROUTINE(HostTextCompare, RuntimeHostTextCompare);
