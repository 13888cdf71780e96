// Runs one use of the module on a curses terminal. RunTerminal sets up the port, the screen use
// and the core; the port then draws grids through Present and fetches events through Next, where
// ReadInput turns curses input into host events. Calls and the service lines that belong to them
// go to a log, while errors and downloads are printed only after curses has given the terminal
// back. The define must stand before curses.h is included, which then declares wide functions such
// as get_wch.
#define NCURSES_WIDECHAR 1
#include "tools/plughost/terminal_front.h"

#include <curses.h>

#include <clocale>
#include <fstream>

#include "host/dialog/dialog_render.h"
#include "host/files/downloads.h"
#include "host/session/screen_use.h"
#include "tools/plughost/script_front.h"
#include "tools/plughost/services.h"
#include "tools/plughost/terminal_input.h"

namespace plughost {
namespace {

using host::Attr;

// One colour pair per attribute, numbered from 1, in the colours every front gives it
// (ncurses numbers the eight colours as ANSI does).
static_assert(COLOR_BLACK == 0 && COLOR_RED == 1 && COLOR_GREEN == 2 && COLOR_YELLOW == 3 &&
              COLOR_BLUE == 4 && COLOR_MAGENTA == 5 && COLOR_CYAN == 6 && COLOR_WHITE == 7);
// Curses keeps pair 0 for the terminal's default colours, so the attribute with value 0 takes pair
// 1.
short PairOf(Attr a) { return static_cast<short>(static_cast<int>(a) + 1); }

// Must run after initscr, as has_colors and start_color need the screen. Without colours no pair
// is set up, and Style then stays on pair 0.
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

// The switch has no default, so a compiler can warn when a new attribute is left out.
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

// With colours, kSelectedFocus becomes its own pair plus bold; on a monochrome terminal it becomes
// pair 0 with reverse and bold, since no colour marks it there.
void Style(Attr a, attr_t& attrs, short& pair) {
  const Look look = LookOf(a);
  const bool color = has_colors();
  pair = color ? PairOf(a) : 0;
  attrs = (color ? A_NORMAL : look.mono) | look.both;
}

// The next input from the terminal within `wait` milliseconds (-1: until one comes).
host::PortEvent ReadInput(int wait) {
  // The timeout stays set on the window between reads, so each read sets its own.
  timeout(wait);
  wint_t ch = 0;
  const int kind = get_wch(&ch);
  host::PortEvent e;
  if (kind == ERR) return e;
  // The kind is tested too, because get_wch can return a plain character whose number equals a
  // KEY_ constant.
  if (kind == KEY_CODE_YES && ch == KEY_RESIZE) {
    e.kind = host::PortEvent::Kind::kResize;
    return e;
  }
  TerminalInput in;
  in.code = static_cast<std::uint32_t>(ch);
  if (kind == KEY_CODE_YES) {
    in.kind = TerminalInput::Kind::kKeyCode;
    if (ch == KEY_MOUSE) {
      MEVENT me{};
      // KEY_MOUSE only announces a mouse event; getmouse takes it off the queue. If that fails,
      // the caller gets the same empty event as after a timeout.
      if (getmouse(&me) != OK) return e;
      in.kind = TerminalInput::Kind::kMouse;
      in.x = me.x;
      in.y = me.y;
      in.buttons = me.bstate;
    }
  }
  e.kind = host::PortEvent::Kind::kInput;
  e.input = TranslateTerminalInput(in);
  return e;
}

// The ncurses port of the screen use: keys and the mouse in, the grid out.
class TerminalPort : public host::ScreenPort {
 public:
  // The locale is set before initscr so that curses reads and draws in the terminal's encoding.
  // raw makes Ctrl-C arrive as a character instead of a signal, and keypad turns escape sequences
  // into KEY_ codes.
  TerminalPort() {
    std::setlocale(LC_ALL, "");
    initscr();
    raw();
    noecho();
    keypad(stdscr, TRUE);
    // After an Escape, curses waits this many milliseconds for the rest of a key sequence, so a
    // lone Esc key answers quickly.
    set_escdelay(25);
    mousemask(static_cast<mmask_t>(ReportedMouseButtons()), nullptr);
    // With no click interval, a press is reported at once instead of being held back to see
    // whether it becomes a click.
    mouseinterval(0);
    InitColors();
  }
  ~TerminalPort() override { endwin(); }
  TerminalPort(const TerminalPort&) = delete;
  TerminalPort& operator=(const TerminalPort&) = delete;

