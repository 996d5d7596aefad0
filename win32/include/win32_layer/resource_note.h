// How a native module carries its resources: one ELF note, which the linker
// places in a PT_NOTE segment, written by the resource compiler and read by
// the Windows layer's resource functions.
//
// The note is named RESOURCE_NOTE_NAME, of type RESOURCE_NOTE_TYPE. Its
// descriptor, little-endian, is a header (u32 RESOURCE_NOTE_MAGIC, u32
// RESOURCE_NOTE_VERSION, u32 entry count) followed by the entries, each
// starting on a 4-byte boundary:
//   u16 resource type (RESOURCE_TYPE_STRING, RESOURCE_TYPE_DIALOG or
//       RESOURCE_TYPE_VERSION)
//   u16 name length in bytes, 0 for a numbered resource
//   u32 number (string number or dialog ordinal; 0 for a named resource)
//   u32 data size in bytes
//   the name (ASCII, upper case), padded with zeros to a 4-byte boundary
//   the data: a string's UTF-8 text, a dialog's DLGTEMPLATE, or a version
//   resource's VS_VERSIONINFO
#pragma once

#include <cstdint>

namespace win32_layer {

inline constexpr char RESOURCE_NOTE_SECTION[] = ".note.sqlgate.resources";
inline constexpr char RESOURCE_NOTE_NAME[] = "sqlgate";
inline constexpr std::uint32_t RESOURCE_NOTE_TYPE = 0x5247;       // "GR"
inline constexpr std::uint32_t RESOURCE_NOTE_MAGIC = 0x53524753;  // "SGRS"
inline constexpr std::uint32_t RESOURCE_NOTE_VERSION = 1;
inline constexpr std::uint32_t RESOURCE_NOTE_HEADER_SIZE = 12;
inline constexpr std::uint32_t RESOURCE_ENTRY_HEADER_SIZE = 12;

inline constexpr std::uint16_t RESOURCE_TYPE_DIALOG = 5;
inline constexpr std::uint16_t RESOURCE_TYPE_STRING = 6;
inline constexpr std::uint16_t RESOURCE_TYPE_VERSION = 16;

// The dialog-template style bit that says a font follows the caption.
inline constexpr std::uint32_t DS_SETFONT = 0x00000040;

// Ordinals of the predefined control classes in a DLGITEMTEMPLATE.
inline constexpr std::uint16_t CLASS_BUTTON = 0x0080;
inline constexpr std::uint16_t CLASS_EDIT = 0x0081;
inline constexpr std::uint16_t CLASS_STATIC = 0x0082;
inline constexpr std::uint16_t CLASS_LISTBOX = 0x0083;
inline constexpr std::uint16_t CLASS_SCROLLBAR = 0x0084;
inline constexpr std::uint16_t CLASS_COMBOBOX = 0x0085;

}  // namespace win32_layer
