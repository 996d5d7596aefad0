// Which statement texts the data-access library takes for plain queries.
// Each text is placed right before a page that may not be read, so a look
// past a text's terminator ends the test instead of passing unseen.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "../../rowlink/src/sql_words.h"

namespace {

// Two pages, the second one unreadable; a text copied to the end of the
// first one has nothing readable after its terminator.
class GuardedText {
  public:
    GuardedText() {
#ifdef _WIN32
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        page_ = info.dwPageSize;
        pages_ = static_cast<char*>(
            VirtualAlloc(nullptr, 2 * page_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        DWORD previous = 0;
        guarded_ = pages_ != nullptr &&
                   VirtualProtect(pages_ + page_, page_, PAGE_NOACCESS, &previous) != 0;
#else
        page_ = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        void* pages =
            mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        pages_ = pages == MAP_FAILED ? nullptr : static_cast<char*>(pages);
        guarded_ = pages_ != nullptr && mprotect(pages_ + page_, page_, PROT_NONE) == 0;
#endif
    }
    ~GuardedText() {
#ifdef _WIN32
        if (pages_ != nullptr)
            VirtualFree(pages_, 0, MEM_RELEASE);
#else
        if (pages_ != nullptr)
            munmap(pages_, 2 * page_);
#endif
    }
    GuardedText(const GuardedText&) = delete;
    GuardedText& operator=(const GuardedText&) = delete;

    bool Guarded() const {
        return guarded_;
    }

    // text, terminated, ending right at the unreadable page.
    const char* Place(const std::string& text) {
        char* at = pages_ + page_ - (text.size() + 1);
        std::memcpy(at, text.c_str(), text.size() + 1);
        return at;
    }

  private:
    std::size_t page_ = 0;
    char* pages_ = nullptr;
    bool guarded_ = false;
};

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

TEST(SqlWordsTest, TypeNamesMatchTheirLeadingWordInAnyCase) {
    GuardedText guarded;
    ASSERT_TRUE(guarded.Guarded());
    EXPECT_TRUE(rowlink::StartsWithWord(guarded.Place("DECIMAL(10,2)"), "decimal"));
    EXPECT_TRUE(rowlink::StartsWithWord(guarded.Place("numeric"), "numeric"));
    EXPECT_FALSE(rowlink::StartsWithWord(guarded.Place("dec"), "decimal"));
    EXPECT_FALSE(rowlink::StartsWithWord(guarded.Place("varchar"), "decimal"));
}

}  // namespace
