/*
 * Runs the menu a caller moves about in, and its pages of text, as state plus two operations.
 * MenuInput applies one event to the CallMenu and returns what the host must do (search, hang up,
 * signal a refused key), and DrawCallMenu paints the state from scratch. Drawing, hints and input
 * share PageLines, PageFrame and MenuFrame, so clicks and scroll limits match what is on the
 * screen as long as all get the same width and height. An open question takes the input before the
 * page beneath it. StartMenu sets the first page.
 */
#include "host/session/call_menu.h"

#include <algorithm>

#include "host/dialog/dialog_layout.h"
#include "host/dialog/dialog_status.h"
#include "host/dialog/message_box.h"
#include "host/files/downloads.h"
#include "host/session/last_call.h"
#include "platform/code_pages.h"
#include "platform/text_codec.h"
#include "platform/utf8.h"
#include "util/host_stamp.h"

namespace host {
namespace {

// The answers of the message box. OnQuestion's shortcuts (Y, N, Esc, a second Ctrl-C) yield the
// same values, so keys and buttons end in one comparison.
constexpr std::uint16_t kYes = 6, kNo = 7;
constexpr const char* kHangUpQuestion = "Do you want to hang up?";
constexpr const char* kHangUpCaption = "Goodbye";
constexpr std::uint16_t kHangUpStyle = 0x4 | 0x20;  // Yes/No, question, Yes the default
constexpr int kChrome = 4;                          // a page's border, blank row and button row
constexpr int kMenuWidth = 60;
constexpr int kFirstChoiceRow = 3;  // of the menu's client area, below the greeting
const std::u32string kOk = U"[ OK ]";

// One row of the menu: the key is the letter shown and also what Choose, ChoiceText and
// ChoiceDetail switch on.
struct Choice {
  char key;
  const char* text;
};
// The position here is the row on the screen and the value of CallMenu::selected. OnMenu uses a
// letter's position in kMenuKeys as an index into this table, so both must keep the same order,
// and Hints spells out the letters once more.
constexpr Choice kChoices[] = {{'S', "Search the files"},
                               {'N', "New files since your last call"},
                               {'W', "Who is online"},
                               {'D', "Your downloads"},
                               {'G', "Goodbye"}};
// A name longer than this does not widen the names' column of the new files.
constexpr std::size_t kNewNameColumn = 20;
constexpr int kChoiceCount = static_cast<int>(std::size(kChoices));

// A byte that does not start a valid character becomes '?' and is stepped over alone, so the loop
// advances on bad input and picks up again at the next valid character.
std::u32string FromUtf8(std::string_view utf8) {
  std::u32string out;
  while (!utf8.empty()) {
    const std::optional<platform::Utf8Char> c = platform::ReadUtf8Char(utf8);
    out.push_back(c ? c->codePoint : U'?');
    utf8.remove_prefix(c ? c->length : 1);
  }
  return out;
}

std::u32string FromCp1252(std::string_view cp1252) {
  return FromUtf8(platform::Utf8FromCp1252(cp1252));
}

// Puts characters from x, at most maxWidth; returns the cells written.
int PutText(Grid& g, int x, int y, std::u32string_view text, Attr attr, int maxWidth) {
  // Counts one cell a code point; DrawPage uses the count to place the mark after a cut line.
  int n = 0;
  for (char32_t c : text) {
    if (n >= maxWidth) break;
    g.Put(x + n++, y, c, attr);
  }
  return n;
}

std::string Count(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// "2 files, 45 KB", then a line a file, the sizes in a column.
void AddFiles(std::vector<std::u32string>& lines, const std::vector<CallFile>& files) {
  // Names are measured and padded as code page 1252, one byte a column, and converted only
  // afterwards. With names of 8 and 12 bytes both lines are padded to 2 + 12 + 2 = 16, so the
  // sizes start in column 16.
  std::size_t longest = 0;
  for (const CallFile& f : files) longest = std::max(longest, f.name.size());
  for (const CallFile& f : files) {
    std::string line = "  " + f.name;
    line.resize(2 + longest + 2, ' ');
    lines.push_back(FromCp1252(line + SizeText(f.size)));
  }
}

// "2026-12-28" of a host time stamp.
std::string Day(std::int32_t stamp) { return FormatHostStamp(stamp).substr(0, 10); }

// "12 files uploaded since your last call on 2026-12-28 14:02:", then a line a file: its
// upload day, name, size and short description in columns; the count of those not kept last.
void AddNewFiles(std::vector<std::u32string>& lines, const CallMenu& m) {
  // No list at all means it could not be read, which is told apart from a list with nothing in it.
  if (!m.newFiles) {
    lines.push_back(U"The list of files cannot be read just now.");
    return;
  }
  const NewFiles& n = *m.newFiles;
  const std::string when = m.sinceLastCall
                               ? "since your last call on " + FormatHostStamp(m.newSince)
                               : "in the last " + std::to_string(kFirstCallDays) + " days, since " +
                                     FormatHostStamp(m.newSince);
  // The heading counts the files listed and those left out: 50 listed and 12 more give "62 files
  // uploaded".
  const std::size_t total = n.files.size() + n.more;
  if (total == 0) {
    lines.push_back(FromCp1252("No files uploaded " + when + "."));
    return;
  }
  lines.push_back(FromCp1252(Count(total, "file", "files") + " uploaded " + when + ":"));
  std::size_t name = 0, size = 0;
  for (const NewFile& f : n.files) {
    // The cap keeps one very long name from pushing every size to the right.
    name = std::max(name, std::min(f.name.size(), kNewNameColumn));
    size = std::max(size, SizeText(f.size).size());
  }
  for (const NewFile& f : n.files) {
    std::string line = Day(f.uploadDate) + "  " + f.name;
    line.resize(std::max(line.size(), 12 + name), ' ');
    const std::string bytes = SizeText(f.size);
    // Right-aligns the size. The subtraction cannot go below zero, as the widest size was taken
    // over these same files.
    line += "  " + std::string(size - bytes.size(), ' ') + bytes;
    if (!f.shortDesc.empty()) line += "  " + f.shortDesc;
    lines.push_back(FromCp1252(line));
  }
  if (n.more > 0) lines.push_back(FromCp1252("... and " + std::to_string(n.more) + " more."));
}

std::uint64_t Bytes(const std::vector<CallFile>& files) {
  std::uint64_t n = 0;
  for (const CallFile& f : files) n += f.size;
  return n;
}

// The welcome page has no title of its own and falls to the default, the name of the BBS.
std::string PageTitle(const CallMenu& m) {
  switch (m.page) {
    case MenuPage::kOnline:
      return "Who is online";
    case MenuPage::kDownloads:
      return "Your downloads";
    case MenuPage::kNewFiles:
      return "New files";
    default:
      return m.bbsName;
  }
}

// The 4 added to a line are the two borders and a blank column each side, the same 4 that DrawPage
// takes off for its text width, so the longest line fits uncut if the screen is wide enough.
int Longest(const std::vector<std::u32string>& lines, std::size_t title) {
  std::size_t n = title + 6;
  for (const std::u32string& l : lines) n = std::max(n, l.size() + 4);
  return static_cast<int>(n);
}

// The window of a page of lines on a screen of w x h (its last row the status line).
CellRect PageFrame(const std::vector<std::u32string>& lines, std::size_t title, int w, int h) {
  // The inner max keeps the upper bound from falling below the lower one, which std::clamp
  // requires. Ten lines of at most 30 characters under a short title on 80 x 24 give a frame of 44
  // x 14 at column 18, row 4; the status row is left out of the height.
  const int fw = std::clamp(Longest(lines, title), 44, std::max(44, w));
  const int fh = std::clamp(static_cast<int>(lines.size()) + kChrome, kChrome + 1,
                            std::max(kChrome + 1, h - 1));
  return {std::max(0, (w - fw) / 2), std::max(0, (h - 1 - fh) / 2), fw, fh};
}

int PageRows(const CellRect& f) { return std::max(1, f.h - kChrome); }

CellRect MenuFrame(const CallMenu& m, int w, int h) {
  // Three rows down to the first choice, five choices, a blank row and two borders make 11; on 80
  // x 24 the frame is 60 wide and starts at column 10, row 6.
  const int fh = kFirstChoiceRow + kChoiceCount + 1 + 2;
  const int fw = std::min(std::max(kMenuWidth, static_cast<int>(m.bbsName.size()) + 8), w);
  return {std::max(0, (w - fw) / 2), std::max(0, (h - 1 - fh) / 2), fw, fh};
}

// Borrows the dialog renderer for a frame without controls; the callers then draw their text over
// the blank client area.
void Window(Grid& g, const CellRect& f, const std::string& caption, bool active = true) {
  Dialog window;
  window.caption = caption;
  window.messageBox = true;
  window.frame = f;
  window.clientW = f.w - 2;
  window.clientH = f.h - 2;
  RenderDialog(window, g, active);  // the border, the caption and a blank client area
}

// Without a last call to count from, the label names the number of days that AddNewFiles also
// gives in its heading.
std::string ChoiceText(const CallMenu& m, int i) {
  if (kChoices[i].key == 'N' && !m.sinceLastCall)
    return "New files of the last " + std::to_string(kFirstCallDays) + " days";
  return kChoices[i].text;
}

std::string ChoiceDetail(const CallMenu& m, int i) {
  switch (kChoices[i].key) {
    case 'N':
      return "since " + Day(m.newSince);
    case 'W':
      return m.online.empty() ? "nobody else on" : Count(m.online.size(), "other on", "others on");
    case 'D':
      return std::to_string(m.queued.size()) + " queued, " + std::to_string(m.sent.size()) +
             " sent";
    default:
      return "";
  }
}

void DrawMenu(const CallMenu& m, Grid& g, int w, int h) {
  const CellRect f = MenuFrame(m, w, h);
  // The menu's window is drawn inactive while a question lies over it.
  Window(g, f, m.bbsName, !m.question);
  const int inner = f.w - 4;
  PutText(g, f.x + 2, f.y + 2,
          FromUtf8("Welcome, " + m.userName + ". You are on node " + std::to_string(m.node) + "."),
          Attr::kText, inner);
  for (int i = 0; i < kChoiceCount; ++i) {
    const int y = f.y + 1 + kFirstChoiceRow + i;
    const bool on = i == m.selected;
    const Attr attr = on ? Attr::kSelectedFocus : Attr::kText;
    // Fills the whole row first, so that the highlight also covers the gap between label and
    // detail.
    if (on) g.Fill(f.x + 2, y, inner, 1, U' ', attr);
    g.Put(f.x + 3, y, static_cast<unsigned char>(kChoices[i].key),
          on ? attr : Attr::kButtonDefault);
    g.Text(f.x + 6, y, ChoiceText(m, i), attr, inner - 4);
    const std::string detail = ChoiceDetail(m, i);
    // Right-aligns the detail, leaving one blank column inside the text area. On 80 columns "since
    // 2026-12-28" (16 characters) starts at 10 + 2 + 56 - 1 - 16 = 51; in a narrow window the
    // detail is dropped.
    const int dx = f.x + 2 + inner - 1 - static_cast<int>(detail.size());
    if (dx > f.x + 24) g.Text(dx, y, detail, attr, static_cast<int>(detail.size()));
  }
}

void DrawPage(const CallMenu& m, Grid& g, int w, int h) {
  const std::vector<std::u32string> lines = PageLines(m);
  const std::string title = PageTitle(m);
  const CellRect f = PageFrame(lines, title.size(), w, h);
  Window(g, f, title);
  const int rows = PageRows(f);
  const int total = static_cast<int>(lines.size());
  // Clamped for this drawing alone, since m is const here: m.top may lie past the end after the
  // list has shrunk or the screen has grown.
  const int top = std::clamp(m.top, 0, std::max(0, total - rows));
  const int textW = f.w - 4;  // a blank column each side; the right one holds the marks
  for (int j = 0; j < rows && top + j < total; ++j) {
    const std::u32string& line = lines[static_cast<std::size_t>(top + j)];
    const bool cut = static_cast<int>(line.size()) > textW;
    // A cut line gives up its last column to the ellipsis, so text and mark together still fill
    // textW.
    const int n = PutText(g, f.x + 2, f.y + 1 + j, line, Attr::kText, cut ? textW - 1 : textW);
    if (cut) g.Put(f.x + 2 + n, f.y + 1 + j, U'…', Attr::kText);
  }
  // The marks sit in the blank column inside the right border, on the first and last text rows,
  // and show that lines are hidden above or below.
  if (top > 0) g.Put(f.x + f.w - 2, f.y + 1, U'▲', Attr::kScrollBar);
  if (top + rows < total) g.Put(f.x + f.w - 2, f.y + rows, U'▼', Attr::kScrollBar);
  const int okX = f.x + (f.w - static_cast<int>(kOk.size())) / 2;
  PutText(g, okX, f.y + f.h - 2, kOk, Attr::kButtonFocus, static_cast<int>(kOk.size()));
}

std::string Hints(const CallMenu& m, int w, int h) {
  if (!m.note.empty()) {
    // Converted before it is measured, so that a byte is a cell and the cut cannot split a
    // character. On 80 columns one goes to the leading blank, and a note of 100 characters keeps
    // 78 and the ellipsis.
    std::string t = platform::Cp1252FromUtf8(m.note);
    const std::size_t room = static_cast<std::size_t>(std::max(1, w - 1));
    if (t.size() > room) t = t.substr(0, room - 1) + "\x85";  // "…"
    return " " + t;
  }
  if (m.question) return KeyHints(&*m.question, false, w);
  if (m.page == MenuPage::kMenu) return " S N W D G, or arrows and Enter: choose  Esc ^C goodbye";
  const std::vector<std::u32string> lines = PageLines(m);
  // Measured with the same frame as DrawPage, so scrolling is offered just when lines are hidden.
  const bool scrolls =
      static_cast<int>(lines.size()) > PageRows(PageFrame(lines, PageTitle(m).size(), w, h));
  const char* back = m.page == MenuPage::kWelcome ? "continue" : "go back to the menu";
  return scrolls ? std::string(" arrows PgUp PgDn scroll  other keys ") + back
                 : std::string(" any key: ") + back;
}

void Back(CallMenu& m) {
  m.page = MenuPage::kMenu;
  m.top = 0;
}

void AskHangUp(CallMenu& m, int w) {
  m.question = MessageBoxDialog(kHangUpQuestion, kHangUpCaption, kHangUpStyle, MessageBoxWidth(w));
}

// Pages open by a change of m.page alone, while a search is handed back in the outcome. Goodbye
// merely puts the question; hangUp is set by OnQuestion once it is answered.
MenuOutcome Choose(CallMenu& m, int i, int w) {
  MenuOutcome o;
  m.selected = i;
  switch (kChoices[i].key) {
    case 'S':
      o.search = true;
      break;
    case 'N':
      m.page = MenuPage::kNewFiles;
      break;
    case 'W':
      m.page = MenuPage::kOnline;
      break;
    case 'D':
      m.page = MenuPage::kDownloads;
      break;
    case 'G':
      AskHangUp(m, w);
      break;
  }
  m.top = 0;
  return o;
}

MenuOutcome OnQuestion(CallMenu& m, const InputEvent& e, int w, int h) {
  MenuOutcome o;
  std::optional<std::uint16_t> answer;
  if (e.kind == InputEvent::Kind::kQuit) answer = kYes;  // a second Ctrl-C
  if (e.kind == InputEvent::Kind::kKey && e.key.key == Key::kChar) {
    if (e.key.ch == 'y' || e.key.ch == 'Y') answer = kYes;
    if (e.key.ch == 'n' || e.key.ch == 'N') answer = kNo;
  }
  if (e.kind == InputEvent::Kind::kKey && e.key.key == Key::kEscape) answer = kNo;
  // What the shortcuts did not answer goes to the dialog's own handling of keys and mouse. It is
  // laid out first for the present screen size, as DrawCallMenu does, so that a click is matched
  // with the buttons where they are shown.
  if (!answer && (e.kind == InputEvent::Kind::kKey || e.kind == InputEvent::Kind::kMouse)) {
    LayoutDialog(*m.question, w, h, false);
    const InputResult r = e.kind == InputEvent::Kind::kKey ? HandleKey(*m.question, e.key)
                                                           : HandleMouse(*m.question, e.mouse);
    o.refused = !r.note.empty();
    answer = r.answer;
  }
  // Without an answer the question stays open; with either one it closes, and No leaves the page
  // beneath as it was.
  if (!answer) return o;
  m.question.reset();
  o.hangUp = *answer == kYes;
  return o;
}

MenuOutcome OnMenu(CallMenu& m, const InputEvent& e, int w, int h) {
  MenuOutcome o;
  if (e.kind == InputEvent::Kind::kMouse) {
    const CellRect f = MenuFrame(m, w, h);
    // Undoes DrawMenu's row formula: with the frame at row 6 the first choice is on row 10, so a
    // press on row 12 gives 2, "Who is online". The borders do not count, and a press elsewhere is
    // ignored without being refused.
    const int i = e.mouse.y - (f.y + 1 + kFirstChoiceRow);
    if (e.mouse.kind == MouseEvent::Kind::kPress && i >= 0 && i < kChoiceCount && e.mouse.x > f.x &&
        e.mouse.x < f.x + f.w - 1)
      return Choose(m, i, w);
    return o;
  }
  if (e.kind != InputEvent::Kind::kKey) return o;
  switch (e.key.key) {
    case Key::kUp:
    case Key::kBackTab:
      // Adding the count before taking one keeps the remainder from going negative: from 0 it goes
      // to 4, the last choice.
      m.selected = (m.selected + kChoiceCount - 1) % kChoiceCount;
      return o;
    case Key::kDown:
    case Key::kTab:
      m.selected = (m.selected + 1) % kChoiceCount;
      return o;
    case Key::kHome:
      m.selected = 0;
      return o;
    case Key::kEnd:
      m.selected = kChoiceCount - 1;
      return o;
    case Key::kEnter:
      return Choose(m, m.selected, w);
    case Key::kEscape:
      AskHangUp(m, w);
      return o;
    case Key::kChar: {
      const char up =
          static_cast<char>(e.key.ch >= 'a' && e.key.ch <= 'z' ? e.key.ch - 32 : e.key.ch);
      const std::size_t i = kMenuKeys.find(up);
      if (up != 0 && i != std::string_view::npos) return Choose(m, static_cast<int>(i), w);
      break;
    }
    default:
      break;
  }
  // Reached by a letter that is no choice and by keys the menu has no use for.
  o.refused = true;
  return o;
}

MenuOutcome OnPage(CallMenu& m, const InputEvent& e, int w, int h) {
  const std::vector<std::u32string> lines = PageLines(m);
  const int rows = PageRows(PageFrame(lines, PageTitle(m).size(), w, h));
  const int last = std::max(0, static_cast<int>(lines.size()) - rows);
  // Starts from the position DrawPage shows, not from a stale m.top, so the first key press moves
  // the text at once.
  const int top = std::clamp(m.top, 0, last);
  std::optional<int> to;
  if (e.kind == InputEvent::Kind::kMouse) {
    if (e.mouse.kind == MouseEvent::Kind::kWheelUp) to = top - 3;
    if (e.mouse.kind == MouseEvent::Kind::kWheelDown) to = top + 3;
  } else if (e.kind == InputEvent::Kind::kKey) {
    // A page step keeps one line in view: with 10 rows it moves by 9.
    const int page = std::max(1, rows - 1);
    switch (e.key.key) {
      case Key::kUp:
        to = top - 1;
        break;
      case Key::kDown:
        to = top + 1;
        break;
      case Key::kPageUp:
        to = top - page;
        break;
      case Key::kPageDown:
        to = top + page;
        break;
      case Key::kHome:
        to = 0;
        break;
      case Key::kEnd:
        to = last;
        break;
      default:
        break;
    }
  }
  // A scroll request keeps the page open even when it is at the end already and nothing moves.
  if (to) {
    m.top = std::clamp(*to, 0, last);
    return {};
  }
  // Other keys and a mouse press lead back to the menu. Other mouse events are ignored, so they do
  // not close a page that a press has just opened.
  if (e.kind == InputEvent::Kind::kKey ||
      (e.kind == InputEvent::Kind::kMouse && e.mouse.kind == MouseEvent::Kind::kPress))
    Back(m);
  return {};
}

}  // namespace

std::vector<std::u32string> ReadSysopText(std::string_view bytes) {
  // Decided once for the whole text: if it is valid UTF-8 it is read as such, else byte by byte as
  // code page 437. That check is why the result of ReadUtf8Char is used below without a test.
  const bool utf8 = platform::IsUtf8(bytes);
  if (utf8 && bytes.starts_with("\xef\xbb\xbf")) bytes.remove_prefix(3);
  std::vector<std::u32string> lines(1);
  // Lets one line more than the limit begin, then stops reading; the resize after the loop drops
  // it.
  while (!bytes.empty() && lines.size() <= kMaxSysopLines) {
    char32_t c;
    if (utf8) {
      const std::optional<platform::Utf8Char> u = platform::ReadUtf8Char(bytes);
      c = u->codePoint;
      bytes.remove_prefix(u->length);
    } else {
      c = platform::DosChar(platform::DosCodePage::k437, static_cast<std::uint8_t>(bytes[0]));
      bytes.remove_prefix(1);
    }
    std::u32string& line = lines.back();
    if (c == 0x1A) break;  // the DOS end of a text; what follows (a SAUCE record) is not text
    if (c == U'\r' || c == U'\n') {
      // CR LF is one line break, and so is a CR or an LF alone.
      if (c == U'\r' && bytes.starts_with('\n')) bytes.remove_prefix(1);
      lines.emplace_back();
    } else if (c == 0x1B) {
      // A CSI sequence (colours, cursor moves) up to its final byte; another escape with the
      // character after it.
      if (bytes.starts_with('[')) {
        // Counts from the bracket to the final byte: of "[1;33mHi" six bytes go and "Hi" stays. A
        // sequence that never ends takes the rest of the text with it.
        std::size_t n = 1;
        while (n < bytes.size() && !(bytes[n] >= 0x40 && bytes[n] <= 0x7E)) ++n;
        bytes.remove_prefix(std::min(bytes.size(), n + 1));
      } else if (!bytes.empty()) {
        bytes.remove_prefix(1);
      }
    } else if (c == U'\t') {
      // Writes at least one blank, then goes on to the next multiple of 8: from column 3 to 8,
      // from 8 to 16.
      do line.push_back(U' ');
      while (line.size() % 8 != 0 && line.size() < kMaxSysopColumns);
    } else if (c >= 0x20 && c != 0x7F && !(c >= 0x80 && c < 0xA0) &&
               line.size() < kMaxSysopColumns) {
      // Control characters do not get here, nor does what lies past kMaxSysopColumns: a long line
      // is cut, not wrapped.
      line.push_back(c);
    }
  }
  if (lines.size() > kMaxSysopLines) lines.resize(kMaxSysopLines);
  // Trailing blanks go first, so that a line of blanks counts as empty when the last lines are
  // dropped. A text of blanks alone ends as no lines at all, and StartMenu shows no welcome page
  // for an empty welcome.
  for (std::u32string& l : lines)
    while (!l.empty() && l.back() == U' ') l.pop_back();
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

void StartMenu(CallMenu& m) {
  m.page = m.welcome.empty() ? MenuPage::kMenu : MenuPage::kWelcome;
  m.top = 0;
  m.selected = 0;
}

MenuOutcome MenuInput(CallMenu& m, const InputEvent& e, int w, int h) {
  // Returns before the note is cleared, so a note stays on the status row until the caller does
  // something.
  if (e.kind == InputEvent::Kind::kNone) return {};
  m.note.clear();
  if (m.question) return OnQuestion(m, e, w, h);
  // Comes before the pages, so Ctrl-C asks on each of them; with the question already open,
  // OnQuestion takes it as Yes.
  if (e.kind == InputEvent::Kind::kQuit) {
    AskHangUp(m, w);
    return {};
  }
  if (e.kind == InputEvent::Kind::kNotInCodePage) return {.refused = m.page == MenuPage::kMenu};
  if (m.page == MenuPage::kMenu) return OnMenu(m, e, w, h);
  return OnPage(m, e, w, h);
}

// Builds the lines anew from the state at each call, uncut; DrawPage does the cutting. The menu
// itself has no lines.
std::vector<std::u32string> PageLines(const CallMenu& m) {
  std::vector<std::u32string> lines;
  switch (m.page) {
    case MenuPage::kWelcome:
      return m.welcome;
    case MenuPage::kOnline: {
      if (m.online.empty()) return {U"Nobody else is online just now."};
      // Sorts a copy, as the menu is const; entries with the same node keep their order.
      std::vector<OnlineUser> byNode = m.online;
      std::stable_sort(byNode.begin(), byNode.end(),
                       [](const OnlineUser& a, const OnlineUser& b) { return a.node < b.node; });
      lines.push_back(U"Node  Name");
      for (const OnlineUser& u : byNode) {
        std::string node = std::to_string(u.node);
        // Right-aligns the node under its four-letter heading: 7 becomes three blanks and "7".
        // User names are UTF-8, unlike the file names, which are code page 1252.
        lines.push_back(FromUtf8(std::string(node.size() < 4 ? 4 - node.size() : 0, ' ') + node +
                                 "  " + u.name));
      }
      return lines;
    }
    case MenuPage::kNewFiles:
      AddNewFiles(lines, m);
      return lines;
    case MenuPage::kDownloads:
      if (m.queued.empty()) {
        lines.push_back(U"Your download queue is empty.");
      } else {
        lines.push_back(
            FromCp1252("In your download queue: " + Count(m.queued.size(), "file", "files") + ", " +
                       SizeText(Bytes(m.queued))));
        AddFiles(lines, m.queued);
        lines.push_back(U"The file search offers to send them when it starts.");
      }
      lines.emplace_back();
      if (m.sent.empty()) {
        lines.push_back(U"Sent this call: none");
      } else {
        lines.push_back(FromCp1252("Sent this call: " + Count(m.sent.size(), "file", "files") +
                                   ", " + SizeText(Bytes(m.sent))));
        AddFiles(lines, m.sent);
      }
      return lines;
    case MenuPage::kMenu:
      break;
  }
  return lines;
}

Grid DrawCallMenu(CallMenu& m, int w, int h) {
  w = std::max(1, w);
  h = std::max(1, h);
  Grid g(w, h);
  g.Fill(0, 0, w, h, U' ', Attr::kScreen);
  if (m.page == MenuPage::kMenu)
    DrawMenu(m, g, w, h);
  else
    DrawPage(m, g, w, h);
  // The question is drawn after the page so that it lies on top. Laying it out changes the dialog,
  // which is why m is not const here.
  if (m.question) {
    LayoutDialog(*m.question, w, h, false);
    RenderDialog(*m.question, g, true);
  }
  // Drawn last, so the status row stays whole whatever the windows put there on a small screen.
  g.Fill(0, h - 1, w, 1, U' ', Attr::kStatus);
  g.Text(0, h - 1, Hints(m, w, h), Attr::kStatus, w);
  return g;
}

}  // namespace host
