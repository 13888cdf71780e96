/*
 * Lays out a message box as a Dialog whose cells are final at once, and translates between answer
 * codes and button names. The style word is read digit by digit: the lowest picks the buttons, the
 * second the icon, the third the default button. The text is wrapped first, because the widest of
 * text, button row and caption sets the width on which the buttons are centred. Faces and widths
 * both come from AnswerName, so they cannot drift apart.
 */
#include "host/dialog/message_box.h"

#include <algorithm>
#include <vector>

#include "platform/ansi.h"

namespace host {
namespace {

constexpr int kIconWidth = 5;  // "(i)" and two blanks before the text
constexpr int kButtonGap = 2;

// The answers of the buttons, left to right, that the style's low digit names.
std::vector<std::uint16_t> ButtonAnswers(std::uint16_t style) {
  // Style 0x124 reads as Yes and No (4), the question icon (0x20) and the second button, No, as
  // default (0x100).
  switch (style & 0xF) {
    case 1:
      return {1, 2};
    case 2:
      return {3, 4, 5};
    case 3:
      return {6, 7, 2};
    case 4:
      return {6, 7};
    case 5:
      return {4, 2};
    default:
      return {1};
  }
}

std::string IconText(std::uint16_t style) {
  switch (style & 0xF0) {
    case 0x10:
      return "(X)";  // stop
    case 0x20:
      return "(?)";  // question
    case 0x30:
      return "(!)";  // exclamation
    case 0x40:
      return "(i)";  // information
    default:
      return {};
  }
}

// The text broken at its line ends and wrapped to width.
std::vector<std::string> BodyLines(std::string_view text, int width) {
  std::vector<std::string> lines;
  for (const auto& l : SplitLines(text))
    for (auto& w : WrapLine(l, width)) lines.push_back(std::move(w));
  return lines;
}

// The four extra cells hold "[ " and " ]", so Control::FaceText keeps its spaced form: "OK" takes
// 6.
int ButtonWidth(std::uint16_t answer) { return static_cast<int>(AnswerName(answer).size()) + 4; }

int ButtonRowWidth(const std::vector<std::uint16_t>& answers) {
  int w = 0;
  for (auto a : answers) w += ButtonWidth(a) + kButtonGap;
  // The loop adds a gap after the last button too; Yes and No give 7 + 2 + 6 = 15.
  return w - kButtonGap;
}

Control Text(std::string text, CellRect cell) {
  Control c;
  // No answer code is negative, so a search for a button's id passes over the texts.
  c.id = -1;
  c.kind = ControlKind::kStatic;
  c.className = "STATIC";
  c.text = std::move(text);
  c.cell = cell;
  return c;
}

// The buttons in a row from column x on row y; the style's second digit names the default
// (the last button when it names one past the end), which takes the focus.
void AddButtons(Dialog& d, const std::vector<std::uint16_t>& answers, int x, int y) {
  const int defaultIndex =
      std::min((d.messageStyle >> 8) & 0xF, static_cast<int>(answers.size()) - 1);
  for (std::size_t i = 0; i < answers.size(); ++i) {
    Control b;
    b.id = answers[i];
    b.kind = ControlKind::kPushButton;
    b.className = "BUTTON";
    b.text = AnswerName(answers[i]);
    const int w = ButtonWidth(answers[i]);
    b.cell = {x, y, w, 1};
    b.isDefault = static_cast<int>(i) == defaultIndex;
    x += w + kButtonGap;
    // The size before push_back is the index this button is about to get.
    if (b.isDefault) d.focus = static_cast<int>(d.controls.size());
    d.controls.push_back(std::move(b));
  }
}

}  // namespace

Dialog MessageBoxDialog(std::string_view text, std::string_view caption, std::uint16_t style,
                        int maxWidth) {
  Dialog d;
  d.messageBox = true;
  d.messageStyle = style;
  d.caption = std::string(caption);

  const std::vector<std::uint16_t> answers = ButtonAnswers(style);
  const std::string icon = IconText(style);
  const int iconW = icon.empty() ? 0 : kIconWidth;
  // The 4 is two blank columns at each side; the floor of 10 matters because WrapLine returns no
  // lines for a width of zero or less.
  const std::vector<std::string> lines = BodyLines(text, std::max(10, maxWidth - 4 - iconW));
  int textW = 0;
  for (const auto& l : lines) textW = std::max(textW, static_cast<int>(l.size()));
  const int textRows = static_cast<int>(lines.size());
  const int buttonsW = ButtonRowWidth(answers);
  const int inner = std::max({iconW + textW, buttonsW, static_cast<int>(caption.size()) + 2});
  d.clientW = inner + 4;
  // A blank row, the text, a blank row, the buttons and a blank row.
  d.clientH = textRows + 4;

  if (!icon.empty()) d.controls.push_back(Text(icon, {2, 1, 3, 1}));
  std::string joined;
  // SplitLines breaks at a lone "\r", so the wrapped lines can be recovered from the joined text.
  for (std::size_t i = 0; i < lines.size(); ++i) joined += (i ? "\r" : "") + lines[i];
  d.controls.push_back(Text(std::move(joined), {2 + iconW, 1, std::max(1, textW), textRows}));
  AddButtons(d, answers, 2 + (inner - buttonsW) / 2, textRows + 2);
  return d;
}

// 80 columns give 70, 60 give 54, and 30 is the least whatever the screen.
int MessageBoxWidth(int screenW) { return std::max(30, std::min(screenW - 6, 70)); }

std::string AnswerName(std::uint16_t code) {
  switch (code) {
    case 1:
      return "OK";
    case 2:
      return "Cancel";
    case 3:
      return "Abort";
    case 4:
      return "Retry";
    case 5:
      return "Ignore";
    case 6:
      return "Yes";
    case 7:
      return "No";
    default:
      return {};
  }
}

// Ignores case but wants the whole name: "yes" gives 6, "ye" and an empty name give nothing.
std::optional<std::uint16_t> AnswerCode(std::string_view name) {
  for (std::uint16_t code = 1; code <= 7; ++code) {
    std::string n = AnswerName(code);
    if (n.size() != name.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < n.size(); ++i)
      same = same && platform::ToLowerAnsi(static_cast<unsigned char>(n[i])) ==
                         platform::ToLowerAnsi(static_cast<unsigned char>(name[i]));
    if (same) return code;
  }
  return std::nullopt;
}

}  // namespace host
