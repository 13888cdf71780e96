// Help text splitting: a help file of arbitrary bytes loaded by the Help button of the
// search dialog and listed by the help dialog, the way a use shows it.
//   input: the help file (empty: the file is missing)
// Checked: the lines listed are the file's first 2048 bytes split at CR with LF dropped (or
// the default text), each within the buffer; the listing stops at the fifth empty line in
// a row or at the end of the buffer; the use returns to the search dialog.
#include <algorithm>
#include <cstring>
#include <string>

#include "fuzz/support/object_setup.h"
#include "lorvexfile/ids.h"
#include "support/fake_host.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Scratch& scratch = fuzz::Scratch::Get();
  scratch.Remove("lffhelp1.txt");
  if (size > 0) scratch.Write("lffhelp1.txt", {data, size});

  FakeHost host;
  LorvexFile object(7);
  fuzz::PointAtScratch(object);
  object.state = state::kSearchDialog;
  object.OnDialog(control::kHelp);
  fuzz::Check(object.state == state::kHelp && object.returnState == state::kSearchDialog,
              "help comes from the search dialog");
  host.Clear();
  fuzz::Check(object.Process() == 0, "the help dialog waits for the user");

  // What the lines must spell: the text read (NUL ends it), CR ending lines, LF dropped.
  std::string text;
  if (size == 0) {
    text = "Sorry... No help text available. Please notify your system operator.";
  } else {
    for (std::size_t i = 0; i < size && i < kHelpTextSize && data[i] != 0; ++i) {
      if (data[i] != '\n') text.push_back(static_cast<char>(data[i]));
    }
  }
  std::string listed;
  std::size_t lines = 0;
  int emptyInRow = 0;
  for (const fakehost::Call& call : host.CallsNamed("HostAddListItem")) {
    fuzz::Check(call.Number(1) == control::kHelpList, "help lines go to the help list");
    const std::string& line = call.Text(2);
    fuzz::Check(line.find('\r') == std::string::npos && line.find('\n') == std::string::npos,
                "no line holds a line end");
    if (lines++ != 0) listed.push_back('\r');
    listed += line;
    emptyInRow = line.empty() ? emptyInRow + 1 : 0;
    fuzz::Check(emptyInRow <= 5, "the listing stops at the fifth empty line");
  }
  fuzz::Check(lines >= 1 && lines <= kHelpTextSize, "one line per string of the buffer");
  // The listing spells the text and then the empty strings of the buffer's NUL fill, or
  // stops inside the text: at five empty lines in a row, or at the end of the buffer (line
  // ends in its last bytes leave no room for the strings after them).
  const bool wholeText = listed.compare(0, text.size(), text) == 0 &&
                         listed.find_first_not_of('\r', text.size()) == std::string::npos;
  const bool cutAtEmpties = text.compare(0, listed.size(), listed) == 0 &&
                            (emptyInRow == 5 || listed.size() + 1 >= kHelpTextSize);
  fuzz::Check(wholeText || cutAtEmpties, "the lines spell the text");
  fuzz::Check(emptyInRow == 5 || listed.size() + 1 >= kHelpTextSize,
              "the listing ends at five empty lines or at the buffer's end");
  object.OnDialog(control::kOk);
  fuzz::Check(object.state == state::kSearchDialog, "back to the search dialog");
  return 0;
}
