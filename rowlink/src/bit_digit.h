// The character form of a BIT value: the digit 0 or 1. Some data sources
// (MariaDB's) hand a BIT column's raw byte, 0x00 or 0x01, where character
// data was asked for, which would read as no number at all.
#pragma once

#include <cstdint>

#include "odbc.h"

namespace rowlink {

// Writes the value of a BIT column in text, length bytes as ODBC reports
// them into capacity bytes, as its digit when it came as its raw byte;
// any other text stays as it is.
inline void WriteBitDigit(char* text, SQLLEN length, std::uint32_t capacity) {
    if (length == 1 && capacity > 1 && (text[0] == '\0' || text[0] == '\1'))
        text[0] = text[0] == '\0' ? '0' : '1';
}

}  // namespace rowlink
