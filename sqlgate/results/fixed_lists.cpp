// The two text lists a command returns without reading rows: the empty list
// and the contributor list, read from the byte string that stores the names.
#include "fixed_lists.h"

#include <array>
#include <cstddef>
#include <string_view>

#include "../params/host_value.h"
#include "result_nodes.h"

namespace {

// Storage form of the contributor names: characters one per byte with zero
// bytes between them; zero bytes are skipped, byte 1 ends an entry, byte 2
// ends the string.
inline constexpr char CONTRIBUTOR_END_ENTRY = 1;
inline constexpr char CONTRIBUTOR_END_DATA = 2;
inline constexpr std::size_t CONTRIBUTOR_ENTRY_SIZE = 256;

inline constexpr std::array<std::string_view, 18> CONTRIBUTOR_NAMES = {
    "Driver interface",  "Session table",    "Request dispatch",  "Memory blocks",
    "Parameter reading", "Option keywords",  "Key literals",      "Query builder",
    "Command runner",    "Result assembly",  "Result helpers",    "Connection setup",
    "Login prompt",      "Status reporting", "Message catalogue", "Host runtime team",
    "Data access team",  "Test and release"};

constexpr bool NamesAreStorable() {
    for (std::string_view name : CONTRIBUTOR_NAMES) {
        if (name.size() < 11 || name.size() > 19)
            return false;
        for (char character : name) {
            if (character < ' ' || character > '~')
                return false;
        }
    }
    return true;
}
static_assert(NamesAreStorable(), "contributor names are 11 to 19 printable ASCII characters");

constexpr std::size_t ContributorDataSize() {
    std::size_t size = 1;
    for (std::string_view name : CONTRIBUTOR_NAMES)
        size += 2 * name.size() + 1;
    return size;
}

constexpr std::array<char, ContributorDataSize()> MakeContributorData() {
    std::array<char, ContributorDataSize()> data{};
    std::size_t at = 0;
    for (std::string_view name : CONTRIBUTOR_NAMES) {
        for (char character : name) {
            data[at++] = character;
            data[at++] = 0;
        }
        data[at++] = CONTRIBUTOR_END_ENTRY;
    }
    data[at] = CONTRIBUTOR_END_DATA;
    return data;
}

inline constexpr auto ContributorData = MakeContributorData();

// Appends every entry of ContributorData to chain, untranslated. 0 or 121.
DriverStatus ReadContributors(ResultChain& chain) {
    char entry[CONTRIBUTOR_ENTRY_SIZE];
    std::size_t length = 0;
    for (std::size_t at = 0; ContributorData[at] != CONTRIBUTOR_END_DATA; ++at) {
        const char byte = ContributorData[at];
        if (byte == 0)
            continue;
        if (byte != CONTRIBUTOR_END_ENTRY) {
            if (length < CONTRIBUTOR_ENTRY_SIZE - 1)
                entry[length++] = byte;
            continue;
        }
        entry[length] = 0;
        const DriverStatus status = AddTextNode(entry, HostTextLength(entry), chain);
        if (status != STATUS_OK)
            return status;
        length = 0;
    }
    return STATUS_OK;
}

}  // namespace

DriverStatus WriteEmptyTextList(HostHandle& resultHandle, std::uint32_t& resultSize) {
    return WriteResultList(HV_TEXT_LIST, ResultChain{}, resultHandle, resultSize);
}

DriverStatus WriteContributorList(HostHandle& resultHandle, std::uint32_t& resultSize) {
    resultHandle = 0;
    resultSize = 0;
    ResultChain chain;
    DriverStatus status = ReadContributors(chain);
    if (status == STATUS_OK)
        status = WriteResultList(HV_TEXT_LIST, chain, resultHandle, resultSize);
    FreeResultChain(chain);
    return status;
}
