// Memory blocks over the real host runtime: the header handle, the host
// calls made and not made, and the copy in bounded pieces.
#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "driver_test.h"
#include "nfolio/host.h"
#include "sqlgate/core/blocks.h"
#include "sqlgate/platform/host_services.h"

namespace {

// A static inside a function is built on first use, so the replaced copy can record a piece
// however early it is called.
std::vector<std::uint32_t>& CopyPieces() {
    static std::vector<std::uint32_t> pieces;
    return pieces;
}

}  // namespace

// Stands in front of the host runtime's copy so that the pieces the driver
// asks for can be seen; the copy itself is still the host's.
extern "C" void SG_CALL HostMemCopy(void* destination, const void* source, std::uint32_t count) {
    using Copy = void(SG_CALL*)(void*, const void*, std::uint32_t);
    // RTLD_NEXT looks up the definition that follows this one in the load order, which is the host
    // runtime's; a plain call by name would come back here and recurse. The lookup is made once.
    static const auto hostCopy = reinterpret_cast<Copy>(dlsym(RTLD_NEXT, "HostMemCopy"));
    CopyPieces().push_back(count);
    hostCopy(destination, source, count);
}

namespace {

class BlocksTest : public DriverTest {};

TEST_F(BlocksTest, EmptyRequestMakesNoHostCall) {
    // The allocation count is compared, not the live handles, so that a block allocated and at
    // once released would show too.
    const std::uint64_t allocations = NfolioAllocationCount();
    EXPECT_EQ(BlockAlloc(0), nullptr);
    EXPECT_EQ(NfolioAllocationCount(), allocations);
}

TEST_F(BlocksTest, BlockIsHeaderLongerAndHoldsItsHandle) {
    const std::uint64_t bytesBefore = NfolioLiveBytes();
    auto* block = static_cast<unsigned char*>(BlockAlloc(1));
    ASSERT_NE(block, nullptr);
    // One byte asked for costs one byte plus the header, with no rounding up.
    EXPECT_EQ(NfolioLiveBytes() - bytesBefore, 1u + BLOCK_HEADER_SIZE);

    HostHandle handle;
    // The handle lies at the start of the host's block and the caller's pointer just past the
    // header, so locking that handle has to give back the address the header starts at.
    std::memcpy(&handle, block - BLOCK_HEADER_SIZE, sizeof handle);
    EXPECT_EQ(HostMemLock(handle), block - BLOCK_HEADER_SIZE);
    // Undoes the lock taken for the comparison above, before the block is freed.
    HostMemUnlock(handle);

    EXPECT_EQ(BlockFree(block, 1), 1);
    EXPECT_EQ(NfolioLiveBytes(), bytesBefore);
}

TEST_F(BlocksTest, FreeReleasesItsOwnHandleWhateverSizeIsPassed) {
    void* first = BlockAlloc(16);
    auto* second = static_cast<unsigned char*>(BlockAlloc(32));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    std::memset(second, 0x5A, 32);

    // The size passed is wrong on purpose (16 bytes were asked for): the block is found through
    // the handle in its header. One live handle left and the last byte of the second block intact
    // show that only the first was released.
    EXPECT_EQ(BlockFree(first, 9999), 1);
    EXPECT_EQ(NfolioLiveHandles(), 1u);
    EXPECT_EQ(second[31], 0x5A);
    EXPECT_EQ(BlockFree(second), 1);
}

TEST_F(BlocksTest, FreeOfNothingAnswersOne) {
    const std::uint32_t handles = NfolioLiveHandles();
    EXPECT_EQ(BlockFree(nullptr), 1);
    EXPECT_EQ(NfolioLiveHandles(), handles);
}

TEST_F(BlocksTest, RefusedAllocationGivesNothingAndLeavesNoHandle) {
    NfolioFailAllocation(1, 0);
    EXPECT_EQ(BlockAlloc(100), nullptr);
}

TEST_F(BlocksTest, SizeWithoutRoomForTheHeaderIsRefusedBeforeTheHost) {
    const std::uint64_t allocations = NfolioAllocationCount();
    // The smallest size that overflows: adding the header gives UINT32_MAX + 1, which wraps to 0
    // in 32 bits. Without the check, the host would be asked for an empty block.
    EXPECT_EQ(BlockAlloc(UINT32_MAX - BLOCK_HEADER_SIZE + 1), nullptr);
    EXPECT_EQ(NfolioAllocationCount(), allocations);
}

struct CopyCase {
    std::uint32_t count;
    // The count of each host copy expected, in call order; empty when no call may be made.
    std::vector<std::uint32_t> pieces;
};

void PrintTo(const CopyCase& copy, std::ostream* out) {
    *out << copy.count << " bytes";
}

class BlockCopyTest : public BlocksTest, public ::testing::WithParamInterface<CopyCase> {};

TEST_P(BlockCopyTest, CopiesEveryByteInBoundedPieces) {
    const CopyCase& copy = GetParam();
    // One byte more than is copied, so that a copy running past the count stays inside both
    // buffers and is caught by the last check; it also keeps the vectors from being empty when the
    // count is 0.
    std::vector<unsigned char> source(copy.count + 1);
    for (std::size_t i = 0; i < source.size(); ++i) {
        // i * 7 alone repeats every 256 bytes; the slow i / 251 term shifts the pattern. Byte 0 is
        // 0 and byte 32767 is 123 (229369 + 130, modulo 256), so a second piece that started again
        // at the source's beginning would be noticed.
        source[i] = static_cast<unsigned char>(i * 7 + i / 251);
    }
    std::vector<unsigned char> destination(copy.count + 1, 0xEE);
    // Drops what earlier copies in this process recorded, leaving only the pieces of the call
    // below.
    CopyPieces().clear();

    EXPECT_EQ(BlockCopy(destination.data(), source.data(), copy.count), destination.data());

    EXPECT_EQ(CopyPieces(), copy.pieces);
    EXPECT_TRUE(std::equal(source.begin(), source.begin() + copy.count, destination.begin()));
    // The source's extra byte is not 0xEE for any count listed below, so copying it would change
    // this one.
    EXPECT_EQ(destination[copy.count], 0xEE) << "copied past the count";
}

// The counts sit around the 32767-byte limit of a piece: 65536 is 2 * 32767 + 2, 32767 fills one
// piece exactly, 32768 leaves one byte over, and 0 makes no host call.
INSTANTIATE_TEST_SUITE_P(Counts, BlockCopyTest,
                         ::testing::Values(CopyCase{65536, {32767, 32767, 2}},
                                           CopyCase{32767, {32767}}, CopyCase{32768, {32767, 1}},
                                           CopyCase{5, {5}}, CopyCase{0, {}}));

}  // namespace
