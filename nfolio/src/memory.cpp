// Host memory handles: a table of slots, each holding one block with its type
// and size, with the accounting and allocation-failure injection that tests
// use. A handle is a slot number with the slot's generation above it. Small
// freed blocks wait in lists by size for the next allocation of their size.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "nfolio/host.h"
#include "nfolio/services.h"

namespace {

// A handle's low bits number its slot, its high bits the slot's generation,
// which changes on every free so that a stale handle is refused.
constexpr unsigned kSlotBits = 20;
constexpr std::uint32_t kSlotMask = (std::uint32_t{1} << kSlotBits) - 1;
constexpr std::uint32_t kMaxSlots = kSlotMask + 1;
constexpr std::uint32_t kGenerations = std::uint32_t{1} << (32 - kSlotBits);

// A freed slot is taken again only once this many freed slots wait in the
// queue, itself first among them (or when the table is full), so that a
// handle number comes back only after some four million frees.
constexpr std::uint32_t kReuseDistance = 1024;

constexpr std::uint32_t kNoSlot = 0xFFFFFFFF;

// Blocks of up to kSmallBlock bytes are made in sizes of kSizeStep bytes and
// kept for reuse when freed, up to kKeptBytes in all: enough for the node
// and text blocks of a whole result list. Under AddressSanitizer none are
// kept, so that it sees every use of a freed block.
constexpr std::uint32_t kSizeStep = 16;
constexpr std::uint32_t kSmallBlock = 64;
constexpr std::uint32_t kSizeClasses = kSmallBlock / kSizeStep;
#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t kKeptBytes = 0;
#else
constexpr std::size_t kKeptBytes = 256 * 1024;
#endif

// A lock for the table's short critical sections: one atomic exchange to
// take, a store to release; a waiter yields its turn.
class SpinLock {
  public:
    void lock() {
        while (taken_.exchange(true, std::memory_order_acquire)) {
            while (taken_.load(std::memory_order_relaxed))
                std::this_thread::yield();
        }
    }
    void unlock() { taken_.store(false, std::memory_order_release); }

  private:
    std::atomic<bool> taken_{false};
};

struct Slot {
    unsigned char* data;  // null while the slot is free
    std::uint32_t size;
    std::uint16_t type;
    std::uint16_t generation;  // 1 to kGenerations - 1, so that no handle is 0
    std::uint32_t nextFree;    // the slot freed after this one, while free
};

struct Table {
    SpinLock lock;
    std::vector<Slot> slots;
    unsigned char* kept[kSizeClasses] = {};  // freed small blocks by size, linked through their
                                             // first bytes
    std::size_t keptBytes = 0;
    std::uint32_t firstFree = kNoSlot;  // freed longest ago
    std::uint32_t lastFree = kNoSlot;
    std::uint32_t freeCount = 0;
    std::uint32_t liveHandles = 0;
    std::uint64_t liveBytes = 0;
    std::uint64_t peakBytes = 0;
    std::uint64_t allocations = 0;
    std::uint64_t failAt = 0;  // number of the allocation made to fail, 0 for none
    bool failFromThen = false;
};

Table& Memory() {
    static Table table;
    return table;
}

// True when allocation number `number` is one that tests asked to fail.
bool InjectedFailure(const Table& table, std::uint64_t number) {
    if (table.failAt == 0)
        return false;
    return number == table.failAt || (table.failFromThen && number > table.failAt);
}

NfolioHandle HandleOf(std::uint32_t index, const Slot& slot) {
    return (static_cast<std::uint32_t>(slot.generation) << kSlotBits) | index;
}

// The live slot that handle names, or null for 0, a freed or a stale handle.
Slot* LiveSlot(Table& table, NfolioHandle handle) {
    const std::uint32_t index = handle & kSlotMask;
    if (index >= table.slots.size())
        return nullptr;
    Slot& slot = table.slots[index];
    if (slot.data == nullptr || HandleOf(index, slot) != handle)
        return nullptr;
    return &slot;
}

// The number of a free slot to fill: the one freed longest ago when enough
// wait, else a new one. kNoSlot when the table cannot grow.
std::uint32_t TakeSlot(Table& table) {
    if (table.freeCount >= kReuseDistance || table.slots.size() == kMaxSlots) {
        if (table.freeCount == 0)
            return kNoSlot;
        const std::uint32_t index = table.firstFree;
        table.firstFree = table.slots[index].nextFree;
        if (table.firstFree == kNoSlot)
            table.lastFree = kNoSlot;
        --table.freeCount;
        return index;
    }
    try {
        table.slots.push_back(Slot{nullptr, 0, 0, 1, kNoSlot});
    } catch (const std::bad_alloc&) {
        return kNoSlot;
    }
    return static_cast<std::uint32_t>(table.slots.size() - 1);
}

// The size class of a block of size bytes, kSizeClasses for a large block.
std::uint32_t SizeClassOf(std::uint32_t size) {
    return size > kSmallBlock ? kSizeClasses : (size == 0 ? 0 : (size - 1) / kSizeStep);
}

std::uint32_t ClassBytes(std::uint32_t sizeClass) {
    return (sizeClass + 1) * kSizeStep;
}

// A block for size bytes: a kept one of its class when there is one, else a
// new one. Null when there is no memory.
unsigned char* NewBlock(Table& table, std::uint32_t size) {
    const std::uint32_t sizeClass = SizeClassOf(size);
    if (sizeClass == kSizeClasses)
        return new (std::nothrow) unsigned char[size];
    unsigned char* block = table.kept[sizeClass];
    if (block == nullptr)
        return new (std::nothrow) unsigned char[ClassBytes(sizeClass)];
    std::memcpy(&table.kept[sizeClass], block, sizeof table.kept[sizeClass]);
    table.keptBytes -= ClassBytes(sizeClass);
    return block;
}

// Releases a block of size bytes, or keeps it for reuse while there is room.
void DeleteBlock(Table& table, unsigned char* block, std::uint32_t size) {
    const std::uint32_t sizeClass = SizeClassOf(size);
    if (sizeClass == kSizeClasses || table.keptBytes + ClassBytes(sizeClass) > kKeptBytes) {
        delete[] block;
        return;
    }
    std::memcpy(block, &table.kept[sizeClass], sizeof table.kept[sizeClass]);
    table.kept[sizeClass] = block;
    table.keptBytes += ClassBytes(sizeClass);
}

// Puts a slot whose block is gone at the end of the free queue, under its
// next generation.
void ReleaseSlot(Table& table, std::uint32_t index) {
    Slot& slot = table.slots[index];
    slot.data = nullptr;
    slot.generation = static_cast<std::uint16_t>(slot.generation % (kGenerations - 1) + 1);
    slot.nextFree = kNoSlot;
    if (table.lastFree == kNoSlot)
        table.firstFree = index;
    else
        table.slots[table.lastFree].nextFree = index;
    table.lastFree = index;
    ++table.freeCount;
}

}  // namespace

