// Result nodes, the marker cuts, the conversion of date and time column
// records, and the two fixed lists, against the real host runtime.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "driver_test.h"
#include "nfolio/host.h"
#include "nfolio/host_values.h"
#include "sqlgate/core/driver_state.h"
#include "sqlgate/platform/data_access.h"
#include "sqlgate/results/column_time.h"
#include "sqlgate/results/fixed_lists.h"
#include "sqlgate/results/result_nodes.h"

namespace {

// The chain's text entries in order: their texts back to back from the
// block's start, their length words from its end.
std::vector<std::string> EntryTexts(const ResultChain& chain) {
    // Nothing separates the texts, so an entry starts where the lengths before it add up to: after
    // a 4-byte first entry, the second begins at byte 4. An empty entry has a length word of 0 and
    // takes no text bytes.
    std::vector<std::string> texts;
    const auto* text = reinterpret_cast<const char*>(chain.bytes);
    for (std::uint32_t index = 0; index < chain.count; ++index) {
        std::uint16_t length = 0;
        // Copied rather than read through a cast pointer, which would need the word to be aligned.
        std::memcpy(&length, LengthWordAt(chain, index), sizeof length);
        texts.emplace_back(text, length);
        text += length;
    }
    return texts;
}

// The list WriteResultList makes of chain, read and released; size
// receives its size.
std::optional<nfolio::List> WrittenList(std::uint16_t listType, const ResultChain& chain,
                                        std::uint32_t& size) {
    // An empty result stands for a failed write as well as for a block ReadList refuses, so
    // callers assert on the list before they look into it. The block is read while it is locked
    // and freed before the list is returned.
    HostHandle handle = 0;
    if (WriteResultList(listType, chain, handle, size) != STATUS_OK)
        return std::nullopt;
    const auto* block = static_cast<const unsigned char*>(HostMemLock(handle));
    std::optional<nfolio::List> list = nfolio::ReadList(block, size);
    HostMemUnlock(handle);
    HostMemFree(handle);
    return list;
}

// Each test starts with the three-byte marker "...", which a test may replace in the driver's
// state. TearDown releases the chain even when a failed ASSERT leaves the test body early; a test
// that makes a second chain frees that one itself.
class ResultNodesTest : public DriverTest {
  protected:
    void SetUp() override {
        DriverTest::SetUp();
        std::strcpy(Driver().truncationMarker, "...");
    }
    void TearDown() override {
        FreeResultChain(chain);
        DriverTest::TearDown();
    }
    ResultChain chain;
};

// A text of exactly 511 bytes is taken as cut short: its last bytes give way to the marker, 508 of
// its own plus 3. At 510 bytes it stays whole, and an empty text still counts as an entry.
TEST_F(ResultNodesTest, TextNodesKeepFetchOrderAndOnlyFullLengthEntriesGetTheMarker) {
    const std::string long510(510, 'a');
    const std::string long511(511, 'b');
    ASSERT_EQ(AddTextNode("", 0, chain), STATUS_OK);
    ASSERT_EQ(AddTextNode(long510.data(), 510, chain), STATUS_OK);
    ASSERT_EQ(AddTextNode(long511.data(), 511, chain), STATUS_OK);
    EXPECT_EQ(chain.count, 3u);
    EXPECT_EQ(EntryTexts(chain),
              (std::vector<std::string>{"", long510, std::string(508, 'b') + "..."}));
}

// Entries past the first block's size move into a larger one as they come,
// and the list holds them all in order: one block for the chain, whatever
// the number of rows.
TEST_F(ResultNodesTest, EntriesGrowOneBlockAndAreWrittenInOrder) {
    std::vector<std::string> texts;
    // Lengths run from 0 to 36 and letters through the alphabet, so an entry that is lost, swapped
    // or misplaced changes the comparison. The texts come to 7095 bytes, and none is long enough
    // for the marker.
    for (int i = 0; i < 400; ++i)
        texts.push_back(
            std::string(static_cast<std::size_t>(i % 37), static_cast<char>('a' + i % 26)));
    for (const std::string& text : texts)
        ASSERT_EQ(AddTextNode(text.data(), static_cast<std::uint16_t>(text.size()), chain),
                  STATUS_OK);
    // One live handle after the growth means that each outgrown block was released when its
    // entries moved.
    EXPECT_EQ(NfolioLiveHandles(), 1u);
    EXPECT_EQ(EntryTexts(chain), texts);
    std::uint32_t size = 0;
    const std::optional<nfolio::List> list = WrittenList(HV_TEXT_LIST, chain, size);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->texts, texts);

