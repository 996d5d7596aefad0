// The character form of a BIT value: the digit 0 or 1. Some data sources
// (MariaDB's) hand a BIT column's raw byte, 0x00 or 0x01, where character
// data was asked for, which would read as no number at all; through the
// wide functions the byte 0x00 even arrives as an empty text.
#pragma once

#include <cstdint>

#include "odbc.h"

namespace rowlink {

// Writes the value of a BIT column in text, length bytes as ODBC reports
// them into capacity bytes, as its digit when it came as its raw byte or as
// the empty text no BIT value has otherwise; any other text stays as it is.
inline void WriteBitDigit(char* text, SQLLEN length, std::uint32_t capacity) {
    if (capacity < 2)
        return;
    if (length != 0 && !(length == 1 && (text[0] == '\0' || text[0] == '\1')))
        return;
    text[0] = length == 1 && text[0] == '\1' ? '1' : '0';
    text[1] = '\0';
}

}  // namespace rowlink
