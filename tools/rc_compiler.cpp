// sqlgate_rc: the native build's resource compiler. It reads the part of the
// resource-script language that the project's scripts use and writes a C++
// source that puts the resources into the module's resource note.
//
// Usage: sqlgate_rc <script.rc> <output.cpp>
//
// Accepted: LANGUAGE; STRINGTABLE with "number, text" entries; a DIALOG with
// STYLE, CAPTION and FONT and LTEXT, EDITTEXT, DEFPUSHBUTTON and PUSHBUTTON
// controls; a numbered VERSIONINFO with its fixed statements and its BLOCK and
// VALUE tree, with the names of winver.h, which an #include line may name.
// Blocks open with BEGIN or '{' and close with END or '}'. Texts are UTF-8;
// "" and the escapes \\ \" \n \r \t stand for themselves.

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "win32_layer/resource_note.h"

namespace {

using Bytes = std::vector<unsigned char>;
using namespace win32_layer;

constexpr std::uint32_t WS_CHILD_VISIBLE = 0x50000000;
constexpr std::uint32_t WS_GROUP = 0x00020000;
constexpr std::uint32_t WS_TABSTOP = 0x00010000;
constexpr std::uint32_t WS_BORDER = 0x00800000;
constexpr std::uint32_t WS_CAPTION = 0x00C00000;
constexpr std::uint32_t DEFAULT_DIALOG_STYLE = 0x80880000;  // pop-up, border, system menu
constexpr std::uint32_t BS_DEFPUSHBUTTON = 0x00000001;

std::string scriptName;

[[noreturn]] void Fail(int line, const std::string& message) {
    std::cerr << scriptName << ":" << line << ": error: " << message << "\n";
    std::exit(1);
}

struct Token {
    enum Kind { WORD, NUMBER, STRING, COMMA, BAR, END } kind;
    std::string text;  // the word, or a string's decoded text
    std::int64_t value = 0;
    int line = 0;
};

// Splits a script into tokens, skipping white space and C and C++ comments.
class Lexer {
  public:
    explicit Lexer(std::string source) : source_(std::move(source)) {}

    std::vector<Token> Tokens() {
        std::vector<Token> tokens;
        for (;;) {
            SkipBlanks();
            if (at_ >= source_.size())
                break;
            tokens.push_back(Next());
        }
        tokens.push_back({Token::END, "", 0, line_});
        return tokens;
    }

  private:
    char Peek(std::size_t ahead = 0) const {
        return at_ + ahead < source_.size() ? source_[at_ + ahead] : '\0';
    }

    void SkipBlanks() {
        while (at_ < source_.size()) {
            const char c = source_[at_];
            if (c == '\n') {
                ++line_;
                ++at_;
            } else if (c == ' ' || c == '\t' || c == '\r') {
                ++at_;
            } else if (c == '/' && Peek(1) == '/') {
                while (at_ < source_.size() && source_[at_] != '\n')
                    ++at_;
            } else if (c == '#' && source_.compare(at_, 8, "#include") == 0) {
                // Only winver.h is meant; its names are known (kWinverNames).
                while (at_ < source_.size() && source_[at_] != '\n')
                    ++at_;
            } else if (c == '/' && Peek(1) == '*') {
                const std::size_t close = source_.find("*/", at_ + 2);
                if (close == std::string::npos)
                    Fail(line_, "unterminated comment");
                for (; at_ < close + 2; ++at_)
                    line_ += source_[at_] == '\n';
            } else {
                return;
            }
        }
    }

    Token Next() {
        const char c = source_[at_];
        if (c == ',')
            return Punctuation(Token::COMMA);
        if (c == '|')
            return Punctuation(Token::BAR);
        if (c == '{' || c == '}')
            return Punctuation(Token::WORD);
        if (c == '"')
            return String();
        if (IsDigit(c) || (c == '-' && IsDigit(Peek(1))))
            return Number();
        if (IsWordChar(c)) {
            const std::size_t start = at_;
            while (IsWordChar(Peek()))
                ++at_;
            return {Token::WORD, source_.substr(start, at_ - start), 0, line_};
        }
        Fail(line_, std::string("unexpected character '") + c + "'");
    }

    Token Punctuation(Token::Kind kind) { return {kind, std::string(1, source_[at_++]), 0, line_}; }

    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
    static bool IsWordChar(char c) {
        return IsDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    }

