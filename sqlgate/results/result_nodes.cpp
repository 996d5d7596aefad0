// The chain of fetched entries, the truncation marker that ends a cut text,
// and the writing of a chain into the host list handed back to the host.
#include "result_nodes.h"

#include "../core/blocks.h"
#include "../params/host_value.h"

char TruncationMarker[TRUNCATION_MARKER_SIZE];

namespace {

// Links node, whose fields are filled, behind the chain's tail.
void AppendNode(ResultNode* node, ResultChain& chain) {
    node->next = nullptr;
    if (chain.head == nullptr)
        chain.head = node;
    if (chain.tail != nullptr)
        chain.tail->next = node;
    chain.tail = node;
}

ResultNode* NewNode() {
    return static_cast<ResultNode*>(BlockAlloc(sizeof(ResultNode)));
}

// Copies the marker over the last bytes of a text of RESULT_TEXT_LIMIT bytes.
void EndWithMarker(char* text) {
    const std::uint16_t markerLength = HostTextLength(TruncationMarker);
    HostMemCopy(text + RESULT_TEXT_LIMIT - markerLength, TruncationMarker, markerLength);
}

// Bytes of an entry that keeps no marker, with the marker now loaded.
std::uint16_t WholeTextLimit() {
    return static_cast<std::uint16_t>(RESULT_TEXT_LIMIT - HostTextLength(TruncationMarker));
}

bool IsContinuationByte(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

bool IsTextList(std::uint16_t listType) {
    return listType == HV_TEXT_LIST;
}

// Bytes a list of listType takes before its entries.
std::uint32_t ListHeaderSize(std::uint16_t listType) {
    return IsTextList(listType) ? 4 : 6;
}

// Writes the list into block, which is exactly as long as the list.
void WriteListBytes(std::uint16_t listType, const ResultChain& chain, std::uint16_t count,
                    unsigned char* block) {
    WriteWord(block, listType);
    WriteWord(block + 2, count);
    if (!IsTextList(listType)) {
        WriteWord(block + 4, 0);
        unsigned char* at = block + 6;
        for (const ResultNode* node = chain.head; node != nullptr; node = node->next) {
            HostMemCopy(at, node->data.value, sizeof node->data.value);
            at += sizeof node->data.value;
        }
        return;
    }
    unsigned char* lengthAt = block + 4;
    unsigned char* textAt = block + 4 + 2 * count;
    for (const ResultNode* node = chain.head; node != nullptr; node = node->next) {
        WriteWord(lengthAt, node->data.entry.length);
        lengthAt += 2;
        if (node->data.entry.length != 0) {
            HostMemCopy(textAt, node->data.entry.text, node->data.entry.length);
            textAt += node->data.entry.length;
        }
    }
}

}  // namespace

DriverStatus AddTextNode(const char* source, std::uint16_t length, ResultChain& chain) {
    char* text = nullptr;
    if (length != 0) {
        text = static_cast<char*>(BlockAlloc(length));
        if (text == nullptr)
            return STATUS_NO_MEMORY;
        HostMemCopy(text, source, length);
        if (length == RESULT_TEXT_LIMIT)
            EndWithMarker(text);
    }
    ResultNode* node = NewNode();
    if (node == nullptr) {
        BlockFree(text, length);
        return STATUS_NO_MEMORY;
    }
    node->data.entry.text = text;
    node->data.entry.length = length;
    AppendNode(node, chain);
    return STATUS_OK;
}

DriverStatus AddValueNode(const unsigned char value[8], ResultChain& chain) {
    ResultNode* node = NewNode();
    if (node == nullptr)
        return STATUS_NO_MEMORY;
    HostMemCopy(node->data.value, value, sizeof node->data.value);
    AppendNode(node, chain);
    return STATUS_OK;
}

DriverStatus CutFirstEntry(ResultNode& first) {
    char* text = static_cast<char*>(BlockAlloc(RESULT_TEXT_LIMIT));
    if (text == nullptr)
        return STATUS_NO_MEMORY;
    const std::uint16_t kept =
        WholeCharacterLength(first.data.entry.text, first.data.entry.length, WholeTextLimit());
    HostMemCopy(text, first.data.entry.text, kept);
    FillWithMarkerChar(text + kept, TruncationMarker[0], RESULT_TEXT_LIMIT - kept);
    EndWithMarker(text);
    BlockFree(first.data.entry.text, first.data.entry.length);
    first.data.entry.text = text;
    first.data.entry.length = RESULT_TEXT_LIMIT;
    return STATUS_OK;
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
    FillWithMarkerChar(text + kept, TruncationMarker[0], RESULT_TEXT_LIMIT - kept);
    return RESULT_TEXT_LIMIT;
}

void FreeResultChain(ResultChain& chain, bool textEntries) {
    ResultNode* node = chain.head;
    while (node != nullptr) {
        ResultNode* next = node->next;
        if (textEntries)
            BlockFree(node->data.entry.text, node->data.entry.length);
        BlockFree(node, sizeof *node);
        node = next;
    }
    chain.head = nullptr;
    chain.tail = nullptr;
}

DriverStatus WriteResultList(std::uint16_t listType, const ResultChain& chain,
                             HostHandle& resultHandle, std::uint32_t& resultSize) {
    resultHandle = 0;
    resultSize = 0;
    std::uint16_t count = 0;
    std::uint32_t size = ListHeaderSize(listType);
    for (const ResultNode* node = chain.head; node != nullptr; node = node->next) {
        ++count;
        size += IsTextList(listType) ? 2u + node->data.entry.length : 8u;
    }
    HostHandle handle = 0;
    if (HostMemAlloc(HOST_BLOCK_TYPE, size, &handle) != 0)
        return STATUS_NO_MEMORY;
    auto* block = static_cast<unsigned char*>(HostMemLock(handle));
    if (block == nullptr) {
        HostMemFree(handle);
        return STATUS_NO_MEMORY;
    }
    WriteListBytes(listType, chain, count, block);
    HostMemUnlock(handle);
    resultHandle = handle;
    resultSize = size;
    return STATUS_OK;
}
