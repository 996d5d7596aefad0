// Host memory handles: their lifecycle, the refusals of bad handles, the
// accounting and the allocation-failure injection.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "nfolio/host.h"
#include "nfolio/services.h"

namespace {

// Exercises memory blocks that are reached through handles: allocate, lock to get the address,
// unlock, free. The fixture turns failure injection off around each test and then requires that no
// handle is live, so a test must free whatever it allocated. Stamp and HasStamp write and check a
// pattern derived from an owner number, which reveals blocks that overlap or lose their contents.
// The same calls are also made from several threads at once, and with allocations made to fail on
// purpose.
constexpr std::uint16_t kType = 4585;

class MemoryTest : public ::testing::Test {
  protected:
    void SetUp() override { NfolioFailAllocation(0, 0); }
    void TearDown() override {
        NfolioFailAllocation(0, 0);
        // A failed ASSERT leaves a test before its frees, so a leak reported here may only follow
        // from an earlier failure.
        EXPECT_EQ(NfolioLiveHandles(), 0u);
    }
};

TEST_F(MemoryTest, BlockKeepsItsAddressUntilFreedAndIsThenRefused) {
    NfolioHandle handle = 0;
    ASSERT_EQ(HostMemAlloc(kType, 64, &handle), 0);
    EXPECT_NE(handle, 0u);
    auto* bytes = static_cast<unsigned char*>(HostMemLock(handle));
    ASSERT_NE(bytes, nullptr);
    std::memset(bytes, 0xAB, 64);
    HostMemUnlock(handle);
    // Unlocking must neither move the block nor lose its bytes; index 63 is the last of the 64.
    auto* again = static_cast<unsigned char*>(HostMemLock(handle));
    EXPECT_EQ(again, bytes);
    EXPECT_EQ(again[63], 0xAB);
    HostMemUnlock(handle);

    EXPECT_EQ(HostMemFree(handle), 0);
    EXPECT_EQ(HostMemLock(handle), nullptr);
    EXPECT_EQ(HostMemFree(handle), NFOLIO_BAD_HANDLE);
}

TEST_F(MemoryTest, UnknownHandlesAndMissingPlacesAreRefused) {
    EXPECT_EQ(HostMemFree(0), NFOLIO_BAD_HANDLE);
    EXPECT_EQ(HostMemLock(0), nullptr);
    EXPECT_EQ(HostMemFree(0xDEADBEEF), NFOLIO_BAD_HANDLE);
    EXPECT_EQ(HostMemLock(0xDEADBEEF), nullptr);
    // There is no result to check; the call only has to return without harm for a handle nobody
    // was given.
    HostMemUnlock(0xDEADBEEF);
    // With nowhere to store the handle no block may be kept, since nothing could free it and
    // TearDown would count it.
    EXPECT_EQ(HostMemAlloc(kType, 8, nullptr), NFOLIO_BAD_ARGUMENT);
}

TEST_F(MemoryTest, ZeroByteBlockHasAnAddress) {
    NfolioHandle handle = 0;
    ASSERT_EQ(HostMemAlloc(kType, 0, &handle), 0);
    // Null is the answer for a refused handle, so even an empty block needs a real address.
    EXPECT_NE(HostMemLock(handle), nullptr);
    EXPECT_EQ(HostMemFree(handle), 0);
}

TEST_F(MemoryTest, FreedHandleNumbersAreNotReusedSoon) {
    std::set<NfolioHandle> seen;
    for (int i = 0; i < 1000; ++i) {
        NfolioHandle handle = 0;
        ASSERT_EQ(HostMemAlloc(kType, 16, &handle), 0);
        // Each block is freed before the next is allocated, which is when an old number would most
        // easily be given out again. The insertion reports false for a number already seen.
        EXPECT_TRUE(seen.insert(handle).second) << "handle " << handle << " reused";
        ASSERT_EQ(HostMemFree(handle), 0);
    }
}

TEST_F(MemoryTest, StaleHandleIsRefusedOnceItsPlaceIsTakenAgain) {
    NfolioHandle stale = 0;
    ASSERT_EQ(HostMemAlloc(kType, 16, &stale), 0);
    ASSERT_EQ(HostMemFree(stale), 0);
    // Enough turns of the table for every freed place to be taken again.
    for (int i = 0; i < 5000; ++i) {
        NfolioHandle handle = 0;
        ASSERT_EQ(HostMemAlloc(kType, 16, &handle), 0);
        ASSERT_NE(handle, stale);
        ASSERT_EQ(HostMemLock(stale), nullptr) << "after " << i << " allocations";
        ASSERT_EQ(HostMemFree(stale), NFOLIO_BAD_HANDLE) << "after " << i << " allocations";
        // Checked after the stale free, because a handle mistaken for its successor would have
        // released this block.
        ASSERT_NE(HostMemLock(handle), nullptr) << "a stale free released a live block";
        ASSERT_EQ(HostMemFree(handle), 0);
    }
}

// Fills a block with bytes that tell its owner apart from every other block.
void Stamp(unsigned char* bytes, std::uint32_t size, std::uint32_t owner) {
    if (bytes == nullptr)
        return;
    // The cast keeps the low eight bits: owner 9 starts at 9 * 31 = 279, stored as 23, and the
    // following bytes count up from there.
    for (std::uint32_t i = 0; i < size; ++i)
        bytes[i] = static_cast<unsigned char>(owner * 31 + i);
}

// Null counts as a missing stamp, so a failed lock shows up as a fault. A block of no bytes always
// matches if it has an address.
bool HasStamp(const unsigned char* bytes, std::uint32_t size, std::uint32_t owner) {
    if (bytes == nullptr)
        return false;
    for (std::uint32_t i = 0; i < size; ++i)
        if (bytes[i] != static_cast<unsigned char>(owner * 31 + i))
            return false;
    return true;
}

// The address and size are kept from the allocation, so that a later lock can be compared with
// them.
struct LiveBlock {
    NfolioHandle handle;
    unsigned char* bytes;
    std::uint32_t size;
};

TEST_F(MemoryTest, ManyLiveBlocksKeepTheirAddressesAndContentsWhileOthersComeAndGo) {
    constexpr std::uint32_t kBlocks = 6000;
    std::vector<LiveBlock> blocks;
    std::set<NfolioHandle> handles;
    for (std::uint32_t i = 0; i < kBlocks; ++i) {
        // Sizes on both sides of every size the runtime rounds small blocks to.
        LiveBlock block{0, nullptr, i % 80};
        ASSERT_EQ(HostMemAlloc(kType, block.size, &block.handle), 0);
        ASSERT_TRUE(handles.insert(block.handle).second) << "handle given twice";
        block.bytes = static_cast<unsigned char*>(HostMemLock(block.handle));
        ASSERT_NE(block.bytes, nullptr);
        Stamp(block.bytes, block.size, i);
        blocks.push_back(block);
    }
    // Free every other block and fill the freed places with new ones of
    // other sizes, which take freed memory again.
    for (std::uint32_t i = 0; i < kBlocks; i += 2) {
        ASSERT_EQ(HostMemFree(blocks[i].handle), 0);
        // The new size differs from the old one and stays below 80: 0 becomes 17, and 64 becomes
        // 81 % 80 = 1.
        blocks[i].size = (blocks[i].size + 17) % 80;
        ASSERT_EQ(HostMemAlloc(kType, blocks[i].size, &blocks[i].handle), 0);
        // A null address is not asserted here; Stamp skips it and HasStamp fails on it below.
        blocks[i].bytes = static_cast<unsigned char*>(HostMemLock(blocks[i].handle));
        Stamp(blocks[i].bytes, blocks[i].size, i);
    }
    // 3000 blocks were freed and 3000 allocated in their place, so the count is back at 6000.
    EXPECT_EQ(NfolioLiveHandles(), kBlocks);
    for (std::uint32_t i = 0; i < kBlocks; ++i) {
        EXPECT_EQ(HostMemLock(blocks[i].handle), blocks[i].bytes) << "block " << i << " moved";
        EXPECT_TRUE(HasStamp(blocks[i].bytes, blocks[i].size, i))
            << "block " << i << " overwritten";
    }
    for (const LiveBlock& block : blocks)
        ASSERT_EQ(HostMemFree(block.handle), 0);
}

TEST_F(MemoryTest, ThreadsAllocatingAtOnceKeepTheirOwnBlocks) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 2000;
    const std::uint64_t bytes = NfolioLiveBytes();
    std::vector<std::thread> threads;
    // Sized before the threads start and never resized. Each thread adds only to its own element,
    // so no lock is needed, and the totals are read after the joins.
    std::vector<int> faults(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &faults] {
            std::vector<NfolioHandle> mine;
            for (int round = 0; round < kRounds; ++round) {
                NfolioHandle handle = 0;
                if (HostMemAlloc(kType, 8, &handle) != 0) {
                    ++faults[t];
                    continue;
                }
                Stamp(static_cast<unsigned char*>(HostMemLock(handle)), 8, t);
                mine.push_back(handle);
                // Two rounds in three free the oldest block held, so blocks
                // both come and go and pile up.
                if (round % 3 == 2)
                    continue;
                // The list cannot be empty, as this round has just added to it. Three rounds add
                // three blocks and free two, so 666 are still held after 2000 rounds if no
                // allocation fails.
                const NfolioHandle oldest = mine.front();
                mine.erase(mine.begin());
                // The contents are checked before the free, while the block still belongs to this
                // thread. If the stamp is wrong the free is skipped, and the byte count after the
                // joins is off as well.
                if (!HasStamp(static_cast<unsigned char*>(HostMemLock(oldest)), 8, t) ||
                    HostMemFree(oldest) != 0)
                    ++faults[t];
            }
            for (NfolioHandle handle : mine)
                if (!HasStamp(static_cast<unsigned char*>(HostMemLock(handle)), 8, t) ||
                    HostMemFree(handle) != 0)
                    ++faults[t];
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(faults, std::vector<int>(kThreads, 0));
    EXPECT_EQ(NfolioLiveBytes(), bytes);
}

TEST_F(MemoryTest, AccountsForLiveHandlesAndBytes) {
    // The counts are compared with these starting values, so blocks that were already live do not
    // matter.
    const std::uint32_t handles = NfolioLiveHandles();
    const std::uint64_t bytes = NfolioLiveBytes();
    NfolioResetPeakBytes();
    NfolioHandle first = 0;
    NfolioHandle second = 0;
    ASSERT_EQ(HostMemAlloc(kType, 100, &first), 0);
    ASSERT_EQ(HostMemAlloc(kType, 50, &second), 0);
    EXPECT_EQ(NfolioLiveHandles(), handles + 2);
    // The bytes asked for are counted, 100 + 50, not the sizes they may be rounded to.
    EXPECT_EQ(NfolioLiveBytes(), bytes + 150);

    ASSERT_EQ(HostMemFree(first), 0);
    EXPECT_EQ(NfolioLiveHandles(), handles + 1);
    EXPECT_EQ(NfolioLiveBytes(), bytes + 50);
    // The peak keeps the highest total since the reset, though 100 bytes have gone since.
    EXPECT_EQ(NfolioPeakBytes(), bytes + 150);
    EXPECT_EQ(HostMemFree(first), NFOLIO_BAD_HANDLE);
    EXPECT_EQ(NfolioLiveHandles(), handles + 1) << "a refused free changed the count";

    NfolioResetPeakBytes();
    // A reset brings the peak down to what is live now, the 50 bytes of the second block, and not
    // to zero.
    EXPECT_EQ(NfolioPeakBytes(), bytes + 50);
    ASSERT_EQ(HostMemFree(second), 0);
    EXPECT_EQ(NfolioLiveBytes(), bytes);
}

// The count n starts at 1 for the next allocation, and 0 turns injection off whatever the other
// value is. With n = 3 and everyFromThen 0 the outcomes are SSFSS; with n = 2 and 1 they are
// SFFFF.
struct InjectionCase {
    const char* name;
    std::uint32_t n;
    std::int32_t everyFromThen;
    const char* outcomes;  // one letter per allocation from then on: 'S' succeeds, 'F' fails
};

class FailureInjectionTest : public MemoryTest,
                             public ::testing::WithParamInterface<InjectionCase> {};

TEST_P(FailureInjectionTest, FailsTheChosenAllocations) {
    const InjectionCase& c = GetParam();
    NfolioFailAllocation(c.n, c.everyFromThen);
    const std::uint64_t counted = NfolioAllocationCount();
    std::vector<NfolioHandle> made;
    std::string outcomes;
    for (std::size_t i = 0; i < std::strlen(c.outcomes); ++i) {
        // A recognisable filler, so that a handle written by a failed allocation would be noticed.
        NfolioHandle handle = 0x1234;
        const std::uint16_t status = HostMemAlloc(kType, 8, &handle);
        outcomes += status == 0 ? 'S' : 'F';
        if (status == 0) {
            made.push_back(handle);
        } else {
            EXPECT_EQ(status, NFOLIO_NO_MEMORY);
            EXPECT_EQ(handle, 0x1234u) << "a failed allocation wrote a handle";
        }
    }
    EXPECT_EQ(outcomes, c.outcomes);
    // Failed attempts are counted too: FSSS raises the count by 4, not 3.
    EXPECT_EQ(NfolioAllocationCount(), counted + outcomes.size());
    for (NfolioHandle handle : made)
        EXPECT_EQ(HostMemFree(handle), 0);
}

// The lambda makes each case's name part of its test's name, so the names must be unique and free
// of blanks and punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, FailureInjectionTest,
                         ::testing::Values(InjectionCase{"Off", 0, 0, "SSSS"},
                                           InjectionCase{"OffEvenWithEvery", 0, 1, "SSSS"},
                                           InjectionCase{"NextOnce", 1, 0, "FSSS"},
                                           InjectionCase{"ThirdOnce", 3, 0, "SSFSS"},
                                           InjectionCase{"NextAndAfter", 1, 1, "FFFF"},
                                           InjectionCase{"SecondAndAfter", 2, 1, "SFFFF"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MemoryTest, TurningInjectionOffRestoresAllocation) {
    NfolioFailAllocation(1, 1);
    NfolioHandle handle = 0;
    EXPECT_NE(HostMemAlloc(kType, 8, &handle), 0);
    // The setting above fails every allocation from then on, so without this call the next one
    // would fail too.
    NfolioFailAllocation(0, 0);
    ASSERT_EQ(HostMemAlloc(kType, 8, &handle), 0);
    EXPECT_EQ(HostMemFree(handle), 0);
}

}  // namespace
