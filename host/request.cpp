/*
 * Turns a filled-in Request into the ordered host values that one driver function takes.
 * BuildParameters starts with the connection values, then adds the table, the column or statement,
 * the lookup's key column and keys, and last the option words. Keys and null replacements share
 * one prefix notation, which SplitKey takes apart before the number and time readers check the
 * text. A text that does not read as its kind ends the build with an error message and no
 * parameters. The finished list holds passwords, so whoever receives it must call WipeParameters
 * after use.
 */
#include "request.h"

#include <charconv>
#include <cstring>

#include "nfolio/services.h"

// Only a lowercase n, t or s directly before a colon counts as a prefix. The time 12:30 has its
// colon one place later and x:1 has another letter, so both stay whole with defaultKind. One
// prefix at most is removed: s:n:5 is the text n:5, which is how a text key that looks typed can
// be given.
TypedKey SplitKey(const std::string& key, KeyKind defaultKind) {
    if (key.size() >= 2 && key[1] == ':') {
        switch (key[0]) {
            case 'n':
                return {KeyKind::kNumber, key.substr(2)};
            case 't':
                return {KeyKind::kTime, key.substr(2)};
            case 's':
                return {KeyKind::kText, key.substr(2)};
            default:
                break;
        }
    }
    return {defaultKind, key};
}

std::optional<double> ReadNumber(const std::string& text) {
    double number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // Parsing stops at the first character that does not fit, so 5x yields 5 with end short of the
    // text's end and is refused here. Empty text, a leading space or plus sign, and a number out
    // of double's range are refused too.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return number;
}

