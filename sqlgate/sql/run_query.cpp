// The column and lookup queries: the SELECT statement is written into the
// request's statement buffer from the formula's names, keys and options,
// then prepared, executed and answered through the result assembly.
#include "run_query.h"

#include <cmath>
#include <cstring>

#include "../core/access_calls.h"
#include "../core/access_objects.h"
#include "../core/driver_state.h"
#include "../messages/reporting.h"
#include "../params/key_literals.h"
#include "../params/number_text.h"
#include "../params/options.h"
#include "../params/platform_text.h"
#include "../params/text_readers.h"
#include "../results/fetch_result_list.h"
#include "identifiers.h"

namespace {

// Room for a name as written: quoting it afresh writes at most two
// characters for each one read.
constexpr std::size_t TABLE_TEXT_SIZE = 2 * TABLE_NAME_SIZE;
constexpr std::size_t COLUMN_TEXT_SIZE = 2 * COLUMN_NAME_SIZE;
constexpr std::uint16_t NUMBER_LITERAL_CAPACITY = 41;

// The characters a lookup statement is counted to hold may reach this, and
// no more.
constexpr std::uint32_t STATEMENT_CHARACTERS_LIMIT = 8000;
// The characters counted before the names: "SELECT ", " DISTINCT " (counted
// whether or not it is written), " from ", " WHERE " and " = ".
constexpr std::uint32_t STATEMENT_CHARACTERS_START = 33;

// Positions of the parameters, counted from the fourth.
constexpr std::uint16_t TABLE_PARAM = 0;
constexpr std::uint16_t COLUMN_PARAM = 1;
constexpr std::uint16_t KEY_COLUMN_PARAM = 2;
constexpr std::uint16_t KEYS_PARAM = 3;

constexpr const char* SELECT_WORD = "SELECT ";
constexpr const char* DISTINCT_WORD = " DISTINCT ";
constexpr const char* FROM_WORD = " from ";
constexpr const char* WHERE_WORD = " WHERE ";
constexpr const char* EQUALS_WORD = " = ";
constexpr const char* OR_WORD = " OR ";
constexpr const char* ORDER_BY_WORD = " ORDER BY ";
constexpr const char* ASCENDING_WORD = " ASC";
constexpr const char* DESCENDING_WORD = " DESC";

// The length of the text that TimeToText gives a time of day without a date.
constexpr std::uint32_t TIME_OF_DAY_LENGTH = 8;

// The statement as it grows in the request's buffer; length is its length
// without the terminator, which always follows it.
struct StatementText {
    char* text;
    std::uint32_t length;
};

void Append(StatementText& statement, const char* fragment) {
    HostTextCopy(statement.text + statement.length, fragment);
    statement.length += HostTextLength(fragment);
}

// The fragments around one key's literal and the literal's text between
// them. A text key's body has its single quotes doubled as it is written.
struct Literal {
    const char* open;
    const char* body;
    std::uint32_t bodyLength;     // bytes of body as stored
    std::uint32_t writtenLength;  // bytes of body as written
    bool doubleQuotes;
    const char* close;
};

// One lookup in the making: the key column, the room kept for the sort
// clause, the characters the statement is counted to hold so far, and
// whether the session reads a backslash in a string literal as an ordinary
// character.
struct KeyTerms {
    const char* keyColumn;
    std::uint32_t keyColumnLength;
    std::uint32_t sortClauseLength;
    std::uint32_t characters;
    bool backslashesPlain;
};

// The parameters before the optional options parameter, every one of them
// required with a nonzero length word.
std::uint16_t FixedParameters(std::uint16_t function) {
    return function == FN_LOOKUP ? 4 : 2;
}

DriverStatus CheckParameters(std::uint16_t fixed, std::uint16_t count, const HostParam* params) {
    const auto given = static_cast<std::int16_t>(count);
    if (given < fixed)
        return STATUS_TOO_FEW_PARAMETERS;
    if (given > fixed + 1)
        return STATUS_TOO_MANY_PARAMETERS;
    for (std::uint16_t i = 0; i < fixed; ++i) {
        if (params[i].length == 0)
            return STATUS_INVALID_PARAMETER;
    }
    return STATUS_OK;
}

// Reads the first entry of param, of at most size - 1 characters, and writes
// it into text (2 * size bytes) as the session's system reads it, quoted
// parts in quoting; 122 unless it is an identifier that quoting can write
// whose letters stay letters in the platform character set.
DriverStatus ReadName(const HostParam& param, std::uint16_t size, std::uint32_t quoting,
                      char* text) {
    char name[TABLE_NAME_SIZE];
    const DriverStatus status = ReadTextEntries(param, true, size, name);
    if (status != STATUS_OK)
        return status;
    return NonAsciiStaysNonAscii(name) &&
                   WriteIdentifier(name, quoting, text, 2 * static_cast<std::size_t>(size))
               ? STATUS_OK
               : STATUS_INVALID_PARAMETER;
}

const char* SortDirection(std::int16_t sortOrder) {
    return sortOrder > 0 ? ASCENDING_WORD : DESCENDING_WORD;
}

std::uint32_t SortClauseLength(const char* column, std::int16_t sortOrder) {
    if (sortOrder == 0)
        return 0;
    return static_cast<std::uint32_t>(HostTextLength(ORDER_BY_WORD)) + HostTextLength(column) +
           HostTextLength(SortDirection(sortOrder));
}

void AppendSortClause(StatementText& statement, const char* column, std::int16_t sortOrder) {
    if (sortOrder == 0)
        return;
    Append(statement, ORDER_BY_WORD);
    Append(statement, column);
    Append(statement, SortDirection(sortOrder));
}

std::uint32_t QuoteCount(const char* text, std::uint32_t length) {
    std::uint32_t quotes = 0;
    for (std::uint32_t i = 0; i < length; ++i)
        quotes += text[i] == '\'' ? 1 : 0;
    return quotes;
}

// A literal written as stored, without doubling.
Literal PlainLiteral(const char* open, const char* body, std::uint32_t length, const char* close) {
    return {open, body, length, length, false, close};
}

// The literal of a text key; 122 for a key holding a zero byte, which no
// zero-terminated statement can carry, and for a key whose bytes in the
// platform character set hold a backslash unless the session reads it as an
// ordinary character: as an escape it could end the literal early, whatever
// the doubled quotes.
DriverStatus TextLiteral(const KeyLiteral& key, bool first, bool backslashesPlain,
                         Literal& literal) {
    if (std::memchr(key.text, '\0', key.length) != nullptr)
        return STATUS_INVALID_PARAMETER;
    if (!backslashesPlain && PlatformTextHolds(key.text, key.length, '\\'))
        return STATUS_INVALID_PARAMETER;
    literal = PlainLiteral("'", key.text, key.length, first ? "'" : "' ");
    literal.writtenLength += QuoteCount(key.text, key.length);
    literal.doubleQuotes = true;
    return STATUS_OK;
}

Literal TimeLiteral(const KeyLiteral& key) {
    const std::uint32_t length = HostTextLength(key.text);
    return PlainLiteral(length == TIME_OF_DAY_LENGTH ? "{t '" : "{ts '", key.text, length, "'} ");
}

// The literal of a number key, whose text is written into numberText (at
// least NUMBER_LITERAL_CAPACITY bytes); 122 for a key that is not a finite
// number, which has no SQL literal.
DriverStatus NumberLiteral(const KeyLiteral& key, char* numberText, Literal& literal) {
    if (!std::isfinite(key.value))
        return STATUS_INVALID_PARAMETER;
    char platformText[NUMBER_TEXT_SIZE];
    NumberText(key.value, platformText);
    const std::uint16_t length =
        HostTranslate(TRANSLATE_IN, platformText, HostTextLength(platformText), numberText,
                      NUMBER_LITERAL_CAPACITY);
    numberText[length] = '\0';
    literal = PlainLiteral("", numberText, length, "");
    return STATUS_OK;
}

void AppendBody(StatementText& statement, const Literal& literal) {
    for (std::uint32_t i = 0; i < literal.bodyLength; ++i) {
        statement.text[statement.length++] = literal.body[i];
        if (literal.doubleQuotes && literal.body[i] == '\'')
            statement.text[statement.length++] = '\'';
    }
    statement.text[statement.length] = '\0';
}

// Appends one key term: the literal alone for the first key, else " OR ",
// the key column, " = " and the literal. 100 when the characters counted would
// pass their limit or the statement, its sort clause and terminator would not
// fit the buffer; nothing is appended then.
DriverStatus AppendKeyTerm(StatementText& statement, KeyTerms& terms, const Literal& literal,
                           bool first) {
    const std::uint32_t connector = first ? 0
                                          : static_cast<std::uint32_t>(HostTextLength(OR_WORD)) +
                                                terms.keyColumnLength + HostTextLength(EQUALS_WORD);
    const std::uint32_t termLength = connector + HostTextLength(literal.open) +
                                     literal.writtenLength + HostTextLength(literal.close);
    terms.characters += termLength;
    if (terms.characters > STATEMENT_CHARACTERS_LIMIT)
        return STATUS_STATEMENT_TOO_LONG;
    if (statement.length + termLength + terms.sortClauseLength + 1 > STATEMENT_TEXT_SIZE)
        return STATUS_STATEMENT_TOO_LONG;
    if (!first) {
        Append(statement, OR_WORD);
        Append(statement, terms.keyColumn);
        Append(statement, EQUALS_WORD);
    }
    Append(statement, literal.open);
    AppendBody(statement, literal);
    Append(statement, literal.close);
    return STATUS_OK;
}

// Writes one term per key of the chain, in order, in the literal form of
// keyType (the key parameter's type word).
DriverStatus AppendKeyTerms(StatementText& statement, KeyTerms& terms, std::uint16_t keyType,
                            const KeyLiteral* head) {
    char numberText[NUMBER_LITERAL_CAPACITY];
    for (const KeyLiteral* key = head; key != nullptr; key = key->next) {
        const bool first = key == head;
        Literal literal;
        DriverStatus status = STATUS_OK;
        if (keyType == HV_NUMBER || keyType == HV_NUMBER_RANGE)
            status = NumberLiteral(*key, numberText, literal);
        else if (keyType == HV_TIME || keyType == HV_TIME_RANGE)
            literal = TimeLiteral(*key);
        else
            status = TextLiteral(*key, first, terms.backslashesPlain, literal);
        if (status == STATUS_OK)
            status = AppendKeyTerm(statement, terms, literal, first);
        if (status != STATUS_OK)
            return status;
    }
    return STATUS_OK;
}

// What the session open on a connection makes of the texts in a statement,
// as the data-access library states it.
struct SessionRules {
    bool backslashesPlain;  // a backslash in a string literal is an ordinary character
    std::uint32_t quoting;  // how an identifier is quoted
};

// Appends the WHERE clause of a lookup on column of table, keeping room for
// a sort clause of sortClauseLength characters.
DriverStatus AppendWhereClause(StatementText& statement, const HostParam* params,
                               const char* column, const char* table,
                               std::uint32_t sortClauseLength, const SessionRules& rules) {
    char keyColumn[COLUMN_TEXT_SIZE];
    Append(statement, WHERE_WORD);
    DriverStatus status =
        ReadName(params[KEY_COLUMN_PARAM], COLUMN_NAME_SIZE, rules.quoting, keyColumn);
    if (status != STATUS_OK)
        return status;
    Append(statement, keyColumn);
    Append(statement, EQUALS_WORD);
    const std::uint32_t keyColumnLength = HostTextLength(keyColumn);
    KeyTerms terms{keyColumn, keyColumnLength, sortClauseLength,
                   STATEMENT_CHARACTERS_START + HostTextLength(column) + HostTextLength(table) +
                       keyColumnLength,
                   rules.backslashesPlain};

    KeyLiteral* keys = nullptr;
    status = BuildKeyList(params[KEYS_PARAM], keys);
    if (status != STATUS_OK)
        return status;
    status = AppendKeyTerms(statement, terms, TypeWord(params[KEYS_PARAM]), keys);
    FreeKeyList(keys);
    return status;
}

SessionRules RulesOf(AccessHandle connection) {
    return {BackslashesArePlain(connection), IdentifierQuoting(connection)};
}

// Writes the whole statement of the query into the context's statement
// buffer (STATEMENT_TEXT_SIZE bytes), replacing what it held.
DriverStatus WriteStatement(const RequestContext& context, std::uint16_t function,
                            std::uint16_t count, const HostParam* params) {
    StatementText statement{context.textBuffer, 0};
    Append(statement, SELECT_WORD);

    QueryOptions options{};
    DriverStatus status = STATUS_OK;
    const std::uint16_t fixed = FixedParameters(function);
    if (count > fixed)
        status = ReadQueryOptions(params[fixed], options);
    if (status != STATUS_OK)
        return status;
    if (options.distinct != 0)
        Append(statement, DISTINCT_WORD);

    const SessionRules rules = RulesOf(context.connection);
    char column[COLUMN_TEXT_SIZE];
    status = ReadName(params[COLUMN_PARAM], COLUMN_NAME_SIZE, rules.quoting, column);
    if (status != STATUS_OK)
        return status;
    Append(statement, column);
    Append(statement, FROM_WORD);

    char table[TABLE_TEXT_SIZE];
    status = ReadName(params[TABLE_PARAM], TABLE_NAME_SIZE, rules.quoting, table);
    if (status != STATUS_OK)
        return status;
    Append(statement, table);

    if (function == FN_LOOKUP) {
        status = AppendWhereClause(statement, params, column, table,
                                   SortClauseLength(column, options.sortOrder), rules);
        if (status != STATUS_OK)
            return status;
    }
    AppendSortClause(statement, column, options.sortOrder);
    return STATUS_OK;
}

// Translates the written statement, gives it to the statement's query and
// executes it: 0, 100 when the translation would not fit, 122 when the
// platform character set cannot hold it, 155 or 156.
DriverStatus ExecuteStatement(const RequestContext& context) {
    const DriverStatus translated =
        TranslateToPlatform(context.textBuffer, STATEMENT_TEXT_SIZE, STATUS_STATEMENT_TOO_LONG);
    if (translated != STATUS_OK)
        return translated;
    if (Access().QuerySetText(context.query, context.textBuffer,
                              HostTextLength(context.textBuffer)) != ACCESS_OK)
        return STATUS_PREPARE_FAILED;
    if (Access().StatementExecute(context.statement, nullptr) != ACCESS_OK)
        return STATUS_EXECUTE_FAILED;
    return STATUS_OK;
}

}  // namespace

DriverStatus RunQuery(RequestContext& context, std::uint16_t function, std::uint16_t count,
                      const HostParam* params, HostHandle& resultHandle,
                      std::uint32_t& resultSize) {
    DriverStatus status = CheckParameters(FixedParameters(function), count, params);
    if (status == STATUS_OK)
        status = WriteStatement(context, function, count, params);
    if (status == STATUS_OK)
        status = ExecuteStatement(context);
    if (status == STATUS_OK)
        status = FetchResultList(context, function, params[COLUMN_PARAM], resultHandle, resultSize);
    if (status != STATUS_OK)
        ReportStatus(status);
    return status;
}
