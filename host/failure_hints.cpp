// Hints for the vague failures: an invalid parameter (122), a lookup
// statement too long for the driver's buffer (100) and a parameter text too
// long for its own (127). Each names the argument the command judged.
#include "failure_hints.h"

#include <cmath>
#include <vector>

#include "sqlgate/sql/identifiers.h"

namespace {

constexpr std::uint16_t kStatementTooLong = 100;
constexpr std::uint16_t kInvalidParameter = 122;
constexpr std::uint16_t kTextTooLong = 127;

constexpr std::size_t kMaxOptionWords = 2;
constexpr std::size_t kStatementLimit = 8000;

struct NamedArgument {
    std::string role;
    const std::string* text;
    std::size_t limit;  // characters that fit its buffer
};

std::vector<NamedArgument> NamesOf(const Request& request) {
    if (request.function == FUNCTION_COMMAND)
        return {};
    std::vector<NamedArgument> names{{"table", &request.table, 254},
                                     {"column", &request.column, 95}};
    if (request.function == FUNCTION_LOOKUP)
        names.push_back({"key column", &request.keyColumn, 95});
    return names;
}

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

bool SameWord(const std::string& word, const std::string& keyword) {
    if (word.size() != keyword.size())
        return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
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
    int slot;
};

std::string KeywordText(const DriverSession& driver, std::uint32_t entry, const char* builtIn) {
    std::string text = driver.CatalogueText(entry);
    return text.empty() ? builtIn : text;
}

std::vector<Keyword> KeywordsOf(const Request& request, const DriverSession& driver) {
    if (request.function == FUNCTION_COMMAND) {
        return {{KeywordText(driver, 1043, "UPDATE"), 0},
                {KeywordText(driver, 1044, "CREDITS"), 1}};
    }
    return {{KeywordText(driver, 1040, "DISTINCT"), 0},
            {KeywordText(driver, 1041, "ASCENDING"), 1},
            {KeywordText(driver, 1042, "DESCENDING"), 1}};
}

std::string KeywordList(const std::vector<Keyword>& keywords) {
    std::string list;
    for (std::size_t i = 0; i < keywords.size(); ++i)
        list += (i == 0 ? "" : i + 1 == keywords.size() ? " or " : ", ") + keywords[i].text;
    return list;
}

std::string OptionHint(const Request& request, const DriverSession& driver) {
    const auto& words = request.optionWords;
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
        for (const auto& keyword : keywords) {
            if (SameWord(word, keyword.text))
                found = &keyword;
        }
        if (found == nullptr)
            return "the option word " + word + " is not one of " + KeywordList(keywords);
        if (const Keyword* earlier = slots[found->slot]) {
            return earlier == found ? "the option word " + found->text + " is given twice"
                                    : earlier->text + " and " + found->text + " exclude each other";
        }
        slots[found->slot] = found;
    }
    return "";
}

std::string KeyHint(const Request& request) {
    if (request.function != FUNCTION_LOOKUP)
        return "";
    for (const auto& key : request.keys) {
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
        if (typed.kind == KeyKind::kText && typed.text.find('\\') != std::string::npos) {
            return "the key " + key +
                   " holds a backslash, which the driver sends only to a data source whose rules "
                   "for literals it knows";
        }
    }
    return "";
}

std::string InvalidParameterHint(const Request& request, const DriverSession& driver) {
    for (const auto& name : NamesOf(request)) {
        if (auto hint = NameHint(name); !hint.empty())
            return hint;
    }
    if (auto hint = KeyHint(request); !hint.empty())
        return hint;
    if (auto hint = OptionHint(request, driver); !hint.empty())
        return hint;
    return BackslashKeyHint(request);
}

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

std::string StatementTooLongHint(const Request& request) {
    const std::size_t count = request.keys.size();
    return "the lookup statement would pass " + std::to_string(kStatementLimit) +
           " characters with its " + std::to_string(count) + (count == 1 ? " key" : " keys") +
           ": use fewer or shorter keys, or split them over several lookups";
}

}  // namespace

std::string FailureHint(std::uint16_t code, const Request& request, const DriverSession& driver) {
    switch (code) {
        case kStatementTooLong:
            return StatementTooLongHint(request);
        case kInvalidParameter:
            return InvalidParameterHint(request, driver);
        case kTextTooLong:
            return TooLongHint(request);
        default:
            return "";
    }
}
