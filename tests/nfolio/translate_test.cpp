// Translation between host text (UTF-8) and the platform character set:
// round trips, replacement of what cannot be translated, cuts that never
// split a character, translation in place, and the setting.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "../support/guarded_text.h"
#include "nfolio/host.h"
#include "nfolio/services.h"

namespace {

constexpr const char* kWindows1252 = "WINDOWS-1252";

// Translates text into a buffer of capacity bytes; checks that nothing is
// written past it and that the answer is the terminated length.
std::string Translate(std::uint16_t direction, const std::string& text, std::uint16_t capacity) {
    std::vector<char> buffer(capacity + 1u, '#');
    const std::uint16_t written = HostTranslate(
        direction, text.data(), static_cast<std::uint16_t>(text.size()), buffer.data(), capacity);
    EXPECT_EQ(buffer[capacity], '#') << "wrote past the capacity";
    EXPECT_EQ(written, std::strlen(buffer.data()));
    return std::string(buffer.data(), written);
}

class TranslateTest : public ::testing::Test {
  protected:
    void SetUp() override { NfolioSetPlatformCharset(kWindows1252); }
    void TearDown() override { NfolioSetPlatformCharset(nullptr); }
};

struct RoundTripCase {
    const char* host;
    const char* platform;
};

TEST_F(TranslateTest, RoundTripsBetweenUtf8AndWindows1252) {
    const RoundTripCase cases[] = {
        {"plain ASCII", "plain ASCII"},
        {"Gr\xC3\xBC\xC3\x9F"
         "e",
         "Gr\xFC\xDF"
         "e"},
        {"\xE2\x82\xAC 5", "\x80 5"},                // the euro sign
        {"\xE2\x80\x9Cq\xE2\x80\x9D", "\x93q\x94"},  // curly quotes
        {"", ""},
    };
    for (const RoundTripCase& c : cases) {
        SCOPED_TRACE(c.host);
        EXPECT_EQ(Translate(NFOLIO_TRANSLATE_OUT, c.host, 64), c.platform);
        EXPECT_EQ(Translate(NFOLIO_TRANSLATE_IN, c.platform, 64), c.host);
    }
}

TEST_F(TranslateTest, UntranslatableCharactersBecomeOneQuestionMarkEach) {
    // Japanese characters have no place in windows-1252.
    EXPECT_EQ(Translate(NFOLIO_TRANSLATE_OUT,
                        "a\xE6\x97\xA5\xE6\x9C\xAC"
                        "b",
                        64),
              "a??b");
    // A broken UTF-8 sequence and a lone continuation byte.
    EXPECT_EQ(Translate(NFOLIO_TRANSLATE_OUT, "x\xC3(y\x80z", 64), "x?(y?z");
    // 0x81 is not a windows-1252 character.
    EXPECT_EQ(Translate(NFOLIO_TRANSLATE_IN,
                        "a\x81"
                        "b",
                        64),
              "a?b");
}

TEST_F(TranslateTest, CutsAtTheLastWholeCharacterThatFits) {
    // Into UTF-8, "aü" needs 3 bytes; a capacity of 3 leaves room for 2.
    EXPECT_EQ(Translate(NFOLIO_TRANSLATE_IN, "a\xFC", 3), "a");
    EXPECT_EQ(Translate(NFOLIO_TRANSLATE_IN, "a\xFC", 4), "a\xC3\xBC");
    EXPECT_EQ(Translate(NFOLIO_TRANSLATE_IN, "\x80\x80", 6), "\xE2\x82\xAC");
    EXPECT_EQ(Translate(NFOLIO_TRANSLATE_OUT, "abc", 3), "ab");
    EXPECT_EQ(Translate(NFOLIO_TRANSLATE_OUT, "abc", 1), "");

    NfolioSetPlatformCharset("UTF-8");
    EXPECT_EQ(Translate(NFOLIO_TRANSLATE_OUT, "a\xE2\x82\xAC", 4), "a");
    EXPECT_EQ(Translate(NFOLIO_TRANSLATE_OUT, "a\xE2\x82\xAC", 5), "a\xE2\x82\xAC");
}

// With UTF-8 on both sides the runtime copies whole characters itself; it
// must answer what iconv answers (reached here through another name of
// UTF-8) for the same input and room.
TEST_F(TranslateTest, Utf8PlatformTextMatchesIconv) {
    struct Case {
        std::uint16_t direction;
        std::string text;
        std::uint16_t capacity;
        std::string expected;
    };
    const std::vector<Case> cases{
        {NFOLIO_TRANSLATE_OUT,
         "Gr\xC3\xBC\xC3\x9F"
         "e",
         16,
         "Gr\xC3\xBC\xC3\x9F"
         "e"},
        {NFOLIO_TRANSLATE_OUT, "x\xC3(y\x80z", 16, "x?(y?z"},
        {NFOLIO_TRANSLATE_IN,
         "a\xED\xA0\x80"
         "b",
         16, "a???b"},
        {NFOLIO_TRANSLATE_IN,
         "a\xE0\x80\xAF"
         "b",
         16, "a???b"},
        {NFOLIO_TRANSLATE_OUT, "a\xE2\x82", 16, "a?"},
        {NFOLIO_TRANSLATE_OUT,
         "ab\xE2\x82\xAC"
         "c",
         5, "ab"},
        {NFOLIO_TRANSLATE_IN, "\xF0\x9F\x98\x80!", 6, "\xF0\x9F\x98\x80!"},
        {NFOLIO_TRANSLATE_IN, "\xF0\x9F\x98\x80!", 5, "\xF0\x9F\x98\x80"},
    };
    for (const auto& c : cases) {
        NfolioSetPlatformCharset("UTF-8");
        EXPECT_EQ(Translate(c.direction, c.text, c.capacity), c.expected) << c.text;
        NfolioSetPlatformCharset("ISO-10646/UTF8/");
        EXPECT_EQ(Translate(c.direction, c.text, c.capacity), c.expected) << "iconv: " << c.text;
    }
}

// Long texts of mixed pieces translate as their pieces one after another
// would, at every capacity: runs of ASCII and of other characters change
// nothing in what a character becomes or where a cut falls.
TEST_F(TranslateTest, MixedTextsTranslateAsTheirPiecesDo) {
    const std::vector<std::string> hostPieces = {
        "a",     "plain words ",     "\xC3\xBC",          "\xE2\x82\xAC", "\xE3\x81\x82",
        "\xC3(", "\xF0\x9F\x98\x80", std::string(40, 'x')};
    const std::vector<std::string> platformPieces = {
        "b", "more words ", "\xFC", "\x80", "\x81", "\x9D", std::string(33, 'y')};
    std::uint32_t seed = 20261225;
    const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (const auto direction : {NFOLIO_TRANSLATE_OUT, NFOLIO_TRANSLATE_IN}) {
        const auto& pieces = direction == NFOLIO_TRANSLATE_OUT ? hostPieces : platformPieces;
        for (int round = 0; round < 40; ++round) {
            std::string text;
            std::vector<std::string> translated;
            for (int count = 0; count < 60; ++count) {
                const std::string& piece = pieces[(next() >> 8) % pieces.size()];
                text += piece;
                translated.push_back(Translate(direction, piece, 512));
            }
            for (const std::uint16_t capacity : {1, 2, 7, 64, 200, 511, 4096}) {
                std::string expected;
                for (const std::string& piece : translated) {
                    if (expected.size() + piece.size() > capacity - 1u)
                        break;
                    expected += piece;
                }
                // A piece of several characters may be cut inside itself: only
                // compare the texts up to the last whole piece that fits.
                const std::string whole = Translate(direction, text, capacity);
                ASSERT_EQ(whole.substr(0, expected.size()), expected) << text;
                if (capacity == 4096) {
                    ASSERT_EQ(whole, expected) << text;
                }
            }
        }
    }
}

TEST_F(TranslateTest, ZeroCapacityWritesNothing) {
    char buffer[2] = {'#', '#'};
    EXPECT_EQ(HostTranslate(NFOLIO_TRANSLATE_OUT, "abc", 3, buffer, 0), 0);
    EXPECT_EQ(buffer[0], '#');
}

TEST_F(TranslateTest, TranslatesInPlace) {
    char buffer[16] =
        "Gr\xC3\xBC\xC3\x9F"
        "e";
    std::uint16_t written = HostTranslate(NFOLIO_TRANSLATE_OUT, buffer, 7, buffer, sizeof buffer);
    EXPECT_EQ(written, 5);
    EXPECT_STREQ(buffer,
                 "Gr\xFC\xDF"
                 "e");
    // Back again the text grows over its own source.
    written = HostTranslate(NFOLIO_TRANSLATE_IN, buffer, 5, buffer, sizeof buffer);
    EXPECT_EQ(written, 7);
    EXPECT_STREQ(buffer,
                 "Gr\xC3\xBC\xC3\x9F"
                 "e");
    // And in place with too little room, still whole characters.
    written = HostTranslate(NFOLIO_TRANSLATE_IN, "\xFC\xFC\xFC", 3, buffer, 6);
    EXPECT_EQ(written, 4);
    EXPECT_STREQ(buffer, "\xC3\xBC\xC3\xBC");
}

// A text moved back over itself, as the copies a word at a time read every
// word before they write over it: both platform character sets, texts of
// ASCII words with and without a character of two bytes, and room that
// begins from just before the text to two words before it.
TEST_F(TranslateTest, TranslatesIntoRoomThatBeginsBeforeItsText) {
    const std::string texts[] = {
        "row-000001-xxxxxxxxxxxxxxxxxxxxx",
        "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJK",
        "abcdefghijklmnopq\xC3\xBCrstuvwxyz0123456789ABCDEFGHIJK",
    };
    for (const char* charset : {"UTF-8", kWindows1252}) {
        NfolioSetPlatformCharset(charset);
        for (const std::string& text : texts) {
            for (std::size_t back : {1, 3, 7, 8, 9, 16}) {
                SCOPED_TRACE(std::string(charset) + " " + text + " " + std::to_string(back));
                std::vector<char> buffer(back + 2 * text.size() + 1, '#');
                std::memcpy(buffer.data() + back, text.data(), text.size());
                const std::uint16_t written =
                    HostTranslate(NFOLIO_TRANSLATE_IN, buffer.data() + back,
                                  static_cast<std::uint16_t>(text.size()), buffer.data(),
                                  static_cast<std::uint16_t>(buffer.size()));
                EXPECT_EQ(std::string(buffer.data(), written),
                          Translate(NFOLIO_TRANSLATE_IN, text, 128));
            }
        }
    }
}

// Characters of a platform character set that translate the same on their
// own as inside any text, in one direction: with ASCII bytes (the zero byte
// too), a text made of them translates as their translations one after
// another, cut after the last one that fits.
struct CharacterSet {
    const char* charset;
    std::uint16_t direction;
    std::vector<std::string> others;  // beside ASCII: characters, and bytes that are none
};

const CharacterSet kCharacterSets[] = {
    {"UTF-8",
     NFOLIO_TRANSLATE_IN,
     {"\xC3\xBC", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\x80", "\xFF"}},
    {"UTF-8", NFOLIO_TRANSLATE_OUT, {"\xC3\xBC", "\xE6\x97\xA5", "\x80", "\xFF"}},
    {kWindows1252, NFOLIO_TRANSLATE_IN, {"\xFC", "\x80", "\x81"}},
    {kWindows1252, NFOLIO_TRANSLATE_OUT, {"\xC3\xBC", "\xE2\x82\xAC", "\xE6\x97\xA5", "\x80"}},
    {"SHIFT_JIS", NFOLIO_TRANSLATE_IN, {"\x83\xBF", "\x93\xFA", "\xB1"}},
    {"SHIFT_JIS", NFOLIO_TRANSLATE_OUT, {"\xCE\xB1", "\xE6\x97\xA5", "\xEF\xBD\xB1"}},
};

// A text of such characters and what each one translates into on its own.
struct CharacterText {
    std::string text;
    std::vector<std::string> translated;

    void Add(const std::string& character, std::uint16_t direction) {
        text += character;
        char piece[16];
        const std::uint16_t length =
            HostTranslate(direction, character.data(), static_cast<std::uint16_t>(character.size()),
                          piece, sizeof piece);
        translated.emplace_back(piece, length);
    }

    // The translation into capacity bytes: the whole characters that fit.
    std::string At(std::uint16_t capacity) const {
        std::string expected;
        for (const std::string& piece : translated) {
            if (capacity == 0 || expected.size() + piece.size() > capacity - 1u)
                break;
            expected += piece;
        }
        return expected;
    }
};

// Texts that end right before memory that may not be read, at every
// alignment, with ASCII runs of 0 to 40 bytes before and between other
// characters and runs of them, into room of every size, apart from the text, beginning before
// it and beginning inside it: each translation reads nothing past the text,
// writes nothing past its room and answers what the text's characters make
// one by one, whichever character set was in force for the call before.
TEST_F(TranslateTest, TranslatesAsItsCharactersDoWithoutReadingPastTheText) {
    GuardedText guarded;
    ASSERT_TRUE(guarded.Guarded());
    std::uint32_t seed = 20261225;
    const auto next = [&seed] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
    const auto asciiRun = [&next](CharacterText& text, std::size_t length,
                                  std::uint16_t direction) {
        for (std::size_t i = 0; i < length; ++i)
            text.Add(std::string(1, static_cast<char>(next() % 128)), direction);
    };
    std::vector<CharacterText> texts[std::size(kCharacterSets)];
    for (std::size_t set = 0; set < std::size(kCharacterSets); ++set) {
        const CharacterSet& characters = kCharacterSets[set];
        NfolioSetPlatformCharset(characters.charset);
        for (std::size_t ascii = 0; ascii <= 40; ++ascii) {
            for (const std::string& other : characters.others) {
                CharacterText text;
                asciiRun(text, ascii, characters.direction);
                text.Add(other, characters.direction);
                asciiRun(text, next() % 4, characters.direction);
                texts[set].push_back(text);
            }
            CharacterText text;
            asciiRun(text, ascii, characters.direction);
            texts[set].push_back(text);
        }
        for (int round = 0; round < 40; ++round) {
            CharacterText text;
            // Every fourth round with runs of up to 300 other characters.
            for (std::uint32_t piece = next() % 6; piece > 0; --piece) {
                asciiRun(text, next() % 41, characters.direction);
                for (std::uint32_t other = round % 4 == 3 ? next() % 300 : 1; other > 0; --other)
                    text.Add(characters.others[next() % characters.others.size()],
                             characters.direction);
            }
            texts[set].push_back(text);
        }
    }
    std::vector<char> page(guarded.Begin(), guarded.End());
    // Translates the text placed at the page's end into capacity bytes at
    // out, in the same page, and checks the page: the room written as
    // answered, nothing else.
    const auto check = [&](const CharacterSet& characters, const CharacterText& text, char* out,
                           std::uint16_t capacity) {
        const char* source = guarded.PlaceUnterminated(text.text);
        std::copy(guarded.Begin(), guarded.End(), page.begin());
        const std::uint16_t written =
            HostTranslate(characters.direction, source,
                          static_cast<std::uint16_t>(text.text.size()), out, capacity);
        const std::string expected = text.At(capacity);
        ASSERT_EQ(std::string(out, written), expected);
        if (capacity != 0) {
            ASSERT_EQ(out[written], '\0');
        }
        const char* const roomEnd = out + (capacity != 0 ? expected.size() + 1 : 0);
        const auto unchanged = [&](const char* from, const char* to) {
            const auto offset = static_cast<std::size_t>(from - guarded.Begin());
            return from >= to || std::memcmp(from, page.data() + offset, to - from) == 0;
        };
        ASSERT_TRUE(unchanged(guarded.Begin(), out) && unchanged(roomEnd, guarded.End()))
            << "wrote outside its room of " << capacity;
    };
    std::size_t most = 0;
    for (const auto& setTexts : texts)
        most = std::max(most, setTexts.size());
    for (std::size_t index = 0; index < most; ++index) {
        for (std::size_t set = 0; set < std::size(kCharacterSets); ++set) {
            if (index >= texts[set].size())
                continue;
            const CharacterSet& characters = kCharacterSets[set];
            const CharacterText& text = texts[set][index];
            // Another character set was in force for the last call.
            NfolioSetPlatformCharset(characters.charset);
            const std::size_t length = text.text.size();
            const std::size_t whole = text.At(4096).size();
            SCOPED_TRACE(std::string(characters.charset) + " " +
                         (characters.direction == NFOLIO_TRANSLATE_IN ? "in" : "out") + " \"" +
                         text.text + "\"");
            char* const source = guarded.End() - length;
            // Every room for a short text, rooms a few bytes apart for a long one.
            for (std::uint16_t capacity = 0; capacity <= whole + 2;
                 capacity += whole < 128 || capacity < 64 ? 1 : 1 + next() % 9)
                check(characters, text, guarded.Begin(), capacity);
            check(characters, text, guarded.Begin(), static_cast<std::uint16_t>(whole));
            // Room that begins at the text or before it (up to the page's
            // end, and less), and room that begins inside it.
            for (const std::size_t back : {0, 1, 7, 8, 9, 16, 17, 40}) {
                const auto room = static_cast<std::uint16_t>(back + length);
                check(characters, text, source - back, room);
                check(characters, text, source - back,
                      static_cast<std::uint16_t>(next() % (room + 1u)));
            }
            for (std::size_t into = 1; into < length; into += 1 + next() % 5)
                check(characters, text, source + into, static_cast<std::uint16_t>(length - into));
        }
    }
}

// Translations from several threads at once, the first ones while the
// setting is still unread, beside a thread that changes it: ASCII text is
// itself in every character set used here. The thread sanitizer build
// (scripts/test-threads.sh) runs this case too.
TEST_F(TranslateTest, ThreadsTranslateAtOnceWhileTheSettingIsReadAndChanged) {
    const std::string text = "plain text of thirty-two bytes..";
    for (int round = 0; round < 10; ++round) {
        NfolioSetPlatformCharset(nullptr);
        std::atomic<bool> go{false};
        std::atomic<int> wrong{0};
        const auto translate = [&](std::uint16_t direction) {
            while (!go.load())
                std::this_thread::yield();
            for (int call = 0; call < 200; ++call) {
                char out[64];
                const std::uint16_t written =
                    HostTranslate(direction, text.data(), static_cast<std::uint16_t>(text.size()),
                                  out, sizeof out);
                wrong += std::string(out, written) != text;
            }
        };
        std::vector<std::thread> threads;
        for (int thread = 0; thread < 8; ++thread)
            threads.emplace_back(translate,
                                 thread % 2 != 0 ? NFOLIO_TRANSLATE_IN : NFOLIO_TRANSLATE_OUT);
        threads.emplace_back([&go] {
            while (!go.load())
                std::this_thread::yield();
            for (int change = 0; change < 50; ++change)
                NfolioSetPlatformCharset(change % 2 != 0 ? kWindows1252 : "UTF-8");
        });
        go = true;
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_EQ(wrong.load(), 0);
    }
}

TEST_F(TranslateTest, CharsetComesFromTheSettingUnlessOverridden) {
    ASSERT_EQ(setenv("SQLGATE_PLATFORM_CHARSET", kWindows1252, 1), 0);
    NfolioSetPlatformCharset(nullptr);
    EXPECT_EQ(Translate(NFOLIO_TRANSLATE_OUT, "\xC3\xBC", 8), "\xFC");
    NfolioSetPlatformCharset("UTF-8");
    EXPECT_EQ(Translate(NFOLIO_TRANSLATE_OUT, "\xC3\xBC", 8), "\xC3\xBC");
    // The setting is read once: a change takes effect on the next reset.
    ASSERT_EQ(unsetenv("SQLGATE_PLATFORM_CHARSET"), 0);
    NfolioSetPlatformCharset(nullptr);
    EXPECT_EQ(Translate(NFOLIO_TRANSLATE_OUT, "\xC3\xBC", 8), "\xC3\xBC") << "default is UTF-8";
    EXPECT_EQ(Translate(NFOLIO_TRANSLATE_IN, "\xFC", 8), "?") << "UTF-8 still checks its input";
}

TEST_F(TranslateTest, UnknownCharsetTranslatesAsUtf8) {
    NfolioSetPlatformCharset("NO-SUCH-CHARSET");
    EXPECT_EQ(Translate(NFOLIO_TRANSLATE_OUT, "\xC3\xBC", 8), "\xC3\xBC");
    EXPECT_EQ(Translate(NFOLIO_TRANSLATE_IN, "\xC3\xBC", 8), "\xC3\xBC");
}

}  // namespace
