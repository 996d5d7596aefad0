// The lookup keys: one record per key of the key parameter, in the order of
// its entries, in one block; the texts are blocks of their own.
#include "key_literals.h"

#include <new>

#include "../core/blocks.h"
#include "time_text.h"

namespace {

// The records of a range or list of count entries, cleared, in list; 122 for
// no entries, 121 when no memory is left.
DriverStatus MakeKeys(KeyList& list, std::uint16_t count) {
    if (count == 0)
        return STATUS_INVALID_PARAMETER;
    void* block = BlockAlloc(static_cast<std::uint32_t>(count * sizeof(KeyLiteral)));
    if (block == nullptr)
        return STATUS_NO_MEMORY;
    list.keys = static_cast<KeyLiteral*>(block);
    for (std::uint16_t i = 0; i < count; ++i)
        new (list.keys + i) KeyLiteral{};
    list.count = count;
    return STATUS_OK;
}

void SetNumberKey(KeyLiteral& key, const unsigned char* at) {
    key.value = ReadNumber(at);
}

DriverStatus SetTimeKey(KeyLiteral& key, const unsigned char* at) {
    return TimeToText(ReadTime(at), key.text);
}

// One key for each 8-byte entry of a number or time range; a range without
// entries gives 122.
DriverStatus AddRangeKeys(KeyList& list, const unsigned char* value, bool times) {
    const DriverStatus status = MakeKeys(list, ReadWord(value + HV_ENTRY_COUNT_OFFSET));
    const unsigned char* at = value + HV_RANGE_ENTRIES_OFFSET;
    for (std::uint16_t i = 0; status == STATUS_OK && i < list.count;
         ++i, at += HV_RANGE_ENTRY_SIZE) {
        if (!times) {
            SetNumberKey(list.keys[i], at);
            continue;
        }
        const DriverStatus timeStatus = SetTimeKey(list.keys[i], at);
        if (timeStatus != STATUS_OK)
            return timeStatus;
    }
    return status;
}

// One key for each entry of a text or text list, each with its own
// zero-terminated copy of the entry; a list without entries gives 122.
DriverStatus AddTextKeys(KeyList& list, const HostParam& param) {
    TextEntries entries;
    OpenTextEntries(param, entries);
    const DriverStatus status = MakeKeys(list, entries.count);
    if (status != STATUS_OK)
        return status;
    for (std::uint16_t i = 0; i < list.count; ++i) {
        const TextEntry entry = NextTextEntry(entries);
        KeyLiteral& key = list.keys[i];
        key.text = static_cast<char*>(BlockAlloc(entry.length + 1u));
        if (key.text == nullptr)
            return STATUS_NO_MEMORY;
        HostMemCopy(key.text, entry.text, entry.length);
        key.text[entry.length] = '\0';
        key.length = entry.length;
    }
    return STATUS_OK;
}

DriverStatus AddKeys(KeyList& list, const HostParam& param) {
    list.type = TypeWord(param);
    DriverStatus status = STATUS_OK;
    switch (list.type) {
        case HV_NUMBER:
            status = MakeKeys(list, 1);
            if (status == STATUS_OK)
                SetNumberKey(list.keys[0], param.value + HV_SINGLE_VALUE_OFFSET);
            return status;
        case HV_NUMBER_RANGE:
            return AddRangeKeys(list, param.value, false);
        case HV_TIME:
            status = MakeKeys(list, 1);
            return status == STATUS_OK
                       ? SetTimeKey(list.keys[0], param.value + HV_SINGLE_VALUE_OFFSET)
                       : status;
        case HV_TIME_RANGE:
            return AddRangeKeys(list, param.value, true);
        case HV_TEXT:
        case HV_TEXT_LIST:
            return AddTextKeys(list, param);
        default:
            return STATUS_INVALID_PARAMETER;
    }
}

}  // namespace

DriverStatus BuildKeyList(const HostParam& param, KeyList& list) {
    list = KeyList{};
    const DriverStatus status = AddKeys(list, param);
    if (status != STATUS_OK)
        FreeKeyList(list);
    return status;
}

void FreeKeyList(KeyList& list) {
    for (std::uint16_t i = 0; i < list.count; ++i)
        BlockFree(list.keys[i].text);
    BlockFree(list.keys);
    list = KeyList{};
}
