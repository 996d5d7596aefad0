// Fuzzes the readers and decoders of text parameters: the entry readers into
// fixed buffers, the null option and the query and command options. Each
// result is checked against what the host value holds, and no host handle
// may outlive a run.
#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_values.h"
#include "sqlgate/core/blocks.h"
#include "sqlgate/core/driver_state.h"
#include "sqlgate/params/options.h"
#include "sqlgate/params/text_readers.h"

namespace {

// Filling a buffer with this nonzero byte shows afterwards whether a reader wrote to it, and an
// unwritten buffer cannot pass for a terminated text.
constexpr unsigned char UNTOUCHED = 0x7F;

// Compares without regard to case but only at equal length, so "fail" matches "FAIL" while
// "FAILED" and "DISCARD " with its trailing space do not.
bool SameWord(const std::string& entry, const char* word) {
    const std::size_t length = std::strlen(word);
    if (entry.size() != length)
        return false;
    for (std::size_t i = 0; i < length; ++i) {
        // The casts matter because std::tolower is undefined for negative values, which a plain
        // char above 0x7F can be.
        if (std::tolower(static_cast<unsigned char>(entry[i])) !=
            std::tolower(static_cast<unsigned char>(word[i])))
            return false;
    }
    return true;
}

// A buffer of exactly size bytes, filled with UNTOUCHED.
std::unique_ptr<char[]> NewBuffer(std::uint16_t size) {
    std::unique_ptr<char[]> buffer(new char[size]);
    std::memset(buffer.get(), UNTOUCHED, size);
    return buffer;
}

bool Untouched(const char* buffer, std::uint16_t size) {
    for (std::uint16_t i = 0; i < size; ++i) {
        if (static_cast<unsigned char>(buffer[i]) != UNTOUCHED)
            return false;
    }
    return true;
}

// The length of the text before the first zero byte, or size when the
// buffer holds none.
std::size_t TerminatedLength(const char* buffer, std::uint16_t size) {
    // The search is bounded by size, as strlen would run off a buffer without a terminator.
    const void* zero = std::memchr(buffer, 0, size);
    return zero == nullptr ? size : static_cast<const char*>(zero) - buffer;
}

// Reads text.size() + 1 bytes with no bound of its own, so callers first establish that the text
// is shorter than the buffer.
bool Holds(const char* buffer, const std::string& text) {
    return std::memcmp(buffer, text.data(), text.size()) == 0 && buffer[text.size()] == '\0';
}

bool HoldsZeroByte(const std::string& entry) {
    return entry.find('\0') != std::string::npos;
}

// Expects the entries joined with ":", or just the first one when firstOnly is set. A value that
// is not text, an empty list or a zero byte in an entry to be read must be refused with the buffer
// left as it was.
void CheckJoinedRead(FuzzedDataProvider& input, const HostParam& param, bool isText,
                     const std::vector<std::string>& entries) {
    const auto size = input.ConsumeIntegralInRange<std::uint16_t>(1, 8001);
    const bool firstOnly = input.ConsumeBool();
    auto buffer = NewBuffer(size);
    const DriverStatus status = ReadTextEntries(param, firstOnly, size, buffer.get());
    if (!isText || entries.empty()) {
        FUZZ_CHECK(status == STATUS_INVALID_PARAMETER);
        FUZZ_CHECK(Untouched(buffer.get(), size));
        return;
    }
    // Only entries that will be read count here: with firstOnly set, a zero byte in the second
    // entry does not matter.
    const std::size_t read = firstOnly ? 1 : entries.size();
    if (std::any_of(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(read),
                    HoldsZeroByte)) {
        FUZZ_CHECK(status == STATUS_INVALID_PARAMETER);
        FUZZ_CHECK(Untouched(buffer.get(), size));
        return;
    }
    std::string expected = entries[0];
    for (std::size_t i = 1; !firstOnly && i < entries.size(); ++i)
        expected += ":" + entries[i];
    if (status == STATUS_OK) {
        FUZZ_CHECK(expected.size() < size);
        FUZZ_CHECK(Holds(buffer.get(), expected));
        return;
    }
    FUZZ_CHECK(status == STATUS_TEXT_TOO_LONG);
    // A text that fits exactly may be answered either way: "a:b" with size 4 passes here and under
    // STATUS_OK, while with size 5 only STATUS_OK passes.
    FUZZ_CHECK(expected.size() + 1 >= size);
    const std::size_t kept = TerminatedLength(buffer.get(), size);
    // The cut text must still be terminated and be a prefix of the full one. With the check above,
    // kept cannot exceed expected.size(), which keeps the comparison inside expected.
    FUZZ_CHECK(kept < size);
    FUZZ_CHECK(std::memcmp(buffer.get(), expected.data(), kept) == 0);
}

// Here n counts from 1 and may lie past the last entry, which is no error: the reader answers
// STATUS_OK and writes nothing.
void CheckEntryRead(FuzzedDataProvider& input, const HostParam& param, bool isText,
                    const std::vector<std::string>& entries) {
    const auto size = input.ConsumeIntegralInRange<std::uint16_t>(1, 600);
    const auto n = input.ConsumeIntegralInRange<std::uint16_t>(1, 8);
    auto buffer = NewBuffer(size);
    const DriverStatus status = ReadTextEntry(param, n, size, buffer.get());
    if (!isText || entries.empty()) {
        FUZZ_CHECK(status == STATUS_INVALID_PARAMETER);
        FUZZ_CHECK(Untouched(buffer.get(), size));
        return;
    }
    // Each entry up to the n-th has to fit, not just the wanted one. With size 10, n = 2 and
    // entries of 12 and 3 characters, the answer is STATUS_TEXT_TOO_LONG. This is tested before
    // zero bytes, so length takes precedence.
    for (std::size_t i = 0; i < n && i < entries.size(); ++i) {
        if (entries[i].size() >= size) {
            FUZZ_CHECK(status == STATUS_TEXT_TOO_LONG);
            FUZZ_CHECK(buffer[0] == '\0');
            return;
        }
    }
    // Only the wanted entry is tested for zero bytes; those before it may hold them.
    if (n <= entries.size() && HoldsZeroByte(entries[n - 1])) {
        FUZZ_CHECK(status == STATUS_INVALID_PARAMETER);
        FUZZ_CHECK(Untouched(buffer.get(), size));
        return;
    }
    FUZZ_CHECK(status == STATUS_OK);
    if (n <= entries.size())
        FUZZ_CHECK(Holds(buffer.get(), entries[n - 1]));
    else
        FUZZ_CHECK(Untouched(buffer.get(), size));
}

// The second entry decides the policy: missing or empty means none, FAIL and DISCARD in any case
// are keywords, and other text is itself the replacement.
void CheckNullOption(FuzzedDataProvider& input, const HostParam& param, bool isText,
                     const std::vector<std::string>& entries) {
    constexpr std::uint16_t kinds[] = {NULL_KIND_NUMBER, NULL_KIND_TIME, NULL_KIND_TEXT};
    NullOption option{};
    // The wanted kind is an input to ReadNullOption and has to be set before the call.
    option.wantedKind = input.PickValueInArray(kinds);
    const bool failing = fuzz::MaybeFailAllocations(input);
    const DriverStatus status = ReadNullOption(param, option);
    // Injection ends here so that a failure not yet used up cannot hit the option checks that
    // follow, which do not expect STATUS_NO_MEMORY.
    NfolioFailAllocation(0, 0);
    if (!isText) {
        FUZZ_CHECK(status == STATUS_BAD_NULL_REPLACEMENT);
        FUZZ_CHECK(option.policy == NULL_POLICY_NONE);
        return;
    }
    const std::string second = entries.size() < 2 ? "" : entries[1];
    std::uint16_t policy = NULL_POLICY_REPLACE;
    if (second.empty())
        policy = NULL_POLICY_NONE;
    else if (SameWord(second, "FAIL"))
        policy = NULL_POLICY_FAIL;
    else if (SameWord(second, "DISCARD"))
        policy = NULL_POLICY_DISCARD;
    // These policies must succeed even while injection is on, so decoding them may not depend on
    // an allocation that can fail.
    if (policy != NULL_POLICY_REPLACE) {
        FUZZ_CHECK(status == STATUS_OK);
        FUZZ_CHECK(option.policy == policy);
        return;
    }
    // Whether the text converts to a number or time is not worked out here, so both outcomes pass.
    if (option.wantedKind != NULL_KIND_TEXT) {
        FUZZ_CHECK(status == STATUS_OK || status == STATUS_BAD_NULL_REPLACEMENT);
        return;
    }
    if (status == STATUS_NO_MEMORY) {
        FUZZ_CHECK(failing);
        return;
    }
    FUZZ_CHECK(status == STATUS_OK && option.policy == NULL_POLICY_REPLACE);
    FUZZ_CHECK(option.value.replacement.length == second.size());
    FUZZ_CHECK(std::memcmp(option.value.replacement.text, second.data(), second.size()) == 0);
    // On success the replacement text belongs to the caller, so it is released once the
    // comparisons are done.
    BlockFree(option.value.replacement.text, option.value.replacement.length);
}

// What the option decoders should make of entries: 0 with the flags the
// words set, or 122. words holds the two keywords of each flag's slot in
// order (a slot of two words takes at most one of them), with the value each
// sets.
struct OptionWord {
    const char* word;
    // Index into the two-element slots array, so 0 or 1.
    int slot;
    // Must not be 0, which ExpectedOptions takes to mean that the slot is still free.
    int value;
};

// An empty list is valid and leaves both slots 0, unlike in the entry readers. After a refusal
// slots may be partly filled, so they count only with STATUS_OK.
DriverStatus ExpectedOptions(const std::vector<std::string>& entries,
                             const std::vector<OptionWord>& words, int slots[2]) {
    slots[0] = slots[1] = 0;
    // Empty entries count towards this limit, so three empty ones are refused.
    if (entries.size() > 2)
        return STATUS_INVALID_PARAMETER;
    for (const std::string& entry : entries) {
        if (entry.empty())
            continue;
        const OptionWord* found = nullptr;
        for (const OptionWord& word : words) {
            if (SameWord(entry, word.word)) {
                found = &word;
                break;
            }
        }
        // Refuses unknown words, repeats and two words for one slot: after ASCENDING has set slot
        // 1 to 1, DESCENDING finds it taken.
        if (found == nullptr || slots[found->slot] != 0)
            return STATUS_INVALID_PARAMETER;
        slots[found->slot] = found->value;
    }
    return STATUS_OK;
}

// The order of the words is free: "DESCENDING", "DISTINCT" gives slots {1, -1}, hence distinct 1
// and sortOrder -1.
void CheckQueryOptions(const HostParam& param, bool isText,
                       const std::vector<std::string>& entries) {
    QueryOptions options;
    const DriverStatus status = ReadQueryOptions(param, options);
    // Stays unset for values that are not text; it is read only after STATUS_OK, which the check
    // on expected rules out for them.
    int slots[2];
    const DriverStatus expected =
        isText
            ? ExpectedOptions(
                  entries, {{"DISTINCT", 0, 1}, {"ASCENDING", 1, 1}, {"DESCENDING", 1, -1}}, slots)
            : STATUS_INVALID_PARAMETER;
    FUZZ_CHECK(status == expected);
    if (status == STATUS_OK)
        FUZZ_CHECK(options.distinct == slots[0] && options.sortOrder == slots[1]);
}

// Each word has its own slot here, so UPDATE and CREDITS may be given together.
void CheckCommandOptions(const HostParam& param, bool isText,
                         const std::vector<std::string>& entries) {
    CommandOptions options;
    const DriverStatus status = ReadCommandOptions(param, options);
    int slots[2];
    const DriverStatus expected =
        isText ? ExpectedOptions(entries, {{"UPDATE", 0, 1}, {"CREDITS", 1, 1}}, slots)
               : STATUS_INVALID_PARAMETER;
    FUZZ_CHECK(status == expected);
    if (status == STATUS_OK)
        FUZZ_CHECK(options.update == slots[0] && options.credits == slots[1]);
}

// The kind is in the first two bytes, low byte first. An empty text list is still a text kind,
// which is why the entry readers' checks also test entries.empty().
bool IsTextKind(const nfolio::Bytes& value) {
    const auto type = static_cast<std::uint16_t>(value[0] | (value[1] << 8));
    return type == nfolio::kText || type == nfolio::kTextList;
}

}  // namespace

// libFuzzer calls this once before the first input. A null name makes dlopen return a handle to
// the main program, which stays open for all runs.
extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    // The keywords come from the catalogue in this program's resources.
    Driver().driverModule = dlopen(nullptr, RTLD_NOW);
    return 0;
}

// One host value goes through all five checks. The first three also draw sizes and choices from
// the input, so changing what one consumes changes what saved inputs mean for those after it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    // Six entries of 400 characters join to at most 2405, well inside the 8001-byte limit on
    // buffers, so both fitting and cut texts occur.
    const nfolio::Bytes bytes = fuzz::TextParameter(input, 6, 400);
    const fuzz::ExactValue value(bytes);
    // Points into value, which therefore has to outlive the checks.
    const HostParam param{value.size(), value.data()};
    const bool isText = IsTextKind(bytes);
    const std::vector<std::string> entries = fuzz::EntriesOf(bytes);

    CheckJoinedRead(input, param, isText, entries);
    CheckEntryRead(input, param, isText, entries);
    CheckNullOption(input, param, isText, entries);
    CheckQueryOptions(param, isText, entries);
    CheckCommandOptions(param, isText, entries);
    FUZZ_CHECK(NfolioLiveHandles() == 0);
    return 0;
}
