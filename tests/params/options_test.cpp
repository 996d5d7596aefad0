// The option keywords: the null-value option, the query options and the
// command options, with the keywords from the driver's catalogue or from a
// catalogue that changes one keyword and lacks another.
#include "sqlgate/params/options.h"

#include <dlfcn.h>

#include <string>
#include <vector>

#include "driver_test.h"
#include "nfolio/host.h"
#include "param_values.h"
#include "sqlgate/core/blocks.h"
#include "sqlgate/core/driver_state.h"
#include "sqlgate/messages/catalogue.h"

namespace {

using nfolio::Bytes;
using nfolio::NumberValue;
using nfolio::TextListValue;
using nfolio::TextValue;
using nfolio::TimeValue;

// Put into the policy beforehand, so a case can tell a policy that was never written from one that
// was.
constexpr std::uint16_t kUnsetPolicy = 0x7777;

class OptionsTest : public DriverTest {
  protected:
    // wantedKind is an input: it decides whether a replacement entry is read as a number, a time
    // or a text. The other fields start zeroed, apart from the policy marker.
    static NullOption Option(std::uint16_t wantedKind) {
        NullOption option{};
        option.wantedKind = wantedKind;
        option.policy = kUnsetPolicy;
        return option;
    }
};

// The policy is compared in failing cases too, unlike the results in QueryCase and CommandCase.
struct NullCase {
    const char* name;
    Bytes value;
    std::uint16_t wantedKind;
    DriverStatus status;
    std::uint16_t policy;
};

// The option is the second entry of a list; a single text, a shorter list or an empty second entry
// means NULL_POLICY_NONE with status 0. Keywords match as a whole and in any case. Any other text
// is taken as a replacement, so "FAIL " with its blank sets NULL_POLICY_REPLACE, then fails as a
// number with 159. A parameter that is not text gives the same 159 but leaves the policy
// unwritten.
TEST_F(OptionsTest, NullOptionPolicies) {
    const std::vector<NullCase> cases = {
        {"SingleTextHasNoOption", TextValue("FAIL"), NULL_KIND_NUMBER, 0, NULL_POLICY_NONE},
        {"OneEntryList", TextListValue({"col"}), NULL_KIND_NUMBER, 0, NULL_POLICY_NONE},
        {"EmptyList", TextListValue({}), NULL_KIND_NUMBER, 0, NULL_POLICY_NONE},
        {"EmptySecondEntry", TextListValue({"col", ""}), NULL_KIND_NUMBER, 0, NULL_POLICY_NONE},
        {"Fail", TextListValue({"col", "FAIL"}), NULL_KIND_NUMBER, 0, NULL_POLICY_FAIL},
        {"FailAnyCase", TextListValue({"col", "fail"}), NULL_KIND_NUMBER, 0, NULL_POLICY_FAIL},
        {"Discard", TextListValue({"col", "DISCARD"}), NULL_KIND_TIME, 0, NULL_POLICY_DISCARD},
        {"ThirdEntryNotRead", TextListValue({"col", "DISCARD", "x"}), NULL_KIND_TEXT, 0,
         NULL_POLICY_DISCARD},
        {"FailedIsNotKeyword", TextListValue({"col", "FAILED"}), NULL_KIND_NUMBER, 159,
         NULL_POLICY_REPLACE},
        {"DiscardsIsNotKeyword", TextListValue({"col", "DISCARDS"}), NULL_KIND_NUMBER, 159,
         NULL_POLICY_REPLACE},
        {"TrailingBlankIsNotKeyword", TextListValue({"col", "FAIL "}), NULL_KIND_NUMBER, 159,
         NULL_POLICY_REPLACE},
        {"PrefixIsNotKeyword", TextListValue({"col", "FAI"}), NULL_KIND_TIME, 159,
         NULL_POLICY_REPLACE},
        {"Number", NumberValue(3), NULL_KIND_NUMBER, 159, kUnsetPolicy},
        {"Time", TimeValue({}), NULL_KIND_TIME, 159, kUnsetPolicy},
    };
    for (const NullCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh option for each case, so no policy carries over from the one before.
        NullOption option = Option(c.wantedKind);
        EXPECT_EQ(ReadNullOption(Param(c.value), option), c.status);
        EXPECT_EQ(option.policy, c.policy);
    }
}

TEST_F(OptionsTest, NumberReplacement) {
    NullOption option = Option(NULL_KIND_NUMBER);
    EXPECT_EQ(ReadNullOption(Param(TextListValue({"col", "0"})), option), 0);
    EXPECT_EQ(option.policy, NULL_POLICY_REPLACE);
    EXPECT_EQ(option.value.number, 0.0);

    option = Option(NULL_KIND_NUMBER);
    EXPECT_EQ(ReadNullOption(Param(TextListValue({"col", "-12.5"})), option), 0);
    EXPECT_EQ(option.value.number, -12.5);
}

// The stored time is split back into its parts for the comparison, which shows that each field of
// the text reached its place.
TEST_F(OptionsTest, TimeReplacement) {
    NullOption option = Option(NULL_KIND_TIME);
    ASSERT_EQ(ReadNullOption(Param(TextListValue({"col", "2024-05-06 07:08:09"})), option), 0);
    EXPECT_EQ(option.policy, NULL_POLICY_REPLACE);
    TimeParts parts{};
    // The same struct carries the time in and the parts out, so input has to be set before the
    // call.
    parts.input = option.value.time;
    ASSERT_EQ(HostTimeToParts(&parts), 0);
    EXPECT_EQ(std::vector<int>(
                  {parts.year, parts.month, parts.day, parts.hour, parts.minute, parts.second}),
              std::vector<int>({2024, 5, 6, 7, 8, 9}));

    option = Option(NULL_KIND_TIME);
    // Text that is no time gives 159, like text that is no number.
    EXPECT_EQ(ReadNullOption(Param(TextListValue({"col", "tomorrow"})), option), 159);
}

// On success with a text replacement the caller owns the block and must release it with BlockFree;
// the handle count of 1 shows that it is the only thing left alive.
TEST_F(OptionsTest, TextReplacementBlockBelongsToCaller) {
    NullOption option = Option(NULL_KIND_TEXT);
    ASSERT_EQ(ReadNullOption(Param(TextListValue({"col", "n/a'"})), option), 0);
    EXPECT_EQ(option.policy, NULL_POLICY_REPLACE);
    ASSERT_NE(option.value.replacement.text, nullptr);
    // The text is compared through its length, so the check does not depend on a terminating zero.
    EXPECT_EQ(std::string(option.value.replacement.text, option.value.replacement.length), "n/a'");
    EXPECT_EQ(NfolioLiveHandles(), 1u);
    BlockFree(option.value.replacement.text);

    // With NULL_KIND_TEXT the entry "0" stays the one-character text and is not converted to a
    // number.
    option = Option(NULL_KIND_TEXT);
    ASSERT_EQ(ReadNullOption(Param(TextListValue({"col", "0"})), option), 0);
    EXPECT_EQ(std::string(option.value.replacement.text, option.value.replacement.length), "0");
    BlockFree(option.value.replacement.text);
}

// The first allocation fails, and the status is 121, distinct from the 159 of an unusable
// replacement.
TEST_F(OptionsTest, TextReplacementWithoutMemory) {
    NullOption option = Option(NULL_KIND_TEXT);
    NfolioFailAllocation(1, 0);
    EXPECT_EQ(ReadNullOption(Param(TextListValue({"col", "none"})), option), 121);
}

// In rows with a status other than 0 the last two values are fillers and are not compared.
struct QueryCase {
    const char* name;
    Bytes value;
    DriverStatus status;
    std::uint16_t distinct;
    std::int16_t sortOrder;
};

// At most two entries are accepted, and empty ones count: "DISTINCT", "ASCENDING", "" is refused
// although the third is empty. Within that limit empty entries are skipped and the order is free.
// Each setting may be given once, and both directions share one setting, so ASCENDING with
// DESCENDING gives 122 just as DISTINCT twice does. A list without entries is valid and means
// neither option.
TEST_F(OptionsTest, QueryOptionsByCase) {
    const std::vector<QueryCase> cases = {
        {"Distinct", TextValue("DISTINCT"), 0, 1, 0},
        {"Ascending", TextValue("ASCENDING"), 0, 0, 1},
        {"Descending", TextListValue({"DESCENDING"}), 0, 0, -1},
        {"DistinctDescending", TextListValue({"DISTINCT", "DESCENDING"}), 0, 1, -1},
        {"DescendingDistinct", TextListValue({"DESCENDING", "DISTINCT"}), 0, 1, -1},
        {"EmptyEntriesSkipped", TextListValue({"", "ascending"}), 0, 0, 1},
        {"TwoEmptyEntries", TextListValue({"", ""}), 0, 0, 0},
        {"EmptyText", TextValue(""), 0, 0, 0},
        {"NoEntries", TextListValue({}), 0, 0, 0},
        {"AscendingDescending", TextListValue({"ASCENDING", "DESCENDING"}), 122, 0, 0},
        {"DescendingTwice", TextListValue({"DESCENDING", "DESCENDING"}), 122, 0, 0},
        {"DistinctTwice", TextListValue({"DISTINCT", "DISTINCT"}), 122, 0, 0},
        {"ThreeEntries", TextListValue({"DISTINCT", "ASCENDING", ""}), 122, 0, 0},
        {"UnknownWord", TextValue("UNIQUE"), 122, 0, 0},
        {"TrailingBlank", TextValue("DISTINCT "), 122, 0, 0},
        {"CommandWord", TextValue("UPDATE"), 122, 0, 0},
        {"Number", NumberValue(1), 122, 0, 0},
    };
    for (const QueryCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from 7 shows that the reader sets both fields itself: EmptyText has to bring
        // them to 0, not leave them alone.
        QueryOptions options{7, 7};
        EXPECT_EQ(ReadQueryOptions(Param(c.value), options), c.status);
        // After a refusal the fields are not checked, so callers cannot rely on what they hold.
        if (c.status == 0) {
            EXPECT_EQ(options.distinct, c.distinct);
            EXPECT_EQ(options.sortOrder, c.sortOrder);
        }
    }
}

struct CommandCase {
    const char* name;
    Bytes value;
    DriverStatus status;
    std::uint16_t update;
    std::uint16_t credits;
};

// The same limits as for the query options: two entries at most, each keyword once. "CREDITS" with
// "credits" counts as a repeat because case is ignored, and a query keyword such as DISTINCT is
// refused here.
TEST_F(OptionsTest, CommandOptionsByCase) {
    const std::vector<CommandCase> cases = {
        {"Update", TextValue("UPDATE"), 0, 1, 0},
        {"Credits", TextListValue({"CREDITS"}), 0, 0, 1},
        {"UpdateCredits", TextListValue({"UPDATE", "CREDITS"}), 0, 1, 1},
        {"EmptyEntries", TextListValue({"", ""}), 0, 0, 0},
        {"NoEntries", TextListValue({}), 0, 0, 0},
        {"UpdateTwice", TextListValue({"UPDATE", "UPDATE"}), 122, 0, 0},
        {"CreditsTwice", TextListValue({"CREDITS", "credits"}), 122, 0, 0},
        {"ThreeEntries", TextListValue({"UPDATE", "", ""}), 122, 0, 0},
        {"QueryWord", TextValue("DISTINCT"), 122, 0, 0},
        {"Time", TimeValue({}), 122, 0, 0},
    };
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Preset to 7 for the same reason as in the query cases: NoEntries must yield 0 and 0.
        CommandOptions options{7, 7};
        EXPECT_EQ(ReadCommandOptions(Param(c.value), options), c.status);
        if (c.status == 0) {
            EXPECT_EQ(options.update, c.update);
            EXPECT_EQ(options.credits, c.credits);
        }
    }
}

