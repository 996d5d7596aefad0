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
#include "../params/number_text.h"
#include "../params/platform_text.h"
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

// A fixed fragment of a statement with its length, known before the
// statement is written.
struct Word {
    const char* text;
    std::uint32_t length;
};

template <std::size_t Size>
constexpr Word MakeWord(const char (&text)[Size]) {
    return {text, Size - 1};
}

constexpr Word SELECT_WORD = MakeWord("SELECT ");
constexpr Word DISTINCT_WORD = MakeWord(" DISTINCT ");
constexpr Word FROM_WORD = MakeWord(" from ");
constexpr Word WHERE_WORD = MakeWord(" WHERE ");
constexpr Word EQUALS_WORD = MakeWord(" = ");
constexpr Word OR_WORD = MakeWord(" OR ");
constexpr Word ORDER_BY_WORD = MakeWord(" ORDER BY ");
constexpr Word ASCENDING_WORD = MakeWord(" ASC");
constexpr Word DESCENDING_WORD = MakeWord(" DESC");
constexpr Word NO_WORD = MakeWord("");
constexpr Word QUOTE_WORD = MakeWord("'");
constexpr Word QUOTE_SPACE_WORD = MakeWord("' ");
constexpr Word TIME_OPEN_WORD = MakeWord("{t '");
constexpr Word TIMESTAMP_OPEN_WORD = MakeWord("{ts '");
constexpr Word TIME_CLOSE_WORD = MakeWord("'} ");

// The length of the text that TimeToText gives a time of day without a date.
constexpr std::uint32_t TIME_OF_DAY_LENGTH = 8;

// The statement as it grows in the request's buffer; length is its length
// without the terminator, which always follows it.
struct StatementText {
    char* text;
    std::uint32_t length;
};

void Append(StatementText& statement, const Word& fragment) {
    HostTextCopy(statement.text + statement.length, fragment.text);
    statement.length += fragment.length;
}

// A name as the statement holds it, measured once it is written.
template <std::size_t Size>
struct WrittenName {
    char text[Size];
    std::uint32_t length;

    Word AsWord() const { return {text, length}; }
};

// The fragments around one key's literal and the literal's text between
// them. A text key's body has its single quotes doubled as it is written.
struct Literal {
    Word open;
    const char* body;
    std::uint32_t bodyLength;     // bytes of body as stored
    std::uint32_t writtenLength;  // bytes of body as written
    bool doubleQuotes;
    Word close;
};

// One lookup in the making: the key column, the room kept for the sort
// clause, the characters the statement is counted to hold so far, and
// whether the session reads a backslash in a string literal as an ordinary
// character.
struct KeyTerms {
    Word keyColumn;
    std::uint32_t sortClauseLength;
    std::uint32_t characters;
    bool backslashesPlain;
};

// Writes the request's name, as read, into written (room for 2 * Size bytes)
// as the session's system reads it, quoted parts in quoting: the status of
// its read, or 122 unless it is an identifier that quoting can write whose
// letters stay letters in the platform character set.
template <std::uint16_t Size>
DriverStatus WriteName(const RequestName<Size>& name, std::uint32_t quoting,
                       WrittenName<2 * static_cast<std::size_t>(Size)>& written) {
    if (name.status != STATUS_OK)
        return name.status;
    if (!NonAsciiStaysNonAscii(name.text) ||
        !WriteIdentifier(name.text, quoting, written.text, sizeof written.text))
        return STATUS_INVALID_PARAMETER;
    written.length = HostTextLength(written.text);
    return STATUS_OK;
}

Word SortDirection(std::int16_t sortOrder) {
    return sortOrder > 0 ? ASCENDING_WORD : DESCENDING_WORD;
}

std::uint32_t SortClauseLength(const Word& column, std::int16_t sortOrder) {
    if (sortOrder == 0)
        return 0;
    return ORDER_BY_WORD.length + column.length + SortDirection(sortOrder).length;
}

