// UTF-16 texts into a Windows code page as the data-access library reads
// wide values: '?' for what the code page cannot hold, cuts at the last whole
// character, and the same bytes whether ASCII runs are copied or converted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code_pages.h"

namespace {

struct Converted {
    std::string bytes;
    std::size_t used = 0;
};

// text in page into at most room bytes; checks that nothing is written past
// them.
Converted FromWide(UINT page, bool asciiCopies, const std::wstring& text, std::size_t room) {
    std::vector<char> buffer(room + 1, '#');
    Converted converted;
    const std::size_t written = code_pages::FromWideText(
        page, asciiCopies, text.data(), text.size(), buffer.data(), room, converted.used);
    EXPECT_LE(written, room);
    EXPECT_EQ(buffer[room], '#') << "wrote past the room";
    converted.bytes.assign(buffer.data(), written);
    return converted;
}

TEST(CodePagesTest, WideTextsConvertWithReplacementsAndWholeCharacters) {
    struct Case {
        UINT page;
        std::wstring text;
        std::size_t room;
        std::string bytes;
        std::size_t used;
    };
    const std::vector<Case> cases = {
        {1252, L"Zo\u00EB", 16, "Zo\xEB", 3},
        {1252, L"a\u3042b", 16, "a?b", 3},
        {1252, L"x\U0001F600y", 16, "x?y", 4},
        {1252, L"abc\u00FC", 3, "abc", 3},
        {1252, L"ab", 0, "", 0},
        {1252, L"a\xD83D", 16, "a", 1},
        {932, L"a\u3042", 2, "a", 1},
        {932, L"a\u3042", 3, "a\x82\xA0", 2},
        {65001, L"\u20AC!", 3, "\xE2\x82\xAC", 1},
        {65001, L"a\U0001F600", 5, "a\xF0\x9F\x98\x80", 3},
    };
    for (const Case& c : cases) {
        const Converted converted =
            FromWide(c.page, code_pages::WritesAsciiAsItself(c.page), c.text, c.room);
        EXPECT_EQ(converted.bytes, c.bytes) << "code page " << c.page << ", room " << c.room;
        EXPECT_EQ(converted.used, c.used) << "code page " << c.page << ", room " << c.room;
    }
}

// Long texts of mixed pieces give the same bytes, and use the same units,
// with ASCII runs copied as without, in every room.
TEST(CodePagesTest, AsciiRunsCopiedGiveWhatConvertingTheWholeTextGives) {
    const std::vector<std::wstring> pieces = {L"a",
                                              L"plain words ",
                                              L"\u00FC",
                                              L"\u20AC",
                                              L"\u3042",
                                              L"\u0394",
                                              L"\u0130",
                                              L"\U0001F600",
                                              L"\xD83D",
                                              L"\xDE00",
                                              std::wstring(40, L'x')};
    std::uint32_t seed = 20261225;
    const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (const UINT page : {1252u, 1253u, 932u, 65001u}) {
        ASSERT_TRUE(code_pages::WritesAsciiAsItself(page)) << page;
        for (int round = 0; round < 10; ++round) {
            std::wstring text;
            for (int count = 0; count < 40; ++count)
                text += pieces[(next() >> 8) % pieces.size()];
            for (const std::size_t room : {0u, 1u, 2u, 7u, 64u, 200u, 510u, 4096u}) {
                const Converted copied = FromWide(page, true, text, room);
                const Converted whole = FromWide(page, false, text, room);
                ASSERT_EQ(copied.bytes, whole.bytes) << "code page " << page << ", room " << room;
                ASSERT_EQ(copied.used, whole.used) << "code page " << page << ", room " << room;
            }
        }
    }
}

}  // namespace
