#include "host/dialog/dialog_template.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using host::ControlClass;
using host::ParseDialogTemplate;

// Writes template fields little-endian, as a resource compiler lays them out.
struct Builder {
  std::vector<std::uint8_t> b;
  Builder& u8(std::uint8_t v) {
    b.push_back(v);
    return *this;
  }
  Builder& u16(std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
    return *this;
  }
  Builder& u32(std::uint32_t v) {
    return u16(static_cast<std::uint16_t>(v)).u16(static_cast<std::uint16_t>(v >> 16));
  }
  Builder& str(const std::u16string& s) {
    for (char16_t c : s) u16(c);
    return u16(0);
  }
  Builder& ord(std::uint16_t v) { return u16(0xFFFF).u16(v); }
  Builder& align4() {
    while (b.size() % 4) b.push_back(0);
    return *this;
  }
};

// A classic template shaped like the search dialog: font, named dialog class, an edit box
// by name, a check box of a custom class, a static by ordinal with id -1.
std::vector<std::uint8_t> ClassicTemplate() {
  Builder t;
  t.u32(0x90C800C0)  // style: pop-up, visible, caption, system menu, modal frame, DS_SETFONT
      .u32(0)        // extended style
      .u16(3)        // item count
      .u16(100)
      .u16(50)
      .u16(239)
      .u16(180)                 // x, y, cx, cy
      .u16(0)                   // no menu
      .str(u"bordlg")           // dialog class
      .str(u"Lorvex for File")  // caption
      .u16(8)
      .str(u"MS Sans Serif");  // font
  t.align4()
      .u32(0x50810098)
      .u32(0)  // edit: border, tab stop, lower case
      .u16(24)
      .u16(40)
      .u16(139)
      .u16(14)   // position and size
      .u16(110)  // id
      .str(u"EDIT")
      .str(u"")
      .u16(0);  // class by name, empty title, no creation data
  t.align4()
      .u32(0x50010003)
      .u32(0)
      .u16(34)
      .u16(64)
      .u16(126)
      .u16(10)
      .u16(113)
      .str(u"BorCheck")
      .str(u"search file name")
      .u16(0);
  t.align4()
      .u32(0x50020000)
      .u32(0)
      .u16(16)
      .u16(30)
      .u16(54)
      .u16(8)
      .u16(0xFFFF)  // id -1
      .ord(0x0082)
      .str(u"search criteria:")
      .u16(0);
  return t.b;
}

// An extended template with a font of the extended form, a 32-bit id and creation data.
std::vector<std::uint8_t> ExtendedTemplate() {
  Builder t;
  t.u16(1)
      .u16(0xFFFF)      // version, signature
      .u32(7)           // help id
      .u32(0)           // extended style
      .u32(0x90C800C0)  // style
      .u16(1)           // item count
      .u16(1)
      .u16(2)
      .u16(30)
      .u16(40)
      .ord(5)  // menu by ordinal
      .u16(0)  // default class
      .str(u"X")
      .u16(8)
      .u16(400)
      .u8(1)
      .u8(0)
      .str(u"MS Sans Serif");
  t.align4()
      .u32(9)
      .u32(0)
      .u32(0x50010000)
      .u16(75)
      .u16(182)
      .u16(50)
      .u16(14)
      .u32(70000)  // 32-bit id
      .ord(0x0080)
      .str(u"Ok")
      .u16(3)
      .u8(0xAA)
      .u8(0xBB)
      .u8(0xCC);  // three bytes of creation data
  return t.b;
}

TEST(DialogTemplate, ReadsClassicTemplate) {
  auto bytes = ClassicTemplate();
  auto r = ParseDialogTemplate(bytes);
  ASSERT_TRUE(r) << r.reason();
  const auto& d = *r;
  EXPECT_FALSE(d.extended);
  EXPECT_EQ(d.style, 0x90C800C0u);
  EXPECT_EQ(d.x, 100);
  EXPECT_EQ(d.y, 50);
  EXPECT_EQ(d.cx, 239);
  EXPECT_EQ(d.cy, 180);
  EXPECT_TRUE(d.menu.empty());
  EXPECT_EQ(d.windowClass.name, u"bordlg");
  EXPECT_EQ(d.caption, u"Lorvex for File");
  EXPECT_TRUE(d.hasFont);
  EXPECT_EQ(d.pointSize, 8);
  EXPECT_EQ(d.typeface, u"MS Sans Serif");
  ASSERT_EQ(d.items.size(), 3u);

  struct Row {
    std::int32_t id;
    ControlClass cls;
    const char* className;
    std::uint32_t style;
    std::int16_t x, y, cx, cy;
    std::u16string title;
  };
  const Row rows[] = {
      {110, ControlClass::kEdit, "EDIT", 0x50810098, 24, 40, 139, 14, u""},
      {113, ControlClass::kOther, "BORCHECK", 0x50010003, 34, 64, 126, 10, u"search file name"},
      {-1, ControlClass::kStatic, "STATIC", 0x50020000, 16, 30, 54, 8, u"search criteria:"},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const auto& item = d.items[i];
    SCOPED_TRACE("item " + std::to_string(i));
    EXPECT_EQ(item.id, rows[i].id);
    EXPECT_EQ(item.Class(), rows[i].cls);
    EXPECT_EQ(item.ClassName(), rows[i].className);
    EXPECT_EQ(item.style, rows[i].style);
    EXPECT_EQ(item.x, rows[i].x);
    EXPECT_EQ(item.y, rows[i].y);
    EXPECT_EQ(item.cx, rows[i].cx);
    EXPECT_EQ(item.cy, rows[i].cy);
    EXPECT_EQ(item.title.name, rows[i].title);
    EXPECT_TRUE(item.creationData.empty());
  }
}