    Token Number() {
        const bool negative = Peek() == '-';
        if (negative)
            ++at_;
        const bool hex = Peek() == '0' && (Peek(1) == 'x' || Peek(1) == 'X');
        if (hex)
            at_ += 2;
        const std::size_t start = at_;
        while (IsDigit(Peek()) || (hex && std::isxdigit(static_cast<unsigned char>(Peek()))))
            ++at_;
        if (at_ == start || at_ - start > 10)
            Fail(line_, "malformed number");
        std::int64_t value = std::stoll(source_.substr(start, at_ - start), nullptr, hex ? 16 : 10);
        if (Peek() == 'L' || Peek() == 'l')
            ++at_;
        if (IsWordChar(Peek()))
            Fail(line_, "malformed number");
        return {Token::NUMBER, "", negative ? -value : value, line_};
    }

    Token String() {
        const int line = line_;
        std::string text;
        for (++at_;; ++at_) {
            if (at_ >= source_.size() || source_[at_] == '\n')
                Fail(line, "unterminated string");
            const char c = source_[at_];
            if (c == '"') {
                if (Peek(1) != '"')
                    break;
                text += '"';
                ++at_;
            } else if (c == '\\') {
                text += Escape(Peek(1), line);
                ++at_;
            } else {
                text += c;
            }
        }
        ++at_;
        return {Token::STRING, text, 0, line};
    }

    static char Escape(char c, int line) {
        switch (c) {
            case '\\':
                return '\\';
            case '"':
                return '"';
            case 'n':
                return '\n';
            case 'r':
                return '\r';
            case 't':
                return '\t';
            default:
                Fail(line, std::string("unsupported escape \\") + c);
        }
    }

    std::string source_;
    std::size_t at_ = 0;
    int line_ = 1;
};

void Put16(Bytes& out, std::int64_t value) {
    out.push_back(static_cast<unsigned char>(value & 0xFF));
    out.push_back(static_cast<unsigned char>((value >> 8) & 0xFF));
}

void Put32(Bytes& out, std::int64_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, (value >> 16) & 0xFFFF);
}

void Align4(Bytes& out) {
    while (out.size() % 4 != 0)
        out.push_back(0);
}

// Appends text as UTF-16LE with a terminating zero; fails on text that is
// not UTF-8.
void PutUtf16(Bytes& out, const std::string& text, int line) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const int length = lead < 0x80       ? 1
                           : lead >> 5 == 6  ? 2
                           : lead >> 4 == 14 ? 3
                           : lead >> 3 == 30 ? 4
                                             : 0;
        if (length == 0 || i + length > text.size())
            Fail(line, "text is not UTF-8");
        std::uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (int k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if (next >> 6 != 2)
                Fail(line, "text is not UTF-8");
            code = code << 6 | (next & 0x3F);
        }
        static constexpr std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000)) {
            Fail(line, "text is not UTF-8");
        }
        if (code >= 0x10000) {
            Put16(out, 0xD800 + ((code - 0x10000) >> 10));
            Put16(out, 0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            Put16(out, code);
        }
        i += length;
    }
    Put16(out, 0);
}

struct Control {
    std::string text;
    std::int64_t id, x, y, cx, cy;
    std::uint16_t classOrdinal;
    std::uint32_t style, exStyle;
};

struct Dialog {
    std::int64_t x, y, cx, cy;
    std::uint32_t style = DEFAULT_DIALOG_STYLE;
    std::string caption, fontFace;
    std::int64_t pointSize = 0;
    bool hasFont = false;
    std::vector<Control> controls;
    int line;
};

// The standard (not extended) DLGTEMPLATE with its DLGITEMTEMPLATEs.
Bytes DialogTemplate(const Dialog& dialog) {
    Bytes out;
    Put32(out, dialog.style);
    Put32(out, 0);
    Put16(out, static_cast<std::int64_t>(dialog.controls.size()));
    for (std::int64_t v : {dialog.x, dialog.y, dialog.cx, dialog.cy})
        Put16(out, v);
    Put16(out, 0);  // no menu
    Put16(out, 0);  // the standard dialog class
    PutUtf16(out, dialog.caption, dialog.line);
    if (dialog.style & DS_SETFONT) {
        Put16(out, dialog.pointSize);
        PutUtf16(out, dialog.fontFace, dialog.line);
    }
    for (const Control& control : dialog.controls) {
        Align4(out);
        Put32(out, control.style);
        Put32(out, control.exStyle);
        for (std::int64_t v : {control.x, control.y, control.cx, control.cy, control.id}) {
            Put16(out, v);
        }
        Put16(out, 0xFFFF);
        Put16(out, control.classOrdinal);
        PutUtf16(out, control.text, dialog.line);
        Put16(out, 0);  // no creation data
    }
    return out;
}

