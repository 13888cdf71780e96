// Every dialog and message box of the module as a caller sees it at 80 x 25 and at 132 x 43,
// compared with the pictures in tests/host/golden/ (LORVEXF_UPDATE_GOLDEN=1 rewrites them),
// and the overlap check over every picture: no cell drawn by two controls' texts, no text on
// a frame line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "host/dialog/dialog_from_template.h"
#include "host/dialog/dialog_layout.h"
#include "host/dialog/dialog_render.h"
#include "host/dialog/dialog_screen.h"
#include "host/dialog/dialog_template.h"
#include "host/dialog/message_box.h"
#include "lorvexfile/ids.h"
#include "lorvexfile/message_table.h"
#include "platform/resources.h"
#include "support/module_dialogs.h"

namespace {

// Reads the module's resources once and builds a fresh dialog from them on each call, so no shot
// inherits another's texts or ticks. A missing template gives an empty dialog. Search, Results and
// Help dereference what Find returns, so the template must hold the ids they use.
host::Dialog Load(std::uint16_t number) {
  static const std::vector<platform::Resource> res = testutil::ModuleResources();
  const auto t = testutil::ModuleDialogTemplate(res, number);
  return t ? host::DialogFromTemplate(*t, number) : host::Dialog{};
}

// Returns void because ASSERT_NE needs that. A missing control ends only this call, and the
// builder that made it carries on. The caret goes to the end, as when the host itself sets a text.
void SetText(host::Dialog& d, std::int32_t id, std::string text) {
  host::Control* c = d.Find(id);
  ASSERT_NE(c, nullptr) << id;
  c->text = std::move(text);
  c->caret = c->text.size();
}

// A result line as the module adds it: name, date, size, free, short description.
std::string ResultLine(const std::string& name, const std::string& date, const std::string& size,
                       const std::string& description) {
  // Eight spaces, the size and "Kb", filled up to 17 characters: "100" gives 13 and four more
  // spaces. The fixed width keeps the next field in line from row to row.
  std::string sizeField = "        " + size + "Kb";
  sizeField.resize(17, ' ');
  // Names are filled up to 12 characters, and one that is already that long still gets a single
  // space: "file1000.zip" becomes 13 characters.
  return name + std::string(name.size() < 12 ? 12 - name.size() : 1, ' ') + "\t" + date + "\t" +
         sizeField + "\tn    " + description;
}

host::Dialog Search() {
  host::Dialog d = Load(100);
  for (std::int32_t id : {113, 116, 117}) d.Find(id)->checked = true;
  return d;
}

// The count picks the texts as well as the rows: none, one, or several matches. Only a count of 1
// shows a file in the download queue, so the pictures cover both queue texts.
host::Dialog Results(int count) {
  host::Dialog d = Load(200);
  host::Control& list = *d.Find(210);
  const char* descriptions[] = {
      "BiModem two-way transfer protocol, version 1.25, shareware.",  // 59 characters
      "PKZIP 2.04g compression utilities, self-extracting",
      "Hayes AT command reference: every S register explained, 1996",  // 60
  };
  for (int i = 0; i < count; ++i) {
    // Starting at 1000 keeps the names equally long for every count used here.
    std::string name = "file" + std::to_string(1000 + i) + ".zip";
    host::AddListItem(
        list, ResultLine(name, "07/18/96", std::to_string(100 + 37 * i), descriptions[i % 3]));
  }
  if (count == 0) {
    SetText(d, 227, "No matches for specified search.");
  } else {
    SetText(d, 227,
            "Search netted " + std::to_string(count) +
                (count == 1 ? " match." : " matches (maximum return)."));
  }
  SetText(d, 228,
          count == 1 ? "There is 1 file in the download queue." : "Download queue is empty.");
  // The first line is selected, or -1 for no selection when the list is empty.
  host::SetListSelection(list, count > 0 ? 0 : -1);
  return d;
}

// The short text is a single sentence; the long one has twelve lines, from "Chapter 1: registers
// S1 to S10" to "Chapter 12: registers S12 to S21".
host::Dialog FullDescription(bool longText) {
  host::Dialog d = Load(300);
  SetText(d, 323, "");
  SetText(d, 320, "modemdoc.zip");
  SetText(d, 321, "Hayes AT command reference, every register explained, 1996 ed");
  std::string text = "Every AT command of the Hayes set with its answers.";
  if (longText) {
    text = "";
    for (int i = 1; i <= 12; ++i)
      text += "Chapter " + std::to_string(i) + ": registers S" + std::to_string(i) + " to S" +
              std::to_string(i + 9) + ", what each one does and the values it takes.\r\n";
  }
  SetText(d, 322, text);
  SetText(d, 325, "Image Size:\r");
  SetText(d, 324, "File Date: 01/22/96  10:30");
  SetText(d, 326, "1441792");
  // A lone CR breaks the line, so this one control shows three rows.
  SetText(d, 327, "01/22/96\r12\rno");
  return d;
}

host::Dialog Help() {
  host::Dialog d = Load(400);
  host::Control& list = *d.Find(401);
  const char* lines[] = {"Type the text to search for in the box: a part of a file name, or",
                         "words of a description. The search ignores case unless you tick",
                         "'case sensitive search'.",
                         "",
                         "Tick the parts of the file information to search through. The",
                         "long descriptions and the CD-ROMs take longer to search.",
                         "",
                         "Press OK to search, Cancel to leave."};
  // The empty strings are added too and become blank rows between the paragraphs.
  for (const char* l : lines) host::AddListItem(list, l);
  return d;
}

// The name is the stem of the golden file; the screen size is added when the picture is taken.
struct Shot {
  std::string name;
  host::Dialog dialog;
};

std::vector<Shot> Shots() {
  std::vector<Shot> shots;
  shots.push_back({"search", Search()});
  shots.push_back({"results-0", Results(0)});
  shots.push_back({"results-1", Results(1)});
  shots.push_back({"results-100", Results(100)});
  shots.push_back({"fulldesc-short", FullDescription(false)});
  shots.push_back({"fulldesc-long", FullDescription(true)});
  shots.push_back({"help", Help()});
  // Messages are numbered from 1, so the loop includes kCount.
  for (int i = 1; i <= message::kCount; ++i) {
    const MessageEntry& m = Message(i);
    if (m.text[0] == '\0' || m.caption[0] == '\0') continue;  // status-line texts only
    // Every box is drawn in the stop style except the two prompts, whose answers need their own
    // buttons.
    std::uint16_t style = message::kStyleStop;
    if (i == message::kResumePrompt) style = message::kStyleYesNo;
    if (i == message::kQueuePrompt) style = message::kStyleYesNoCancel;
    // The width is worked out for 80 columns at both screen sizes, so a box is no wider on the
    // 132-column screen.
    shots.push_back({"message-" + std::to_string(i),
                     host::MessageBoxDialog(m.text, m.caption, style, host::MessageBoxWidth(80))});
  }
  return shots;
}

std::string GoldenPath(const std::string& name) {
  return std::string(LORVEXF_SOURCE_DIR) + "/tests/host/golden/" + name + ".txt";
}

// Binary mode compares line ends byte for byte. A file that cannot be opened reads as empty, so a
// missing picture fails as a mismatch.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(DialogPictures, EveryDialogAtBothSizesMatchesItsPicture) {
  // Only the variable's presence counts; even an empty value or 0 turns on rewriting.
  const bool update = std::getenv("LORVEXF_UPDATE_GOLDEN") != nullptr;
  for (auto [w, h] : {std::pair{80, 25}, std::pair{132, 43}}) {
    // The shots are built anew for each size, so nothing from the 80-column round reaches the
    // wider one.
    for (auto& shot : Shots()) {
      const std::string name = shot.name + "-" + std::to_string(w) + "x" + std::to_string(h);
      host::Screen screen;
      screen.Show(shot.dialog);
      const std::string picture = screen.Draw(w, h).ToText();
      // Stays behind Draw, which is what receives the screen size, and ahead of the update branch,
      // so overlaps are reported even while pictures are being rewritten.
      EXPECT_EQ(host::FindOverlaps(*screen.dialog()), std::vector<std::string>{}) << name;
      if (update) {
        std::ofstream(GoldenPath(name), std::ios::binary) << picture;
        continue;
      }
      EXPECT_EQ(picture, ReadFile(GoldenPath(name))) << name;
    }
  }
}

