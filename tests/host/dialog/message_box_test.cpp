/*
 * Draws message boxes as text and compares them with expected pictures, so a change in frame,
 * icon, button row or centring shows up as a differing line. Each box is built from text, caption
 * and a style number, laid out, then rendered into a character grid. The last test covers the
 * mapping between answer codes and their names.
 */
#include "host/dialog/message_box.h"

#include <gtest/gtest.h>

#include "host/dialog/dialog_layout.h"
#include "host/dialog/dialog_render.h"

namespace {

using host::Dialog;

// Layout has to come first, because the grid takes its size from the frame that layout computes.
std::string Render(Dialog& d) {
  host::LayoutDialog(d, 0, 0, true);
  host::Grid g(d.frame.w, d.frame.h);
  host::RenderDialog(d, g, true);
  return g.ToText();
}

TEST(MessageBox, ButtonsAndIconByStyle) {
  struct Row {
    std::uint16_t style;
    const char* picture;
  };
  const Row rows[] = {
      {16,
       "╔══ No Selection ══╗\n"
       "║                  ║\n"
       "║  (X)  Pick one.  ║\n"
       "║                  ║\n"
       "║      [ OK ]      ║\n"
       "║                  ║\n"
       "╚══════════════════╝\n"},
      {36,
       "╔═════ Resume? ═════╗\n"
       "║                   ║\n"
       "║  (?)  Pick one.   ║\n"
       "║                   ║\n"
       "║  [ Yes ]  [ No ]  ║\n"
       "║                   ║\n"
       "╚═══════════════════╝\n"},
  };
  const char* captions[] = {"No Selection", "Resume?"};
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    Dialog d = host::MessageBoxDialog("Pick one.", captions[i], rows[i].style, 60);
    EXPECT_EQ(Render(d), rows[i].picture) << "style " << rows[i].style;
  }
}

TEST(MessageBox, TextBreaksAtCarriageReturns) {
  Dialog d = host::MessageBoxDialog("first line\rsecond\r\n\r\nlast", "", 64, 60);
  std::string text = Render(d);
  EXPECT_NE(text.find("(i)  first line"), std::string::npos) << text;
  // The five spaces are the width of "(i)  ", so later lines must line up under the first one's
  // text.
  EXPECT_NE(text.find("     second"), std::string::npos) << text;
  EXPECT_NE(text.find("     last"), std::string::npos) << text;
}

TEST(MessageBox, AnswerNamesAndCodes) {
  for (std::uint16_t code = 1; code <= 7; ++code)
    EXPECT_EQ(host::AnswerCode(host::AnswerName(code)), code) << code;
  // Names match in any letter case, and an unknown code or name gives an empty result.
  EXPECT_EQ(host::AnswerCode("yEs"), std::optional<std::uint16_t>(6));
  EXPECT_EQ(host::AnswerName(8), "");
  EXPECT_EQ(host::AnswerCode("maybe"), std::nullopt);
}

}  // namespace
