// A password in a text rowlink composed (a connection string), and masking
// it where a message echoes that text: by its known place in the composed
// text, never by searching for the password's own text.
#pragma once

#include <cstddef>
#include <string_view>

namespace rowlink {

// Where rowlink put a password into a text it composed: the run of that
// text which carries it (for a connection string PWD={...}, as written)
// and the password's place within the run.
struct PlacedSecret {
    std::string_view carrier;
    std::size_t at;
    std::size_t length;
};

// Masks the password's place in every copy of placed's carrier within the
// zero-terminated text, also in one cut short at its end, each masked byte
// becoming '*'. Nothing else of text changes.
void MaskPlacedSecret(char* text, const PlacedSecret& placed);

}  // namespace rowlink
