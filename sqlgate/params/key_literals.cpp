// The lookup keys: one record per key of the key parameter, in the order of
// its entries. Records and their texts are blocks of host memory.
#include "key_literals.h"

#include <new>

#include "../core/blocks.h"
#include "time_text.h"

namespace {

// The chain being built: new records go after the last one.
struct KeyChain {
    KeyLiteral* head = nullptr;
    KeyLiteral* last = nullptr;
};

// Answers a new empty record linked at the end of chain, or null when no
// memory is left.
KeyLiteral* AppendKey(KeyChain& chain) {
    void* block = BlockAlloc(sizeof(KeyLiteral));
    if (block == nullptr)
        return nullptr;
    auto* key = new (block) KeyLiteral{};
    if (chain.last == nullptr)
        chain.head = key;
    else
        chain.last->next = key;
    chain.last = key;
    return key;
}

DriverStatus AddNumberKey(KeyChain& chain, const unsigned char* at) {
    KeyLiteral* key = AppendKey(chain);
    if (key == nullptr)
        return STATUS_NO_MEMORY;
    key->value = ReadNumber(at);
    return STATUS_OK;
}

DriverStatus AddTimeKey(KeyChain& chain, const unsigned char* at) {
    KeyLiteral* key = AppendKey(chain);
    if (key == nullptr)
        return STATUS_NO_MEMORY;
    return TimeToText(ReadTime(at), key->text);
}

// Adds one key for each 8-byte entry of a number or time range; a range
// without entries gives 122.
DriverStatus AddRangeKeys(KeyChain& chain, const unsigned char* value,
                          DriverStatus (*addKey)(KeyChain&, const unsigned char*)) {
    const std::uint16_t count = ReadWord(value + HV_ENTRY_COUNT_OFFSET);
    if (count == 0)
        return STATUS_INVALID_PARAMETER;
    const unsigned char* at = value + HV_RANGE_ENTRIES_OFFSET;
    for (std::uint16_t i = 0; i < count; ++i, at += HV_RANGE_ENTRY_SIZE) {
        const DriverStatus status = addKey(chain, at);
        if (status != STATUS_OK)
            return status;
    }
    return STATUS_OK;
}

// Adds one key for each entry of a text or text list, each with its own
// zero-terminated copy of the entry; a list without entries gives 122.
DriverStatus AddTextKeys(KeyChain& chain, const HostParam& param) {
    TextEntries entries;
    OpenTextEntries(param, entries);
    if (entries.count == 0)
        return STATUS_INVALID_PARAMETER;
    while (entries.count > 0) {
        const TextEntry entry = NextTextEntry(entries);
        KeyLiteral* key = AppendKey(chain);
        if (key == nullptr)
            return STATUS_NO_MEMORY;
        key->text = static_cast<char*>(BlockAlloc(entry.length + 1u));
        if (key->text == nullptr)
            return STATUS_NO_MEMORY;
        HostMemCopy(key->text, entry.text, entry.length);
        key->text[entry.length] = '\0';
        key->length = entry.length;
    }
    return STATUS_OK;
}

DriverStatus AddKeys(KeyChain& chain, const HostParam& param) {
    switch (TypeWord(param)) {
        case HV_NUMBER:
            return AddNumberKey(chain, param.value + HV_SINGLE_VALUE_OFFSET);
        case HV_NUMBER_RANGE:
            return AddRangeKeys(chain, param.value, AddNumberKey);
        case HV_TIME:
            return AddTimeKey(chain, param.value + HV_SINGLE_VALUE_OFFSET);
        case HV_TIME_RANGE:
            return AddRangeKeys(chain, param.value, AddTimeKey);
        case HV_TEXT:
        case HV_TEXT_LIST:
            return AddTextKeys(chain, param);
        default:
            return STATUS_INVALID_PARAMETER;
    }
}

}  // namespace

DriverStatus BuildKeyList(const HostParam& param, KeyLiteral*& head) {
    head = nullptr;
    KeyChain chain;
    const DriverStatus status = AddKeys(chain, param);
    if (status != STATUS_OK) {
        FreeKeyList(chain.head);
        return status;
    }
    head = chain.head;
    return STATUS_OK;
}

void FreeKeyList(KeyLiteral* head) {
    while (head != nullptr) {
        KeyLiteral* next = head->next;
        BlockFree(head->text);
        BlockFree(head);
        head = next;
    }
}
