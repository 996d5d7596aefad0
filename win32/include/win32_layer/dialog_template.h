// Dialog templates as the Windows layer reads them from a module's resources:
// the standard DLGTEMPLATE form with its items, decoded to UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "layer.h"

namespace win32_layer {

struct TemplateControl {
    int id;
    std::string className;  // "button", "edit", "static", ... or the class name given
    std::string text;       // an ordinal title reads as "#<number>"
    std::uint32_t style;
    std::uint32_t exStyle;
    int x, y, cx, cy;
};

struct DialogTemplate {
    std::uint32_t style;
    std::uint32_t exStyle;
    int x, y, cx, cy;
    std::string menu;         // empty for none, "#<number>" for an ordinal
    std::string windowClass;  // empty for the standard dialog class
    std::string caption;
    int pointSize;  // 0 when the template names no font
    std::string fontFace;
    std::vector<TemplateControl> controls;
};

// Decodes a DLGTEMPLATE of size bytes; nullopt when it is malformed, extended
// or runs past size.
W32_EXPORT std::optional<DialogTemplate> ParseDialogTemplate(const unsigned char* data,
                                                             std::size_t size);

// The dialog template name (a text, or MAKEINTRESOURCEA of an ordinal) in
// module's resources; nullopt when missing or malformed.
W32_EXPORT std::optional<DialogTemplate> FindDialogTemplate(void* module, const char* name);

}  // namespace win32_layer
