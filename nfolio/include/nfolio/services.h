// The services the host runtime exports to a driver, under the runtime's own
// type names. The Windows build exports each one by the ordinal beside it
// (nfolio.def); every status is 0 on success.
#pragma once

#include <cstddef>
#include <cstdint>

#include "export.h"

// A memory handle: 32-bit on every target, never 0.
using NfolioHandle = std::uint32_t;

// What the platform loader returned for a module, and a routine address
// before it is cast to its real type.
using NfolioModule = void*;
using NfolioRoutine = void (*)();

// Directions of HostTranslate.
inline constexpr std::uint16_t NFOLIO_TRANSLATE_IN = 0;   // platform text to host text
inline constexpr std::uint16_t NFOLIO_TRANSLATE_OUT = 1;  // host text to platform text

// Selector of HostGetRoutine that answers the message routine.
inline constexpr std::uint16_t NFOLIO_ROUTINE_MESSAGE = 3;

// Nonzero statuses of the services.
inline constexpr std::uint16_t NFOLIO_NO_MEMORY = 1;      // allocation failed or was made to fail
inline constexpr std::uint16_t NFOLIO_BAD_HANDLE = 2;     // unknown or already freed handle
inline constexpr std::uint16_t NFOLIO_BAD_ARGUMENT = 3;   // a required address is null
inline constexpr std::uint16_t NFOLIO_NOT_CONVERTED = 4;  // text or date-time not convertible
inline constexpr std::uint16_t NFOLIO_NOT_LOADED = 5;     // library cannot be loaded

// A host date-time: 8 bytes whose meaning only these services know.
struct NfolioTime {
    unsigned char bytes[8];
};
static_assert(sizeof(NfolioTime) == 8);

// Calendar fields of a date-time, filled by HostTimeToParts from input. The
// year is negative without a date (month and day 0), the hour without a time
// of day (minute and second 0).
struct NfolioTimeParts {
    std::int32_t year;
    std::int32_t month;
    std::int32_t day;
    std::int32_t reserved12;
    std::int32_t hour;
    std::int32_t minute;
    std::int32_t second;
    unsigned char reserved28[12];
    NfolioTime input;
};
static_assert(sizeof(NfolioTimeParts) == 48);
static_assert(offsetof(NfolioTimeParts, year) == 0);
static_assert(offsetof(NfolioTimeParts, month) == 4);
static_assert(offsetof(NfolioTimeParts, day) == 8);
static_assert(offsetof(NfolioTimeParts, hour) == 16);
static_assert(offsetof(NfolioTimeParts, minute) == 20);
static_assert(offsetof(NfolioTimeParts, second) == 24);
static_assert(offsetof(NfolioTimeParts, input) == 40);

// The record of text-to-time settings a driver hands to HostTextToTime: the
// word 136 at offset 0 and the byte 140 at offset 3 identify it; the date and
// time separators are zero-terminated texts at their offsets.
inline constexpr std::size_t NFOLIO_TIME_SETTINGS_SIZE = 140;
inline constexpr std::uint16_t NFOLIO_TIME_SETTINGS_TAG = 136;
inline constexpr unsigned char NFOLIO_TIME_SETTINGS_SIZE_TAG = 140;
inline constexpr std::size_t NFOLIO_TIME_SETTINGS_DATE_SEPARATOR = 33;
inline constexpr std::size_t NFOLIO_TIME_SETTINGS_TIME_SEPARATOR = 38;

// Byte 3 of the 4-byte form record: which text form HostTextToTime expects.
inline constexpr unsigned char NFOLIO_TIME_FORM_DATE = 0;
inline constexpr unsigned char NFOLIO_TIME_FORM_TIME = 1;
inline constexpr unsigned char NFOLIO_TIME_FORM_DATE_TIME = 2;

