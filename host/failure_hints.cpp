// Hints for the vague failures: an invalid parameter (122), a lookup
// statement too long for the driver's buffer (100) and a parameter text too
// long for its own (127), each naming the argument the command judged; and
// what to do about an unknown data source, a login that could not be asked
// for, nulls, an unsupported column type and a key of the wrong kind.
#include "failure_hints.h"

#include <cmath>
#include <vector>

#include "access_library.h"
#include "data_sources.h"
#include "failure.h"
#include "platform_text.h"
#include "sqlgate/core/status.h"
#include "sqlgate/params/request_limits.h"
#include "sqlgate/sql/identifiers.h"

namespace {

// The argument checks below measure against the driver's own buffer constants, so the hints follow
// when a buffer changes size. Each text limit is one less than its buffer, which leaves the place
// of the terminating null.
constexpr std::size_t kMaxOptionWords = MAX_OPTION_ENTRIES;
constexpr std::size_t kStatementLimit = COMMAND_TEXT_SIZE - 1;
constexpr std::size_t kTableLimit = TABLE_NAME_SIZE - 1;
constexpr std::size_t kColumnLimit = COLUMN_NAME_SIZE - 1;
constexpr char kUnknownDataSource[] = "IM002";

// text points into the Request and is not a copy, so the Request must outlive the NamedArgument.
struct NamedArgument {
    std::string role;
    const std::string* text;
    std::size_t limit;  // characters that fit its buffer
};

// A command carries its SQL in statement and has no names to judge. The order here is the order of
// judgement: when both table and column are wrong, the callers report the table.
std::vector<NamedArgument> NamesOf(const Request& request) {
    if (request.function == FUNCTION_COMMAND)
        return {};
    std::vector<NamedArgument> names{{"table", &request.table, kTableLimit},
                                     {"column", &request.column, kColumnLimit}};
    if (request.function == FUNCTION_LOOKUP)
        names.push_back({"key column", &request.keyColumn, kColumnLimit});
    return names;
}

// Returns "" for a name that passes IsSafeIdentifier, which the callers read as "go on to the next
// argument". The blank is looked for only after that test, so a properly quoted name that the test
// accepts never gets the advice to add quotes. For order lines the hint shows what to type:
// '"order lines"', with the outer single quotes for the shell.
std::string NameHint(const NamedArgument& name) {
    const std::string& text = *name.text;
    if (text.empty())
        return "the " + name.role + " name is empty";
    if (IsSafeIdentifier(text.c_str()))
        return "";
    if (text.find(' ') != std::string::npos) {
        return "the " + name.role + " name " + text +
               " holds a blank: names with blanks need quotes, typed '\"" + text + "\"'";
    }
    return "the " + name.role + " name " + text +
           " is not a plain, qualified or quoted name (letters, digits, _ and $ after the first"
           " character, parts joined by '.', or \"quoted\")";
}

// Compares without regard to case for the letters a to z only, independent of the locale. Other
// bytes must match exactly, so an accented letter in a catalogue keyword has to be given in the
// same case.
bool SameWord(const std::string& word, const std::string& keyword) {
    if (word.size() != keyword.size())
        return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        // The parameter is unsigned char so that bytes above 127 do not turn negative where char
        // is signed.
        const auto upper = [](unsigned char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; };
        if (upper(word[i]) != upper(keyword[i]))
            return false;
    }
    return true;
}

// One option keyword and the slot it sets: ASCENDING and DESCENDING share the
// sort order, so only one of them may be given.
struct Keyword {
    std::string text;
    // An index into the slots of OptionHint, which has room for 0 and 1 only; a keyword with a
    // further slot needs that vector enlarged.
    int slot;
};

// The catalogue's wording wins over the built-in one. Matching and messages both use this text, so
// a hint names the very words that would be accepted.
std::string KeywordText(const DriverSession& driver, const OptionWord& word) {
    std::string text = driver.CatalogueText(word.number);
    return text.empty() ? word.builtIn : text;
}

