// The limits of a request's names and option words, and the option words
// themselves, as the driver applies them. Anything that explains a refused
// request (the command's hints) includes this header instead of repeating
// them.
#pragma once

#include <cstdint>

#include "../core/request_context.h"
#include "../messages/catalogue.h"

// The buffers of a table name and of a column or key-column name, terminator
// included: a longer name is refused with 127.
inline constexpr std::uint16_t TABLE_NAME_SIZE = 255;
inline constexpr std::uint16_t COLUMN_NAME_SIZE = 96;

// An options parameter holds at most this many entries.
inline constexpr std::uint16_t MAX_OPTION_ENTRIES = 2;

// An option word: its catalogue entry, and the text that stands in for an
// entry that loads empty.
struct OptionWord {
    std::uint16_t number;
    const char* builtIn;
};

inline constexpr OptionWord WORD_FAIL{CATALOGUE_KEYWORD_FAIL, "FAIL"};
inline constexpr OptionWord WORD_DISCARD{CATALOGUE_KEYWORD_DISCARD, "DISCARD"};
inline constexpr OptionWord WORD_DISTINCT{CATALOGUE_KEYWORD_DISTINCT, "DISTINCT"};
inline constexpr OptionWord WORD_ASCENDING{CATALOGUE_KEYWORD_ASCENDING, "ASCENDING"};
inline constexpr OptionWord WORD_DESCENDING{CATALOGUE_KEYWORD_DESCENDING, "DESCENDING"};
inline constexpr OptionWord WORD_UPDATE{CATALOGUE_KEYWORD_UPDATE, "UPDATE"};
inline constexpr OptionWord WORD_CREDITS{CATALOGUE_KEYWORD_CREDITS, "CREDITS"};