extern "C" {

// Memory handles. HostMemAlloc answers 0 and a new handle, or a nonzero
// status and leaves *handle alone. HostMemLock answers the block's address,
// the same one for the block's whole life, or null for an unknown handle.
NF_EXPORT std::uint16_t NF_CALL HostMemAlloc(std::uint16_t memoryType, std::uint32_t size,
                                             NfolioHandle* handle);  // 140
NF_EXPORT std::uint16_t NF_CALL HostMemFree(NfolioHandle handle);    // 143
NF_EXPORT void* NF_CALL HostMemLock(NfolioHandle handle);            // 182
NF_EXPORT void NF_CALL HostMemUnlock(NfolioHandle handle);           // 183

// Zero-terminated UTF-8 texts. A null text reads as the empty text.
NF_EXPORT void NF_CALL HostTextAppend(char* destination, const char* text);  // 197
NF_EXPORT void NF_CALL HostTextCopy(char* destination, const char* text);    // 199
NF_EXPORT void NF_CALL HostMemCopy(void* destination, const void* source,
                                   std::uint32_t count);           // 200
NF_EXPORT std::uint16_t NF_CALL HostTextLength(const char* text);  // 203, at most 65535

// Conversions of the length bytes at *text, which must form the value
// whole; on success *text moves past them. Numbers are decimal, independent
// of locale; settings and form are not used. Date-times without settings are
// YYYY-MM-DD or YYYY/MM/DD with an optional " HH:MM[:SS]", or HH:MM[:SS];
// with a driver's settings record, the separators are the record's, the
// seconds may have up to four digits and form (or any form when null) says
// which of date, date and time, or time is expected.
NF_EXPORT std::uint16_t NF_CALL HostTextToNumber(const void* settings, const void* form,
                                                 const char** text, std::uint16_t length,
                                                 double* number);  // 206
NF_EXPORT std::uint16_t NF_CALL HostTextToTime(const void* settings, const void* form,
                                               const char** text, std::uint16_t length,
                                               NfolioTime* time);         // 223
NF_EXPORT std::uint16_t NF_CALL HostTimeToParts(NfolioTimeParts* parts);  // 230

// Formats values (one 32-bit word per conversion, in order) into destination:
// %d %u %ld %lu with the flags +, 0, - and a width, and %%. Writes at most
// capacity - 1 characters and a terminator; answers the length written, or 0
// with an empty text for any other conversion or too few values.
NF_EXPORT std::uint16_t NF_CALL HostFormat(char* destination, std::uint16_t capacity,
                                           const char* format, const std::uint32_t* values,
                                           std::uint16_t valueCount);  // 236

// Library loading: "name.dll" is the platform's libname.so, beside this
// runtime or on the library path, unless NfolioMapLibrary names its file.
// HostLoadLibrary answers 0, the module and its AccessEntry routine (null
// when it has none), or a nonzero status and a null module.
NF_EXPORT void NF_CALL HostUnloadLibrary(NfolioModule module);  // 358
NF_EXPORT std::uint16_t NF_CALL HostLoadLibrary(const char* fileName, std::uint32_t reserved,
                                                NfolioModule* module,
                                                NfolioRoutine* entry);  // 376

// Translates sourceLength bytes between UTF-8 (host) and the platform
// character set; source and destination may be the same buffer. Writes at
// most capacity - 1 bytes, never part of a character, and a terminator;
// a character the target lacks, or an invalid sequence, becomes '?'.
// Answers the bytes written, terminator excluded.
NF_EXPORT std::uint16_t NF_CALL HostTranslate(std::uint16_t direction, const char* source,
                                              std::uint16_t sourceLength, char* destination,
                                              std::uint16_t capacity);  // 391

// The message routine for NFOLIO_ROUTINE_MESSAGE, null for any other selector.
NF_EXPORT NfolioRoutine NF_CALL HostGetRoutine(std::uint16_t selector);  // 393

// Environment keys (names ignore ASCII case). A null text removes the key.
// HostEnvironmentInt answers the leading decimal integer of the key's text,
// 0 when the key is not set or its text does not start with a number.
NF_EXPORT void NF_CALL HostSetEnvironment(const char* name, const char* text);  // 401
NF_EXPORT std::int32_t NF_CALL HostEnvironmentInt(const char* name);            // 408

// Loads string number of module's string table into buffer, at most
// capacity - 1 characters and a terminator; answers the length, 0 when the
// entry does not exist.
NF_EXPORT std::uint16_t NF_CALL HostLoadString(NfolioModule module, std::uint32_t number,
                                               char* buffer, std::uint16_t capacity);  // 707

// Comparisons ignoring ASCII case: 0 when equal, else negative or positive
// as first sorts before or after second. CompareN looks at most at length
// characters.
NF_EXPORT std::int32_t NF_CALL HostTextCompareN(const char* first, const char* second,
                                                std::uint16_t length);                  // 843
NF_EXPORT std::int32_t NF_CALL HostTextCompare(const char* first, const char* second);  // 893

}  // extern "C"
