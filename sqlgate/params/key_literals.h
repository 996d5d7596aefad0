// Lookup keys: the key parameter becomes a chain of records, each holding
// what the statement builder needs to write one SQL literal.
#pragma once

#include "../core/status.h"
#include "host_value.h"

struct KeyLiteral {
    double value = 0;          // number keys
    char* text = nullptr;      // text and time keys: zero-terminated, owned by the record
    std::uint16_t length = 0;  // text keys: the key's length
    KeyLiteral* next = nullptr;
};

// Builds the chain from param (only its value is read): 0, 121, 122 or 128.
// On failure everything built is released and head is null.
DriverStatus BuildKeyList(const HostParam& param, KeyLiteral*& head);

// Releases every record with its text; null is accepted.
void FreeKeyList(KeyLiteral* head);
