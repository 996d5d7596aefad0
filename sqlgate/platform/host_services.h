// The host runtime services the driver calls, declared from what the driver
// needs of them. The host runtime module exports each one by the ordinal
// noted beside it; the driver imports them by those ordinals on Windows.
#pragma once

#include "abi.h"

// A host memory handle: 32-bit on every target.
using HostHandle = std::uint32_t;

// Memory type of every block the driver takes from the host.
inline constexpr std::uint16_t HOST_BLOCK_TYPE = 4585;

// Directions of HostTranslate.
inline constexpr std::uint16_t TRANSLATE_IN = 0;   // platform text to host text
inline constexpr std::uint16_t TRANSLATE_OUT = 1;  // host text to platform text

// Selector of HostGetRoutine that answers the host's message routine.
inline constexpr std::uint16_t HOST_ROUTINE_MESSAGE = 3;

// Codes passed to the host's message routine.
inline constexpr std::uint16_t HOST_MESSAGE_ERROR = 0;
inline constexpr std::uint16_t HOST_MESSAGE_WARNING = 6;

// The host's opaque 8-byte date-time; only host services interpret it.
struct HostTime {
    unsigned char bytes[8];
};
static_assert(sizeof(HostTime) == 8);

// Calendar fields of a HostTime, filled by HostTimeToParts from the input at
// offset 40. The year is negative without a date, the hour without a time.
struct TimeParts {
    std::int32_t year;
    std::int32_t month;
    std::int32_t day;
    std::int32_t reserved12;
    std::int32_t hour;
    std::int32_t minute;
    std::int32_t second;
    unsigned char reserved28[12];
    HostTime input;
};
static_assert(sizeof(TimeParts) == 48);
static_assert(offsetof(TimeParts, year) == 0);
static_assert(offsetof(TimeParts, month) == 4);
static_assert(offsetof(TimeParts, day) == 8);
static_assert(offsetof(TimeParts, hour) == 16);
static_assert(offsetof(TimeParts, minute) == 20);
static_assert(offsetof(TimeParts, second) == 24);
static_assert(offsetof(TimeParts, input) == 40);

// The host's message routine: a zero-terminated text and HOST_MESSAGE_ERROR
// or HOST_MESSAGE_WARNING. Its result is not used.
using HostMessageRoutine = std::int32_t(SG_CALL*)(const char* text, std::uint16_t code);

extern "C" {

// Memory handles. HostMemAlloc answers 0 and a handle, or a nonzero status.
std::uint16_t SG_CALL HostMemAlloc(std::uint16_t memoryType, std::uint32_t size,
                                   HostHandle* handle);                     // 140
std::uint16_t SG_CALL HostMemFree(HostHandle handle);                       // 143
void* SG_CALL HostMemLock(HostHandle handle);                               // 182
void SG_CALL HostMemUnlock(HostHandle handle);                              // 183

// Texts, zero-terminated, in the host character set.
void SG_CALL HostTextAppend(char* destination, const char* text);           // 197
void SG_CALL HostTextCopy(char* destination, const char* text);             // 199
void SG_CALL HostMemCopy(void* destination, const void* source,
                         std::uint32_t count);                              // 200
std::uint16_t SG_CALL HostTextLength(const char* text);                     // 203

// Conversions. settings and form may be null; text is the place holding the
// text's address. 0 means the whole text converted.
std::uint16_t SG_CALL HostTextToNumber(const void* settings, const void* form,
                                       const char** text, std::uint16_t length,
                                       double* number);                     // 206
std::uint16_t SG_CALL HostTextToTime(const void* settings, const void* form,
                                     const char** text, std::uint16_t length,
                                     HostTime* time);                       // 223
std::uint16_t SG_CALL HostTimeToParts(TimeParts* parts);                    // 230

// Formats values (one 32-bit word per conversion, in order) into destination,
// at most capacity - 1 characters and a terminator. Conversions d, u, ld and
// lu with the flags +, 0, - and a width. Answers the length written, 0 when
// the format is refused (destination then holds an empty text).
std::uint16_t SG_CALL HostFormat(char* destination, std::uint16_t capacity,
                                 const char* format, const std::uint32_t* values,
                                 std::uint16_t valueCount);                 // 236

// Library loading. HostLoadLibrary answers 0 with the module and its entry
// routine (null when it has none), or a nonzero status.
void SG_CALL HostUnloadLibrary(HostModule module);                          // 358
std::uint16_t SG_CALL HostLoadLibrary(const char* fileName, std::uint32_t reserved,
                                      HostModule* module, RawRoutine* entry);  // 376

// Character-set translation between host and platform text; source and
// destination may be the same buffer. Writes at most capacity - 1 bytes,
// never a partial character, always terminates; answers the bytes written.
std::uint16_t SG_CALL HostTranslate(std::uint16_t direction, const char* source,
                                    std::uint16_t sourceLength, char* destination,
                                    std::uint16_t capacity);                // 391

// Answers the host routine for a selector, or null.
RawRoutine SG_CALL HostGetRoutine(std::uint16_t selector);                  // 393

// Host environment.
void SG_CALL HostSetEnvironment(const char* name, const char* text);        // 401
std::int32_t SG_CALL HostEnvironmentInt(const char* name);                  // 408

// Loads string number from module's string table into buffer (at most
// capacity - 1 characters and a terminator); answers the length, 0 when the
// entry does not exist.
std::uint16_t SG_CALL HostLoadString(HostModule module, std::uint32_t number, char* buffer,
                                     std::uint16_t capacity);               // 707

// Comparisons ignoring ASCII case; 0 when equal.
std::int32_t SG_CALL HostTextCompareN(const char* first, const char* second,
                                      std::uint16_t length);                // 843
std::int32_t SG_CALL HostTextCompare(const char* first, const char* second);  // 893

}  // extern "C"
