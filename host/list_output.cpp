/*
 * Writes a request's outcome either as plain lines, one entry each, or as a JSON document with the
 * status, entries, warnings and errors. Times take the same text form in both, while numbers go
 * through NumberText only in plain lines. Failures before there is any status get a document of
 * the same shape with nulls, and both kinds of document leave through WriteDocument, which settles
 * layout and encoding.
 */
#include "list_output.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>

#include "escaped_text.h"
#include "nfolio/services.h"

// Gives the shortest text that reads back as the same double, whatever the locale: 0.1 stays
// "0.1", but 100000 becomes "1e+05", being shorter. The longest result has 24 characters, so the
// buffer cannot run out.
std::string NumberText(double number) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
    return std::string(buffer, result.ptr);
}

// A negative year or hour marks a part the value lacks. A date alone gives "2024-01-02", a time
// alone "09:05:00", and both are joined by a blank. A value the host cannot take apart gives "?".
std::string TimeText(const nfolio::Time& time) {
    NfolioTimeParts parts{};
    std::memcpy(parts.input.bytes, time.data(), time.size());
    if (HostTimeToParts(&parts) != 0)
        return "?";
    char text[32] = "";
    char* at = text;
    const auto end = text + sizeof text;
    if (parts.year >= 0) {
        at += std::snprintf(at, end - at, "%04d-%02d-%02d", parts.year, parts.month, parts.day);
    }
    if (parts.hour >= 0) {
        at += std::snprintf(at, end - at, "%s%02d:%02d:%02d", at == text ? "" : " ", parts.hour,
                            parts.minute, parts.second);
    }
    return text;
}

namespace {

const char* TypeName(const nfolio::List& list) {
    switch (list.type) {
        case nfolio::kTextList:
            return "text";
        case nfolio::kNumberRange:
            return "number";
        default:
            return "time";
    }
}

// Keeps an empty string apart from none: posted is "" when the variable was read but held nothing,
// and null when it was not read.
nlohmann::json OrNull(const std::optional<std::string>& text) {
    return text ? nlohmann::json(*text) : nlohmann::json(nullptr);
}

nlohmann::json NullWhenEmpty(const std::string& text) {
    return text.empty() ? nlohmann::json(nullptr) : nlohmann::json(text);
}

nlohmann::json FailureJson(const Failure& failure) {
    nlohmann::json diagnostic = nullptr;
    if (failure.diagnostic) {
        diagnostic = {{"sqlstate", NullWhenEmpty(failure.diagnostic->sqlstate)},
                      {"text", failure.diagnostic->text},
                      {"full", failure.diagnostic->full}};
    }
    return {{"code", failure.code},
            {"message", failure.message},
            {"reported", failure.reported},
            {"diagnostic", diagnostic},
            {"hint", NullWhenEmpty(failure.hint)},
            {"posted", OrNull(failure.posted)}};
}

nlohmann::json WarningsJson(const std::vector<Warning>& warnings) {
    // Made an array explicitly, so that no warnings come out as [] and not as null.
    auto list = nlohmann::json::array();
    for (const auto& warning : warnings) {
        list.push_back({{"code", warning.code ? nlohmann::json(*warning.code) : nullptr},
                        {"message", warning.message}});
    }
    return list;
}

// Bytes that are not UTF-8 become U+FFFD: a JSON document is always valid.
void WriteDocument(std::ostream& out, const nlohmann::json& document, JsonLayout layout) {
    const int indent = layout == JsonLayout::kIndented ? 2 : -1;
    out << document.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
}

}  // namespace

// Escaping concerns only texts; with escaped false, a text holding a line end spreads over several
// lines.
void WriteLines(std::ostream& out, const nfolio::List& list, bool escaped) {
    for (const auto& text : list.texts)
        out << (escaped ? EscapedText(text) : text) << '\n';
    for (double number : list.numbers)
        out << NumberText(number) << '\n';
    for (const auto& time : list.times)
        out << TimeText(time) << '\n';
}

void WriteJson(std::ostream& out, const nfolio::List* list, std::uint16_t status,
               const std::vector<Warning>& warnings, const Failure* failure,
               const std::vector<std::string>* statements, JsonLayout layout) {
    nlohmann::json document;
    document["status"] = status;
    if (list != nullptr) {
        document["type"] = TypeName(*list);
        // Set before the loops, so an empty list still has "entries": [].
        auto& entries = document["entries"] = nlohmann::json::array();
        for (const auto& text : list->texts)
            entries.push_back(text);
        // JSON has no infinity or NaN; the library writes such numbers as null.
        for (double number : list->numbers)
            entries.push_back(number);
        for (const auto& time : list->times)
            entries.push_back(TimeText(time));
    }
    if (statements != nullptr)
        document["sql"] = *statements;
    document["warnings"] = WarningsJson(warnings);
    document["errors"] = nlohmann::json::array();
    if (failure != nullptr)
        document["errors"].push_back(FailureJson(*failure));
    WriteDocument(out, document, layout);
}

void WriteCommandFailureJson(std::ostream& out, const std::string& message, JsonLayout layout) {
    // The keys must match those of FailureJson, so that a reader can treat both kinds of error
    // alike.
    const nlohmann::json error = {{"code", nullptr},   {"message", message},
                                  {"reported", false}, {"diagnostic", nullptr},
                                  {"hint", nullptr},   {"posted", nullptr}};
    const nlohmann::json document = {{"status", nullptr},
                                     {"warnings", nlohmann::json::array()},
                                     {"errors", nlohmann::json::array({error})}};
    WriteDocument(out, document, layout);
}