    ResultChain values;
    std::vector<double> numbers;
    for (int i = 0; i < 300; ++i) {
        // Halves are exact in a double, so the numbers can be compared for equality at the end.
        const double number = i * 0.5;
        unsigned char value[8];
        std::memcpy(value, &number, sizeof value);
        ASSERT_EQ(AddValueNode(value, values), STATUS_OK);
        numbers.push_back(number);
    }
    const std::optional<nfolio::List> numberList = WrittenList(HV_NUMBER_RANGE, values, size);
    // Freed before the ASSERT below, which could leave the test; the fixture releases only its own
    // chain.
    FreeResultChain(values);
    // Six bytes come before the numbers, then eight for each: 2406 in all.
    EXPECT_EQ(size, 6u + 8u * 300u);
    ASSERT_TRUE(numberList);
    EXPECT_EQ(numberList->numbers, numbers);
}

// A text written where TextRoom points is appended where it stands; the
// room is refused where the block cannot hold it without growing, and such a
// text is copied in as any other.
TEST_F(ResultNodesTest, TextsWrittenIntoTheRoomAreAppendedWhereTheyStand) {
    EXPECT_EQ(TextRoom(chain, 16), nullptr) << "no block yet";
    ASSERT_EQ(AddTextNode("first", 5, chain), STATUS_OK);
    std::vector<std::string> texts{"first"};
    int inPlace = 0;
    int copied = 0;
    for (int i = 0; i < 300; ++i) {
        // At most 29 bytes (four, three digits and 22 fillers), so the text fits the 64 asked for.
        const std::string text = "row " + std::to_string(i) + std::string(i % 23, 'r');
        const auto length = static_cast<std::uint16_t>(text.size());
        // Asked for anew in each round, since an append may move the entries to another block and
        // leave an earlier pointer stale.
        char* room = TextRoom(chain, 64);
        if (room != nullptr) {
            std::memcpy(room, text.data(), text.size());
            ASSERT_EQ(AddTextNode(room, length, chain), STATUS_OK);
            ++inPlace;
        } else {
            // This append may grow the block, after which later rounds can find room again.
            ASSERT_EQ(AddTextNode(text.data(), length, chain), STATUS_OK);
            ++copied;
        }
        texts.push_back(text);
    }
    // Both ways must have been taken, or the comparison below would say nothing about one of them.
    EXPECT_GT(inPlace, 0);
    EXPECT_GT(copied, 0);
    EXPECT_EQ(EntryTexts(chain), texts);
    std::uint32_t size = 0;
    const std::optional<nfolio::List> list = WrittenList(HV_TEXT_LIST, chain, size);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->texts, texts);
}

// With a two-byte marker, 509 bytes of the text remain, so the entry is still 511 long.
TEST_F(ResultNodesTest, MarkerLengthIsTakenFromTheMarker) {
    std::strcpy(Driver().truncationMarker, "~|");
    const std::string text(511, 'c');
    ASSERT_EQ(AddTextNode(text.data(), 511, chain), STATUS_OK);
    EXPECT_EQ(EntryTexts(chain), (std::vector<std::string>{std::string(509, 'c') + "~|"}));

    // AddTextNode leaves a text of 600 bytes whole; only CutFirstEntry brings it down to 511 with
    // the marker.
    const std::string first(600, 'd');
    ResultChain other;
    ASSERT_EQ(AddTextNode(first.data(), 600, other), STATUS_OK);
    CutFirstEntry(other);
    EXPECT_EQ(EntryTexts(other), (std::vector<std::string>{std::string(509, 'd') + "~|"}));
    FreeResultChain(other);
}

