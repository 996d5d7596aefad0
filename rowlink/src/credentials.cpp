// Connect texts as secrets: wiped on release, compared in constant time.
#include "credentials.h"

#include <cstring>

#include "records.h"

namespace rowlink {
namespace {

// Differences of two equally sized byte areas, folded into one byte: the
// loop has no exit but its end, so every byte is read whatever the texts
// hold.
unsigned char Difference(const char* one, const char* other, std::size_t size) {
    unsigned char difference = 0;
    for (std::size_t i = 0; i < size; ++i)
        difference = static_cast<unsigned char>(difference | (one[i] ^ other[i]));
    return difference;
}

}  // namespace

void Credentials::Clear() {
    Wipe(this, sizeof *this);
}

void CopyField(char* destination, std::size_t destinationSize, const char* field,
               std::size_t fieldSize) {
    const std::size_t limit = fieldSize < destinationSize ? fieldSize : destinationSize - 1;
    const std::size_t length = strnlen(field, limit);
    std::memcpy(destination, field, length);
    std::memset(destination + length, 0, destinationSize - length);
}

bool SameCredentials(const Credentials& one, const Credentials& other) {
    const unsigned char difference =
        Difference(one.dataSource, other.dataSource, sizeof one.dataSource) |
        Difference(one.userId, other.userId, sizeof one.userId) |
        Difference(one.password, other.password, sizeof one.password);
    return difference == 0;
}

}  // namespace rowlink
