// The readers of text parameters: what each outcome leaves in the buffer,
// and that nothing is written past the buffer's size.
#include "sqlgate/params/text_readers.h"

#include <optional>
#include <string>
#include <vector>

#include "driver_test.h"
#include "nfolio/host.h"
#include "param_values.h"

namespace {

using nfolio::Bytes;
using nfolio::NumberRangeValue;
using nfolio::NumberValue;
using nfolio::TextListValue;
using nfolio::TextValue;
using nfolio::TimeRangeValue;
using nfolio::TimeValue;

// None of the expected texts contains this character, so finding it means that the byte was not
// written.
constexpr char kUntouched = '#';
constexpr std::size_t kGuard = 8;

struct ReaderCase {
    const char* name;
    Bytes value;
    // The size passed to the reader, terminating zero included: 5 holds four characters.
    std::uint16_t size;
    std::uint16_t status;
    std::optional<std::string> text;  // nullopt: the buffer keeps its old bytes
};

// A buffer of size bytes and a guard after it, all filled with kUntouched.
class ReaderBuffer {
  public:
    explicit ReaderBuffer(std::uint16_t size) : size_(size), bytes_(size + kGuard, kUntouched) {}
    char* data() { return bytes_.data(); }
    // The guard is checked for every outcome. When a text is expected, only the bytes up to its
    // zero are compared, so the rest of the buffer may hold anything; without one, each byte must
    // be as it was.
    void Expect(const std::optional<std::string>& text) const {
        for (std::size_t i = size_; i < bytes_.size(); ++i)
            EXPECT_EQ(bytes_[i], kUntouched) << "written past the buffer at " << i;
        if (text.has_value()) {
            EXPECT_EQ(std::string(bytes_.data()), *text);
            return;
        }
        for (std::size_t i = 0; i < size_; ++i)
            ASSERT_EQ(bytes_[i], kUntouched) << "buffer touched at " << i;
    }

