// ASCII case folding shared by the text comparisons, the environment and the
// library map of the host runtime.
#pragma once

#include <cstddef>
#include <string>

namespace nfolio {

inline unsigned char FoldCase(unsigned char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// Compares at most limit characters of two zero-terminated texts, ignoring
// ASCII case: 0 when equal, else the difference of the first folded bytes
// that differ. Equal bytes need no folding, and most bytes compared are.
inline int CompareIgnoringCase(const char* first, const char* second, std::size_t limit) {
    for (std::size_t i = 0; i < limit; ++i) {
        const auto one = static_cast<unsigned char>(first[i]);
        const auto other = static_cast<unsigned char>(second[i]);
        if (one == other) {
            if (one == 0)
                return 0;
            continue;
        }
        const int a = FoldCase(one);
        const int b = FoldCase(other);
        if (a != b)
            return a - b;
    }
    return 0;
}

// Orders texts ignoring ASCII case, as a map key comparison; a map looks a
// plain text up without making a string of it first.
struct IgnoreCaseLess {
    using is_transparent = void;

    static const char* Text(const std::string& text) { return text.c_str(); }
    static const char* Text(const char* text) { return text; }

    template <typename First, typename Second>
    bool operator()(const First& first, const Second& second) const {
        return CompareIgnoringCase(Text(first), Text(second), std::string::npos) < 0;
    }
};

}  // namespace nfolio
