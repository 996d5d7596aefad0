// Allocation, linking and field access of rowlink's records.
#include "records.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "kept_memory.h"

namespace rowlink {
namespace {

// Makes, links and releases the library's records. NewRecord takes a kept record or fresh memory,
// clears it, stamps its kind and links it into its environment's list; FreeRecord undoes this and
// offers the memory to the slot of its kind. The count covers records in use, not those kept in
// slots.
std::atomic<std::uint32_t> liveRecords{0};

// One released record of each kind, kept for the next one made.
constexpr std::size_t kKinds =
    static_cast<std::size_t>(Kind::Statement) - static_cast<std::size_t>(Kind::Environment) + 1;
std::atomic<Record*> keptRecords[kKinds];

// Kind must not be Released: Environment maps to slot 0 and Statement to slot 4, while Released
// would wrap far past the array.
std::atomic<Record*>& KeptRecord(Kind kind) {
    return keptRecords[static_cast<std::size_t>(kind) -
                       static_cast<std::size_t>(Kind::Environment)];
}

// Leaves record.previous alone, so it must already be null, as NewRecord's clearing makes it;
// Unlink takes a null previous to mean the head of the list.
void Link(Record& record, Environment& owner) {
    record.owner = &owner;
    record.next = owner.first;
    if (owner.first != nullptr)
        owner.first->previous = &record;
    owner.first = &record;
}

void Unlink(Record& record) {
    if (record.owner == nullptr)
        return;
    if (record.previous != nullptr)
        record.previous->next = record.next;
    else
        record.owner->first = record.next;
    if (record.next != nullptr)
        record.next->previous = record.previous;
    record.owner = nullptr;
}

}  // namespace

Record* NewRecord(std::size_t size, Kind kind, Environment* owner, std::size_t cleared) {
    Record* record = TakeKept(KeptRecord(kind), size);
    if (record == nullptr)
        return nullptr;
    // A kept record may be larger than size, so its true allocation is saved across the memset.
    const std::size_t allocated = record->size;
    std::memset(static_cast<void*>(record), 0, cleared < size ? cleared : size);
    record->size = allocated;
    record->kind = kind;
    if (owner != nullptr)
        Link(*record, *owner);
    ++liveRecords;
    return record;
}

void FreeRecord(Record* record) {
    if (record == nullptr)
        return;
    Unlink(*record);
    const Kind kind = record->kind;
    // RecordOf now answers null for a stale handle while the memory is kept.
    record->kind = Kind::Released;
    --liveRecords;
    KeepOrFree(KeptRecord(kind), record);
}

void FreeKeptRecords() {
    for (std::atomic<Record*>& kept : keptRecords)
        std::free(kept.exchange(nullptr));
}

// The four bytes from offset must lie within visible, or the write reaches kind and the links.
void WriteWord(Record& record, std::size_t offset, std::uint32_t value) {
    std::memcpy(record.visible + offset, &value, sizeof value);
}

std::uint32_t ReadWord(const Record& record, std::size_t offset) {
    std::uint32_t value = 0;
    std::memcpy(&value, record.visible + offset, sizeof value);
    return value;
}

void WriteAddress(Record& record, std::size_t offset, const void* address) {
    std::memcpy(record.visible + offset, &address, sizeof address);
}

std::uint32_t LiveRecords() {
    return liveRecords;
}

void Wipe(void* bytes, std::size_t size) {
    std::memset(bytes, 0, size);
    // The zeros count as read, so the compiler cannot drop the memset as a
    // store to memory that dies.
    __asm__ __volatile__("" : : "r"(bytes) : "memory");
}

}  // namespace rowlink
