// The option keywords in text parameters. Each keyword is loaded from the
// catalogue before every comparison, so a translated catalogue localises
// the words; the built-in text stands in for an entry that loads empty.
#include "options.h"

#include "../core/blocks.h"
#include "../messages/catalogue.h"
#include "request_limits.h"

namespace {

// Answers whether entry, as stored, is the keyword: the same length and
// equal by the host's comparison.
bool Matches(const TextEntry& entry, const OptionWord& keyword) {
    char text[KEYWORD_TEXT_SIZE];
    if (CatalogueText(keyword.number, text, KEYWORD_TEXT_SIZE) == 0)
        HostTextCopy(text, keyword.builtIn);
    const std::uint16_t length = HostTextLength(text);
    return entry.length == length && HostTextCompareN(text, entry.text, length) == 0;
}

// Sets flag to value unless a word already set it; answers false then.
template <typename Flag>
bool SetOnce(Flag& flag, Flag value) {
    if (flag != 0)
        return false;
    flag = value;
    return true;
}

// 0 when the host converted the whole replacement, else 159.
DriverStatus ConversionStatus(std::uint16_t hostStatus) {
    return hostStatus == 0 ? STATUS_OK : STATUS_BAD_NULL_REPLACEMENT;
}

// Copies a replacement text into a new block of exactly its length, which
// the caller frees: 0 or 121.
DriverStatus CopyReplacementText(const TextEntry& entry, NullOption& option) {
    auto* block = static_cast<char*>(BlockAlloc(entry.length));
    if (block == nullptr)
        return STATUS_NO_MEMORY;
    HostMemCopy(block, entry.text, entry.length);
    option.value.replacement.text = block;
    option.value.replacement.length = entry.length;
    return STATUS_OK;
}

// Converts a replacement entry (not empty) into option's value by its
// wanted kind: 0, 121 or 159.
DriverStatus ReadReplacement(const TextEntry& entry, NullOption& option) {
    const char* text = entry.text;
    switch (option.wantedKind) {
        case NULL_KIND_NUMBER:
            return ConversionStatus(
                HostTextToNumber(nullptr, nullptr, &text, entry.length, &option.value.number));
        case NULL_KIND_TIME:
            return ConversionStatus(
                HostTextToTime(nullptr, nullptr, &text, entry.length, &option.value.time));
        case NULL_KIND_TEXT:
            return CopyReplacementText(entry, option);
        default:
            return STATUS_BAD_NULL_REPLACEMENT;
    }
}

// Walks the words of an options parameter (a text, or a list of at most
// two entries, empty entries skipped) through apply, which answers false
// for a word it refuses: 0 or 122.
template <typename Options, typename Apply>
DriverStatus ReadOptionWords(const HostParam& param, Options& options, Apply apply) {
    options = {};
    TextEntries entries;
    if (!OpenTextEntries(param, entries) || entries.count > MAX_OPTION_ENTRIES)
        return STATUS_INVALID_PARAMETER;
    while (entries.count > 0) {
        const TextEntry entry = NextTextEntry(entries);
        if (entry.length != 0 && !apply(entry, options))
            return STATUS_INVALID_PARAMETER;
    }
    return STATUS_OK;
}

bool ApplyQueryWord(const TextEntry& entry, QueryOptions& options) {
    if (Matches(entry, WORD_DISTINCT))
        return SetOnce<std::uint16_t>(options.distinct, 1);
    if (Matches(entry, WORD_ASCENDING))
        return SetOnce<std::int16_t>(options.sortOrder, 1);
    if (Matches(entry, WORD_DESCENDING))
        return SetOnce<std::int16_t>(options.sortOrder, -1);
    return false;
}

bool ApplyCommandWord(const TextEntry& entry, CommandOptions& options) {
    if (Matches(entry, WORD_UPDATE))
        return SetOnce<std::uint16_t>(options.update, 1);
    if (Matches(entry, WORD_CREDITS))
        return SetOnce<std::uint16_t>(options.credits, 1);
    return false;
}

}  // namespace

NullWord ReadNullWord(const HostParam& param) {
    TextEntries entries;
    if (!OpenTextEntries(param, entries))
        return {STATUS_BAD_NULL_REPLACEMENT, {nullptr, 0}};
    if (entries.count < 2)
        return {};
    NextTextEntry(entries);
    return {STATUS_OK, NextTextEntry(entries)};
}

DriverStatus DecodeNullOption(const NullWord& word, NullOption& option) {
    if (word.status != STATUS_OK)
        return word.status;
    option.policy = NULL_POLICY_NONE;
    const TextEntry& entry = word.entry;
    if (entry.length == 0)
        return STATUS_OK;
    if (Matches(entry, WORD_FAIL)) {
        option.policy = NULL_POLICY_FAIL;
        return STATUS_OK;
    }
    if (Matches(entry, WORD_DISCARD)) {
        option.policy = NULL_POLICY_DISCARD;
        return STATUS_OK;
    }
    option.policy = NULL_POLICY_REPLACE;
    return ReadReplacement(entry, option);
}

DriverStatus ReadNullOption(const HostParam& param, NullOption& option) {
    return DecodeNullOption(ReadNullWord(param), option);
}

DriverStatus ReadQueryOptions(const HostParam& param, QueryOptions& options) {
    return ReadOptionWords(param, options, ApplyQueryWord);
}

DriverStatus ReadCommandOptions(const HostParam& param, CommandOptions& options) {
    return ReadOptionWords(param, options, ApplyCommandWord);
}
