// A text translated over itself passes through a scratch copy in the host
// runtime; user IDs and passwords are such texts. This program replaces the
// global allocator so that every freed block can be searched for the text.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "nfolio/host.h"
#include "nfolio/services.h"

namespace {

// The text freed blocks are searched for, and how many held it.
const char* watched = nullptr;
int blocksHoldingIt = 0;

void InspectFreedBlock(void* block) {
    if (watched == nullptr || block == nullptr)
        return;
    const std::size_t size = malloc_usable_size(block);
    if (memmem(block, size, watched, std::strlen(watched)) != nullptr)
        ++blocksHoldingIt;
}

}  // namespace

void* operator new(std::size_t size) {
    if (void* block = std::malloc(size == 0 ? 1 : size))
        return block;
    throw std::bad_alloc();
}

void operator delete(void* block) noexcept {
    InspectFreedBlock(block);
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept {
    InspectFreedBlock(block);
    std::free(block);
}

namespace {

constexpr const char* kPassword = "correct horse battery staple, and then some";

class ScratchWipeTest : public ::testing::Test {
  protected:
    void SetUp() override { blocksHoldingIt = 0; }
    void TearDown() override {
        watched = nullptr;
        NfolioSetPlatformCharset(nullptr);
    }
};

// Where a copy's address goes so that the compiler keeps the copy.
std::string* volatile escaped = nullptr;

// A freed copy of the password is found: the search itself works.
TEST_F(ScratchWipeTest, FreedCopyIsFound) {
    watched = kPassword;
    {
        std::string copy(kPassword);
        escaped = &copy;
    }
    escaped = nullptr;
    EXPECT_EQ(blocksHoldingIt, 1);
}

struct InPlaceCase {
    const char* charset;
    std::uint16_t direction;
    std::size_t shift;  // of the destination past the source
};

TEST_F(ScratchWipeTest, TranslationOverItselfLeavesNoFreedCopy) {
    const InPlaceCase cases[] = {
        {"ISO-8859-1", NFOLIO_TRANSLATE_OUT, 0},
        {"ISO-8859-1", NFOLIO_TRANSLATE_IN, 0},
        {"GB18030", NFOLIO_TRANSLATE_OUT, 3},
        {"UTF-8", NFOLIO_TRANSLATE_IN, 5},
    };
    for (const InPlaceCase& c : cases) {
        SCOPED_TRACE(c.charset);
        NfolioSetPlatformCharset(c.charset);
        char buffer[128] = {};
        std::strcpy(buffer, kPassword);
        const auto length = static_cast<std::uint16_t>(std::strlen(kPassword));
        blocksHoldingIt = 0;
        watched = kPassword;
        const std::uint16_t written =
            HostTranslate(c.direction, buffer, length, buffer + c.shift, 100);
        watched = nullptr;
        EXPECT_EQ(std::string(buffer + c.shift, written), kPassword);
        EXPECT_EQ(blocksHoldingIt, 0);
    }
}

}  // namespace