struct ControlKind {
    const char* keyword;
    bool hasText;
    std::uint16_t classOrdinal;
    std::uint32_t defaultStyle;
};

constexpr ControlKind kControlKinds[] = {
    {"LTEXT", true, CLASS_STATIC, WS_CHILD_VISIBLE | WS_GROUP},
    {"EDITTEXT", false, CLASS_EDIT, WS_CHILD_VISIBLE | WS_BORDER | WS_TABSTOP},
    {"DEFPUSHBUTTON", true, CLASS_BUTTON, WS_CHILD_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON},
    {"PUSHBUTTON", true, CLASS_BUTTON, WS_CHILD_VISIBLE | WS_TABSTOP},
};

// One node of a version resource: a BLOCK or a VALUE, with the value as text
// or as 16-bit words.
struct VersionNode {
    std::string key;
    bool isText = false;
    std::string text;
    std::vector<std::int64_t> words;
    std::vector<VersionNode> children;
    int line = 0;
};

struct VersionInfo {
    std::int64_t fileVersion[4] = {};
    std::int64_t productVersion[4] = {};
    std::int64_t flagsMask = 0, flags = 0, os = 0, type = 0, subtype = 0;
    std::vector<VersionNode> children;
    int line = 0;
};

// The names of winver.h that version resources use.
constexpr std::pair<const char*, std::int64_t> kWinverNames[] = {{"VS_VERSION_INFO", 1},
                                                                 {"VS_FFI_FILEFLAGSMASK", 0x3F},
                                                                 {"VOS_NT_WINDOWS32", 0x40004},
                                                                 {"VFT_APP", 1},
                                                                 {"VFT_DLL", 2},
                                                                 {"VFT2_UNKNOWN", 0}};

const std::int64_t* WinverValue(const std::string& word) {
    for (const auto& [name, value] : kWinverNames) {
        if (word == name)
            return &value;
    }
    return nullptr;
}

constexpr std::uint32_t FIXED_FILE_INFO_SIGNATURE = 0xFEEF04BD;
constexpr std::uint32_t FIXED_FILE_INFO_STRUCTURE_VERSION = 0x00010000;
constexpr std::int64_t FIXED_FILE_INFO_SIZE = 52;

// A version node as Windows lays it out: its length, its value's length (in
// characters for text, bytes otherwise), its type, the key in UTF-16, then
// the value and the children, each on a 4-byte boundary.
Bytes VersionNodeBytes(const std::string& key, bool isText, std::int64_t valueLength,
                       const Bytes& value, const std::vector<Bytes>& children, int line) {
    Bytes out(6, 0);
    PutUtf16(out, key, line);
    Align4(out);
    out.insert(out.end(), value.begin(), value.end());
    for (const Bytes& child : children) {
        Align4(out);
        out.insert(out.end(), child.begin(), child.end());
    }
    Bytes header;
    Put16(header, static_cast<std::int64_t>(out.size()));
    Put16(header, valueLength);
    Put16(header, isText ? 1 : 0);
    std::copy(header.begin(), header.end(), out.begin());
    return out;
}

Bytes VersionNodeTree(const VersionNode& node) {
    std::vector<Bytes> children;
    for (const VersionNode& child : node.children)
        children.push_back(VersionNodeTree(child));
    Bytes value;
    std::int64_t valueLength = 0;
    if (node.isText) {
        PutUtf16(value, node.text, node.line);
        valueLength = static_cast<std::int64_t>(value.size() / 2);
    } else {
        for (std::int64_t word : node.words)
            Put16(value, word);
        valueLength = static_cast<std::int64_t>(value.size());
    }
    return VersionNodeBytes(node.key, node.isText, valueLength, value, children, node.line);
}

