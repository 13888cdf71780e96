/*
 * Turns a parsed dialog template into the host's Dialog: every item becomes a Control whose kind
 * and flags follow from its class name and style word. DialogFromTemplate copies an item's fields
 * first and then calls Classify, which hands most classes to a function of their own. Those
 * functions read the style, and the one for shades also the text, so both must be set before the
 * call. The focus is chosen last, when the list of controls is complete.
 */
#include "host/dialog/dialog_from_template.h"

#include "platform/cp1252.h"

namespace host {
namespace {

// Window and control style bits the host honours (numbers; there is no windows.h here).
constexpr std::uint32_t kWsVisible = 0x10000000;
constexpr std::uint32_t kWsDisabled = 0x08000000;
constexpr std::uint32_t kWsVScroll = 0x00200000;
constexpr std::uint32_t kEsMultiline = 0x0004;
constexpr std::uint32_t kEsUppercase = 0x0008;
constexpr std::uint32_t kEsLowercase = 0x0010;
constexpr std::uint32_t kEsPassword = 0x0020;
constexpr std::uint32_t kEsReadOnly = 0x0800;
constexpr std::uint32_t kLbsSort = 0x0002;
constexpr std::uint32_t kLbsUseTabStops = 0x0080;
constexpr std::uint32_t kLbsDisableNoScroll = 0x1000;
// The same bit as kShadeTitle below: what 0x8000 means depends on the class, so each name is
// tested only in the function for its own class.
constexpr std::uint32_t kPictureStyle = 0x8000;  // library buttons that only show a picture
constexpr std::uint32_t kShadeTitle = 0x8000;    // library frames that show their text as title

// The low four bits are one number, not separate flags, so they are compared as a whole: a style
// of 0x50010001 gives 1, a push button that is also the default.
void ClassifyButton(Control& c) {
  switch (c.style & 0xF) {
    case 0:
    case 8:
    case 11:
      c.kind = ControlKind::kPushButton;
      break;
    case 1:
      c.kind = ControlKind::kPushButton;
      c.isDefault = true;
      break;
    case 7:
      c.kind = ControlKind::kGroupBox;
      c.titled = true;
      break;
    default:
      c.kind = ControlKind::kCheckBox;
      break;  // check boxes, three-state, radios
  }
}

void ClassifyLibraryButton(Control& c) {
  if (c.style & kPictureStyle) {
    c.kind = ControlKind::kPicture;
  } else {
    c.kind = ControlKind::kPushButton;
    c.isDefault = (c.style & 0xF) == 1;
  }
}

void ClassifyShade(Control& c) {
  switch (c.style & 0xF) {
    case 2:
      c.kind = ControlKind::kHLine;
      break;
    case 3:
      c.kind = ControlKind::kVLine;
      break;
    default:
      // Settled before the kind, which depends on it: low bits 6 with the title bit but an empty
      // text count as untitled and give a panel; with a text they give a group box.
      c.titled = (c.style & kShadeTitle) != 0 && !c.text.empty();
      // A raised frame without a title is only a bevel; recessed ones are drawn.
      c.kind = ((c.style & 0xF) == 6 && !c.titled) ? ControlKind::kPanel : ControlKind::kGroupBox;
      break;
  }
}

void ClassifyStatic(Control& c) {
  switch (c.style & 0x1F) {
    case 0:
      c.kind = ControlKind::kStatic;
      break;
    case 1:
      c.kind = ControlKind::kStatic;
      c.align = TextAlign::kCenter;
      break;
    case 2:
      c.kind = ControlKind::kStatic;
      c.align = TextAlign::kRight;
      break;
    case 10:
    case 11:
      c.kind = ControlKind::kStatic;
      c.wordWrap = false;
      break;
    case 3:
    case 14:
      c.kind = ControlKind::kPicture;
      break;  // icons and bitmaps
    default:
      c.kind = ControlKind::kGroupBox;
      c.text.clear();
      break;  // rectangles and frames
  }
}

void ClassifyEdit(Control& c) {
  const std::uint32_t s = c.style;
  c.kind = ControlKind::kEdit;
  c.multiline = (s & kEsMultiline) != 0;
  c.lowercase = (s & kEsLowercase) != 0;
  c.uppercase = (s & kEsUppercase) != 0;
  c.password = (s & kEsPassword) != 0;
  c.readOnly = (s & kEsReadOnly) != 0;
  c.vscroll = (s & kWsVScroll) != 0;
}

void ClassifyList(Control& c) {
  const std::uint32_t s = c.style;
  c.kind = ControlKind::kListBox;
  c.sorted = (s & kLbsSort) != 0;
  c.useTabStops = (s & kLbsUseTabStops) != 0;
  c.vscroll = (s & kWsVScroll) != 0;
  c.alwaysScrollBar = (s & kLbsDisableNoScroll) != 0;
}

// Class names must match exactly, in upper case; others end as kOther. The disabled bit is stored
// the other way round, as enabled.
void Classify(Control& c) {
  const std::string& cls = c.className;
  c.visible = (c.style & kWsVisible) != 0;
  c.enabled = (c.style & kWsDisabled) == 0;
  if (cls == "BUTTON")
    ClassifyButton(c);
  else if (cls == "BORBTN")
    ClassifyLibraryButton(c);
  else if (cls == "BORCHECK" || cls == "BORRADIO")
    c.kind = ControlKind::kCheckBox;
  else if (cls == "BORSHADE")
    ClassifyShade(c);
  else if (cls == "STATIC" || cls == "BORSTATIC")
    ClassifyStatic(c);
  else if (cls == "EDIT")
    ClassifyEdit(c);
  else if (cls == "LISTBOX")
    ClassifyList(c);
  else
    c.kind = ControlKind::kOther;
}

}  // namespace

Dialog DialogFromTemplate(const DialogTemplate& t, int number) {
  Dialog d;
  d.number = number;
  d.caption = platform::Utf16ToCp1252(t.caption);
  d.duW = t.cx;
  d.duH = t.cy;
  for (const auto& item : t.items) {
    Control c;
    c.id = item.id;
    c.className = item.ClassName();
    c.style = item.style;
    c.duX = item.x;
    c.duY = item.y;
    c.duW = item.cx;
    c.duH = item.cy;
    // A title given as an ordinal is no text, so the control's text stays empty.
    if (!item.title.isOrdinal) c.text = platform::Utf16ToCp1252(item.title.name);
    Classify(c);
    c.caret = c.text.size();
    d.controls.push_back(std::move(c));
  }
  d.focus = NextFocus(d, -1, 1);
  // Checked once more, so that a dialog without a focusable control ends with -1.
  if (d.focus >= 0 && !d.controls[static_cast<std::size_t>(d.focus)].Focusable()) d.focus = -1;
  return d;
}

}  // namespace host
