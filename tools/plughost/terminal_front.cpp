#define NCURSES_WIDECHAR 1
#include "tools/plughost/terminal_front.h"

#include <curses.h>

#include <clocale>
#include <fstream>

#include "host/dialog_render.h"
#include "host/dialog_screen.h"
#include "host/downloads.h"
#include "host/message_box.h"
#include "platform/cp1252.h"
#include "tools/plughost/front_events.h"
#include "tools/plughost/script_front.h"
#include "tools/plughost/services.h"
#include "tools/plughost/terminal_input.h"

namespace plughost {
namespace {

using host::Attr;

constexpr wint_t kCtrlC = 3;
constexpr wint_t kEscape = 27;

// One colour pair per attribute, numbered from 1, in the colours every front gives it
// (ncurses numbers the eight colours as ANSI does).
static_assert(COLOR_BLACK == 0 && COLOR_RED == 1 && COLOR_GREEN == 2 && COLOR_YELLOW == 3 &&
              COLOR_BLUE == 4 && COLOR_MAGENTA == 5 && COLOR_CYAN == 6 && COLOR_WHITE == 7);
short PairOf(Attr a) { return static_cast<short>(static_cast<int>(a) + 1); }

void InitColors() {
  if (!has_colors()) return;
  start_color();
  for (int i = 0; i < host::kAttrCount; ++i) {
    const Attr a = static_cast<Attr>(i);
    const host::AttrColors c = host::ColorsOf(a);
    init_pair(PairOf(a), c.fg, c.bg);
  }
}

// How a cell looks besides its colours: its attributes on a monochrome terminal, and those
// it has on both.
struct Look {
  attr_t mono;
  attr_t both;
};

Look LookOf(Attr a) {
  switch (a) {
    case Attr::kScreen:
    case Attr::kDialog:
    case Attr::kText:
    case Attr::kCheck:
    case Attr::kBox:
    case Attr::kScrollBar:
    case Attr::kButton:
      return {A_NORMAL, A_NORMAL};
    case Attr::kFrame:
    case Attr::kCaption:
    case Attr::kButtonDefault:
      return {A_BOLD, A_BOLD};
    case Attr::kInput:
      return {A_UNDERLINE, A_NORMAL};
    case Attr::kInputFocus:
    case Attr::kCheckFocus:
    case Attr::kSelected:
    case Attr::kStatus:
      return {A_REVERSE, A_NORMAL};
    case Attr::kSelectedFocus:
    case Attr::kButtonFocus:
      return {A_REVERSE, A_BOLD};
    case Attr::kInactive:
      return {A_DIM, A_DIM};
  }
  return {A_NORMAL, A_NORMAL};
}

void Style(Attr a, attr_t& attrs, short& pair) {
  const Look look = LookOf(a);
  const bool color = has_colors();
  pair = color ? PairOf(a) : 0;
  attrs = (color ? A_NORMAL : look.mono) | look.both;
}

// The next input from the terminal; nullopt when there was none to read.
std::optional<TerminalInput> ReadInput() {
  wint_t ch = 0;
  const int kind = get_wch(&ch);
  if (kind == ERR) return std::nullopt;
  TerminalInput in;
  in.code = static_cast<std::uint32_t>(ch);
  if (kind != KEY_CODE_YES) return in;
  in.kind = TerminalInput::Kind::kKeyCode;
  if (ch != KEY_MOUSE) return in;
  MEVENT me{};
  if (getmouse(&me) != OK) return std::nullopt;
  in.kind = TerminalInput::Kind::kMouse;
  in.x = me.x;
  in.y = me.y;
  in.buttons = me.bstate;
  return in;
}

// The ncurses front: it reads keys and the mouse, turns them into the screen's events, and
// puts the screen's grid on the terminal; the screen (host/dialog_screen.h) does the rest.
class TerminalFront : public FrontEnd {
 public:
  TerminalFront(const host::HostFiles& files, const std::string& logPath) : files_(files) {
    if (!logPath.empty()) log_.open(logPath);
    std::setlocale(LC_ALL, "");
    initscr();
    raw();
    noecho();
    keypad(stdscr, TRUE);
    set_escdelay(25);
    mousemask(static_cast<mmask_t>(ReportedMouseButtons()), nullptr);
    mouseinterval(0);
    InitColors();
  }
  ~TerminalFront() override { endwin(); }

  // The log reads like a transcript: each call, the services it used, then its result.
  void Log(const std::string& line) {
    if (log_) pending_.push_back(line);
  }

  void Called(const std::string& call, const std::string& result) override {
    if (!log_) return;
    log_ << call << "\n";
    for (const auto& l : pending_) log_ << l << "\n";
    pending_.clear();
    if (!result.empty()) log_ << "  -> " << result << "\n";
    log_.flush();
  }

  void Error(const std::string& text) override { errors_.push_back(text); }
  const std::vector<std::string>& errors() const { return errors_; }