// The VS_VERSIONINFO root with its VS_FIXEDFILEINFO and the tree below it.
Bytes VersionResource(const VersionInfo& info) {
    Bytes fixed;
    Put32(fixed, FIXED_FILE_INFO_SIGNATURE);
    Put32(fixed, FIXED_FILE_INFO_STRUCTURE_VERSION);
    for (const std::int64_t* version : {info.fileVersion, info.productVersion}) {
        Put32(fixed, version[0] << 16 | version[1]);
        Put32(fixed, version[2] << 16 | version[3]);
    }
    for (std::int64_t field : {info.flagsMask, info.flags, info.os, info.type, info.subtype})
        Put32(fixed, field);
    Put32(fixed, 0);  // no file date
    Put32(fixed, 0);
    std::vector<Bytes> children;
    for (const VersionNode& child : info.children)
        children.push_back(VersionNodeTree(child));
    return VersionNodeBytes("VS_VERSION_INFO", false, FIXED_FILE_INFO_SIZE, fixed, children,
                            info.line);
}

struct Resources {
    std::map<std::int64_t, std::string> strings;
    std::map<std::string, Dialog> dialogs;  // by upper-case name
    std::map<std::int64_t, Bytes> versions;
};

class Parser {
  public:
    explicit Parser(std::vector<Token> tokens) : tokens_(std::move(tokens)) {}

    Resources Script() {
        while (Peek().kind != Token::END) {
            if (IsWord("LANGUAGE")) {
                Advance();
                Integer(0, 0x3FF);
                Expect(Token::COMMA);
                Integer(0, 0x3F);
            } else if (IsWord("STRINGTABLE")) {
                Advance();
                StringTable();
            } else if (Peek().kind == Token::WORD && Peek(1).kind == Token::WORD &&
                       Upper(Peek(1).text) == "DIALOG") {
                const Token name = Advance();
                Advance();
                DialogStatement(name);
            } else if (Peek(1).kind == Token::WORD && Upper(Peek(1).text) == "VERSIONINFO") {
                const int line = Peek().line;
                const std::int64_t number = Integer(1, 0xFFFF);
                Advance();
                VersionStatement(number, line);
            } else {
                Fail(Peek().line, "unexpected '" + Peek().text + "'");
            }
        }
        return std::move(resources_);
    }

  private:
    static std::string Upper(std::string text) {
        for (char& c : text)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return text;
    }

    const Token& Peek(std::size_t ahead = 0) const {
        return tokens_[std::min(at_ + ahead, tokens_.size() - 1)];
    }
    Token Advance() { return tokens_[at_ < tokens_.size() - 1 ? at_++ : at_]; }
    bool IsWord(const char* word) const {
        return Peek().kind == Token::WORD && Upper(Peek().text) == word;
    }

    Token Expect(Token::Kind kind) {
        static const char* const kNames[] = {"a word", "a number", "a string",
                                             "','",    "'|'",      "more"};
        if (Peek().kind != kind)
            Fail(Peek().line, std::string("expected ") + kNames[kind]);
        return Advance();
    }

    // A number, or a name of winver.h.
    std::int64_t Integer(std::int64_t low, std::int64_t high) {
        if (Peek().kind == Token::WORD && WinverValue(Peek().text) != nullptr) {
            const std::int64_t value = *WinverValue(Advance().text);
            if (value < low || value > high)
                Fail(Peek().line, "number out of range");
            return value;
        }
        const Token token = Expect(Token::NUMBER);
        if (token.value < low || token.value > high)
            Fail(token.line, "number out of range");
        return token.value;
    }

    // A style: numbers joined by '|'.
    std::uint32_t Style() {
        std::uint32_t style = static_cast<std::uint32_t>(Integer(0, 0xFFFFFFFF));
        while (Peek().kind == Token::BAR) {
            Advance();
            style |= static_cast<std::uint32_t>(Integer(0, 0xFFFFFFFF));
        }
        return style;
    }

    std::int64_t Coordinate() {
        Expect(Token::COMMA);
        return Integer(-32768, 32767);
    }

    void BlockBegin() {
        if (!IsWord("BEGIN") && !IsWord("{"))
            Fail(Peek().line, "expected BEGIN");
        Advance();
    }
    bool AtBlockEnd() {
        if (Peek().kind == Token::END)
            Fail(Peek().line, "expected END");
        if (!IsWord("END") && !IsWord("}"))
            return false;
        Advance();
        return true;
    }

