// The message catalogue: the driver's string table, read by number from the
// driver's own module.
#pragma once

#include <cstdint>

// Catalogue numbers of the message parts, the marker and the keywords.
inline constexpr std::uint16_t CATALOGUE_NO_FURTHER_INFORMATION = 1034;
inline constexpr std::uint16_t CATALOGUE_PREFIX_ODBC = 1035;
inline constexpr std::uint16_t CATALOGUE_PREFIX_ACCESS_LAYER = 1036;
inline constexpr std::uint16_t CATALOGUE_TRUNCATION_MARKER = 1037;
inline constexpr std::uint16_t CATALOGUE_KEYWORD_FAIL = 1038;
inline constexpr std::uint16_t CATALOGUE_KEYWORD_DISCARD = 1039;
inline constexpr std::uint16_t CATALOGUE_KEYWORD_DISTINCT = 1040;
inline constexpr std::uint16_t CATALOGUE_KEYWORD_ASCENDING = 1041;
inline constexpr std::uint16_t CATALOGUE_KEYWORD_DESCENDING = 1042;
inline constexpr std::uint16_t CATALOGUE_KEYWORD_UPDATE = 1043;
inline constexpr std::uint16_t CATALOGUE_KEYWORD_CREDITS = 1044;
inline constexpr std::uint16_t CATALOGUE_POSTING_BASE = 5000;

// Capacities with which entries are loaded (terminator included).
inline constexpr std::uint16_t MESSAGE_TEXT_SIZE = 256;
inline constexpr std::uint16_t KEYWORD_TEXT_SIZE = 33;

// Loads entry number into buffer, at most capacity bytes with the
// terminator; answers the length loaded, 0 when the entry does not exist
// (buffer then holds an empty text).
std::uint16_t CatalogueText(std::uint16_t number, char* buffer, std::uint16_t capacity);
