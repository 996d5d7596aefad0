// Reading and writing the fields of the data-access library's objects that
// the driver uses. The fields sit at fixed byte offsets, unaligned where they
// hold an address, so they are copied byte by byte.
#pragma once

#include <cstring>

#include "../platform/data_access.h"

// The address-sized field at offset of object; 0 for a null object.
inline AccessHandle ObjectAddress(AccessHandle object, std::size_t offset) {
    AccessHandle address = 0;
    if (object != 0)
        std::memcpy(&address, reinterpret_cast<const unsigned char*>(object) + offset,
                    sizeof address);
    return address;
}

// The 32-bit field at offset of object; 0 for a null object.
inline std::uint32_t ObjectWord(AccessHandle object, std::size_t offset) {
    std::uint32_t word = 0;
    if (object != 0)
        std::memcpy(&word, reinterpret_cast<const unsigned char*>(object) + offset, sizeof word);
    return word;
}

inline void SetObjectWord(AccessHandle object, std::size_t offset, std::uint32_t word) {
    std::memcpy(reinterpret_cast<unsigned char*>(object) + offset, &word, sizeof word);
}

// True when the statement's last move to a row failed because the data
// source could not deliver the row, not because the rows had ended.
inline bool RowsFailed(AccessHandle statement) {
    return ObjectWord(statement, STATEMENT_ROWS_FAILED_OFFSET) != 0;
}