TEST(DialogPictures, APreviewLongerThanTheScreenFitsIt) {
  // An archive's preview as the host gives it: the record, then 20 members and the rest.
  host::Preview p;
  p.title = "Preview of file 1004";
  for (const char* l :
       {"Name:        modemdoc.zip   (file id 1004)",
        "Description: Hayes AT command reference: every S register explained",
        "Library:     20 Communications", "Size:        1441792 bytes", "Archive members:"})
    p.lines.push_back(l);
  // With five lines before the members and two after them the preview has 27 lines, more than the
  // 25 rows of the smaller screen.
  for (int i = 1; i <= 20; ++i)
    p.lines.push_back("  CHAPTER" + std::to_string(i) + ".TXT  " + std::to_string(1000 * i) +
                      " bytes  1996-01-22 10:30");
  p.lines.push_back("  ... and 4 more");
  p.lines.push_back("(end of preview)");
  const bool update = std::getenv("LORVEXF_UPDATE_GOLDEN") != nullptr;
  for (auto [w, h] : {std::pair{80, 25}, std::pair{132, 43}}) {
    const std::string name = "preview-" + std::to_string(w) + "x" + std::to_string(h);
    host::Dialog results = Results(1);
    host::Screen screen;
    screen.Show(results);
    // The preview opens while the results dialog is on the screen, as it would for a caller
    // looking at a match.
    screen.ShowPreview(p);
    // This picture is thrown away. The size reaches the screen only through Draw, so one has to
    // come before the key that pages by it.
    screen.Draw(w, h);
    screen.Key({host::Key::kPageDown, 0});  // the key hints come back, and it scrolls
    const std::string picture = screen.Draw(w, h).ToText();
    if (update) {
      std::ofstream(GoldenPath(name), std::ios::binary) << picture;
      continue;
    }
    EXPECT_EQ(picture, ReadFile(GoldenPath(name))) << name;
  }
}

}  // namespace