void AppendSortClause(StatementText& statement, const Word& column, std::int16_t sortOrder) {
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
Literal PlainLiteral(const Word& open, const char* body, std::uint32_t length, const Word& close) {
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
    literal = PlainLiteral(QUOTE_WORD, key.text, key.length, first ? QUOTE_WORD : QUOTE_SPACE_WORD);
    literal.writtenLength += QuoteCount(key.text, key.length);
    literal.doubleQuotes = true;
    return STATUS_OK;
}

Literal TimeLiteral(const KeyLiteral& key) {
    const std::uint32_t length = HostTextLength(key.text);
    return PlainLiteral(length == TIME_OF_DAY_LENGTH ? TIME_OPEN_WORD : TIMESTAMP_OPEN_WORD,
                        key.text, length, TIME_CLOSE_WORD);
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
    literal = PlainLiteral(NO_WORD, numberText, length, NO_WORD);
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
    const std::uint32_t connector =
        first ? 0 : OR_WORD.length + terms.keyColumn.length + EQUALS_WORD.length;
    const std::uint32_t termLength =
        connector + literal.open.length + literal.writtenLength + literal.close.length;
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

// Writes one term per key of the list, in order, in the literal form of the
// key parameter's type.
DriverStatus AppendKeyTerms(StatementText& statement, KeyTerms& terms, const KeyList& keys) {
    char numberText[NUMBER_LITERAL_CAPACITY];
    for (std::uint16_t i = 0; i < keys.count; ++i) {
        const KeyLiteral& key = keys.keys[i];
        const bool first = i == 0;
        Literal literal;
        DriverStatus status = STATUS_OK;
        if (keys.type == HV_NUMBER || keys.type == HV_NUMBER_RANGE)
            status = NumberLiteral(key, numberText, literal);
        else if (keys.type == HV_TIME || keys.type == HV_TIME_RANGE)
            literal = TimeLiteral(key);
        else
            status = TextLiteral(key, first, terms.backslashesPlain, literal);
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
DriverStatus AppendWhereClause(StatementText& statement, const FunctionRequest& request,
                               const Word& column, const Word& table,
                               std::uint32_t sortClauseLength, const SessionRules& rules) {
    WrittenName<COLUMN_TEXT_SIZE> keyColumn;
    Append(statement, WHERE_WORD);
    const DriverStatus status = WriteName(request.keyColumn, rules.quoting, keyColumn);
    if (status != STATUS_OK)
        return status;
    Append(statement, keyColumn.AsWord());
    Append(statement, EQUALS_WORD);
    KeyTerms terms{keyColumn.AsWord(), sortClauseLength,
                   STATEMENT_CHARACTERS_START + column.length + table.length + keyColumn.length,
                   rules.backslashesPlain};

    if (request.keysStatus != STATUS_OK)
        return request.keysStatus;
    return AppendKeyTerms(statement, terms, request.keys);
}

SessionRules RulesOf(AccessHandle connection) {
    return {BackslashesArePlain(connection), IdentifierQuoting(connection)};
}

// Writes the whole statement of the query into the context's statement
// buffer (STATEMENT_TEXT_SIZE bytes), replacing what it held.
DriverStatus WriteStatement(const RequestContext& context, const FunctionRequest& request) {
    StatementText statement{context.textBuffer, 0};
    Append(statement, SELECT_WORD);

    if (request.optionsStatus != STATUS_OK)
        return request.optionsStatus;
    const QueryOptions& options = request.queryOptions;
    if (options.distinct != 0)
        Append(statement, DISTINCT_WORD);

    const SessionRules rules = RulesOf(context.connection);
    WrittenName<COLUMN_TEXT_SIZE> column;
    DriverStatus status = WriteName(request.column, rules.quoting, column);
    if (status != STATUS_OK)
        return status;
    Append(statement, column.AsWord());
    Append(statement, FROM_WORD);

    WrittenName<TABLE_TEXT_SIZE> table;
    status = WriteName(request.table, rules.quoting, table);
    if (status != STATUS_OK)
        return status;
    Append(statement, table.AsWord());

    if (request.function == FN_LOOKUP) {
        status = AppendWhereClause(statement, request, column.AsWord(), table.AsWord(),
                                   SortClauseLength(column.AsWord(), options.sortOrder), rules);
        if (status != STATUS_OK)
            return status;
    }
    AppendSortClause(statement, column.AsWord(), options.sortOrder);
    return STATUS_OK;
}

// Translates the written statement, gives it to the query the statement is
// bound to (none when the bind failed, which then fails to prepare) and
// executes it: 0, 100 when the translation would not fit, 122 when the
// platform character set cannot hold it, 155 or 156 (124 for a lost session
// that could not be connected again).
DriverStatus ExecuteStatement(const RequestContext& context) {
    const DriverStatus translated =
        TranslateToPlatform(context.textBuffer, STATEMENT_TEXT_SIZE, STATUS_STATEMENT_TOO_LONG);
    if (translated != STATUS_OK)
        return translated;
    if (Access().QuerySetText(StatementQuery(context.statement), context.textBuffer,
                              HostTextLength(context.textBuffer)) != ACCESS_OK)
        return StatementFailure(context.connection, STATUS_PREPARE_FAILED);
    if (Access().StatementExecute(context.statement, nullptr) != ACCESS_OK)
        return StatementFailure(context.connection, STATUS_EXECUTE_FAILED);
    return STATUS_OK;
}

}  // namespace

DriverStatus RunQuery(RequestContext& context, const FunctionRequest& request,
                      HostHandle& resultHandle, std::uint32_t& resultSize) {
    DriverStatus status = request.shape;
    if (status == STATUS_OK)
        status = WriteStatement(context, request);
    if (status == STATUS_OK)
        status = ExecuteStatement(context);
    if (status == STATUS_OK)
        status =
            FetchResultList(context, request.function, request.nullWord, resultHandle, resultSize);
    if (status != STATUS_OK)
        ReportStatus(status);
    return status;
}
