// Reads the first column of an executed statement row by row and writes it
// into one host list: null handling, the 43000-byte list limit, the 511-byte
// text limit with its marker, and the warnings that tell the user of each.
#include "fetch_result_list.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "../core/access_calls.h"
#include "../core/access_objects.h"
#include "../core/blocks.h"
#include "../core/driver_state.h"
#include "../messages/catalogue.h"
#include "../messages/reporting.h"
#include "../params/options.h"
#include "column_time.h"
#include "result_nodes.h"

namespace {

// A value is fetched as a text of at most a list entry's length.
inline constexpr std::uint32_t FETCH_BUFFER_SIZE = RESULT_TEXT_LIMIT;
inline constexpr std::uint16_t TRANSLATION_BUFFER_SIZE = 521;
inline constexpr std::uint32_t FETCH_COLUMN = 1;
// Rows whose texts the library hands out in one call, as many as it holds
// in one block.
inline constexpr std::uint32_t PEEKED_ROWS = 256;
inline constexpr const char* DEFAULT_TRUNCATION_MARKER = "...";

// What a column's type code makes of the list.
struct ColumnKind {
    std::uint16_t listType;    // 0 when the host has no list for the type
    std::uint16_t wantedKind;  // of a null replacement
};

ColumnKind ColumnKindFor(std::uint32_t typeCode) {
    switch (typeCode) {
        case COLUMN_TEXT:
            return {HV_TEXT_LIST, NULL_KIND_TEXT};
        case COLUMN_DECIMAL:
        case COLUMN_INTEGER:
        case COLUMN_SMALL_INTEGER:
        case COLUMN_FLOAT:
        case COLUMN_BIG_INTEGER:
            return {HV_NUMBER_RANGE, NULL_KIND_NUMBER};
        case COLUMN_DATE:
        case COLUMN_TIMESTAMP:
        case COLUMN_TIME:
            return {HV_TIME_RANGE, NULL_KIND_TIME};
        default:
            return {0, 0};
    }
}

// The working state of one fetch; zero-initialised.
struct Fetch {
    AccessHandle statement;
    std::uint16_t function;
    std::uint16_t typeCode;
    ColumnKind kind;
    NullOption option;
    ResultChain chain;
    std::uint32_t size;            // of the list the chain would make
    std::uint32_t firstLength;     // of a lookup's long first entry, kept whole for now
    std::uint16_t wholeTextLimit;  // WholeTextLimit with the loaded marker
    bool full;                     // the list limit was reached
    std::int32_t indicator;
    const char* fetched;                        // the row's text, where the library holds it
    std::uint16_t fetchedLength;                // its bytes
    char fetchBuffer[FETCH_BUFFER_SIZE];        // the row's date-time record
    char translation[TRANSLATION_BUFFER_SIZE];  // where the chain has no room for one
};

// The texts of the rows the library hands out at once, with their
// indicators; left unset until it fills them.
struct PeekedRows {
    const char* texts[PEEKED_ROWS];
    std::int32_t indicators[PEEKED_ROWS];
};

bool IsTextList(const Fetch& fetch) {
    return fetch.kind.listType == HV_TEXT_LIST;
}

bool IsBlank(char character) {
    return character == ' ' || (character >= '\t' && character <= '\r');
}

bool IsDigit(char character) {
    return character >= '0' && character <= '9';
}

// The power of ten just above the leading digit of a decimal number text
// (digits, an optional point and digits, an optional exponent): positive
// when the number is 1 or more, else 0 or less.
long DecimalOrder(const char* text) {
    constexpr long EXPONENT_CAP = 1000000;
    while (*text == '0')
        ++text;
    long order = 0;
    for (; IsDigit(*text); ++text)
        ++order;
    if (*text == '.') {
        ++text;
        for (; order == 0 && *text == '0'; ++text)
            --order;
        while (IsDigit(*text))
            ++text;
    }
    if ((*text | 0x20) != 'e')
        return order;
    ++text;
    const bool negative = *text == '-';
    if (*text == '-' || *text == '+')
        ++text;
    long exponent = 0;
    for (; IsDigit(*text); ++text)
        exponent = exponent < EXPONENT_CAP ? exponent * 10 + (*text - '0') : exponent;
    return negative ? order - exponent : order + exponent;
}

// Reads a number text that is wholly a decimal number, whatever the process
// locale: an optional sign, then digits with an optional point and an
// optional exponent, with white space before and after allowed. A number too
// small for a double reads as 0. False for anything else (no number, a
// second sign, trailing characters, the words inf and nan) and for a number
// that is infinite or too large for a double.
bool ReadWholeNumber(const char* text, double& number) {
    number = 0.0;
    while (IsBlank(*text))
        ++text;
    const bool negative = *text == '-';
    if (*text == '-' || *text == '+')
        ++text;
    if (!IsDigit(*text) && !(*text == '.' && IsDigit(text[1])))
        return false;
    double value = 0.0;
    const auto [stop, error] =
        std::from_chars(text, text + std::strlen(text), value, std::chars_format::general);
    const char* end = stop;
    while (IsBlank(*end))
        ++end;
    if (error == std::errc::invalid_argument || *end != '\0')
        return false;
    if (error == std::errc::result_out_of_range) {
        number = negative ? -0.0 : 0.0;
        return DecimalOrder(text) <= 0;
    }
    number = negative ? -value : value;
    return std::isfinite(value);
}

// Sets the fetch form, maps the first column's type and decodes the null
// option for it. 0, 125, 126 or the decoder's status.
DriverStatus PrepareFetch(Fetch& fetch, const NullWord& nullWord) {
    const AccessCalls api = Access();
    api.StatementSetForm(fetch.statement, ACCESS_ALL_COLUMNS, ACCESS_FORM_TEXT);
    std::uint32_t typeCode = 0;
    if (!FirstColumnType(fetch.statement, typeCode))
        return STATUS_NO_SUCH_COLUMN;
    fetch.kind = ColumnKindFor(typeCode);
    if (fetch.kind.listType == 0)
        return STATUS_UNSUPPORTED_TYPE;
    fetch.typeCode = static_cast<std::uint16_t>(typeCode);
    fetch.size = ListHeaderSize(fetch.kind.listType);
    if (fetch.kind.listType == HV_TIME_RANGE)
        api.StatementSetForm(fetch.statement, FETCH_COLUMN, ACCESS_FORM_TIME_RECORD);
    fetch.option.wantedKind = fetch.kind.wantedKind;
    return DecodeNullOption(nullWord, fetch.option);
}

// True when the value was longer than the fetch buffer and the library cut
// it; its indicator is then the value's whole length.
bool FetchWasCut(const Fetch& fetch) {
    return fetch.indicator >= static_cast<std::int32_t>(FETCH_BUFFER_SIZE);
}

// The length of the translation of a cut value without the stand-in of the
// character the cut went through: translation turns the first bytes of a
// character into a '?', which the fetched text itself does not end in.
std::uint16_t WithoutSplitCharacter(const Fetch& fetch, const char* translation,
                                    std::uint16_t fetched, std::uint16_t length) {
    const bool splitCharacter = length > 0 && translation[length - 1] == '?' && fetched > 0 &&
                                fetch.fetched[fetched - 1] != '?';
    return splitCharacter ? static_cast<std::uint16_t>(length - 1) : length;
}

// Translates the fetched text into translation (TRANSLATION_BUFFER_SIZE
// bytes) and answers its length. A translation of RESULT_TEXT_LIMIT bytes or more is made again
// into less room and filled up to RESULT_TEXT_LIMIT with the marker's first
// character, leaving room for the marker; a value the library had to cut is
// made a cut entry of RESULT_TEXT_LIMIT bytes too, whatever its translation's
// length, so that it never passes for a whole one.
std::uint16_t TranslateFetchedText(const Fetch& fetch, char* translation) {
    const std::uint16_t fetched = fetch.fetchedLength;
    const std::uint16_t length =
        HostTranslate(TRANSLATE_IN, fetch.fetched, fetched, translation, TRANSLATION_BUFFER_SIZE);
    if (length >= RESULT_TEXT_LIMIT) {
        const std::uint16_t kept =
            HostTranslate(TRANSLATE_IN, fetch.fetched, fetched, translation, fetch.wholeTextLimit);
        FillWithMarkerChar(translation + kept, Driver().truncationMarker[0],
                           RESULT_TEXT_LIMIT - kept);
        return RESULT_TEXT_LIMIT;
    }
    if (!FetchWasCut(fetch))
        return length;
    return PrepareCutEntry(translation, WithoutSplitCharacter(fetch, translation, fetched, length));
}

// Where a row's text is translated: straight into the chain when its block
// has room for a whole translation, so that the entry needs no copy of its
// own, else the translation buffer.
char* TranslationRoom(Fetch& fetch) {
    char* room = TextRoom(fetch.chain, TRANSLATION_BUFFER_SIZE);
    return room != nullptr ? room : fetch.translation;
}

bool HoldsOneEntry(const Fetch& fetch) {
    return fetch.chain.count == 1;
}

// Cuts a lookup's first entry, kept whole while it was alone, now that a
// further row has come.
void CutLookupFirstEntry(Fetch& fetch) {
    CutFirstEntry(fetch.chain);
    ShowWarning(WARNING_TEXT_TRUNCATED);
    fetch.size = fetch.size - fetch.firstLength + RESULT_TEXT_LIMIT;
    fetch.firstLength = 0;
}

// Adds one row of a text column to the chain, or leaves it out, or sets
// fetch.full when it does not fit. 0, 121 or 158.
DriverStatus TakeTextRow(Fetch& fetch) {
    const bool isNull = fetch.indicator == NULL_INDICATOR;
    // Before the translation, which may go where the cut entry then ends.
    if (HoldsOneEntry(fetch) && fetch.firstLength != 0)
        CutLookupFirstEntry(fetch);
    char* translation = isNull ? fetch.translation : TranslationRoom(fetch);
    std::uint16_t length = isNull ? 0 : TranslateFetchedText(fetch, translation);
    const char* source = translation;
    const bool replaced = isNull && fetch.option.policy == NULL_POLICY_REPLACE;
    if (isNull) {
        if (fetch.option.policy == NULL_POLICY_FAIL)
            return STATUS_NULL_FOUND;
        if (fetch.option.policy == NULL_POLICY_DISCARD) {
            ShowWarning(WARNING_NULLS_DISCARDED);
            return STATUS_OK;
        }
        if (replaced) {
            ShowWarning(WARNING_NULLS_REPLACED);
            source = fetch.option.value.replacement.text;
            length = fetch.option.value.replacement.length;
        }
    }
    if (length > fetch.wholeTextLimit) {
        if (fetch.chain.count != 0 || fetch.function != FN_LOOKUP) {
            ShowWarning(WARNING_TEXT_TRUNCATED);
            if (replaced) {
                length = length < RESULT_TEXT_LIMIT ? length : RESULT_TEXT_LIMIT;
                HostMemCopy(translation, source, length);
                source = translation;
            }
            length = PrepareCutEntry(translation, length);
        } else {
            fetch.firstLength = length;
        }
    }
    if (fetch.size + length + TEXT_ENTRY_LENGTH_SIZE > RESULT_LIST_LIMIT) {
        ShowWarning(WARNING_LIST_TRUNCATED);
        fetch.full = true;
        return STATUS_OK;
    }
    const DriverStatus status = AddTextNode(source, length, fetch.chain);
    if (status != STATUS_OK)
        return status;
    fetch.size += length + TEXT_ENTRY_LENGTH_SIZE;
    return STATUS_OK;
}

// Adds one row of a number or time column to the chain, or leaves it out,
// or sets fetch.full when it does not fit. 0, 121, 128 or 158.
DriverStatus TakeValueRow(Fetch& fetch) {
    const bool isNull = fetch.indicator == NULL_INDICATOR;
    if (isNull) {
        if (fetch.option.policy == NULL_POLICY_FAIL)
            return STATUS_NULL_FOUND;
        if (fetch.option.policy != NULL_POLICY_REPLACE) {
            ShowWarning(WARNING_NULLS_DISCARDED);
            return STATUS_OK;
        }
        ShowWarning(WARNING_NULLS_REPLACED);
    }
    if (fetch.size + VALUE_ENTRY_SIZE > RESULT_LIST_LIMIT) {
        ShowWarning(WARNING_LIST_TRUNCATED);
        fetch.full = true;
        return STATUS_OK;
    }
    unsigned char value[8];
    if (isNull) {
        std::memcpy(value, &fetch.option.value, sizeof value);
    } else if (fetch.kind.listType == HV_NUMBER_RANGE) {
        // A cut number text would read as another number; a text that is not
        // wholly a number is no number at all.
        double number = 0.0;
        if (FetchWasCut(fetch) || !ReadWholeNumber(fetch.fetched, number))
            return STATUS_CONVERSION_FAILED;
        std::memcpy(value, &number, sizeof value);
    } else {
        HostTime time;
        const auto* record = reinterpret_cast<const unsigned char*>(fetch.fetchBuffer);
        if (ColumnTimeToHostTime(record, time, fetch.typeCode) != STATUS_OK)
            return STATUS_CONVERSION_FAILED;
        std::memcpy(value, time.bytes, sizeof value);
    }
    const DriverStatus status = AddValueNode(value, fetch.chain);
    if (status != STATUS_OK)
        return status;
    fetch.size += VALUE_ENTRY_SIZE;
    return STATUS_OK;
}

// Has the library deliver the current row's date-time record into the
// fetch buffer and takes the row. 0, the row's status, or 128 for a value
// the library could not deliver.
DriverStatus TakeTimeRow(Fetch& fetch) {
    fetch.indicator = 0;
    if (Access().StatementGetData(fetch.statement, FETCH_COLUMN, FETCH_BUFFER_SIZE,
                                  fetch.fetchBuffer, &fetch.indicator) != ACCESS_OK)
        return STATUS_CONVERSION_FAILED;
    return TakeValueRow(fetch);
}

// Makes the text the library handed out for row the one to take.
void UsePeekedText(Fetch& fetch, const PeekedRows& peeked, std::uint32_t row) {
    fetch.fetched = peeked.texts[row];
    fetch.indicator = peeked.indicators[row];
    // A value cut to the room holds fewer bytes than its whole length.
    fetch.fetchedLength = fetch.indicator == NULL_INDICATOR ? 0
                          : FetchWasCut(fetch)              ? HostTextLength(fetch.fetched)
                                               : static_cast<std::uint16_t>(fetch.indicator);
}

// Takes the current row and the rows after it that the library hands out
// with it (as many as it holds at once), until the list is full. 0, the
// status of the row that failed, or 128 for a value the library could not
// deliver.
DriverStatus TakePeekedRows(Fetch& fetch, PeekedRows& peeked) {
    std::uint32_t count = 0;
    if (Access().StatementPeekRows(fetch.statement, FETCH_COLUMN, FETCH_BUFFER_SIZE, PEEKED_ROWS,
                                   peeked.texts, peeked.indicators, &count) != ACCESS_OK)
        return STATUS_CONVERSION_FAILED;
    const bool textList = IsTextList(fetch);
    for (std::uint32_t row = 0; row < count; ++row) {
        UsePeekedText(fetch, peeked, row);
        const DriverStatus taken = textList ? TakeTextRow(fetch) : TakeValueRow(fetch);
        if (taken != STATUS_OK || fetch.full)
            return taken;
    }
    return STATUS_OK;
}

// Reads every row from the current one on, until the rows end or the list
// is full. 0 or the status of the row that failed; 128 for a value the
// library could not deliver, 156 for a row the data source failed to deliver.
DriverStatus ReadRows(Fetch& fetch) {
    const AccessCalls api = Access();
    const bool timeList = fetch.kind.listType == HV_TIME_RANGE;
    PeekedRows peeked;
    do {
        const DriverStatus status = timeList ? TakeTimeRow(fetch) : TakePeekedRows(fetch, peeked);
        if (status != STATUS_OK || fetch.full)
            return status;
    } while (api.StatementNextRow(fetch.statement) == ACCESS_OK);
    return RowsFailed(fetch.statement) ? STATUS_EXECUTE_FAILED : STATUS_OK;
}

// Reads the rows, if there are any, and writes the list. 0, or a failure
// with nothing written.
DriverStatus FetchRows(Fetch& fetch, HostHandle& resultHandle, std::uint32_t& resultSize) {
    const AccessCalls api = Access();
    if (api.StatementFirstRow(fetch.statement) == ACCESS_OK) {
        std::uint32_t unused = 0;
        if (api.StatementCheckColumn(fetch.statement, &unused) != ACCESS_OK)
            return STATUS_NO_SUCH_COLUMN;
        const DriverStatus status = ReadRows(fetch);
        if (status != STATUS_OK)
            return status;
    } else if (RowsFailed(fetch.statement)) {
        return STATUS_EXECUTE_FAILED;
    }
    return WriteResultList(fetch.kind.listType, fetch.chain, resultHandle, resultSize);
}

void ReleaseFetch(Fetch& fetch) {
    if (fetch.option.wantedKind == NULL_KIND_TEXT)
        BlockFree(fetch.option.value.replacement.text, fetch.option.value.replacement.length);
    FreeResultChain(fetch.chain);
}

}  // namespace

void LoadTruncationMarker() {
    char* marker = Driver().truncationMarker;
    if (CatalogueText(CATALOGUE_TRUNCATION_MARKER, marker, TRUNCATION_MARKER_SIZE) == 0)
        HostTextCopy(marker, DEFAULT_TRUNCATION_MARKER);
}

DriverStatus FetchResultList(const RequestContext& context, std::uint16_t function,
                             const NullWord& nullWord, HostHandle& resultHandle,
                             std::uint32_t& resultSize) {
    resultHandle = 0;
    resultSize = 0;
    Fetch fetch{};
    fetch.statement = context.statement;
    fetch.function = function;
    fetch.wholeTextLimit = WholeTextLimit();
    DriverStatus status = PrepareFetch(fetch, nullWord);
    if (status == STATUS_OK)
        status = FetchRows(fetch, resultHandle, resultSize);
    ReleaseFetch(fetch);
    if (status != STATUS_OK && !IsReported(status))
        ReportStatus(status);
    return status;
}
