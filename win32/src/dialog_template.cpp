// Decoding standard DLGTEMPLATE resources: the header, the optional font and
// the DWORD-aligned items, with UTF-16LE texts turned into UTF-8.

#include "win32_layer/dialog_template.h"

#include <cstring>

#include "module_resources.h"
#include "win32_layer/resource_note.h"

namespace win32_layer {
namespace {

// Expects a code point up to 0x10FFFF that is no surrogate, which Text ensures. U+20AC takes the
// three-byte branch: 0xE0 | 2, 0x80 | 2 and 0x80 | 0x2C give E2 82 AC.
void AppendUtf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | code >> 6);
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | code >> 12);
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | code >> 18);
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Reads a template front to back; any read past the end sets failed.
class TemplateReader {
  public:
    TemplateReader(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}

    bool Failed() const { return failed_; }

    std::uint16_t Word() {
        // at_ never exceeds size_, so the subtraction cannot wrap. A failed read returns 0 and
        // stays in place, while failed_ remains set, so callers can read many fields and check
        // once.
        if (size_ - at_ < 2) {
            failed_ = true;
            return 0;
        }
        std::uint16_t value;
        // Copying the bytes avoids an unaligned access, since data_ may start at any address.
        std::memcpy(&value, data_ + at_, sizeof value);
        at_ += 2;
        return value;
    }

    std::uint32_t Dword() {
        // The low half is read in its own statement because the operands of | have no fixed order.
        // Words 0x0040 and 0x80C8 give 0x80C80040.
        const std::uint32_t low = Word();
        return low | static_cast<std::uint32_t>(Word()) << 16;
    }

    // The cast through a signed 16-bit type keeps negative positions: 0xFFFF becomes -1, not
    // 65535.
    int Coordinate() { return static_cast<std::int16_t>(Word()); }

    // A zero-terminated UTF-16LE text; unpaired surrogates read as U+FFFD.
    std::string Text() {
        std::string text;
        // A missing terminator also ends the loop, as Word returns 0 past the end; the partial
        // text is then discarded through Failed.
        for (std::uint32_t unit = Word(); unit != 0 && !failed_; unit = Word()) {
            if (unit >= 0xD800 && unit < 0xDC00) {
                // The position is kept so that a unit which does not complete the pair is read
                // again on its own, even when it is the terminator. A proper pair such as 0xD83D
                // 0xDE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
                const std::size_t mark = at_;
                const std::uint32_t low = Word();
                if (low >= 0xDC00 && low < 0xE000) {
                    unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                } else {
                    at_ = mark;
                    unit = 0xFFFD;
                }
            } else if (unit >= 0xDC00 && unit < 0xE000) {
                unit = 0xFFFD;
            }
            AppendUtf8(text, unit);
        }
        return text;
    }

    // A text or, after 0xFFFF, an ordinal written "#<number>"; empty for 0.
    std::string TextOrOrdinal() {
        // Looks ahead without consuming, so that an ordinary text is still read from its first
        // unit. With under two bytes left, Text makes the read that sets failed_.
        if (size_ - at_ >= 2 && data_[at_] == 0xFF && data_[at_ + 1] == 0xFF) {
            Word();
            return std::string("#").append(std::to_string(Word()));
        }
        return Text();
    }

    void Skip(std::size_t count) {
        if (size_ - at_ < count) {
            failed_ = true;
            return;
        }
        at_ += count;
    }

    // Padding is counted from the start of the template, not from the memory address: offset 18
    // skips 2 bytes, and the outer remainder makes offset 20 skip none.
    void AlignDword() { Skip((4 - at_ % 4) % 4); }

  private:
    const unsigned char* data_;
    std::size_t size_;
    std::size_t at_ = 0;
    bool failed_ = false;
};

std::string ClassName(const std::string& stored) {
    static constexpr struct {
        std::uint16_t ordinal;
        const char* name;
    } kClasses[] = {{CLASS_BUTTON, "button"},       {CLASS_EDIT, "edit"},
                    {CLASS_STATIC, "static"},       {CLASS_LISTBOX, "listbox"},
                    {CLASS_SCROLLBAR, "scrollbar"}, {CLASS_COMBOBOX, "combobox"}};
    for (const auto& known : kClasses) {
        // Ordinals arrive here as decimal text, so 0x0080 is matched as "#128" and becomes
        // "button". An unlisted ordinal or a class given by name is returned unchanged.
        if (stored == std::string("#").append(std::to_string(known.ordinal)))
            return known.name;
    }
    return stored;
}

TemplateControl ReadControl(TemplateReader& reader) {
    // Aligning before each item rather than after it means the last one needs no trailing padding.
    reader.AlignDword();
    TemplateControl control;
    control.style = reader.Dword();
    control.exStyle = reader.Dword();
    control.x = reader.Coordinate();
    control.y = reader.Coordinate();
    control.cx = reader.Coordinate();
    control.cy = reader.Coordinate();
    control.id = reader.Word();
    control.className = ClassName(reader.TextOrOrdinal());
    control.text = reader.TextOrOrdinal();
    reader.Skip(reader.Word());  // creation data
    return control;
}

constexpr std::uint16_t EXTENDED_TEMPLATE_SIGNATURE = 0xFFFF;

}  // namespace

std::optional<DialogTemplate> ParseDialogTemplate(const unsigned char* data, std::size_t size) {
    TemplateReader reader(data, size);
    DialogTemplate dialog;
    dialog.style = reader.Dword();
    // An extended template has this signature as its second word, the high half of the first
    // Dword. Its fields are laid out differently, so it is refused before more is read.
    if ((dialog.style >> 16) == EXTENDED_TEMPLATE_SIGNATURE)
        return std::nullopt;
    dialog.exStyle = reader.Dword();
    const std::uint16_t count = reader.Word();
    dialog.x = reader.Coordinate();
    dialog.y = reader.Coordinate();
    dialog.cx = reader.Coordinate();
    dialog.cy = reader.Coordinate();
    dialog.menu = reader.TextOrOrdinal();
    dialog.windowClass = reader.TextOrOrdinal();
    dialog.caption = reader.Text();
    dialog.pointSize = 0;
    // The font fields are present only with this style bit; reading them without it would consume
    // bytes of the first item.
    if (dialog.style & DS_SETFONT) {
        dialog.pointSize = reader.Word();
        dialog.fontFace = reader.Text();
    }
    // Checking for failure on each pass keeps a large count over truncated data from adding up to
    // 65535 empty controls.
    for (std::uint16_t i = 0; i < count && !reader.Failed(); ++i) {
        dialog.controls.push_back(ReadControl(reader));
    }
    if (reader.Failed())
        return std::nullopt;
    return dialog;
}

std::optional<DialogTemplate> FindDialogTemplate(void* module, const char* name) {
    const auto address = reinterpret_cast<std::uintptr_t>(name);
    // MAKEINTRESOURCEA yields values below 0x10000, so such a name is a number and must not be
    // dereferenced.
    const bool byNumber = address < 0x10000;
    ResourceData entry{nullptr, 0};
    if (!FindModuleResource(module, RESOURCE_TYPE_DIALOG, static_cast<std::uint32_t>(address),
                            byNumber ? nullptr : name, &entry)) {
        return std::nullopt;
    }
    // The decoded texts are copies, so the result does not depend on the module staying loaded.
    return ParseDialogTemplate(entry.data, entry.size);
}

}  // namespace win32_layer
