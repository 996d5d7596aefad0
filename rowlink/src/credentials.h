// The texts one connect is made with: the data source, the user ID and the
// password, zero-terminated. They are secrets: wiped when they end, and
// compared without stopping at the first difference.
#pragma once

#include <cstddef>

#include "rowlink/access_api.h"

namespace rowlink {

struct Credentials {
    char dataSource[sizeof RowlinkConnectRequest::dataSource + 1];
    char userId[sizeof RowlinkConnectRequest::userIds + 1];
    char password[sizeof RowlinkConnectRequest::passwords + 1];

    // Overwrites all three with zeros, in a way the compiler keeps.
    void Clear();
    ~Credentials() { Clear(); }
};

// Copies the text of a field of fieldSize bytes (terminated or filling it)
// into destination and zeros the rest of it; a text longer than the
// destination holds is cut to fit.
void CopyField(char* destination, std::size_t destinationSize, const char* field,
               std::size_t fieldSize);

template <std::size_t Size>
void CopyField(char (&destination)[Size], const char* field, std::size_t fieldSize) {
    CopyField(destination, Size, field, fieldSize);
}

// True when both hold the same three texts. Its time depends on the sizes
// of the records only, never on where or whether the texts differ.
bool SameCredentials(const Credentials& one, const Credentials& other);

}  // namespace rowlink