// Builds the texts anew on each call. OptionHint keeps pointers into the result, so the vector has
// to stay alive and unchanged while they are in use.
std::vector<Keyword> KeywordsOf(const Request& request, const DriverSession& driver) {
    if (request.function == FUNCTION_COMMAND) {
        return {{KeywordText(driver, WORD_UPDATE), 0}, {KeywordText(driver, WORD_CREDITS), 1}};
    }
    return {{KeywordText(driver, WORD_DISTINCT), 0},
            {KeywordText(driver, WORD_ASCENDING), 1},
            {KeywordText(driver, WORD_DESCENDING), 1}};
}

// Joins the texts as a sentence would: three give "A, B or C", two give "A or B". The test for the
// first entry comes first, so a single keyword gets no " or " before it.
std::string KeywordList(const std::vector<Keyword>& keywords) {
    std::string list;
    for (std::size_t i = 0; i < keywords.size(); ++i)
        list += (i == 0 ? "" : i + 1 == keywords.size() ? " or " : ", ") + keywords[i].text;
    return list;
}

// Judges the words from left to right and reports the first conflict. Each accepted word takes its
// keyword's slot, and a later word that needs a slot already taken is the one complained of.
std::string OptionHint(const Request& request, const DriverSession& driver) {
    const auto& words = request.optionWords;
    // Empty words count towards this limit although the loop below skips them. The sentence has
    // "two" written into it, so it must be changed together with MAX_OPTION_ENTRIES.
    if (words.size() > kMaxOptionWords) {
        return "the driver takes at most two option words, here " + std::to_string(words.size()) +
               " were given";
    }
    const auto keywords = KeywordsOf(request, driver);
    std::vector<const Keyword*> slots(2, nullptr);
    for (const auto& word : words) {
        if (word.empty())
            continue;
        const Keyword* found = nullptr;
        // keyword must stay a reference: found keeps its address beyond the loop, and the
        // comparison of pointers below depends on it.
        for (const auto& keyword : keywords) {
            if (SameWord(word, keyword.text))
                found = &keyword;
        }
        if (found == nullptr)
            return "the option word " + word + " is not one of " + KeywordList(keywords);
        if (const Keyword* earlier = slots[found->slot]) {
            // The same pointer means the same keyword, as with ASCENDING given twice. Different
            // pointers in one slot mean rivals: ASCENDING puts itself in slot 1, then DESCENDING
            // finds it there and the two are said to exclude each other.
            return earlier == found ? "the option word " + found->text + " is given twice"
                                    : earlier->text + " and " + found->text + " exclude each other";
        }
        slots[found->slot] = found;
    }
    return "";
}

// Reports only number keys that read as infinite or not a number. A key that ReadNumber cannot
// read at all is passed over here and gets no hint from this function.
std::string KeyHint(const Request& request) {
    if (request.function != FUNCTION_LOOKUP)
        return "";
    for (const auto& key : request.keys) {
        // The kind is settled for each key, because a key may carry its own, as n:5 does, and the
        // request's keyKind is not enough to tell.
        const TypedKey typed = SplitKey(key, request.keyKind);
        if (typed.kind != KeyKind::kNumber)
            continue;
        if (const auto number = ReadNumber(typed.text); number && !std::isfinite(*number))
            return "the key " + key + " is not a finite number";
    }
    return "";
}

// A text key holding a backslash is sent only on a session whose literal
// rules the data-access library knows; this is the reason left when no other
// argument is wrong.
std::string BackslashKeyHint(const Request& request) {
    if (request.function != FUNCTION_LOOKUP)
        return "";
    for (const auto& key : request.keys) {
        const TypedKey typed = SplitKey(key, request.keyKind);
        // Other kinds are left out, since only a text key is the concern of the literal rules. The
        // search runs on the text that SplitKey returns, while the message shows the key as it was
        // given.
        if (typed.kind == KeyKind::kText && typed.text.find('\\') != std::string::npos) {
            return "the key " + key +
                   " holds a backslash, which the driver sends only to a data source whose rules "
                   "for literals it knows";
        }
    }
    return "";
}

