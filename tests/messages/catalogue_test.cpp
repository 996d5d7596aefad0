// Catalogue loads from the driver's own module: present and missing
// entries, the capacity cut, and a module whose catalogue differs.
#include <dlfcn.h>

#include <cstring>
#include <string>

#include "driver_test.h"
#include "sqlgate/core/driver_state.h"
#include "sqlgate/messages/catalogue.h"

namespace {

// Checks CatalogueText through the fixture's Load helper, which turns each call into a pair of
// returned length and buffer text, so one comparison covers both. The tests go from whole entries
// to missing ones, then to small capacities, and finally swap the module handle in the shared
// driver state. Lengths leave out the terminator.
class CatalogueTest : public DriverTest {
  protected:
    // Loads number into a buffer of capacity bytes (filled with '#' first)
    // and answers the length and the text.
    static std::pair<std::uint16_t, std::string> Load(std::uint16_t number,
                                                      std::uint16_t capacity = MESSAGE_TEXT_SIZE) {
        char buffer[MESSAGE_TEXT_SIZE + 1];
        // The filler holds no terminator, so a call that wrote nothing would show up as a run of
        // '#' rather than pass for an empty entry; strnlen then stops at capacity.
        std::memset(buffer, '#', sizeof buffer);
        const std::uint16_t length = CatalogueText(number, buffer, capacity);
        return {length, std::string(buffer, strnlen(buffer, capacity))};
    }
};

TEST_F(CatalogueTest, PresentEntryLoadsWhole) {
    const std::string text =
        "@Db connection to the external database failed - possible invalid data source name, id, "
        "password or insufficient permissions";
    EXPECT_EQ(Load(124), std::make_pair(static_cast<std::uint16_t>(text.size()), text));
    EXPECT_EQ(Load(CATALOGUE_KEYWORD_DESCENDING, KEYWORD_TEXT_SIZE),
              std::make_pair(std::uint16_t{10}, std::string("DESCENDING")));
}

TEST_F(CatalogueTest, MissingEntryLoadsAsEmpty) {
    for (std::uint16_t number : {std::uint16_t{110}, std::uint16_t{5124}, std::uint16_t{0}}) {
        EXPECT_EQ(Load(number), std::make_pair(std::uint16_t{0}, std::string())) << number;
    }
}

TEST_F(CatalogueTest, TextIsCutToTheCapacity) {
    // Ten bytes hold nine characters and the terminator, so the length is that of the cut text.
    EXPECT_EQ(Load(CATALOGUE_PREFIX_ACCESS_LAYER, 10),
              std::make_pair(std::uint16_t{9}, std::string("<Data Acc")));
    EXPECT_EQ(Load(CATALOGUE_PREFIX_ACCESS_LAYER, 1),
              std::make_pair(std::uint16_t{0}, std::string()));
}

TEST_F(CatalogueTest, EntriesComeFromTheModuleTheHostNamed) {
    void* variant = dlopen(CATALOGUE_VARIANT_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(variant, nullptr) << dlerror();
    // The old handle is closed only after the assertion, so a failed dlopen leaves driverModule as
    // it was.
    dlclose(Driver().driverModule);
    Driver().driverModule = variant;

    EXPECT_EQ(Load(CATALOGUE_KEYWORD_FAIL, KEYWORD_TEXT_SIZE),
              std::make_pair(std::uint16_t{0}, std::string()));
    EXPECT_EQ(Load(CATALOGUE_KEYWORD_DISTINCT, KEYWORD_TEXT_SIZE),
              std::make_pair(std::uint16_t{6}, std::string("UNIQUE")));
    EXPECT_EQ(Load(CATALOGUE_KEYWORD_DISCARD, KEYWORD_TEXT_SIZE),
              std::make_pair(std::uint16_t{7}, std::string("DISCARD")));
}

}  // namespace
