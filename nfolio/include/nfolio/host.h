// What a host application, and the tests, use of the host runtime beside the
// services the driver imports: the message routine, the environment, memory
// accounting and fault injection, the library map, and host date-times.
#pragma once

#include <cstdint>

#include "export.h"

// The host's message routine: a text and a code (0 error, 6 warning).
using NfolioMessageRoutine = std::int32_t(NF_CALL*)(const char* text, std::uint16_t code);

extern "C" {

// The routine HostGetRoutine(3) answers; null removes it.
NF_EXPORT void NF_CALL NfolioSetMessageRoutine(NfolioMessageRoutine routine);

// Environment keys, as texts. NfolioEnvironmentText answers null for a key
// that is not set; the text stays valid until the key is next changed.
NF_EXPORT void NF_CALL NfolioSetEnvironmentText(const char* name, const char* text);
NF_EXPORT const char* NF_CALL NfolioEnvironmentText(const char* name);
NF_EXPORT void NF_CALL NfolioClearEnvironment();

// Memory accounting over the handle table.
NF_EXPORT std::uint32_t NF_CALL NfolioLiveHandles();
NF_EXPORT std::uint64_t NF_CALL NfolioLiveBytes();
NF_EXPORT std::uint64_t NF_CALL NfolioPeakBytes();
NF_EXPORT void NF_CALL NfolioResetPeakBytes();
NF_EXPORT std::uint64_t NF_CALL NfolioAllocationCount();  // successful and failed, since start

// Makes the n-th HostMemAlloc from now fail (1 = the next one); with
// everyFromThen set, every allocation from that one on fails. 0 turns
// injection off.
NF_EXPORT void NF_CALL NfolioFailAllocation(std::uint32_t n, std::int32_t everyFromThen);

// Makes HostLoadLibrary load path for the library name (such as
// "rowlink.dll"); a null path removes the mapping.
NF_EXPORT void NF_CALL NfolioMapLibrary(const char* name, const char* path);

// Writes the 8 bytes of a host date-time into time. A negative year makes a
// value without a date, a negative hour one without a time of day. Fields out
// of range (year 1 to 9999, a day of that month, 00:00:00 to 23:59:59) give
// NFOLIO_INVALID_TIME.
NF_EXPORT void NF_CALL NfolioMakeTime(std::int32_t year, std::int32_t month, std::int32_t day,
                                      std::int32_t hour, std::int32_t minute, std::int32_t second,
                                      unsigned char time[8]);

// Makes HostTranslate use the named platform character set (any iconv name);
// null returns to the setting SQLGATE_PLATFORM_CHARSET of the process, whose
// default is UTF-8. A name iconv does not know translates as UTF-8. The
// process setting is read when first needed and again after each call.
NF_EXPORT void NF_CALL NfolioSetPlatformCharset(const char* name);

// The name of the platform character set in force: the setting's name
// natively; on Windows UTF-8, windows-N or CPN for its code page. Valid until
// the thread's next call.
NF_EXPORT const char* NF_CALL NfolioPlatformCharset();
}

// Eight bytes that HostTimeToParts refuses.
inline constexpr unsigned char NFOLIO_INVALID_TIME[8] = {0xFF, 0xFF, 0xFF, 0xFF,
                                                         0xFF, 0xFF, 0xFF, 0xFF};