// A text the driver sends that the platform character set cannot hold: it
// is refused rather than sent with stand-ins. Passwords are named, never
// shown.
std::string PlatformHint(const Request& request) {
    // Pairs a role with a pointer into the request, like NamedArgument but without a limit. The
    // loops that fill the list bind by reference for this reason; a copied loop variable would
    // leave its pointer dangling.
    struct Sent {
        std::string role;
        const std::string* text;
    };
    std::vector<Sent> sent{{"data source name", &request.source}};
    for (const auto& user : request.users)
        sent.push_back({"user ID", &user});
    // NamesOf returns a temporary vector, but the pointers copied from it lead to the request's
    // own strings and stay good after the loop.
    for (const auto& name : NamesOf(request))
        sent.push_back({name.role + " name", name.text});
    for (const auto& key : request.keys)
        sent.push_back({"key", &key});
    if (request.function == FUNCTION_COMMAND)
        sent.push_back({"statement", &request.statement});
    // Continues the sentence after the character set's name, for the texts and the passwords
    // alike.
    const std::string remedy =
        " cannot hold: name one that does in SQLGATE_PLATFORM_CHARSET (such "
        "as UTF-8, where the ODBC driver takes UTF-8)";
    for (const auto& text : sent) {
        if (!PlatformHolds(*text.text)) {
            // A statement may be long, so it is named only by its role; the other texts are quoted
            // in full to show which of several users or keys is meant.
            const bool whole = text.role != "statement";
            return "the " + text.role + (whole ? " " + *text.text : "") +
                   " holds characters that the platform character set " + PlatformCharsetName() +
                   remedy;
        }
    }
    // Passwords are kept out of the list above because that loop prints the text it objects to.
    // This one says only that a password is at fault, and must go on doing so.
    for (const auto& password : request.passwords) {
        if (!PlatformHolds(password.text()))
            return "a password holds characters that the platform character set " +
                   PlatformCharsetName() + remedy;
    }
    return "";
}

// A statement made of blanks, tabs and line ends alone counts as empty, as does one with no
// characters. For a lookup or other function the result is "".
std::string StatementHint(const Request& request) {
    if (request.function != FUNCTION_COMMAND)
        return "";
    return request.statement.find_first_not_of(" \t\r\n") == std::string::npos
               ? "the statement is empty"
               : "";
}

// Runs the checks in a fixed order and returns the first hint that is not empty, so the user hears
// of one argument at a time. Names and the statement come first. The backslash check must stay
// last: such a key may be quite valid, and is to blame only when nothing else is. When every check
// passes, the result is "" and no hint is shown.
std::string InvalidParameterHint(const Request& request, const DriverSession& driver) {
    for (const auto& name : NamesOf(request)) {
        if (auto hint = NameHint(name); !hint.empty())
            return hint;
    }
    if (auto hint = StatementHint(request); !hint.empty())
        return hint;
    if (auto hint = PlatformHint(request); !hint.empty())
        return hint;
    if (auto hint = KeyHint(request); !hint.empty())
        return hint;
    if (auto hint = OptionHint(request, driver); !hint.empty())
        return hint;
    return BackslashKeyHint(request);
}

// Measures bytes, not characters, so a name with accented letters in UTF-8 can be too long
// although it looks short enough. A text of exactly the limit still fits; one byte more is
// reported. Only the first argument over its limit is named.
std::string TooLongHint(const Request& request) {
    std::vector<NamedArgument> arguments = NamesOf(request);
    if (request.function == FUNCTION_COMMAND)
        arguments.push_back({"statement", &request.statement, kStatementLimit});
    for (const auto& argument : arguments) {
        if (argument.text->size() > argument.limit) {
            return "the " + argument.role + " has " + std::to_string(argument.text->size()) +
                   " bytes, more than the " + std::to_string(argument.limit) + " that fit";
        }
    }
    return "";
}

// The statement's actual length is not known here, so the message gives the limit and the number
// of keys, the part of the statement that the user can most easily shorten.
std::string StatementTooLongHint(const Request& request) {
    const std::size_t count = request.keys.size();
    return "the lookup statement would pass " + std::to_string(kStatementLimit) +
           " characters with its " + std::to_string(count) + (count == 1 ? " key" : " keys") +
           ": use fewer or shorter keys, or split them over several lookups";
}