extern "C" {

std::uint16_t NF_CALL HostMemAlloc(std::uint16_t memoryType, std::uint32_t size,
                                   NfolioHandle* handle) {
    Table& table = Memory();
    std::lock_guard guard(table.lock);
    const std::uint64_t number = ++table.allocations;
    if (handle == nullptr)
        return NFOLIO_BAD_ARGUMENT;
    if (InjectedFailure(table, number))
        return NFOLIO_NO_MEMORY;
    // A zero-byte block still gets an address of its own.
    unsigned char* data = NewBlock(table, size);
    if (data == nullptr)
        return NFOLIO_NO_MEMORY;
    const std::uint32_t index = TakeSlot(table);
    if (index == kNoSlot) {
        DeleteBlock(table, data, size);
        return NFOLIO_NO_MEMORY;
    }
    Slot& slot = table.slots[index];
    slot.data = data;
    slot.size = size;
    slot.type = memoryType;
    ++table.liveHandles;
    table.liveBytes += size;
    if (table.liveBytes > table.peakBytes)
        table.peakBytes = table.liveBytes;
    *handle = HandleOf(index, slot);
    return 0;
}

std::uint16_t NF_CALL HostMemFree(NfolioHandle handle) {
    Table& table = Memory();
    std::lock_guard guard(table.lock);
    Slot* slot = LiveSlot(table, handle);
    if (slot == nullptr)
        return NFOLIO_BAD_HANDLE;
    DeleteBlock(table, slot->data, slot->size);
    --table.liveHandles;
    table.liveBytes -= slot->size;
    ReleaseSlot(table, handle & kSlotMask);
    return 0;
}

void* NF_CALL HostMemLock(NfolioHandle handle) {
    Table& table = Memory();
    std::lock_guard guard(table.lock);
    const Slot* slot = LiveSlot(table, handle);
    return slot == nullptr ? nullptr : slot->data;
}

void NF_CALL HostMemUnlock(NfolioHandle) {}

std::uint32_t NF_CALL NfolioLiveHandles() {
    Table& table = Memory();
    std::lock_guard guard(table.lock);
    return table.liveHandles;
}

std::uint64_t NF_CALL NfolioLiveBytes() {
    Table& table = Memory();
    std::lock_guard guard(table.lock);
    return table.liveBytes;
}

std::uint64_t NF_CALL NfolioPeakBytes() {
    Table& table = Memory();
    std::lock_guard guard(table.lock);
    return table.peakBytes;
}

void NF_CALL NfolioResetPeakBytes() {
    Table& table = Memory();
    std::lock_guard guard(table.lock);
    table.peakBytes = table.liveBytes;
}

std::uint64_t NF_CALL NfolioAllocationCount() {
    Table& table = Memory();
    std::lock_guard guard(table.lock);
    return table.allocations;
}

void NF_CALL NfolioFailAllocation(std::uint32_t n, std::int32_t everyFromThen) {
    Table& table = Memory();
    std::lock_guard guard(table.lock);
    table.failAt = n == 0 ? 0 : table.allocations + n;
    table.failFromThen = n != 0 && everyFromThen != 0;
}

}  // extern "C"