    void StringTable() {
        BlockBegin();
        while (!AtBlockEnd()) {
            const int line = Peek().line;
            const std::int64_t number = Integer(0, 0xFFFF);
            if (Peek().kind == Token::COMMA)
                Advance();
            const std::string text = Expect(Token::STRING).text;
            Bytes utf16;
            PutUtf16(utf16, text, line);  // refuses a text that is not UTF-8
            if (!resources_.strings.emplace(number, text).second) {
                Fail(line, "string " + std::to_string(number) + " defined twice");
            }
        }
    }

    void DialogStatement(const Token& name) {
        Dialog dialog;
        dialog.line = name.line;
        dialog.x = Integer(-32768, 32767);
        dialog.y = Coordinate();
        dialog.cx = Coordinate();
        dialog.cy = Coordinate();
        for (;;) {
            if (IsWord("STYLE")) {
                Advance();
                dialog.style = Style();
            } else if (IsWord("CAPTION")) {
                Advance();
                dialog.caption = Expect(Token::STRING).text;
                dialog.style |= WS_CAPTION;
            } else if (IsWord("FONT")) {
                Advance();
                dialog.pointSize = Integer(1, 0xFFFF);
                Expect(Token::COMMA);
                dialog.fontFace = Expect(Token::STRING).text;
                dialog.style |= DS_SETFONT;
            } else {
                break;
            }
        }
        BlockBegin();
        while (!AtBlockEnd())
            dialog.controls.push_back(ControlStatement());
        if (!resources_.dialogs.emplace(Upper(name.text), dialog).second) {
            Fail(name.line, "dialog " + name.text + " defined twice");
        }
    }

    void Version(std::int64_t (&parts)[4]) {
        for (int i = 0; i < 4; ++i) {
            if (i > 0)
                Expect(Token::COMMA);
            parts[i] = Integer(0, 0xFFFF);
        }
    }

    void VersionStatement(std::int64_t number, int line) {
        VersionInfo info;
        info.line = line;
        const std::pair<const char*, std::int64_t*> fields[] = {{"FILEFLAGSMASK", &info.flagsMask},
                                                                {"FILEFLAGS", &info.flags},
                                                                {"FILEOS", &info.os},
                                                                {"FILETYPE", &info.type},
                                                                {"FILESUBTYPE", &info.subtype}};
        for (;;) {
            if (IsWord("FILEVERSION")) {
                Advance();
                Version(info.fileVersion);
                continue;
            }
            if (IsWord("PRODUCTVERSION")) {
                Advance();
                Version(info.productVersion);
                continue;
            }
            std::int64_t* field = nullptr;
            for (const auto& [keyword, place] : fields) {
                if (IsWord(keyword))
                    field = place;
            }
            if (field == nullptr)
                break;
            Advance();
            *field = Style();
        }
        info.children = VersionBlock();
        if (!resources_.versions.emplace(number, VersionResource(info)).second)
            Fail(line, "version resource " + std::to_string(number) + " defined twice");
    }

    // The BLOCK and VALUE statements between BEGIN and END.
    std::vector<VersionNode> VersionBlock() {
        BlockBegin();
        std::vector<VersionNode> nodes;
        while (!AtBlockEnd()) {
            VersionNode node;
            node.line = Peek().line;
            if (IsWord("BLOCK")) {
                Advance();
                node.key = Expect(Token::STRING).text;
                node.isText = true;
                node.children = VersionBlock();
            } else if (IsWord("VALUE")) {
                Advance();
                node.key = Expect(Token::STRING).text;
                Expect(Token::COMMA);
                if (Peek().kind == Token::STRING) {
                    node.isText = true;
                    node.text = Advance().text;
                } else {
                    node.words.push_back(Integer(0, 0xFFFF));
                    while (Peek().kind == Token::COMMA) {
                        Advance();
                        node.words.push_back(Integer(0, 0xFFFF));
                    }
                }
            } else {
                Fail(Peek().line, "expected BLOCK or VALUE");
            }
            nodes.push_back(std::move(node));
        }
        return nodes;
    }