// The data sources there are, where the driver manager found none by the
// name given.
std::string UnknownDataSourceHint(const Request& request, const std::string& driverPath) {
    // Both results can be absent. Without sources there is no list to search or show; whether
    // files is present decides between wording about ODBC configuration files and wording about
    // the 32-bit ODBC administrator.
    const auto sources = AccessDataSources(driverPath);
    const auto files = DataSourceFilesRead();
    // The driver manager answers the same for a data source whose ODBC
    // driver it cannot find.
    if (const DataSource* found = sources ? FindDataSource(*sources, request.source) : nullptr) {
        // Reached when the name is defined after all, so the fault is put on the ODBC driver that
        // the definition names, and the lists of data sources are left out.
        return "the data source " + found->name + " names the ODBC driver " + found->driver +
               ", which " +
               (files
                    ? files->drivers + " does not register (odbcinst -q -d lists the ones it does)"
                    : "is not installed as a 32-bit driver");
    }
    // The bare sentence is still a usable hint when the sources could not be listed; the branches
    // below add to it.
    const std::string start = "no data source is named " + request.source;
    if (!sources)
        return start;
    const std::string user = DataSourceNames(*sources, "user");
    const std::string system = DataSourceNames(*sources, "system");
    if (files) {
        return start + ": " + files->user + " (user data sources) names " + user + ", " +
               files->system + " (system data sources) names " + system +
               "; ODBCINI and ODBCSYSINI choose other files";
    }
    return start + ": the user data sources are " + user + ", the system ones " + system +
           "; the 32-bit ODBC administrator defines them";
}

// Explains why no prompt can help, taking the first reason that applies: --silent outranks the
// state of the terminal. Only with neither --silent nor an interactive session is the missing
// terminal or --no-interactive named.
std::string LoginHint(const CommandLine& line) {
    const std::string reason = line.request.silent ? "--silent was given"
                               : line.interactive  ? "the login prompt was not answered"
                                                   : "standard input is no terminal, or "
                                                     "--no-interactive was given";
    return line.request.source + " needs a user ID and password, and none may be asked for (" +
           reason + "): give --user NAME and --password prompt, file:PATH or env:NAME";
}

// Whether the data source refused a connect for want of a login: an
// SQLSTATE of class 28 (invalid authorization) or a reason that speaks of
// a password.
bool WantsLogin(const Diagnostic& diagnostic) {
    // Works on a lowercase copy, so "Password" and "PASSWORD" are found too. The diagnostic itself
    // keeps its case for display.
    std::string text = diagnostic.text;
    for (char& c : text)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    // rfind with position 0 tests for a prefix: 28000 passes, 08001 does not. A diagnostic without
    // an SQLSTATE is judged by its text alone.
    return diagnostic.sqlstate.rfind("28", 0) == 0 || text.find("password") != std::string::npos;
}

// Needs the data source's own reason and gives no hint without it. IM002 is tested first, since a
// login is of no use while the data source itself is not found.
std::string ConnectHint(const CommandLine& line, const HintFacts& facts) {
    if (!facts.diagnostic)
        return "";
    if (facts.diagnostic->sqlstate == kUnknownDataSource)
        return UnknownDataSourceHint(line.request, facts.driverPath);
    // A password given and refused is told by the data source's reason.
    if (line.request.passwords.empty() && WantsLogin(*facts.diagnostic))
        return LoginHint(line);
    return "";
}

// A command's first column can have any expression behind it, so the advice stays general. For a
// lookup the column and table are known, and the hint can spell out a statement to run.
std::string UnsupportedTypeHint(const Request& request) {
    if (request.function == FUNCTION_COMMAND) {
        return "the statement's first column has a type with no host value, such as binary "
               "data: cast it in the statement";
    }
    return "the column " + request.column +
           " has a type with no host value, such as binary data: read it cast in a command, "
           "such as \"SELECT CAST(" +
           request.column + " AS VARCHAR(100)) FROM " + request.table + "\"";
}