// Makes the catalogue variant (FAIL missing, DISTINCT read as UNIQUE) the
// driver's module for the test's duration.
class VariantCatalogueTest : public OptionsTest {
  protected:
    void SetUp() override {
        OptionsTest::SetUp();
        variant_ = dlopen(CATALOGUE_VARIANT_PATH, RTLD_NOW | RTLD_LOCAL);
        // A failed load leaves SetUp here, before the driver's module is touched. TearDown still
        // runs, which is why it tests variant_ before restoring anything.
        ASSERT_NE(variant_, nullptr) << dlerror();
        own_ = Driver().driverModule;
        Driver().driverModule = variant_;
    }
    void TearDown() override {
        if (variant_ != nullptr) {
            // The driver gets its own module back before the variant is closed, so it never holds
            // a closed handle, and before the base class tears down.
            Driver().driverModule = own_;
            dlclose(variant_);
        }
        OptionsTest::TearDown();
    }

  private:
    HostModule variant_ = nullptr;
    HostModule own_ = nullptr;
};

// A catalogue entry replaces the built-in word and is not added to it: UNIQUE now sets distinct,
// while DISTINCT is refused with 122. DESCENDING is still recognised beside it.
TEST_F(VariantCatalogueTest, ChangedEntryReplacesKeyword) {
    QueryOptions options;
    EXPECT_EQ(ReadQueryOptions(Param(TextValue("UNIQUE")), options), 0);
    EXPECT_EQ(options.distinct, 1);
    EXPECT_EQ(ReadQueryOptions(Param(TextValue("DISTINCT")), options), 122);
    EXPECT_EQ(ReadQueryOptions(Param(TextListValue({"UNIQUE", "DESCENDING"})), options), 0);
    EXPECT_EQ(options.sortOrder, -1);
}

TEST_F(VariantCatalogueTest, MissingEntryFallsBackToBuiltIn) {
    char entry[KEYWORD_TEXT_SIZE];
    // A result of 0 confirms that the variant really lacks this keyword. Without that, recognising
    // FAIL below would not prove that the built-in word was used.
    ASSERT_EQ(CatalogueText(CATALOGUE_KEYWORD_FAIL, entry, KEYWORD_TEXT_SIZE), 0);
    NullOption option = Option(NULL_KIND_NUMBER);
    EXPECT_EQ(ReadNullOption(Param(TextListValue({"col", "FAIL"})), option), 0);
    EXPECT_EQ(option.policy, NULL_POLICY_FAIL);
}

}  // namespace
