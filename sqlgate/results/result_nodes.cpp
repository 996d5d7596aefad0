// The fetched entries in one growing block, the truncation marker that ends a
// cut text, and the writing of the entries into the host list handed back to
// the host.
#include "result_nodes.h"

#include <cstring>

#include "../core/blocks.h"
#include "../core/driver_state.h"
#include "../params/host_value.h"
#include "fetch_result_list.h"

namespace {

// The block's first size, enough for a short list. A list that outgrows it
// moves once into a block with room for any list the fetch makes and a
// row's translation beside it, so that a long list is not copied from block
// to block as it grows; past that the block doubles.
constexpr std::uint32_t FIRST_CAPACITY = 1024;
constexpr std::uint32_t WHOLE_LIST_CAPACITY = 48 * 1024;
constexpr std::uint32_t LENGTH_WORD_SIZE = TEXT_ENTRY_LENGTH_SIZE;
static_assert(WHOLE_LIST_CAPACITY >= RESULT_LIST_LIMIT + 2 * RESULT_TEXT_LIMIT);
// A lone entry cut to its limit always fits the first block.
static_assert(FIRST_CAPACITY >= LENGTH_WORD_SIZE + RESULT_TEXT_LIMIT);

// Moves the entries into a block with room for needed more bytes. 0, or 121
// with the chain unchanged. Out of line, so that appending to a block with
// room is a short path.
[[gnu::noinline]] DriverStatus Grow(ResultChain& chain, std::uint32_t needed) {
    std::uint32_t capacity = chain.capacity == 0                    ? FIRST_CAPACITY
                             : chain.capacity < WHOLE_LIST_CAPACITY ? WHOLE_LIST_CAPACITY
                                                                    : chain.capacity;
    while (capacity - chain.used - chain.lengthBytes < needed)
        capacity *= 2;
    auto* bytes = static_cast<unsigned char*>(BlockAlloc(capacity));
    if (bytes == nullptr)
        return STATUS_NO_MEMORY;
    if (chain.used != 0)
        HostMemCopy(bytes, chain.bytes, chain.used);
    if (chain.lengthBytes != 0)
        HostMemCopy(bytes + capacity - chain.lengthBytes,
                    chain.bytes + chain.capacity - chain.lengthBytes, chain.lengthBytes);
    BlockFree(chain.bytes, chain.capacity);
    chain.bytes = bytes;
    chain.capacity = capacity;
    return STATUS_OK;
}

// Makes room for needed more bytes of texts or values and length words. 0,
// or 121 with the chain unchanged.
DriverStatus MakeRoom(ResultChain& chain, std::uint32_t needed) {
    return FreeBytes(chain) >= needed ? STATUS_OK : Grow(chain, needed);
}

void PutLength(unsigned char* at, std::uint16_t length) {
    std::memcpy(at, &length, sizeof length);
}

std::uint16_t LengthOf(const ResultChain& chain, std::uint32_t index) {
    std::uint16_t length = 0;
    std::memcpy(&length, LengthWordAt(chain, index), sizeof length);
    return length;
}

const char* Marker() {
    return Driver().truncationMarker;
}

// Copies the marker over the last bytes of a text of RESULT_TEXT_LIMIT bytes.
void EndWithMarker(char* text) {
    const std::uint16_t markerLength = HostTextLength(Marker());
    HostMemCopy(text + RESULT_TEXT_LIMIT - markerLength, Marker(), markerLength);
}

bool IsContinuationByte(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

bool IsTextList(std::uint16_t listType) {
    return listType == HV_TEXT_LIST;
}

// Writes the list into block, which is exactly as long as the list.
void WriteListBytes(std::uint16_t listType, const ResultChain& chain, unsigned char* block) {
    const auto count = static_cast<std::uint16_t>(chain.count);
    WriteWord(block, listType);
    WriteWord(block + 2, count);
    if (!IsTextList(listType)) {
        WriteWord(block + 4, 0);
        if (chain.used != 0)
            HostMemCopy(block + 6, chain.bytes, chain.used);
        return;
    }
    unsigned char* lengthAt = block + 4;
    for (std::uint32_t index = 0; index < count; ++index, lengthAt += 2)
        WriteWord(lengthAt, LengthOf(chain, index));
    if (chain.used != 0)
        HostMemCopy(lengthAt, chain.bytes, chain.used);
}

}  // namespace

std::uint32_t ListHeaderSize(std::uint16_t listType) {
    return IsTextList(listType) ? 4 : 6;
}

std::uint16_t WholeTextLimit() {
    return static_cast<std::uint16_t>(RESULT_TEXT_LIMIT - HostTextLength(Marker()));
}

DriverStatus AppendTextEntry(const char* source, std::uint16_t length, ResultChain& chain) {
    const DriverStatus status = MakeRoom(chain, LENGTH_WORD_SIZE + length);
    if (status != STATUS_OK)
        return status;
    char* text = reinterpret_cast<char*>(chain.bytes + chain.used);
    if (length != 0 && text != source)
        std::memcpy(text, source, length);
    if (length == RESULT_TEXT_LIMIT)
        EndWithMarker(text);
    CountInTextEntry(chain, length);
    return STATUS_OK;
}

DriverStatus AddValueNode(const unsigned char value[8], ResultChain& chain) {
    const DriverStatus status = MakeRoom(chain, VALUE_ENTRY_SIZE);
    if (status != STATUS_OK)
        return status;
    HostMemCopy(chain.bytes + chain.used, value, VALUE_ENTRY_SIZE);
    chain.used += VALUE_ENTRY_SIZE;
    ++chain.count;
    return STATUS_OK;
}

void CutFirstEntry(ResultChain& chain) {
    char* text = reinterpret_cast<char*>(chain.bytes);
    const std::uint16_t kept = WholeCharacterLength(text, LengthOf(chain, 0), WholeTextLimit());
    FillWithMarkerChar(text + kept, Marker()[0], RESULT_TEXT_LIMIT - kept);
    EndWithMarker(text);
    PutLength(LengthWordAt(chain, 0), RESULT_TEXT_LIMIT);
    chain.used = RESULT_TEXT_LIMIT;
}

void FillWithMarkerChar(char* position, char character, std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i)
        position[i] = character;
}

