// Lookup keys: the key parameter becomes an array of records, each holding
// what the statement builder needs to write one SQL literal.
#pragma once

#include "../core/status.h"
#include "host_value.h"

struct KeyLiteral {
    double value = 0;          // number keys
    char* text = nullptr;      // text and time keys: zero-terminated, owned by the list
    std::uint16_t length = 0;  // text keys: the key's length
};

// The keys of a lookup in the order of the parameter's entries, in one block
// of count records; type is the key parameter's type word.
struct KeyList {
    KeyLiteral* keys = nullptr;
    std::uint16_t count = 0;
    std::uint16_t type = 0;
};

// Builds the list from param (only its value is read): 0, 121, 122 or 128.
// On failure everything built is released and the list is empty.
DriverStatus BuildKeyList(const HostParam& param, KeyList& list);

// Releases the records with their texts; the list is empty again. An empty
// list is accepted.
void FreeKeyList(KeyList& list);
