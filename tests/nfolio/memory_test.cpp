// Host memory handles: their lifecycle, the refusals of bad handles, the
// accounting and the allocation-failure injection.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "nfolio/host.h"
#include "nfolio/services.h"

namespace {

constexpr std::uint16_t kType = 4585;

class MemoryTest : public ::testing::Test {
  protected:
    void SetUp() override { NfolioFailAllocation(0, 0); }
    void TearDown() override {
        NfolioFailAllocation(0, 0);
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
    HostMemUnlock(0xDEADBEEF);
    EXPECT_EQ(HostMemAlloc(kType, 8, nullptr), NFOLIO_BAD_ARGUMENT);
}

TEST_F(MemoryTest, ZeroByteBlockHasAnAddress) {
    NfolioHandle handle = 0;
    ASSERT_EQ(HostMemAlloc(kType, 0, &handle), 0);
    EXPECT_NE(HostMemLock(handle), nullptr);
    EXPECT_EQ(HostMemFree(handle), 0);
}

TEST_F(MemoryTest, FreedHandleNumbersAreNotReusedSoon) {
    std::set<NfolioHandle> seen;
    for (int i = 0; i < 1000; ++i) {
        NfolioHandle handle = 0;
        ASSERT_EQ(HostMemAlloc(kType, 16, &handle), 0);
        EXPECT_TRUE(seen.insert(handle).second) << "handle " << handle << " reused";
        ASSERT_EQ(HostMemFree(handle), 0);
    }
}

TEST_F(MemoryTest, AccountsForLiveHandlesAndBytes) {
    const std::uint32_t handles = NfolioLiveHandles();
    const std::uint64_t bytes = NfolioLiveBytes();
    NfolioResetPeakBytes();
    NfolioHandle first = 0;
    NfolioHandle second = 0;
    ASSERT_EQ(HostMemAlloc(kType, 100, &first), 0);
    ASSERT_EQ(HostMemAlloc(kType, 50, &second), 0);
    EXPECT_EQ(NfolioLiveHandles(), handles + 2);
    EXPECT_EQ(NfolioLiveBytes(), bytes + 150);

    ASSERT_EQ(HostMemFree(first), 0);
    EXPECT_EQ(NfolioLiveHandles(), handles + 1);
    EXPECT_EQ(NfolioLiveBytes(), bytes + 50);
    EXPECT_EQ(NfolioPeakBytes(), bytes + 150);
    EXPECT_EQ(HostMemFree(first), NFOLIO_BAD_HANDLE);
    EXPECT_EQ(NfolioLiveHandles(), handles + 1) << "a refused free changed the count";

    NfolioResetPeakBytes();
    EXPECT_EQ(NfolioPeakBytes(), bytes + 50);
    ASSERT_EQ(HostMemFree(second), 0);
    EXPECT_EQ(NfolioLiveBytes(), bytes);
}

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
    EXPECT_EQ(NfolioAllocationCount(), counted + outcomes.size());
    for (NfolioHandle handle : made)
        EXPECT_EQ(HostMemFree(handle), 0);
}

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
    NfolioFailAllocation(0, 0);
    ASSERT_EQ(HostMemAlloc(kType, 8, &handle), 0);
    EXPECT_EQ(HostMemFree(handle), 0);
}

}  // namespace
