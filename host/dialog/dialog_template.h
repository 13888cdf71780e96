// Dialog templates (resource type 5) in both layouts: the classic one (DIALOG) and the
// extended one (DIALOGEX). Template bytes come from module files, so every field is read
// through a bounded cursor; damaged input gives an error text, never a partial read past the
// end.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/result.h"

namespace host {

// A name or a 16-bit ordinal, as templates store the menu, the classes and control titles.
struct NameOrOrdinal {
  bool isOrdinal = false;
  std::uint16_t ordinal = 0;
  std::u16string name;  // empty and !isOrdinal: none given

  bool empty() const { return !isOrdinal && name.empty(); }
  bool operator==(const NameOrOrdinal&) const = default;
};

// The predefined control classes, by ordinal or by (case-insensitive) name.
enum class ControlClass { kButton, kEdit, kStatic, kListBox, kScrollBar, kComboBox, kOther };

struct DialogItem {
  std::uint32_t helpId = 0;  // extended layout only
  std::uint32_t exStyle = 0;
  std::uint32_t style = 0;
  std::int16_t x = 0, y = 0, cx = 0, cy = 0;  // dialog units
  // The classic layout stores 16 bits, read as signed (so -1 is -1); the extended one 32.
  std::int32_t id = 0;
  NameOrOrdinal windowClass;
  NameOrOrdinal title;  // text, or the ordinal of a resource such as an icon
  std::vector<std::uint8_t> creationData;

  ControlClass Class() const;
  // The class name in upper case ("BORBTN", "EDIT" for ordinal 0x81, ...).
  std::string ClassName() const;
};

struct DialogTemplate {
  bool extended = false;
  std::uint32_t helpId = 0;  // extended layout only
  std::uint32_t exStyle = 0;
  std::uint32_t style = 0;
  std::int16_t x = 0, y = 0, cx = 0, cy = 0;
  NameOrOrdinal menu;
  NameOrOrdinal windowClass;
  std::u16string caption;
  bool hasFont = false;  // the style carries DS_SETFONT (0x40)
  std::uint16_t pointSize = 0;
  std::uint16_t weight = 0;  // extended layout only
  bool italic = false;       // extended layout only
  std::uint8_t charset = 0;  // extended layout only
  std::u16string typeface;
  std::vector<DialogItem> items;
};

// The template, or what is damaged and at which offset.
using DialogTemplateResult = platform::Result<DialogTemplate>;

DialogTemplateResult ParseDialogTemplate(std::span<const std::uint8_t> bytes);

// UTF-16 code units to UTF-8 (unpaired surrogates become U+FFFD).
std::string Utf8FromUtf16(std::u16string_view text);

}  // namespace host
