#include "batch_request.h"

#include <array>
#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

// The arguments of each subcommand, in their order on its command line.
const std::array<std::pair<const char*, std::vector<const char*>>, 3> kArguments{{
    {"column", {"source", "table", "column"}},
    {"lookup", {"source", "table", "column", "keycolumn", "keys"}},
    {"command", {"source", "statement"}},
}};

// Options the batch sets for all its requests, or that would write past the
// request's one line of JSON.
constexpr std::array<const char*, 7> kRefusedOptions{"driver",   "json",      "help",   "h",
                                                     "show-sql", "unescaped", "version"};

const std::vector<const char*>* ArgumentsOf(const std::string& subcommand) {
    for (const auto& [name, arguments] : kArguments) {
        if (subcommand == name)
            return &arguments;
    }
    return nullptr;
}

bool IsArgument(const std::vector<const char*>& arguments, const std::string& field) {
    for (const char* argument : arguments) {
        if (field == argument)
            return true;
    }
    return field == "command" || field == "kind";
}

bool IsRefused(const std::string& field) {
    for (const char* option : kRefusedOptions) {
        if (field == option)
            return true;
    }
    return false;
}

// A scalar as a command-line word: a text as it is, a number as JSON writes it.
std::optional<std::string> Word(const json& value) {
    if (value.is_string())
        return value.get<std::string>();
    if (value.is_number())
        return value.dump();
    return std::nullopt;
}

// True when a text in value, a field's name included, holds a zero byte,
// which no command-line word carries: cut there, a statement would run as
// the part before it. Walks the values with a list of its own, so that a
// line nested as deep as it is long cannot overflow the stack.
bool HoldsZeroByte(const json& value) {
    std::vector<const json*> pending{&value};
    while (!pending.empty()) {
        const json& entry = *pending.back();
        pending.pop_back();
        if (entry.is_string() &&
            entry.get_ref<const std::string&>().find('\0') != std::string::npos)
            return true;
        if (entry.is_object()) {
            for (const auto& [field, inner] : entry.items()) {
                if (field.find('\0') != std::string::npos)
                    return true;
                pending.push_back(&inner);
            }
        }
        if (entry.is_array()) {
            for (const auto& inner : entry)
                pending.push_back(&inner);
        }
    }
    return false;
}

// True when field can name an option: CLI11 would read a name holding '='
// as the option before it with a value, and one starting with '-' or empty
// as another word, past the refusals.
bool IsOptionName(const std::string& field) {
    return !field.empty() && field.front() != '-' &&
           field.find_first_of("= \t") == std::string::npos;
}

bool AllNumbers(const json& keys) {
    if (!keys.is_array())
        return keys.is_number();
    for (const auto& key : keys) {
        if (!key.is_number())
            return false;
    }
    return !keys.empty();
}

std::vector<const json*> ListEntries(const json& list) {
    std::vector<const json*> entries;
    for (const auto& entry : list)
        entries.push_back(&entry);
    return entries;
}

// Appends the words of value, a scalar or a list of them, each after
// prefix when it is not empty; false when a value is no text or number.
// Reads value where it stands: a copy of a deeply nested one would recurse
// as deep as it is nested.
bool AppendValues(const std::string& prefix, const json& value, std::vector<std::string>& words) {
    const std::vector<const json*> list =
        value.is_array() ? ListEntries(value) : std::vector<const json*>{&value};
    for (const json* entry : list) {
        const auto word = Word(*entry);
        if (!word)
            return false;
        words.push_back(prefix.empty() ? *word : prefix + "=" + *word);
    }
    return true;
}

}  // namespace

std::optional<std::vector<std::string>> BatchRequestWords(const std::string& line,
                                                          std::string& error) {
    const json request = json::parse(line, nullptr, false);
    if (!request.is_object()) {
        error = "a request is one JSON object a line";
        return std::nullopt;
    }
    if (HoldsZeroByte(request)) {
        error = "a request's texts cannot hold a zero byte";
        return std::nullopt;
    }
    const auto command = request.find("command");
    const std::string subcommand =
        command != request.end() && command->is_string() ? command->get<std::string>() : "";
    const auto* arguments = ArgumentsOf(subcommand);
    if (arguments == nullptr) {
        error = "a request's \"command\" is column, lookup or command";
        return std::nullopt;
    }
    std::vector<std::string> words{"sqlgate", subcommand};
    if (request.contains("kind")) {
        if (!AppendValues("--keys", request["kind"], words)) {
            error = "\"kind\" takes text, number or time";
            return std::nullopt;
        }
    } else if (request.contains("keys") && AllNumbers(request["keys"])) {
        words.emplace_back("--keys=number");
    }
    for (const auto& [field, value] : request.items()) {
        if (IsArgument(*arguments, field))
            continue;
        if (!IsOptionName(field)) {
            error = "\"" + field + "\" is no option's name";
            return std::nullopt;
        }
        if (IsRefused(field)) {
            error = "a request cannot set \"" + field + "\"";
            return std::nullopt;
        }
        const std::string option = (field.size() == 1 ? "-" : "--") + field;
        if (value.is_boolean()) {
            if (value.get<bool>())
                words.push_back(option);
        } else if (!AppendValues(option, value, words)) {
            error = "\"" + field + "\" takes true or false, a text, a number or a list of them";
            return std::nullopt;
        }
    }
    // The arguments after "--", so that one starting with '-' is no option.
    words.emplace_back("--");
    for (const char* argument : *arguments) {
        if (request.contains(argument) && !AppendValues("", request[argument], words)) {
            error = std::string("\"") + argument + "\" takes a text or a number";
            return std::nullopt;
        }
    }
    return words;
}
