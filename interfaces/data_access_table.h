// The data-access table: every slot of the table the data-access library
// fills for a driver, in slot order. The library's declarations, its fill of
// the table and the driver's copy of it, with their checks, are all made from
// this one list, so a new entry is one new row here.
//
// DATA_ACCESS_TABLE(GAP, ENTRY) expands to one call a row:
//   GAP(slot, count)                                count unused slots from slot on
//   ENTRY(slot, result, name, (params), failure)   the entry in slot
// The rows name their types as DataAccessTable does: Handle (a data-access
// object), Module (a module handle) and Request (the record ConnectionOpen
// reads).
// failure says what the entry answers when it fails: Object (no object, 0),
// Block (no block, null), Status (the failed status) or Nothing (an entry
// without an answer).
#pragma once

#include <cstddef>
#include <cstdint>

// clang-format off
#define DATA_ACCESS_TABLE(GAP, ENTRY)                                                             \
    GAP(0, 2)                                                                                     \
    ENTRY(2, Handle, EnvironmentCreate,                                                           \
          (std::uint32_t first, std::uint32_t flags, Module driverModule, std::uint32_t last),    \
          Object)                                                                                 \
    ENTRY(3, void, EnvironmentDestroy, (Handle environment), Nothing)                             \
    GAP(4, 10)                                                                                    \
    ENTRY(14, void*, BufferAllocate,                                                              \
          (Handle environment, std::uint32_t size, const char* file, std::uint32_t line), Block)  \
    ENTRY(15, void, BufferFree, (void* block), Nothing)                                           \
    GAP(16, 1)                                                                                    \
    ENTRY(17, Handle, ConnectionCreate, (Handle environment), Object)                             \
    GAP(18, 2)                                                                                    \
    ENTRY(20, std::uint32_t, ConnectionOpen,                                                      \
          (Handle connection, const Request* request, std::uint32_t silent, std::uint32_t last),  \
          Status)                                                                                 \
    ENTRY(21, void, ConnectionDestroy, (Handle connection), Nothing)                              \
    GAP(22, 9)                                                                                    \
    ENTRY(31, Handle, QueryCreate, (Handle environment), Object)                                  \
    GAP(32, 2)                                                                                    \
    ENTRY(34, std::uint32_t, QueryBindConnection, (Handle query, Handle connection), Status)      \
    ENTRY(35, std::uint32_t, QuerySetText,                                                        \
          (Handle query, const char* text, std::uint16_t length), Status)                         \
    GAP(36, 1)                                                                                    \
    ENTRY(37, Handle, StatementCreate, (Handle environment), Object)                              \
    ENTRY(38, void, StatementDestroy, (Handle statement), Nothing)                                \
    GAP(39, 1)                                                                                    \
    ENTRY(40, std::uint32_t, StatementBindQuery, (Handle statement, Handle query), Status)        \
    GAP(41, 1)                                                                                    \
    ENTRY(42, std::uint32_t, StatementClose, (Handle statement, std::uint32_t mode), Status)      \
    ENTRY(43, std::uint32_t, StatementCheckColumn,                                                \
          (Handle statement, std::uint32_t* value), Status)                                       \
    GAP(44, 1)                                                                                    \
    ENTRY(45, std::uint32_t, StatementExecute, (Handle statement, const char* text), Status)      \
    GAP(46, 3)                                                                                    \
    ENTRY(49, std::uint32_t, StatementFirstRow, (Handle statement), Status)                       \
    GAP(50, 1)                                                                                    \
    ENTRY(51, std::uint32_t, StatementNextRow, (Handle statement), Status)                        \
    GAP(52, 1)                                                                                    \
    ENTRY(53, std::uint32_t, StatementSetForm,                                                    \
          (Handle statement, std::int32_t column, std::uint32_t form), Status)                    \
    ENTRY(54, std::uint32_t, StatementGetData,                                                    \
          (Handle statement, std::uint32_t column, std::uint32_t capacity, void* buffer,          \
           std::int32_t* indicator),                                                              \
          Status)                                                                                 \
    ENTRY(55, std::uint32_t, StatementPeekText,                                                   \
          (Handle statement, std::uint32_t column, std::uint32_t capacity, const char** text,     \
           std::int32_t* indicator),                                                              \
          Status)                                                                                 \
    ENTRY(56, std::uint32_t, StatementPeekRows,                                                   \
          (Handle statement, std::uint32_t column, std::uint32_t capacity, std::uint32_t room,    \
           const char** texts, std::int32_t* indicators, std::uint32_t* count),                   \
          Status)                                                                                 \
    GAP(57, 7)
// clang-format on

// The calling convention of every entry.
#if defined(_WIN32) && !defined(_WIN64)
#define DATA_ACCESS_CALL __stdcall
#else
#define DATA_ACCESS_CALL
#endif

// The table as a struct, in slot order: an unused run as an array of Slot
// named unused<slot>, an entry as a routine address of its name. Request is
// the side's own name for the record ConnectionOpen reads.
#define DATA_ACCESS_GAP_MEMBER(slot, count) Slot unused##slot[count];
#define DATA_ACCESS_ENTRY_MEMBER(slot, result, name, params, failure) \
    result(DATA_ACCESS_CALL* name) params;
template <typename ConnectRecord>
struct DataAccessTable {
    using Slot = void (*)();
    using Handle = std::uintptr_t;
    using Module = void*;
    using Request = ConnectRecord;
    DATA_ACCESS_TABLE(DATA_ACCESS_GAP_MEMBER, DATA_ACCESS_ENTRY_MEMBER)
};
#undef DATA_ACCESS_GAP_MEMBER
#undef DATA_ACCESS_ENTRY_MEMBER

// True when every member of Table, a DataAccessTable, sits in its slot.
#define DATA_ACCESS_GAP_IN_SLOT(slot, count) \
    &&offsetof(Table, unused##slot) == (slot) * sizeof(void*)
#define DATA_ACCESS_ENTRY_IN_SLOT(slot, result, name, params, failure) \
    &&offsetof(Table, name) == (slot) * sizeof(void*)
template <typename Table>
constexpr bool DataAccessSlotsInPlace() {
    return true DATA_ACCESS_TABLE(DATA_ACCESS_GAP_IN_SLOT, DATA_ACCESS_ENTRY_IN_SLOT);
}
#undef DATA_ACCESS_GAP_IN_SLOT
#undef DATA_ACCESS_ENTRY_IN_SLOT

// The number of slots the table holds.
#define DATA_ACCESS_GAP_SLOTS(slot, count) +(count)
#define DATA_ACCESS_ENTRY_SLOT(slot, result, name, params, failure) +1
inline constexpr std::size_t DATA_ACCESS_SLOTS =
    0 DATA_ACCESS_TABLE(DATA_ACCESS_GAP_SLOTS, DATA_ACCESS_ENTRY_SLOT);
#undef DATA_ACCESS_GAP_SLOTS
#undef DATA_ACCESS_ENTRY_SLOT