  std::pair<int, int> Size() override { return {std::max(1, COLS), std::max(1, LINES)}; }

  void Present(const host::Grid& g, std::optional<std::pair<int, int>> caret) override {
    for (int y = 0; y < g.height(); ++y) {
      for (int x = 0; x < g.width(); ++x) {
        const host::Cell& c = g.at(x, y);
        attr_t attrs;
        short pair;
        Style(c.attr, attrs, pair);
        // setcchar takes a null-terminated string, hence the second element.
        wchar_t wc[2] = {static_cast<wchar_t>(c.ch), 0};
        cchar_t cc;
        setcchar(&cc, wc, attrs, pair, nullptr);
        mvadd_wch(y, x, &cc);  // the last cell of the screen may report an error; it is drawn
      }
    }
    // The cursor is placed after the drawing, because every mvadd_wch moves it. The caret is (x,
    // y), whereas move takes the row first.
    if (caret) {
      curs_set(1);
      move(caret->second, caret->first);
    } else {
      curs_set(0);
    }
    refresh();
  }

  host::PortEvent Next(std::optional<std::chrono::milliseconds> wait) override {
    // The cap of 1 << 30 ms, about 12 days, keeps the count within an int; no wait at all becomes
    // -1, which blocks.
    return ReadInput(wait ? static_cast<int>(std::min<std::int64_t>(wait->count(), 1 << 30)) : -1);
  }

  void Bell() override { beep(); }
};

// The call log reads like a transcript: each call, the services it used, then its result.
class CallLog {
 public:
  explicit CallLog(const std::string& path) {
    if (!path.empty()) log_.open(path);
  }
  // Service lines come in while a call is running, so they are held until Called can write the
  // call's own line above them.
  void Service(const std::string& line) {
    if (log_) pending_.push_back(line);
  }
  void Called(const std::string& call, const std::string& result) {
    if (!log_) return;
    log_ << call << "\n";
    for (const auto& l : pending_) log_ << l << "\n";
    pending_.clear();
    if (!result.empty()) log_ << "  -> " << result << "\n";
    // Flushed after each call, so the finished calls are in the file even if a later one crashes.
    log_.flush();
  }

 private:
  std::ofstream log_;
  std::vector<std::string> pending_;
};

}  // namespace

bool RunTerminal(const host::Module& m, const host::HostConfig& config, const host::HostUser& user,
                 const std::string& logPath, std::ostream& out, const std::string& downloadsDir) {
  host::HostFiles files = host::HostFiles::From(config);
  host::UseResult r;
  std::vector<std::string> errors;
  {
    CallLog log(logPath);
    // Curses holds the terminal until this block ends. The log is declared earlier and so outlives
    // the callbacks that refer to it.
    TerminalPort port;
    host::ScreenUseOptions o;
    o.listEnter = config.listEnter;
    o.called = [&](const std::string& call, const std::string& result) {
      log.Called(call, result);
    };
    host::ScreenUse use(port, files, m.entry(), 1, std::move(o));
    host::HostCore core([&](std::uint32_t n, void* instance) { return m.Template(n, instance); },
                        [&](const std::string& line) { log.Service(line); });
    core.SetDownloadGate(host::DownloadGateFor(config));
    SetServiceCore(&core);
    r = host::RunUse(m, core, 1, user, config.online, use);
    // Cleared before core goes out of scope, so no pointer to a dead object remains.
    SetServiceCore(nullptr);
    // Copied out because use ends with the block, while printing has to wait for endwin.
    errors = use.errors();
  }
  for (const auto& e : errors) out << "plughost: " << e << "\n";
  PrintDownloads(out, r.downloads);
  if (!downloadsDir.empty()) host::CopyDownloads(r.downloads, downloadsDir, out);
  return r.ok();
}

}  // namespace plughost
