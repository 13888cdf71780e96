// Dialog template reader. Layouts, in little-endian fields:
//   classic:  style u32, exStyle u32, item count u16, x y cx cy i16; menu, class, caption;
//             with DS_SETFONT: point size u16, typeface. Each item starts on a 4-byte
//             boundary: style u32, exStyle u32, x y cx cy i16, id u16; class, title;
//             creation-data size u16 (the size counts its own word).
//   extended: version u16 (1), signature u16 (0xFFFF), helpId u32, exStyle u32, style u32,
//             item count u16, x y cx cy i16; menu, class, caption; with DS_SETFONT: point
//             size u16, weight u16, italic u8, charset u8, typeface. Each item starts on a
//             4-byte boundary: helpId u32, exStyle u32, style u32, x y cx cy i16, id u32;
//             class, title; creation-data size u16 and that many bytes after it.
// Names are NUL-terminated UTF-16; 0xFFFF introduces a 16-bit ordinal in their place.
#include "host/dialog/dialog_template.h"

#include <cctype>

#include "platform/byte_reader.h"
#include "platform/utf8.h"

namespace host {
namespace {

constexpr std::uint32_t kDsSetFont = 0x40;

class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : in_(bytes) {}

  bool Fail(const char* what) {
    if (error_.empty()) error_ = std::string(what) + " at offset " + std::to_string(in_.Position());
    return false;
  }
  const std::string& error() const { return error_; }

  bool U8(std::uint8_t& v, const char* what) { return in_.ReadU8(v) || Fail(what); }
  bool U16(std::uint16_t& v, const char* what) { return in_.ReadU16(v) || Fail(what); }
  bool I16(std::int16_t& v, const char* what) {
    std::uint16_t u = 0;
    if (!in_.ReadU16(u)) return Fail(what);
    v = static_cast<std::int16_t>(u);
    return true;
  }
  bool U32(std::uint32_t& v, const char* what) { return in_.ReadU32(v) || Fail(what); }
  // A NUL-terminated UTF-16 string; a missing NUL is damage.
  bool String(std::u16string& out, const char* what) {
    out.clear();
    const std::size_t start = in_.Position();
    for (std::uint16_t unit = 0;;) {
      if (!in_.ReadU16(unit)) {
        in_.Seek(start);
        return Fail(what);
      }
      if (unit == 0) return true;
      out.push_back(static_cast<char16_t>(unit));
    }
  }
  // sz_Or_Ord: 0 none, 0xFFFF then an ordinal, else a string whose first unit was read.
  bool NameOrOrd(NameOrOrdinal& out, const char* what) {
    out = {};
    const std::size_t start = in_.Position();
    std::uint16_t first = 0;
    if (!in_.ReadU16(first)) return Fail(what);
    if (first == 0) return true;
    if (first == 0xFFFF) {
      if (!in_.ReadU16(out.ordinal)) {
        in_.Seek(start);
        return Fail(what);
      }
      out.isOrdinal = true;
      return true;
    }
    in_.Seek(start);
    return String(out.name, what);
  }
  bool AlignTo4(const char* what) { return in_.AlignTo4() || Fail(what); }
  bool Bytes(std::vector<std::uint8_t>& out, std::size_t n, const char* what) {
    std::span<const std::uint8_t> span;
    if (!in_.ReadBytes(n, span)) return Fail(what);
    out.assign(span.begin(), span.end());
    return true;
  }
  std::size_t remaining() const { return in_.Remaining(); }

