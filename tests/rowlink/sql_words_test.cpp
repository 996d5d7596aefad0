// Which statement texts the data-access library takes for plain queries,
// and the words it looks for in them.
// Each text is placed right before a page that may not be read, so a look
// past a text's terminator ends the test instead of passing unseen.
#include <gtest/gtest.h>

#include <string>

#include "../../rowlink/src/sql_words.h"
#include "../support/guarded_text.h"

namespace {

TEST(SqlWordsTest, TellsPlainQueriesFromOtherStatementsWithoutReadingPastTheText) {
    const struct {
        const char* text;
        bool select;
    } cases[] = {
        {"SELECT name FROM staff", true},
        {"select 1", true},
        {" \t\r\nSeLeCt(1)", true},
        {"SELECT", true},
        {"SELECT 1;", true},
        {"SELECT 1 ; \r\n ", true},
        {"SELECT 1; BEGIN", false},
        {"SELECT 1;;", false},
        {"SELECT 1;\nDELETE FROM t;", false},
        {"SELECT ';'", false},
        {"SELECTED", false},
        {"select_all()", false},
        {"SELECT1", false},
        {"INSERT INTO t SELECT 1", false},
        {"WITH x AS (SELECT 1) SELECT * FROM x", false},
        {"BEGIN", false},
        {"SEL", false},
        {"x", false},
        {"   ", false},
        {"", false},
    };
    GuardedText guarded;
    ASSERT_TRUE(guarded.Guarded());
    for (const auto& c : cases)
        EXPECT_EQ(rowlink::IsSelect(guarded.Place(c.text)), c.select) << '"' << c.text << '"';
}

TEST(SqlWordsTest, FindsAWordAnywhereWithoutReadingPastTheText) {
    const struct {
        const char* text;
        bool holds;
    } cases[] = {
        {"SELECT x INTO t FROM s", true},
        {"select x into\tt", true},
        {"SELECT 1INTO t", true},
        {"SELECT 'into' FROM t", true},
        {"SELECT x FROM \"t\" WHERE k = 'a' INTO", true},
        {"SELECT x FROM intox", false},
        {"SELECT x FROM into_t", false},
        {"SELECT x FROM t WHERE k = 'int'", false},
        {"", false},
    };
    GuardedText guarded;
    ASSERT_TRUE(guarded.Guarded());
    for (const auto& c : cases)
        EXPECT_EQ(rowlink::HoldsWord(guarded.Place(c.text), "into"), c.holds)
            << '"' << c.text << '"';
}

TEST(SqlWordsTest, TypeNamesMatchTheirLeadingWordInAnyCase) {
    GuardedText guarded;
    ASSERT_TRUE(guarded.Guarded());
    EXPECT_TRUE(rowlink::StartsWithWord(guarded.Place("DECIMAL(10,2)"), "decimal"));
    EXPECT_TRUE(rowlink::StartsWithWord(guarded.Place("numeric"), "numeric"));
    EXPECT_FALSE(rowlink::StartsWithWord(guarded.Place("dec"), "decimal"));
    EXPECT_FALSE(rowlink::StartsWithWord(guarded.Place("varchar"), "decimal"));
}

}  // namespace