TEST(DialogTemplate, ReadsExtendedTemplate) {
  auto bytes = ExtendedTemplate();
  auto r = ParseDialogTemplate(bytes);
  ASSERT_TRUE(r) << r.reason();
  const auto& d = *r;
  EXPECT_TRUE(d.extended);
  EXPECT_EQ(d.helpId, 7u);
  EXPECT_EQ(d.style, 0x90C800C0u);
  EXPECT_TRUE(d.menu.isOrdinal);
  EXPECT_EQ(d.menu.ordinal, 5);
  EXPECT_TRUE(d.windowClass.empty());
  EXPECT_EQ(d.caption, u"X");
  EXPECT_EQ(d.weight, 400);
  EXPECT_TRUE(d.italic);
  EXPECT_EQ(d.typeface, u"MS Sans Serif");
  ASSERT_EQ(d.items.size(), 1u);
  EXPECT_EQ(d.items[0].helpId, 9u);
  EXPECT_EQ(d.items[0].id, 70000);
  EXPECT_EQ(d.items[0].Class(), ControlClass::kButton);
  EXPECT_EQ(d.items[0].title.name, u"Ok");
  EXPECT_EQ(d.items[0].creationData, (std::vector<std::uint8_t>{0xAA, 0xBB, 0xCC}));
}

// Every cut of a valid template is damage, reported and never read past.
TEST(DialogTemplate, EveryTruncationIsAnError) {
  for (auto full : {ClassicTemplate(), ExtendedTemplate()}) {
    for (std::size_t n = 0; n < full.size(); ++n) {
      std::vector<std::uint8_t> cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
      auto r = ParseDialogTemplate(cut);
      EXPECT_FALSE(r) << "cut at " << n;
      EXPECT_FALSE(r.reason().empty()) << "cut at " << n;
    }
  }
}

TEST(DialogTemplate, SingleFieldDamages) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    const char* errorPart;
  };
  std::vector<Case> cases;
  {
    auto b = ClassicTemplate();
    b[8] = 0xFF;  // item count 0x03FF: more than the bytes can hold
    b[9] = 0x03;
    cases.push_back({"item count", b, "item count"});
  }
  {
    // Caption without its NUL: the template ends inside the string.
    Builder t;
    t.u32(0).u32(0).u16(0).u16(0).u16(0).u16(0).u16(0).u16(0).u16(0).u16('A').u16('B');
    cases.push_back({"caption NUL", t.b, "dialog caption"});
  }
  {
    // Classic creation data size of 1 cannot count its own word.
    Builder t;
    t.u32(0).u32(0).u16(1).u16(0).u16(0).u16(0).u16(0).u16(0).u16(0).u16(0);
    t.align4().u32(0).u32(0).u16(0).u16(0).u16(0).u16(0).u16(1).ord(0x80).u16(0).u16(1);
    cases.push_back({"classic creation size", t.b, "creation data size"});
  }
  {
    // Creation data longer than what is left.
    auto b = ExtendedTemplate();
    b[b.size() - 5] = 0x40;  // size word low byte: 0x40 bytes announced, 3 present
    cases.push_back({"creation data past end", b, "creation data"});
  }
  {
    // An ordinal marker with no ordinal after it.
    Builder t;
    t.u32(0).u32(0).u16(0).u16(0).u16(0).u16(0).u16(0).u16(0xFFFF);
    cases.push_back({"menu ordinal", t.b, "dialog menu"});
  }
  for (const auto& c : cases) {
    auto r = ParseDialogTemplate(c.bytes);
    EXPECT_FALSE(r) << c.what;
    EXPECT_NE(r.reason().find(c.errorPart), std::string::npos) << c.what << ": " << r.reason();
  }
}

TEST(DialogTemplate, ClassesByOrdinalAndName) {
  struct Row {
    host::NameOrOrdinal cls;
    ControlClass expected;
    const char* name;
  };
  const Row rows[] = {
      {{true, 0x80, {}}, ControlClass::kButton, "BUTTON"},
      {{true, 0x81, {}}, ControlClass::kEdit, "EDIT"},
      {{true, 0x82, {}}, ControlClass::kStatic, "STATIC"},
      {{true, 0x83, {}}, ControlClass::kListBox, "LISTBOX"},
      {{true, 0x84, {}}, ControlClass::kScrollBar, "SCROLLBAR"},
      {{true, 0x85, {}}, ControlClass::kComboBox, "COMBOBOX"},
      {{true, 0x86, {}}, ControlClass::kOther, "#134"},
      {{false, 0, u"listbox"}, ControlClass::kListBox, "LISTBOX"},
      {{false, 0, u"Button"}, ControlClass::kButton, "BUTTON"},
      {{false, 0, u"BorShade"}, ControlClass::kOther, "BORSHADE"},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    host::DialogItem item;
    item.windowClass = rows[i].cls;
    EXPECT_EQ(item.Class(), rows[i].expected) << "row " << i;
    EXPECT_EQ(item.ClassName(), rows[i].name) << "row " << i;
  }
}

TEST(DialogTemplate, Utf16ToUtf8) {
  EXPECT_EQ(host::Utf8FromUtf16(u"abc"), "abc");
  EXPECT_EQ(host::Utf8FromUtf16(u"\u00e9\u20ac"), "\xC3\xA9\xE2\x82\xAC");
  EXPECT_EQ(host::Utf8FromUtf16(u"\U0001F600"), "\xF0\x9F\x98\x80");
  std::u16string lone(1, static_cast<char16_t>(0xD800));
  EXPECT_EQ(host::Utf8FromUtf16(lone), "\xEF\xBF\xBD");
}

}  // namespace
