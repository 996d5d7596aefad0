// Host memory handles: a table from 32-bit handles to blocks that remember
// their type and size, with the accounting and allocation-failure injection
// that tests use. Handle numbers are not reused until the counter wraps.
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>

#include "nfolio/host.h"
#include "nfolio/services.h"

namespace {

struct Block {
    std::uint16_t type;
    std::uint32_t size;
    std::unique_ptr<unsigned char[]> data;
};

struct Table {
    std::mutex lock;
    std::unordered_map<NfolioHandle, Block> blocks;
    NfolioHandle lastHandle = 0;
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

// The next handle number that is neither 0 nor in use.
NfolioHandle NextHandle(Table& table) {
    do {
        ++table.lastHandle;
    } while (table.lastHandle == 0 || table.blocks.contains(table.lastHandle));
    return table.lastHandle;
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
    std::unique_ptr<unsigned char[]> data(new (std::nothrow) unsigned char[size == 0 ? 1 : size]);
    if (data == nullptr)
        return NFOLIO_NO_MEMORY;
    const NfolioHandle fresh = NextHandle(table);
    table.blocks.emplace(fresh, Block{memoryType, size, std::move(data)});
    table.liveBytes += size;
    if (table.liveBytes > table.peakBytes)
        table.peakBytes = table.liveBytes;
    *handle = fresh;
    return 0;
}

std::uint16_t NF_CALL HostMemFree(NfolioHandle handle) {
    Table& table = Memory();
    std::lock_guard guard(table.lock);
    const auto found = table.blocks.find(handle);
    if (found == table.blocks.end())
        return NFOLIO_BAD_HANDLE;
    table.liveBytes -= found->second.size;
    table.blocks.erase(found);
    return 0;
}

void* NF_CALL HostMemLock(NfolioHandle handle) {
    Table& table = Memory();
    std::lock_guard guard(table.lock);
    const auto found = table.blocks.find(handle);
    return found == table.blocks.end() ? nullptr : found->second.data.get();
}

void NF_CALL HostMemUnlock(NfolioHandle) {}

std::uint32_t NF_CALL NfolioLiveHandles() {
    Table& table = Memory();
    std::lock_guard guard(table.lock);
    return static_cast<std::uint32_t>(table.blocks.size());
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
