// What one run of the command asks of the driver, and the host typed
// parameters that carry it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "driver_interface.h"
#include "nfolio/host_values.h"
#include "secret_text.h"

enum class KeyKind { kText, kNumber, kTime };

struct Request {
    std::uint32_t function = FUNCTION_COLUMN;
    std::string source;
    bool silent = false;
    std::vector<std::string> users;
    std::vector<SecretText> passwords;
    std::string table;              // column and lookup
    std::string column;             // column and lookup
    std::string keyColumn;          // lookup
    std::vector<std::string> keys;  // lookup, as typed
    KeyKind keyKind = KeyKind::kText;
    std::string statement;                  // command
    std::optional<std::string> nullOption;  // FAIL, DISCARD or a replacement, n:/t:/s: typed
    std::vector<std::string> optionWords;   // DISTINCT, ASCENDING, ... or raw words
};

struct TypedKey {
    KeyKind kind;
    std::string text;
};

// A key (or null replacement) written n:5, t:2024-01-02 or s:text names its
// own kind and loses the prefix; any other has defaultKind.
TypedKey SplitKey(const std::string& key, KeyKind defaultKind);

// The number text reads as, in the locale-independent decimal form; nullopt
// unless the whole text is a number (infinities and NaN included).
std::optional<double> ReadNumber(const std::string& text);

// Builds the parameters in the driver's order; nullopt with error set when a
// key or a typed null replacement does not read as its kind, or the keys mix
// kinds.
std::optional<std::vector<nfolio::Bytes>> BuildParameters(const Request& request,
                                                          std::string& error);

// Overwrites the bytes of parameters (they may hold passwords).
void WipeParameters(std::vector<nfolio::Bytes>& parameters);
