// A text translated over itself passes through a scratch copy in the host
// runtime; user IDs and passwords are such texts. This program replaces the
// global allocator so that every freed block can be searched for the text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "nfolio/host.h"
#include "nfolio/services.h"
#include "tests/support/freed_blocks.h"

namespace {

constexpr const char* kPassword = "correct horse battery staple, and then some";

class ScratchWipeTest : public ::testing::Test {
  protected:
    void TearDown() override {
        freed_blocks::StopWatching();
        NfolioSetPlatformCharset(nullptr);
    }
};

// Where a copy's address goes so that the compiler keeps the copy.
std::string* volatile escaped = nullptr;

// A freed copy of the password is found: the search itself works.
TEST_F(ScratchWipeTest, FreedCopyIsFound) {
    freed_blocks::Watch({kPassword});
    {
        std::string copy(kPassword);
        escaped = &copy;
    }
    escaped = nullptr;
    EXPECT_EQ(freed_blocks::Holding(), 1);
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
        freed_blocks::Watch({kPassword});
        const std::uint16_t written =
            HostTranslate(c.direction, buffer, length, buffer + c.shift, 100);
        freed_blocks::StopWatching();
        EXPECT_EQ(std::string(buffer + c.shift, written), kPassword);
        EXPECT_EQ(freed_blocks::Holding(), 0);
    }
}

}  // namespace
