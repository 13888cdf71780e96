#include "host/dialog/dialog_status.h"

#include <vector>

#include "host/dialog/dialog_input.h"
#include "platform/text_codec.h"

namespace host {
namespace {

// One hint in its three forms: full, shortened, the key alone.
struct Hint {
  std::string full;
  std::string mid;
  std::string key;
};

std::vector<Hint> DialogHints(const Dialog& d) {
  std::vector<Hint> hints = {{"Tab moves", "Tab move", "Tab"},
                             {"Space ticks or presses", "Space press", "Space"}};
  // On a list Enter presses only the button the host's setting names.
  const Control* f = d.Focused();
  if (f && f->kind == ControlKind::kListBox) {
    const Control* b = f->enterButton != 0 ? d.Find(f->enterButton) : nullptr;
    if (b && b->kind == ControlKind::kPushButton && b->visible && b->enabled)
      hints.push_back({"Enter is " + b->Face(), "Enter " + b->Face(), "Enter"});
  } else {
    hints.push_back({"Enter is the default button", "Enter default", "Enter"});
  }
  const std::optional<std::uint16_t> esc = EscapeAnswer(d);
  if (esc == 1) hints.push_back({"Esc is OK", "Esc OK", "Esc"});
  if (esc == 2) hints.push_back({"Esc cancels", "Esc cancel", "Esc"});
  if (esc == 7) hints.push_back({"Esc answers No", "Esc No", "Esc"});
  const Control* help = d.Find(998);
  if (help && help->kind == ControlKind::kPushButton && help->visible && help->enabled)
    hints.push_back({"F1 help", "F1 help", "F1"});
  hints.push_back({"Ctrl-C quits", "^C quit", "^C"});
  return hints;
}

std::vector<Hint> PreviewHints() {
  return {{"arrows, Page Up/Down, Home and End scroll", "arrows PgUp PgDn scroll", "arrows"},
          {"Esc, Enter, Space or q closes", "Esc Enter q close", "Esc q"},
          {"Ctrl-C quits", "^C quit", "^C"}};
}

std::string Join(const std::vector<Hint>& hints, int form) {
  std::string out;
  for (const auto& h : hints) {
    const std::string& part = form == 0 ? h.full : form == 1 ? h.mid : h.key;
    if (!out.empty()) out += form == 0 ? ", " : form == 1 ? "  " : " ";
    out += part;
  }
  return out;
}

std::size_t Cells(const std::string& cp1252) { return cp1252.size(); }

}  // namespace

void StatusLine::Event(const std::string& utf8) { events_.push_back(utf8); }

void StatusLine::Pressed(const Dialog& d, std::uint16_t answer) {
  Event(platform::Utf8FromCp1252(PressedText(d, answer)));
}

std::string StatusLine::Text(const Dialog* d, bool preview, int w) const {
  if (events_.empty() && progress_.empty()) return KeyHints(d, preview, w);
  const std::size_t room = static_cast<std::size_t>(std::max(0, w - 1));
  auto from = [&](std::size_t first) {
    std::string t = platform::Cp1252FromUtf8(progress_);
    for (std::size_t i = first; i < events_.size(); ++i)
      t += (t.empty() ? "" : "  ") + platform::Cp1252FromUtf8(events_[i]);
    return t;
  };
  std::size_t first = 0;
  std::string t = from(first);
  while (t.size() > room && first + 1 < events_.size()) t = from(++first);
  if (t.size() > room) t = t.substr(0, room > 0 ? room - 1 : 0) + "\x85";  // "…"
  return " " + t;
}

std::string PressedText(const Dialog& d, std::uint16_t answer) {
  if (const Control* c = d.Find(answer); c && c->kind == ControlKind::kPushButton)
    return "You pressed " + c->Face() + ".";
  if (answer == 2) return "You pressed Esc (Cancel).";
  if (answer == 1) return "You pressed Enter (OK).";
  return "You answered " + std::to_string(answer) + ".";
}

std::string KeyHints(const Dialog* d, bool preview, int w) {
  std::vector<Hint> hints;
  if (preview)
    hints = PreviewHints();
  else if (d)
    hints = DialogHints(*d);
  else
    hints = {{"Esc stops the search", "Esc stop", "Esc"}, {"Ctrl-C quits", "^C quit", "^C"}};
  for (int form = 0; form < 2; ++form) {
    const std::string line = " " + Join(hints, form);
    if (static_cast<int>(Cells(line)) <= w) return line;
  }
  return " " + Join(hints, 2);
}

}  // namespace host