    Control ControlStatement() {
        const ControlKind* kind = nullptr;
        for (const ControlKind& candidate : kControlKinds) {
            if (IsWord(candidate.keyword))
                kind = &candidate;
        }
        if (kind == nullptr)
            Fail(Peek().line, "unsupported control '" + Peek().text + "'");
        Advance();
        Control control{};
        if (kind->hasText) {
            control.text = Expect(Token::STRING).text;
            Expect(Token::COMMA);
        }
        control.id = Integer(-1, 0xFFFF);
        control.x = Coordinate();
        control.y = Coordinate();
        control.cx = Coordinate();
        control.cy = Coordinate();
        control.classOrdinal = kind->classOrdinal;
        control.style = kind->defaultStyle;
        if (Peek().kind == Token::COMMA) {
            Advance();
            control.style |= Style();
            if (Peek().kind == Token::COMMA) {
                Advance();
                control.exStyle = Style();
            }
        }
        return control;
    }

    std::vector<Token> tokens_;
    std::size_t at_ = 0;
    Resources resources_;
};

void PutEntry(Bytes& out, std::uint16_t type, const std::string& name, std::uint32_t number,
              const Bytes& data) {
    Put16(out, type);
    Put16(out, static_cast<std::int64_t>(name.size()));
    Put32(out, number);
    Put32(out, static_cast<std::int64_t>(data.size()));
    out.insert(out.end(), name.begin(), name.end());
    Align4(out);
    out.insert(out.end(), data.begin(), data.end());
    Align4(out);
}

// The note's descriptor: header and entries, strings by number, then dialogs,
// then version resources.
Bytes NoteDescriptor(const Resources& resources) {
    Bytes out;
    Put32(out, RESOURCE_NOTE_MAGIC);
    Put32(out, RESOURCE_NOTE_VERSION);
    Put32(out, static_cast<std::int64_t>(resources.strings.size() + resources.dialogs.size() +
                                         resources.versions.size()));
    for (const auto& [number, text] : resources.strings) {
        PutEntry(out, RESOURCE_TYPE_STRING, "", static_cast<std::uint32_t>(number),
                 Bytes(text.begin(), text.end()));
    }
    for (const auto& [name, dialog] : resources.dialogs) {
        PutEntry(out, RESOURCE_TYPE_DIALOG, name, 0, DialogTemplate(dialog));
    }
    for (const auto& [number, version] : resources.versions)
        PutEntry(out, RESOURCE_TYPE_VERSION, "", static_cast<std::uint32_t>(number), version);
    return out;
}

std::string AssemblerSource(const Bytes& descriptor, const std::string& origin) {
    std::ostringstream out;
    out << "// Generated by sqlgate_rc from " << origin << ": the module's resources as an\n"
        << "// ELF note. Do not edit.\n\n"
        << "asm(\".pushsection " << RESOURCE_NOTE_SECTION << ",\\\"a\\\",%note\\n\"\n"
        << "    \".balign 4\\n\"\n"
        << "    \".long " << sizeof RESOURCE_NOTE_NAME << ", " << descriptor.size() << ", "
        << RESOURCE_NOTE_TYPE << "\\n\"\n"
        << "    \".asciz \\\"" << RESOURCE_NOTE_NAME << "\\\"\\n\"\n"
        << "    \".balign 4\\n\"\n";
    char hex[8];
    for (std::size_t i = 0; i < descriptor.size(); i += 16) {
        out << "    \".byte ";
        for (std::size_t k = i; k < descriptor.size() && k < i + 16; ++k) {
            std::snprintf(hex, sizeof hex, "%s0x%02x", k == i ? "" : ",", descriptor[k]);
            out << hex;
        }
        out << "\\n\"\n";
    }
    out << "    \".popsection\\n\");\n";
    return out.str();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: sqlgate_rc <script.rc> <output.cpp>\n";
        return 2;
    }
    scriptName = argv[1];
    std::ifstream input(argv[1], std::ios::binary);
    if (!input)
        Fail(0, "cannot read the script");
    std::ostringstream source;
    source << input.rdbuf();

    const Resources resources = Parser(Lexer(source.str()).Tokens()).Script();
    const std::string name = scriptName.substr(scriptName.find_last_of('/') + 1);
    const std::string generated = AssemblerSource(NoteDescriptor(resources), name);

    std::ofstream output(argv[2], std::ios::binary | std::ios::trunc);
    output << generated;
    if (!output.flush()) {
        std::cerr << argv[2] << ": error: cannot write the output\n";
        return 1;
    }
    return 0;
}
