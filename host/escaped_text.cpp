// Writing control characters of a text as C-style escapes.
#include "escaped_text.h"

#include <cstdio>

namespace {

// The second byte of a C1 control character in UTF-8, whose first is 0xC2.
bool IsC1Continuation(unsigned char byte) {
    return byte >= 0x80 && byte <= 0x9F;
}

void AppendHex(std::string& out, unsigned char byte) {
    char escape[5];
    std::snprintf(escape, sizeof escape, "\\x%02x", byte);
    out += escape;
}

// text escaped; a line feed is kept and followed by lineIndent when one is
// given, else written \n.
std::string Escaped(std::string_view text, const std::string_view* lineIndent) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == '\n' && lineIndent != nullptr) {
            out += '\n';
            out += *lineIndent;
        } else if (byte == '\\') {
            out += "\\\\";
        } else if (byte == '\n') {
            out += "\\n";
        } else if (byte == '\r') {
            out += "\\r";
        } else if (byte == '\t') {
            out += "\\t";
        } else if (byte < 0x20 || byte == 0x7F) {
            AppendHex(out, byte);
        } else if (byte == 0xC2 && i + 1 < text.size() &&
                   IsC1Continuation(static_cast<unsigned char>(text[i + 1]))) {
            AppendHex(out, byte);
            AppendHex(out, static_cast<unsigned char>(text[++i]));
        } else {
            out += static_cast<char>(byte);
        }
    }
    return out;
}

}  // namespace

std::string EscapedText(std::string_view text) {
    return Escaped(text, nullptr);
}

std::string EscapedLines(std::string_view text, std::string_view indent) {
    return Escaped(text, &indent);
}
