// Fetched entries held in fetch order until the result list is written, the
// sizes of a list's parts, and the cutting of a text with the truncation
// marker that ends it.
#pragma once

#include <cstdint>
#include <cstring>

#include "../core/status.h"
#include "../params/host_value.h"
#include "../platform/host_services.h"

inline constexpr std::uint16_t RESULT_TEXT_LIMIT = 511;

// What a list spends on an entry besides its text: a text entry's length
// word; a number or time entry is its 8 bytes.
inline constexpr std::uint32_t TEXT_ENTRY_LENGTH_SIZE = 2;
inline constexpr std::uint32_t VALUE_ENTRY_SIZE = 8;

// Bytes a list of listType takes before its entries.
std::uint32_t ListHeaderSize(std::uint16_t listType);

// The longest text that keeps no marker: RESULT_TEXT_LIMIT less the length
// of the driver's truncation marker as it stands.
std::uint16_t WholeTextLimit();

// The entries of a list in fetch order, held in one block of the driver's
// own that grows as they come: from its start the texts of the text entries
// back to back, or the 8 bytes of each number or time entry; at its end the
// 16-bit lengths of the text entries, the first entry's last. A list's texts
// are then one piece, as the list holds them. A row costs no allocation of
// its own; the block is released with FreeResultChain.
struct ResultChain {
    unsigned char* bytes = nullptr;
    std::uint32_t capacity = 0;     // bytes the block holds
    std::uint32_t used = 0;         // bytes of the texts or values, from the block's start
    std::uint32_t lengthBytes = 0;  // bytes of the length words, at the block's end
    std::uint32_t count = 0;        // entries
};

// Bytes of the chain's block that neither texts or values nor length words
// take.
inline std::uint32_t FreeBytes(const ResultChain& chain) {
    return chain.capacity - chain.used - chain.lengthBytes;
}

// Where the next text entry's text goes, when the block has room there for
// size bytes and the entry's length word without growing; else nullptr. A
// text written there is appended by AddTextNode without a copy.
inline char* TextRoom(ResultChain& chain, std::uint32_t size) {
    if (chain.bytes == nullptr || FreeBytes(chain) < size + TEXT_ENTRY_LENGTH_SIZE)
        return nullptr;
    return reinterpret_cast<char*>(chain.bytes + chain.used);
}

// Where the length word of text entry index is.
inline unsigned char* LengthWordAt(const ResultChain& chain, std::uint32_t index) {
    return chain.bytes + chain.capacity - TEXT_ENTRY_LENGTH_SIZE * (index + 1);
}

// Counts in a text entry of length bytes whose text already stands after
// the texts before it: writes its length word and takes its bytes in. The
// block must have room for both.
inline void CountInTextEntry(ResultChain& chain, std::uint16_t length) {
    std::memcpy(LengthWordAt(chain, chain.count), &length, sizeof length);
    chain.used += length;
    chain.lengthBytes += TEXT_ENTRY_LENGTH_SIZE;
    ++chain.count;
}

// AddTextNode for every text but one already in place without the marker.
DriverStatus AppendTextEntry(const char* source, std::uint16_t length, ResultChain& chain);

// Appends a text entry of length bytes from source, which may be the room
// TextRoom answered; at length RESULT_TEXT_LIMIT the last bytes become the
// marker. 0 or 121 (nothing appended). A text written into the room, the
// row loop's common case, is counted in here, inline.
inline DriverStatus AddTextNode(const char* source, std::uint16_t length, ResultChain& chain) {
    const bool inPlace = chain.bytes != nullptr &&
                         source == reinterpret_cast<const char*>(chain.bytes + chain.used) &&
                         length != RESULT_TEXT_LIMIT &&
                         FreeBytes(chain) >= length + TEXT_ENTRY_LENGTH_SIZE;
    if (!inPlace)
        return AppendTextEntry(source, length, chain);
    CountInTextEntry(chain, length);
    return STATUS_OK;
}

// Appends an 8-byte value. 0 or 121.
DriverStatus AddValueNode(const unsigned char value[8], ResultChain& chain);

// Cuts the only entry of a text chain to RESULT_TEXT_LIMIT bytes: its whole
// characters that fit before the marker, the marker's first character up to
// the marker, then the marker. Needs no memory: the chain's block always
// has room for an entry of RESULT_TEXT_LIMIT bytes.
void CutFirstEntry(ResultChain& chain);

// Writes character into count bytes from position.
void FillWithMarkerChar(char* position, char character, std::uint32_t count);

// The length of the longest start of host text (length bytes) that ends on a
// whole character and holds at most limit bytes.
std::uint16_t WholeCharacterLength(const char* text, std::uint16_t length, std::uint16_t limit);

// Makes text, with room for RESULT_TEXT_LIMIT bytes and holding length
// bytes, the start of a cut entry: the whole characters that fit before the
// marker, then the marker's first character up to the entry's end, which
// AddTextNode overwrites with the marker. Answers RESULT_TEXT_LIMIT.
std::uint16_t PrepareCutEntry(char* text, std::uint16_t length);

// Releases the chain's block; the chain is empty again.
void FreeResultChain(ResultChain& chain);

// Writes the chain as one list of listType (HV_TEXT_LIST, HV_NUMBER_RANGE or
// HV_TIME_RANGE) into a new host block of exactly the list's size. 0 with
// the block, now the caller's, and its size in the outputs; or 121 with both
// outputs 0 and no block left. The chain stays the caller's.
DriverStatus WriteResultList(std::uint16_t listType, const ResultChain& chain,
                             HostHandle& resultHandle, std::uint32_t& resultSize);