// The cut entry keeps bytes 0 to 507, so X stays and Y is the first byte the marker overwrites.
// The entry grows from 509 to 511 bytes, and the text appended next shows that the end of the
// texts moved with it.
TEST_F(ResultNodesTest, CutFirstEntryKeepsTheLeadingBytesAndEndsWithTheMarker) {
    std::string text(509, 'e');
    text[507] = 'X';
    text[508] = 'Y';
    ASSERT_EQ(AddTextNode(text.data(), 509, chain), STATUS_OK);
    CutFirstEntry(chain);
    ASSERT_EQ(AddTextNode("next", 4, chain), STATUS_OK);
    EXPECT_EQ(EntryTexts(chain),
              (std::vector<std::string>{std::string(507, 'e') + "X...", "next"}));
}

TEST_F(ResultNodesTest, FailedAllocationsAppendNothingAndLeaveNothingBehind) {
    ASSERT_EQ(AddTextNode("kept", 4, chain), STATUS_OK);
    // The first block is full: the next entry needs a larger one.
    const std::string filler(1000, 'f');
    ASSERT_EQ(AddTextNode(filler.data(), 1000, chain), STATUS_OK);
    const std::uint32_t liveBefore = NfolioLiveHandles();
    // Makes the next allocation fail; the call with 0 switches that off again before anything else
    // needs memory.
    NfolioFailAllocation(1, 0);
    EXPECT_EQ(AddTextNode(filler.data(), 1000, chain), STATUS_NO_MEMORY);
    NfolioFailAllocation(0, 0);
    // The same count means the old block is still held and no half-made one was left beside it.
    EXPECT_EQ(NfolioLiveHandles(), liveBefore);
    EXPECT_EQ(EntryTexts(chain), (std::vector<std::string>{"kept", filler}));

    const unsigned char value[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ResultChain values;
    NfolioFailAllocation(1, 0);
    EXPECT_EQ(AddValueNode(value, values), STATUS_NO_MEMORY);
    NfolioFailAllocation(0, 0);
    // A chain whose very first allocation fails stays as it was made, without a block, so there is
    // nothing to free.
    EXPECT_EQ(values.count, 0u);
    EXPECT_EQ(values.bytes, nullptr);
}

TEST_F(ResultNodesTest, FillWithMarkerCharWritesExactlyCountBytes) {
    char buffer[8] = "abcdefg";
    // Writes positions 2 to 4 only; the f after them shows that no terminating zero is added.
    FillWithMarkerChar(buffer + 2, '.', 3);
    EXPECT_STREQ(buffer, "ab...fg");
    FillWithMarkerChar(buffer, '#', 0);
    EXPECT_STREQ(buffer, "ab...fg");
}

// A column record as the data-access library delivers it: 16-bit fields.
std::vector<unsigned char> TimeRecord(const std::vector<std::int16_t>& fields) {
    // Low byte first: 2021, which is 0x07E5, becomes E5 07.
    std::vector<unsigned char> record;
    for (std::int16_t field : fields) {
        record.push_back(static_cast<unsigned char>(field & 0xFF));
        record.push_back(static_cast<unsigned char>((field >> 8) & 0xFF));
    }
    return record;
}

// A year or hour of -1 stands for a missing date or time part, as the date-only and time-only
// cases below use it.
nfolio::Time MakeTime(int year, int month, int day, int hour, int minute, int second) {
    nfolio::Time time;
    NfolioMakeTime(year, month, day, hour, minute, second, time.data());
    return time;
}

// The type code decides how many fields a record has: three for a date or a time, six for both
// together. The expected time is not looked at when the status is an error.
struct ColumnTimeCase {
    const char* name;
    std::uint16_t typeCode;
    std::vector<std::int16_t> fields;
    DriverStatus status;
    nfolio::Time expected;
};

class ColumnTimeTest : public DriverTest {};

TEST_F(ColumnTimeTest, RecordsBecomeHostTimesOrConversionErrors) {
    const std::vector<ColumnTimeCase> cases = {
        {"date", COLUMN_DATE, {2021, 3, 4}, STATUS_OK, MakeTime(2021, 3, 4, -1, 0, 0)},
        {"date and time, seconds in four digits",
         COLUMN_TIMESTAMP,
         {2021, 3, 4, 5, 6, 3},
         STATUS_OK,
         MakeTime(2021, 3, 4, 5, 6, 3)},
        {"last second of a day",
         COLUMN_TIMESTAMP,
         {1999, 12, 31, 23, 59, 59},
         STATUS_OK,
         MakeTime(1999, 12, 31, 23, 59, 59)},
        {"time", COLUMN_TIME, {23, 59, 58}, STATUS_OK, MakeTime(-1, 0, 0, 23, 59, 58)},
        {"month 13", COLUMN_DATE, {2021, 13, 1}, STATUS_CONVERSION_FAILED, {}},
        {"hour 24", COLUMN_TIME, {24, 0, 0}, STATUS_CONVERSION_FAILED, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto record = TimeRecord(c.fields);
        HostTime time{};
        EXPECT_EQ(ColumnTimeToHostTime(record.data(), time, c.typeCode), c.status);
        if (c.status == STATUS_OK) {
            EXPECT_EQ(std::memcmp(time.bytes, c.expected.data(), 8), 0);
        }
    }
}

class FixedListsTest : public DriverTest {};

TEST_F(FixedListsTest, EmptyTextListIsTypeWordAndZeroCount) {
    HostHandle handle = 0;
    std::uint32_t size = 0;
    ASSERT_EQ(WriteEmptyTextList(handle, size), STATUS_OK);
    ASSERT_EQ(size, 4u);
    // The type word 0x0501 is stored low byte first, followed by a 16-bit count.
    EXPECT_EQ(TakeResultBlock(handle, size), (nfolio::Bytes{0x01, 0x05, 0x00, 0x00}));
}

TEST_F(FixedListsTest, ContributorListHoldsEighteenPlainEntries) {
    HostHandle handle = 0;
    std::uint32_t size = 0;
    ASSERT_EQ(WriteContributorList(handle, size), STATUS_OK);
    const nfolio::Bytes bytes = TakeResultBlock(handle, size);
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(bytes[0], 0x01);
    EXPECT_EQ(bytes[1], 0x05);
    EXPECT_EQ(bytes[2], 18);
    EXPECT_EQ(bytes[3], 0);

    const auto list = nfolio::ReadList(bytes.data(), bytes.size());
    ASSERT_TRUE(list.has_value());
    ASSERT_EQ(list->texts.size(), 18u);
    // Four bytes for type and count, then each text with its two-byte length: "Driver interface"
    // adds 16 + 2.
    std::uint32_t expectedSize = 4;
    for (const auto& text : list->texts) {
        SCOPED_TRACE(text);
        expectedSize += static_cast<std::uint32_t>(text.size()) + 2;
        EXPECT_GE(text.size(), 11u);
        EXPECT_LE(text.size(), 19u);
        for (char character : text) {
            EXPECT_TRUE(character >= ' ' && character <= '~');
        }
    }
    EXPECT_EQ(size, expectedSize);
    EXPECT_EQ(list->texts.front(), "Driver interface");
}

// Fails the first allocation, then the second and so on, until the writer succeeds because it
// makes fewer than that. With two allocations, rounds 1 and 2 fail and round 3 succeeds.
TEST_F(FixedListsTest, EveryFailedAllocationLeavesBothOutputsZeroAndNoBlock) {
    struct Writer {
        const char* name;
        DriverStatus (*write)(HostHandle&, std::uint32_t&);
    };
    for (const Writer& writer :
         {Writer{"empty", &WriteEmptyTextList}, Writer{"contributors", &WriteContributorList}}) {
        SCOPED_TRACE(writer.name);
        DriverStatus status = STATUS_NO_MEMORY;
        std::uint32_t failing = 1;
        for (; status == STATUS_NO_MEMORY; ++failing) {
            SCOPED_TRACE(failing);
            // Preset to a value other than zero, so the zeros expected below must have been
            // written by the failing call.
            HostHandle handle = 77;
            std::uint32_t size = 77;
            NfolioFailAllocation(failing, 0);
            status = writer.write(handle, size);
            NfolioFailAllocation(0, 0);
            if (status == STATUS_OK) {
                TakeResultBlock(handle, size);
                break;
            }
            EXPECT_EQ(status, STATUS_NO_MEMORY);
            EXPECT_EQ(handle, 0u);
            EXPECT_EQ(size, 0u);
            // Also covers blocks the writer had obtained before the allocation that failed.
            EXPECT_EQ(NfolioLiveHandles(), 0u);
        }
        // A writer that succeeds in the first round leaves this at 1, which would mean no failure
        // was ever tried.
        EXPECT_GT(failing, 1u);
    }
}

}  // namespace