std::uint16_t WholeCharacterLength(const char* text, std::uint16_t length, std::uint16_t limit) {
    if (length <= limit)
        return length;
    // Host text is UTF-8: a character goes on for at most three continuation
    // bytes, so a cut at limit moves back to where the character it splits
    // begins.
    std::uint16_t cut = limit;
    for (int back = 0; back < 3 && cut > 0 && IsContinuationByte(text[cut]); ++back)
        --cut;
    return cut;
}

std::uint16_t PrepareCutEntry(char* text, std::uint16_t length) {
    const std::uint16_t kept = WholeCharacterLength(text, length, WholeTextLimit());
    FillWithMarkerChar(text + kept, Marker()[0], RESULT_TEXT_LIMIT - kept);
    return RESULT_TEXT_LIMIT;
}

void FreeResultChain(ResultChain& chain) {
    BlockFree(chain.bytes, chain.capacity);
    chain = ResultChain{};
}

DriverStatus WriteResultList(std::uint16_t listType, const ResultChain& chain,
                             HostHandle& resultHandle, std::uint32_t& resultSize) {
    resultHandle = 0;
    resultSize = 0;
    const std::uint32_t size = ListHeaderSize(listType) + chain.lengthBytes + chain.used;
    HostHandle handle = 0;
    if (HostMemAlloc(HOST_BLOCK_TYPE, size, &handle) != 0)
        return STATUS_NO_MEMORY;
    auto* block = static_cast<unsigned char*>(HostMemLock(handle));
    if (block == nullptr) {
        HostMemFree(handle);
        return STATUS_NO_MEMORY;
    }
    WriteListBytes(listType, chain, block);
    HostMemUnlock(handle);
    resultHandle = handle;
    resultSize = size;
    return STATUS_OK;
}