// The words double as the values of --keys in KeyKindHint, so they must remain what that option
// accepts.
const char* KindName(KeyKind kind) {
    switch (kind) {
        case KeyKind::kNumber:
            return "number";
        case KeyKind::kTime:
            return "time";
        default:
            return "text";
    }
}

// Whether the data source could not compare a key with its column: it
// could not convert the key (an SQLSTATE of class 22, data exception), or
// has no comparison of the two types (42883, undefined function).
bool KeyDidNotCompare(const std::string& sqlstate) {
    // 22007 matches through its class; 42883 has to match whole, because class 42 also covers
    // errors that have nothing to do with the kind of key, such as a syntax error.
    return sqlstate.rfind("22", 0) == 0 || sqlstate == "42883";
}

// A data source that could not compare a lookup's keys with its key column:
// the keys were of another kind than the column's.
std::string KeyKindHint(const Request& request, const std::optional<Diagnostic>& diagnostic) {
    // The check for no keys has to come before keys.front() below, which is undefined on an empty
    // vector.
    if (request.function != FUNCTION_LOOKUP || !diagnostic ||
        !KeyDidNotCompare(diagnostic->sqlstate) || request.keys.empty()) {
        return "";
    }
    // The first key stands for all of them. In a lookup with keys of mixed kinds the hint
    // therefore describes the first one's kind, even if another key caused the failure.
    const KeyKind kind = SplitKey(request.keys.front(), request.keyKind).kind;
    std::string others;
    // Offers the two kinds that were not used. For number keys others becomes "--keys text or
    // --keys time"; the " or " goes in only once something is already there.
    for (const KeyKind other : {KeyKind::kText, KeyKind::kNumber, KeyKind::kTime}) {
        if (other != kind)
            others += std::string(others.empty() ? "" : " or ") + "--keys " + KindName(other);
    }
    return "the keys are " + std::string(KindName(kind)) +
           " keys, and the data source could not compare them with the key column " +
           request.keyColumn + ": if it holds another kind, give " + others +
           " (or type each key, as n:5, t:2024-01-02 or s:text)";
}

}  // namespace

// Chooses the hint by the code alone. DescribeFailure calls it after filling facts.diagnostic for
// failures of the data-access library, but before it adds a diagnostic for verbose output, so for
// other codes the diagnostic is empty here. A code without a case gets "", and the reader then
// sees just the catalogue text.
std::string FailureHint(std::uint16_t code, const CommandLine& line, const HintFacts& facts) {
    const Request& request = line.request;
    switch (code) {
        case STATUS_STATEMENT_TOO_LONG:
            return StatementTooLongHint(request);
        case STATUS_INVALID_PARAMETER:
            return InvalidParameterHint(request, facts.driver);
        case STATUS_TEXT_TOO_LONG:
            return TooLongHint(request);
        case STATUS_CONNECT_FAILED:
            return ConnectHint(line, facts);
        case STATUS_UNSUPPORTED_TYPE:
            return UnsupportedTypeHint(request);
        case STATUS_CONNECT_CANCELLED:
            return "the login prompt was cancelled, or could not be shown: give --user NAME and "
                   "--password prompt, file:PATH or env:NAME";
        case STATUS_LOGIN_REFUSED:
            return LoginHint(line);
        case STATUS_NULL_FOUND:
            return "the column holds nulls and the null option is FAIL: give --null DISCARD to "
                   "leave them out, or a replacement such as --null 0";
        case STATUS_BAD_NULL_REPLACEMENT:
            // An absent option is treated as empty text, so the sentence can still be built.
            return "the null replacement " + request.nullOption.value_or("") +
                   " does not convert to the column's kind: a number column takes a number "
                   "(--null n:0), a time column a date or time (--null t:1900-01-01)";
        // A data source may object to the kind of a key when it prepares the statement or only
        // when it runs it, so both codes get the same examination.
        case STATUS_PREPARE_FAILED:
        case STATUS_EXECUTE_FAILED:
            return KeyKindHint(request, facts.diagnostic);
        default:
            return "";
    }
}