namespace {

// The parameters of the longest function: the lookup's eight.
constexpr std::size_t kMostParameters = 8;

// An empty list still yields a value, an empty text, so that the parameters after it keep their
// positions.
nfolio::Bytes TextEntries(const std::vector<std::string>& entries) {
    return entries.empty() ? nfolio::TextValue("") : nfolio::TextListValue(entries);
}

std::optional<nfolio::Time> ReadTime(const std::string& text) {
    const char* at = text.c_str();
    NfolioTime time{};
    if (HostTextToTime(nullptr, nullptr, &at, static_cast<std::uint16_t>(text.size()), &time) !=
        0) {
        return std::nullopt;
    }
    nfolio::Time bytes;
    std::memcpy(bytes.data(), time.bytes, bytes.size());
    return bytes;
}

std::optional<nfolio::Bytes> KeyParameter(const Request& request, std::string& error) {
    std::vector<TypedKey> keys;
    for (const auto& key : request.keys)
        keys.push_back(SplitKey(key, request.keyKind));
    // The first key decides the kind for all of them. With a text default, the keys n:5 and 7
    // fail, since 7 is split as text; n:5 and n:7 pass.
    const KeyKind kind = keys.empty() ? request.keyKind : keys.front().kind;
    std::vector<std::string> texts;
    std::vector<double> numbers;
    std::vector<nfolio::Time> times;
    for (const auto& key : keys) {
        if (key.kind != kind) {
            error = "all keys of one lookup must be of one kind: " + key.text;
            return std::nullopt;
        }
        if (kind == KeyKind::kText) {
            texts.push_back(key.text);
        } else if (kind == KeyKind::kNumber) {
            const auto number = ReadNumber(key.text);
            if (!number) {
                error = "not a number key: " + key.text;
                return std::nullopt;
            }
            numbers.push_back(*number);
        } else {
            const auto time = ReadTime(key.text);
            if (!time) {
                error =
                    "not a date or time key (YYYY-MM-DD[ HH:MM[:SS]] or HH:MM[:SS]): " + key.text;
                return std::nullopt;
            }
            times.push_back(*time);
        }
    }
    if (kind == KeyKind::kNumber) {
        // One key travels as a single value, several as a range; no keys at all give an empty
        // range.
        return numbers.size() == 1 ? nfolio::NumberValue(numbers[0])
                                   : nfolio::NumberRangeValue(numbers);
    }
    if (kind == KeyKind::kTime) {
        return times.size() == 1 ? nfolio::TimeValue(times[0]) : nfolio::TimeRangeValue(times);
    }
    return texts.size() == 1 ? nfolio::TextValue(texts[0]) : nfolio::TextListValue(texts);
}

// The null option as the driver reads it: a replacement written n:0,
// t:1900-01-01 or s:text loses its prefix once it reads as its kind.
std::optional<std::string> NullOptionText(const std::string& option, std::string& error) {
    // The default is text whatever the request's key kind, so an unprefixed option such as FAIL
    // passes through unchecked.
    const TypedKey typed = SplitKey(option, KeyKind::kText);
    if (typed.kind == KeyKind::kNumber && !ReadNumber(typed.text)) {
        error = "not a number replacement: " + option;
        return std::nullopt;
    }
    if (typed.kind == KeyKind::kTime && !ReadTime(typed.text)) {
        error = "not a date or time replacement (YYYY-MM-DD[ HH:MM[:SS]] or HH:MM[:SS]): " + option;
        return std::nullopt;
    }
    return typed.text;
}

std::optional<nfolio::Bytes> NamedColumn(const std::string& name,
                                         const std::optional<std::string>& option,
                                         std::string& error) {
    if (!option)
        return nfolio::TextValue(name);
    const auto text = NullOptionText(*option, error);
    if (!text)
        return std::nullopt;
    // The name comes first and the null option second, both in one parameter, so the option does
    // not shift later positions.
    return nfolio::TextListValue({name, *text});
}

std::vector<nfolio::Bytes> ConnectionParameters(const Request& request) {
    std::vector<std::string> source{request.source};
    if (request.silent)
        source.emplace_back("silent");
    // Every copy of a password is made where it stays until it is wiped: the
    // vectors get their room first, and the parameters are moved in, never
    // copied.
    std::vector<std::string> passwords;
    passwords.reserve(request.passwords.size());
    for (const auto& password : request.passwords)
        passwords.push_back(password.text());
    std::vector<nfolio::Bytes> parameters;
    // A lookup with option words fills this room exactly: source, users, passwords, table, column,
    // key column, keys, options. A function with more parameters needs a larger constant.
    parameters.reserve(kMostParameters);
    parameters.push_back(nfolio::TextListValue(source));
    parameters.push_back(TextEntries(request.users));
    parameters.push_back(TextEntries(passwords));
    for (auto& password : passwords)
        WipeBytes(password.data(), password.size());
    return parameters;
}

}  // namespace

std::optional<std::vector<nfolio::Bytes>> BuildParameters(const Request& request,
                                                          std::string& error) {
    auto parameters = ConnectionParameters(request);
    const bool command = request.function == FUNCTION_COMMAND;
    if (!command)
        parameters.push_back(nfolio::TextValue(request.table));
    // A command has no table, and its statement takes the place the column has otherwise, as the
    // fourth parameter instead of the fifth.
    auto named =
        NamedColumn(command ? request.statement : request.column, request.nullOption, error);
    if (!named) {
        // The password parameter is already built by now, so each failing path wipes before it
        // returns.
        WipeParameters(parameters);
        return std::nullopt;
    }
    parameters.push_back(std::move(*named));
    if (request.function == FUNCTION_LOOKUP) {
        parameters.push_back(nfolio::TextValue(request.keyColumn));
        auto keys = KeyParameter(request, error);
        if (!keys) {
            WipeParameters(parameters);
            return std::nullopt;
        }
        parameters.push_back(std::move(*keys));
    }
    // Without option words the parameter is left out, not sent empty: a lookup then has seven
    // parameters.
    if (!request.optionWords.empty())
        parameters.push_back(nfolio::TextListValue(request.optionWords));
    return parameters;
}

void WipeParameters(std::vector<nfolio::Bytes>& parameters) {
    for (auto& parameter : parameters)
        WipeBytes(parameter.data(), parameter.size());
}