  void AfterCall(host::HostSession& s) override {
    TellCallEvents(
        s, status(), files_, told_, [] { beep(); }, [&](std::uint32_t id) { ShowPreview(id); });
  }

  bool Interrupted() override {
    ++steps_;
    // The first step of a use loads its settings; a search takes one step per block after it.
    if (steps_ >= 2 && steps_ % 8 == 2) {
      searching_ = true;
      status().Progress("Searching... (step " + std::to_string(steps_) + "; Esc stops the search)");
      screen_.ShowNothing();
      Draw();
    }
    nodelay(stdscr, TRUE);
    wint_t ch = 0;
    int kind = get_wch(&ch);
    nodelay(stdscr, FALSE);
    if (kind == OK && (ch == kEscape || ch == kCtrlC)) {
      status().Progress("Search stopped by the user.");
      searching_ = false;
      return true;
    }
    return false;
  }

  std::optional<std::uint16_t> Answer(host::HostSession& s) override {
    if (searching_)
      status().Progress("Search finished after " + std::to_string(steps_) + " steps.");
    searching_ = false;
    steps_ = 0;
    told_.downloads = s.downloads.size();
    if (quit_) return std::nullopt;  // Ctrl-C in the preview
    if (s.message)
      screen_.ShowMessageBox(host::MessageBoxDialog(s.message->text, s.message->caption,
                                                    s.message->style, host::MessageBoxWidth(COLS)));
    else
      screen_.Show(*s.dialog);
    for (;;) {
      Draw();
      const std::optional<host::Screen::Outcome> o = NextInput();
      if (!o) return std::nullopt;
      if (o->answer) return o->answer;
    }
  }

 private:
  host::StatusLine& status() { return screen_.status(); }

  void Blit(const host::Grid& g) {
    for (int y = 0; y < g.height(); ++y) {
      for (int x = 0; x < g.width(); ++x) {
        const host::Cell& c = g.at(x, y);
        attr_t attrs;
        short pair;
        Style(c.attr, attrs, pair);
        wchar_t wc[2] = {static_cast<wchar_t>(c.ch), 0};
        cchar_t cc;
        setcchar(&cc, wc, attrs, pair, nullptr);
        mvadd_wch(y, x, &cc);  // the last cell of the screen may report an error; it is drawn
      }
    }
  }

  void Draw() {
    Blit(screen_.Draw(std::max(1, COLS), std::max(1, LINES)));
    if (auto caret = screen_.Caret()) {
      curs_set(1);
      move(caret->second, caret->first);
    } else {
      curs_set(0);
    }
    refresh();
  }

  // Reads one input and hands it to the screen; nullopt when the user gives up the use.
  std::optional<host::Screen::Outcome> NextInput() {
    const std::optional<TerminalInput> in = ReadInput();
    if (!in) return host::Screen::Outcome{};
    const std::optional<host::Screen::Outcome> o =
        ApplyTerminalEvent(screen_, TranslateTerminalInput(*in));
    if (!o) {
      Error("stopped by the user (Ctrl-C)");
      quit_ = true;
      return std::nullopt;
    }
    if (o->refused) beep();
    return o;
  }

  // The preview window stays until the user closes it; it scrolls when it is longer than
  // the screen.
  void ShowPreview(std::uint32_t id) {
    screen_.ShowPreview(PreviewWindow(files_, id, status()));
    while (screen_.previewing()) {
      Draw();
      if (!NextInput()) return;  // Ctrl-C: the use ends at the next answer
    }
  }

  const host::HostFiles& files_;
  std::ofstream log_;
  std::vector<std::string> pending_;
  std::vector<std::string> errors_;
  host::Screen screen_;
  std::uint64_t steps_ = 0;
  CallEventsTold told_;
  bool searching_ = false;
  bool quit_ = false;
};

}  // namespace

bool RunTerminal(const Module& m, const host::HostConfig& config, const host::HostUser& user,
                 const std::string& logPath, std::ostream& out, const std::string& downloadsDir) {
  host::HostFiles files = host::HostFiles::From(config);
  UseResult r;
  std::vector<std::string> errors;
  {
    TerminalFront front(files, logPath);
    host::HostCore core([&](std::uint32_t n, void* instance) { return m.Template(n, instance); },
                        [&](const std::string& line) { front.Log(line); });
    core.SetDownloadGate(host::DownloadGateFor(config));
    SetServiceCore(&core);
    r = RunUse(m, core, 1, user, config.online, front);
    SetServiceCore(nullptr);
    errors = front.errors();
  }
  for (const auto& e : errors) out << "plughost: " << e << "\n";
  PrintDownloads(out, files, r.downloads);
  if (!downloadsDir.empty()) host::CopyDownloads(files, r.downloads, downloadsDir, out);
  return r.ok;
}

}  // namespace plughost
