/*
 * Applies one user action at a time to a dialog model, changing it in place. Each function looks
 * the control up by id and tests its kind before it touches anything, so a refused action leaves
 * the dialog as it was. The three editing functions report through the returned text, while
 * PressButton alters no control and hands back an answer code for the caller to pass on.
 */
#include "tools/plughost/script_actions.h"

namespace host {

std::string TypeInto(Dialog& d, std::int32_t id, std::string_view cp1252) {
  Control* c = d.Find(id);
  if (!c) return "dialog " + std::to_string(d.number) + " has no control " + std::to_string(id);
  if (c->kind != ControlKind::kEdit) return "control " + std::to_string(id) + " is not an edit box";
  if (c->readOnly || c->multiline) return "edit box " + std::to_string(id) + " takes no typing";
  if (!c->visible || !c->enabled)
    return "edit box " + std::to_string(id) + " is hidden or disabled";
  // As when the user selects the whole text and types over it: each character goes through
  // the box's case rule, and typing stops at its limit.
  c->text.clear();
  // The size is tested before each character: with a limit of 3, "abcd" becomes "abc" and no error
  // is given.
  for (char ch : cp1252) {
    if (c->text.size() >= c->limit) break;
    c->text.push_back(static_cast<char>(TypedChar(*c, static_cast<unsigned char>(ch))));
  }
  c->caret = c->text.size();
  c->caretMoved = true;
  // Focus is kept as an index but Find gives a pointer, so the position is found by comparing
  // addresses.
  for (std::size_t i = 0; i < d.controls.size(); ++i)
    if (&d.controls[i] == c) d.focus = static_cast<int>(i);
  return {};
}

std::string SetChecked(Dialog& d, std::int32_t id, bool checked) {
  Control* c = d.Find(id);
  if (!c) return "dialog " + std::to_string(d.number) + " has no control " + std::to_string(id);
  if (c->kind != ControlKind::kCheckBox)
    return "control " + std::to_string(id) + " is not a check box";
  if (!c->visible || !c->enabled)
    return "check box " + std::to_string(id) + " is hidden or disabled";
  c->checked = checked;
  return {};
}

std::string SelectLine(Dialog& d, std::int32_t id, int index) {
  Control* c = d.Find(id);
  if (!c) return "dialog " + std::to_string(d.number) + " has no control " + std::to_string(id);
  if (c->kind != ControlKind::kListBox)
    return "control " + std::to_string(id) + " is not a list box";
  // With three items, -1 to 2 pass and 3 is refused. Without the cast, -1 would compare as a huge
  // unsigned number.
  if (index < -1 || index >= static_cast<int>(c->items.size()))
    return "list " + std::to_string(id) + " has " + std::to_string(c->items.size()) +
           " lines, no line " + std::to_string(index);
  SetListSelection(*c, index);
  return {};
}

std::optional<std::uint16_t> PressButton(Dialog& d, std::int32_t id, std::string& error) {
  Control* c = d.Find(id);
  if (!c) {
    error = (d.messageBox ? std::string("the message box") : "dialog " + std::to_string(d.number)) +
            " has no button " + std::to_string(id);
    return std::nullopt;
  }
  if (c->kind != ControlKind::kPushButton) {
    error = "control " + std::to_string(id) + " is not a button";
    return std::nullopt;
  }
  if (!c->visible || !c->enabled) {
    error = "button " + std::to_string(id) + " is hidden or disabled";
    return std::nullopt;
  }
  // The id itself is the answer code, cut to 16 bits.
  return static_cast<std::uint16_t>(c->id);
}

}  // namespace host