 private:
  platform::ByteReader in_;
  std::string error_;
};

bool ReadHeader(Reader& r, DialogTemplate& d, std::uint16_t& count) {
  if (d.extended) {
    std::uint16_t version = 0, signature = 0;
    if (!r.U16(version, "extended dialog version") ||
        !r.U16(signature, "extended dialog signature"))
      return false;
    if (!r.U32(d.helpId, "dialog help id") || !r.U32(d.exStyle, "dialog extended style") ||
        !r.U32(d.style, "dialog style"))
      return false;
  } else {
    if (!r.U32(d.style, "dialog style") || !r.U32(d.exStyle, "dialog extended style")) return false;
  }
  if (!r.U16(count, "item count") || !r.I16(d.x, "dialog x") || !r.I16(d.y, "dialog y") ||
      !r.I16(d.cx, "dialog width") || !r.I16(d.cy, "dialog height"))
    return false;
  if (!r.NameOrOrd(d.menu, "dialog menu") || !r.NameOrOrd(d.windowClass, "dialog class"))
    return false;
  NameOrOrdinal caption;
  if (!r.NameOrOrd(caption, "dialog caption")) return false;
  d.caption = caption.name;  // an ordinal caption has no meaning; it is read and ignored
  d.hasFont = (d.style & kDsSetFont) != 0;
  if (d.hasFont) {
    if (!r.U16(d.pointSize, "font point size")) return false;
    if (d.extended) {
      std::uint8_t italic = 0;
      if (!r.U16(d.weight, "font weight") || !r.U8(italic, "font italic") ||
          !r.U8(d.charset, "font charset"))
        return false;
      d.italic = italic != 0;
    }
    if (!r.String(d.typeface, "font typeface")) return false;
  }
  return true;
}

bool ReadItem(Reader& r, bool extended, DialogItem& item) {
  if (!r.AlignTo4("item alignment")) return false;
  if (extended) {
    if (!r.U32(item.helpId, "item help id") || !r.U32(item.exStyle, "item extended style") ||
        !r.U32(item.style, "item style"))
      return false;
  } else {
    if (!r.U32(item.style, "item style") || !r.U32(item.exStyle, "item extended style"))
      return false;
  }
  if (!r.I16(item.x, "item x") || !r.I16(item.y, "item y") || !r.I16(item.cx, "item width") ||
      !r.I16(item.cy, "item height"))
    return false;
  if (extended) {
    std::uint32_t id = 0;
    if (!r.U32(id, "item id")) return false;
    item.id = static_cast<std::int32_t>(id);
  } else {
    std::int16_t id = 0;
    if (!r.I16(id, "item id")) return false;
    item.id = id;
  }
  if (!r.NameOrOrd(item.windowClass, "item class") || !r.NameOrOrd(item.title, "item title"))
    return false;
  std::uint16_t size = 0;
  if (!r.U16(size, "item creation data size")) return false;
  if (size == 0) return true;
  if (extended) return r.Bytes(item.creationData, size, "item creation data");
  // Classic layout: the size counts the size word itself.
  if (size < 2) return r.Fail("item creation data size");
  return r.Bytes(item.creationData, size - 2u, "item creation data");
}

std::string Upper(std::u16string_view name) {
  std::string out;
  for (char16_t c : name) {
    out.push_back(c < 0x80 ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : '?');
  }
  return out;
}

}  // namespace

DialogTemplateResult ParseDialogTemplate(std::span<const std::uint8_t> bytes) {
  Reader r(bytes);
  DialogTemplate d;
  // The extended layout starts with version 1 and the signature 0xFFFF.
  d.extended =
      bytes.size() >= 4 && bytes[0] == 1 && bytes[1] == 0 && bytes[2] == 0xFF && bytes[3] == 0xFF;
  std::uint16_t count = 0;
  if (!ReadHeader(r, d, count)) return platform::Failure{r.error()};
  // Each item takes at least 18 (classic) or 24 (extended) bytes and its alignment: a count
  // the bytes cannot hold is damage, found before anything is reserved for it.
  std::size_t smallest = d.extended ? 30 : 24;
  if (count > r.remaining() / smallest + 1) {
    return platform::Failure{"item count " + std::to_string(count) + " exceeds the template's " +
                             std::to_string(bytes.size()) + " bytes"};
  }
  d.items.reserve(count);
  for (std::uint16_t i = 0; i < count; ++i) {
    DialogItem item;
    if (!ReadItem(r, d.extended, item)) {
      return platform::Failure{"item " + std::to_string(i) + ": " + r.error()};
    }
    d.items.push_back(std::move(item));
  }
  return d;
}

ControlClass DialogItem::Class() const {
  if (windowClass.isOrdinal) {
    switch (windowClass.ordinal) {
      case 0x80:
        return ControlClass::kButton;
      case 0x81:
        return ControlClass::kEdit;
      case 0x82:
        return ControlClass::kStatic;
      case 0x83:
        return ControlClass::kListBox;
      case 0x84:
        return ControlClass::kScrollBar;
      case 0x85:
        return ControlClass::kComboBox;
      default:
        return ControlClass::kOther;
    }
  }
  std::string name = Upper(windowClass.name);
  if (name == "BUTTON") return ControlClass::kButton;
  if (name == "EDIT") return ControlClass::kEdit;
  if (name == "STATIC") return ControlClass::kStatic;
  if (name == "LISTBOX") return ControlClass::kListBox;
  if (name == "SCROLLBAR") return ControlClass::kScrollBar;
  if (name == "COMBOBOX") return ControlClass::kComboBox;
  return ControlClass::kOther;
}

std::string DialogItem::ClassName() const {
  if (!windowClass.isOrdinal) return Upper(windowClass.name);
  switch (Class()) {
    case ControlClass::kButton:
      return "BUTTON";
    case ControlClass::kEdit:
      return "EDIT";
    case ControlClass::kStatic:
      return "STATIC";
    case ControlClass::kListBox:
      return "LISTBOX";
    case ControlClass::kScrollBar:
      return "SCROLLBAR";
    case ControlClass::kComboBox:
      return "COMBOBOX";
    case ControlClass::kOther:
      break;
  }
  return "#" + std::to_string(windowClass.ordinal);
}

std::string Utf8FromUtf16(std::u16string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    platform::AppendUtf8(out, c);  // a lone surrogate as U+FFFD
  }
  return out;
}

}  // namespace host