  private:
    std::uint16_t size_;
    std::vector<char> bytes_;
};

class TextReaderTest : public DriverTest {};

// A result of 127 keeps the part that fitted, in whole entries: "ab" and "cd" need 6 bytes, so
// size 5 leaves "ab:" and size 3, with no room for the separator, leaves "ab". The separator goes
// in only if two more bytes are free after it: with 254 characters in 256 bytes it is refused,
// although it and the zero would just fit. A result of 122 leaves the buffer untouched, even when
// the zero byte is in the last entry, so entries must be checked before copying starts.
std::vector<ReaderCase> JoinedCases() {
    const std::string long254(254, 'x');
    return {
        {"TwoEntriesFit", TextListValue({"ab", "cd"}), 6, 0, "ab:cd"},
        {"SecondEntryOverflows", TextListValue({"ab", "cd"}), 5, 127, "ab:"},
        {"NoRoomForSeparator", TextListValue({"ab", "cd"}), 3, 127, "ab"},
        {"FirstEntryOverflows", TextListValue({"abcdef", "x"}), 4, 127, ""},
        {"EntryOfSizeMinusOneFits", TextValue("abcd"), 5, 0, "abcd"},
        {"EntryOfSizeOverflows", TextValue("abcde"), 5, 127, ""},
        {"SeparatorBeforeEmptyEntryNeedsTwo", TextListValue({long254, ""}), 256, 127, long254},
        {"EmptyEntriesKeepSeparators", TextListValue({"a", "", "b"}), 10, 0, "a::b"},
        {"SingleTextLikeOneEntryList", TextValue("xy"), 10, 0, "xy"},
        {"EmptyText", TextValue(""), 4, 0, ""},
        {"ListWithoutEntries", TextListValue({}), 10, 122, std::nullopt},
        {"Number", NumberValue(1), 10, 122, std::nullopt},
        {"NumberRange", NumberRangeValue({1, 2}), 10, 122, std::nullopt},
        {"Time", TimeValue({}), 10, 122, std::nullopt},
        {"TimeRange", TimeRangeValue({{}}), 10, 122, std::nullopt},
        // A zero byte in any entry is refused, never read as the text's end.
        {"ZeroByteInFirst", TextListValue({std::string("a\0b", 3), "cd"}), 10, 122, std::nullopt},
        {"ZeroByteInLast", TextListValue({"ab", std::string("c\0", 2)}), 10, 122, std::nullopt},
        {"ZeroByteAlone", TextValue(std::string(1, '\0')), 10, 122, std::nullopt},
    };
}

TEST_F(TextReaderTest, JoinedReadByCase) {
    for (const ReaderCase& c : JoinedCases()) {
        SCOPED_TRACE(c.name);
        ReaderBuffer buffer(c.size);
        // false joins all entries with colons; true, in the next test, reads the first one only.
        EXPECT_EQ(ReadTextEntries(Param(c.value), false, c.size, buffer.data()), c.status);
        buffer.Expect(c.text);
    }
}

// Later entries affect neither the size nor the zero-byte check. The 254 characters followed by an
// empty entry, which overflow 256 bytes when joined, succeed here because no separator is needed.
TEST_F(TextReaderTest, FirstOnlyReadByCase) {
    const std::string long254(254, 'x');
    const std::vector<ReaderCase> cases = {
        {"LaterEntriesNotRead", TextListValue({"ab", "toolong"}), 3, 0, "ab"},
        {"LongFirstWithEmptySecond", TextListValue({long254, ""}), 256, 0, long254},
        {"FirstOverflows", TextListValue({"abc", "d"}), 3, 127, ""},
        {"ListWithoutEntries", TextListValue({}), 10, 122, std::nullopt},
        {"Time", TimeValue({}), 10, 122, std::nullopt},
        {"ZeroByteInFirst", TextListValue({std::string("ab\0", 3), "c"}), 10, 122, std::nullopt},
        {"ZeroByteInLaterNotRead", TextListValue({"ab", std::string("\0", 1)}), 10, 0, "ab"},
    };
    for (const ReaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        ReaderBuffer buffer(c.size);
        EXPECT_EQ(ReadTextEntries(Param(c.value), true, c.size, buffer.data()), c.status);
        buffer.Expect(c.text);
    }
}

// An n past the last entry gives status 0 and leaves the buffer alone, so the caller's old content
// stands as the default; an empty entry, by contrast, writes "". A list without entries gives 122
// even for n = 1. Entries before the wanted one must fit as well: "abcdef" in 4 bytes gives 127
// for n = 2, although "x" would fit. Later entries are not measured, and a zero byte matters only
// in the wanted entry.
TEST_F(TextReaderTest, EntryReadByCase) {
    struct EntryCase {
        ReaderCase read;
        // Counted from 1, so 2 asks for the second entry.
        std::uint16_t n;
    };
    const std::vector<EntryCase> cases = {
        {{"SecondOfTwo", TextListValue({"ab", "cd"}), 3, 0, "cd"}, 2},
        {{"PastTheLastLeavesBuffer", TextListValue({"ab", "cd"}), 10, 0, std::nullopt}, 3},
        {{"EarlierEntryTooLong", TextListValue({"abcdef", "x"}), 4, 127, ""}, 2},
        {{"LaterEntryNotTested", TextListValue({"x", "abcdef"}), 4, 0, "x"}, 1},
        {{"EntryOfSizeMinusOneFits", TextListValue({"a", "abcd"}), 5, 0, "abcd"}, 2},
        {{"EntryOfSizeOverflows", TextListValue({"a", "abcde"}), 5, 127, ""}, 2},
        {{"EmptyEntry", TextListValue({"a", "", "b"}), 5, 0, ""}, 2},
        {{"SingleText", TextValue("xy"), 5, 0, "xy"}, 1},
        {{"SingleTextSecondEntry", TextValue("xy"), 5, 0, std::nullopt}, 2},
        {{"ListWithoutEntries", TextListValue({}), 5, 122, std::nullopt}, 1},
        {{"Number", NumberValue(1), 5, 122, std::nullopt}, 1},
        {{"TimeRange", TimeRangeValue({{}}), 5, 122, std::nullopt}, 1},
        {{"ZeroByteInTheEntry", TextListValue({"a", std::string("b\0c", 3)}), 5, 122, std::nullopt},
         2},
        {{"ZeroByteInAnotherEntry", TextListValue({std::string("\0", 1), "b"}), 5, 0, "b"}, 2},
    };
    for (const EntryCase& c : cases) {
        SCOPED_TRACE(c.read.name);
        ReaderBuffer buffer(c.read.size);
        EXPECT_EQ(ReadTextEntry(Param(c.read.value), c.n, c.read.size, buffer.data()),
                  c.read.status);
        buffer.Expect(c.read.text);
    }
}

}  // namespace
