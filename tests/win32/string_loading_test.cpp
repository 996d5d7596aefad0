// String loading from module resources, through LoadStringA and through the
// host runtime's HostLoadString: present and missing entries, cuts at the
// capacity, and the lookup staying within the module named.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "modules.h"
#include "nfolio/services.h"
#include "win32_layer/windows.h"

namespace {

// Loads strings by number from several modules and compares text, returned length and the bytes
// around the cut. One table of cases drives two tests, one for each loading function, so both must
// give the same answers. The fixture opens the case's module for the length of the test. The
// separate edge tests cover a module without string resources, a capacity of zero and the two ways
// to name the main program.
struct StringCase {
    const char* module;  // a path, or DRIVER_MODULE
    unsigned id;
    int capacity;
    const char* expected;
};

// A null module must not reach the stream as a C string, so it is printed as "driver".
std::ostream& operator<<(std::ostream& out, const StringCase& c) {
    return out << (c.module != nullptr ? c.module : "driver") << " #" << c.id << " capacity "
               << c.capacity;
}

// The capacity counts bytes and includes the terminator: 7 leaves "Memory", 1 leaves nothing. A
// cut never splits a UTF-8 character: the euro sign takes three bytes, so capacity 4 holds it,
// while capacity 3 has room for two bytes and gives the empty text.
const StringCase kStringCases[] = {
    {DRIVER_MODULE, 121, 256, "Memory allocation/deallocation error"},
    {DRIVER_MODULE, 112, 256,
     "@Db connection to the external data-source failed because of an invalid or missing "
     "entry in the data-source registration file (PRISM.INI)"},
    {DRIVER_MODULE, 1036, 256, "<Data Access Application Layer>"},
    {DRIVER_MODULE, 1037, 32, "..."},
    {DRIVER_MODULE, 1038, 33, "FAIL"},
    {DRIVER_MODULE, 1040, 33, "DISTINCT"},
    {DRIVER_MODULE, 504, 256, "Operation cancelled at your request"},
    {DRIVER_MODULE, 100, 256, ""},
    {DRIVER_MODULE, 110, 256, ""},
    {DRIVER_MODULE, 5121, 256, ""},
    {DRIVER_MODULE, 121, 7, "Memory"},
    {DRIVER_MODULE, 1037, 3, ".."},
    {DRIVER_MODULE, 121, 1, ""},
    {CATALOGUE_VARIANT_PATH, 1038, 33, ""},
    {CATALOGUE_VARIANT_PATH, 1040, 33, "UNIQUE"},
    {CATALOGUE_VARIANT_PATH, 1039, 33, "DISCARD"},
    {CATALOGUE_VARIANT_PATH, 1041, 33, "ASCENDING"},
    {CATALOGUE_VARIANT_PATH, 121, 256, "Memory allocation/deallocation error"},
    {TEST_MODULE_PATH, 1, 256, "Say \"hi\" \\ tab\tend"},
    {TEST_MODULE_PATH, 7, 256, "no comma before the text"},
    {TEST_MODULE_PATH, 65535, 256, "the last number"},
    {TEST_MODULE_PATH, 300, 256, "\xE2\x82\xACuro"},
    {TEST_MODULE_PATH, 300, 4, "\xE2\x82\xAC"},
    {TEST_MODULE_PATH, 300, 3, ""},
    {TEST_MODULE_PATH, 121, 256, ""},
};

class StringLoading : public ::testing::TestWithParam<StringCase> {
  protected:
    void SetUp() override { ASSERT_NE(module_.get(), nullptr) << dlerror(); }

    // Opened while the fixture is constructed, so SetUp can already check it; a null path makes
    // dlopen answer the main program.
    ModuleHandle module_{GetParam().module};
};

TEST_P(StringLoading, LoadStringAnswersTheEntryCutToCapacity) {
    const StringCase& c = GetParam();
    // Eight guard characters follow the capacity; the last check finds them changed if the
    // function writes too far.
    std::string buffer(static_cast<std::size_t>(c.capacity) + 8, '#');
    const int length = LoadStringA(module_.get(), c.id, buffer.data(), c.capacity);
    // The length is in bytes without the terminator, so the euro sign counts as three.
    EXPECT_EQ(length, static_cast<int>(std::strlen(c.expected)));
    EXPECT_STREQ(buffer.c_str(), c.expected);
    EXPECT_EQ(buffer.substr(static_cast<std::size_t>(c.capacity)), std::string(8, '#'))
        << "written past the capacity";
}

TEST_P(StringLoading, HostLoadStringAnswersTheSame) {
    const StringCase& c = GetParam();
    std::string buffer(static_cast<std::size_t>(c.capacity) + 8, '#');
    const std::uint16_t length =
        HostLoadString(module_.get(), c.id, buffer.data(), static_cast<std::uint16_t>(c.capacity));
    EXPECT_EQ(length, std::strlen(c.expected));
    EXPECT_STREQ(buffer.c_str(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Modules, StringLoading, ::testing::ValuesIn(kStringCases));

TEST(StringLoadingEdges, ModuleWithoutResourcesLoadsNothing) {
    ModuleHandle libc("libc.so.6");
    ASSERT_NE(libc.get(), nullptr);
    char buffer[16] = "untouched";
    // A failed lookup still ends the buffer: the old text must give way to an empty string.
    EXPECT_EQ(LoadStringA(libc.get(), 121, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "");
}

TEST(StringLoadingEdges, ZeroCapacityWritesNothing) {
    char buffer[4] = "abc";
    // With no room even for the terminator, the buffer must stay as it was, although string 121
    // exists.
    EXPECT_EQ(LoadStringA(nullptr, 121, buffer, 0), 0);
    EXPECT_STREQ(buffer, "abc");
}

TEST(StringLoadingEdges, NullModuleIsTheMainProgram) {
    ModuleHandle program(nullptr);
    char fromNull[64];
    char fromHandle[64];
    // Asserted to be above zero because fromNull has no initial value and is read below.
    ASSERT_GT(LoadStringA(nullptr, 152, fromNull, sizeof fromNull), 0);
    LoadStringA(program.get(), 152, fromHandle, sizeof fromHandle);
    EXPECT_STREQ(fromNull, "Connection cancelled");
    EXPECT_STREQ(fromHandle, fromNull);
}

}  // namespace
