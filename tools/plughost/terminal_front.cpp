#define NCURSES_WIDECHAR 1
#include "tools/plughost/terminal_front.h"

#include <curses.h>

#include <clocale>
#include <fstream>

#include "host/dialog_render.h"
#include "platform/cp1252.h"
#include "platform/text_codec.h"
#include "tools/plughost/script_front.h"
#include "tools/plughost/services.h"

namespace plughost {
namespace {

using host::Attr;

constexpr int kCtrlC = 3;

enum Pair : short {
  kPairScreen = 1,
  kPairDialog,
  kPairFrame,
  kPairBox,
  kPairInput,
  kPairInputFocus,
  kPairSelected,
  kPairSelectedFocus,
  kPairButton,
  kPairButtonFocus,
  kPairStatus,
  kPairInactive,
};

void InitColors() {
  if (!has_colors()) return;
  start_color();
  init_pair(kPairScreen, COLOR_WHITE, COLOR_BLUE);
  init_pair(kPairDialog, COLOR_BLACK, COLOR_WHITE);
  init_pair(kPairFrame, COLOR_BLUE, COLOR_WHITE);
  init_pair(kPairBox, COLOR_BLUE, COLOR_WHITE);
  init_pair(kPairInput, COLOR_BLACK, COLOR_CYAN);
  init_pair(kPairInputFocus, COLOR_WHITE, COLOR_BLACK);
  init_pair(kPairSelected, COLOR_WHITE, COLOR_BLUE);
  init_pair(kPairSelectedFocus, COLOR_YELLOW, COLOR_BLUE);
  init_pair(kPairButton, COLOR_BLACK, COLOR_GREEN);
  init_pair(kPairButtonFocus, COLOR_YELLOW, COLOR_RED);
  init_pair(kPairStatus, COLOR_BLACK, COLOR_CYAN);
  init_pair(kPairInactive, COLOR_BLACK, COLOR_WHITE);
}

void Style(Attr a, attr_t& attrs, short& pair) {
  const bool color = has_colors();
  attrs = A_NORMAL;
  pair = 0;
  auto use = [&](short p, attr_t mono) {
    if (color)
      pair = p;
    else
      attrs = mono;
  };
  switch (a) {
    case Attr::kScreen:
      use(kPairScreen, A_NORMAL);
      break;
    case Attr::kDialog:
    case Attr::kText:
    case Attr::kCheck:
      use(kPairDialog, A_NORMAL);
      break;
    case Attr::kFrame:
    case Attr::kCaption:
      use(kPairFrame, A_BOLD);
      attrs |= A_BOLD;
      break;
    case Attr::kBox:
      use(kPairBox, A_NORMAL);
      break;
    case Attr::kInput:
      use(kPairInput, A_UNDERLINE);
      break;
    case Attr::kInputFocus:
      use(kPairInputFocus, A_REVERSE);
      break;
    case Attr::kSelected:
      use(kPairSelected, A_REVERSE);
      break;
    case Attr::kSelectedFocus:
      use(kPairSelectedFocus, A_REVERSE);
      attrs |= A_BOLD;
      break;
    case Attr::kButton:
      use(kPairButton, A_NORMAL);
      break;
    case Attr::kButtonDefault:
      use(kPairButton, A_BOLD);
      attrs |= A_BOLD;
      break;
    case Attr::kButtonFocus:
      use(kPairButtonFocus, A_REVERSE);
      attrs |= A_BOLD;
      break;
    case Attr::kCheckFocus:
      use(kPairInputFocus, A_REVERSE);
      break;
    case Attr::kScrollBar:
      use(kPairBox, A_NORMAL);
      break;
    case Attr::kStatus:
      use(kPairStatus, A_REVERSE);
      break;
    case Attr::kInactive:
      use(kPairInactive, A_DIM);
      attrs |= A_DIM;
      break;
  }
}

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
    mousemask(BUTTON1_PRESSED | BUTTON1_CLICKED | BUTTON4_PRESSED | BUTTON5_PRESSED, nullptr);
    mouseinterval(0);
    InitColors();
    status_ =
        "Tab moves, Space ticks or presses, Enter is the default button, Esc cancels, F1 help, "
        "Ctrl-C quits";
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
    for (const auto& sound : s.pendingSounds) {
      beep();
      status_ = "The host played the sound " + platform::Utf8FromCp1252(sound) + ".";
    }
    s.pendingSounds.clear();
    for (std::uint32_t id : s.pendingPreviews) {
      status_ = "The plug-in asked for a preview of file " + std::to_string(id) + ".";
      ShowPreview(id);
    }
    s.pendingPreviews.clear();
    if (s.downloads.size() > announced_) {
      status_ = "Downloads handed over to the host: " + std::to_string(s.downloads.size()) +
                " (last: " + files_.DownloadLine(s.downloads.back()) + ").";
      announced_ = s.downloads.size();
    }
  }

  bool Interrupted() override {
    ++steps_;
    // The first step of a use loads its settings; a search takes one step per block after it.
    if (steps_ >= 2 && steps_ % 8 == 2) {
      status_ = "Searching... (step " + std::to_string(steps_) + "; Esc stops the search)";
      Draw(nullptr);
    }
    nodelay(stdscr, TRUE);
    wint_t ch = 0;
    int kind = get_wch(&ch);
    nodelay(stdscr, FALSE);
    if (kind == OK && (ch == 27 || ch == kCtrlC)) {
      status_ = "Search stopped by the user.";
      return true;
    }
    return false;
  }

  std::optional<std::uint16_t> Answer(host::HostSession& s) override {
    if (status_.starts_with("Searching"))
      status_ = "Search finished after " + std::to_string(steps_) + " steps.";
    steps_ = 0;
    announced_ = s.downloads.size();
    std::optional<host::Dialog> box;
    host::Dialog* d = nullptr;
    if (s.message) {
      box = host::MessageBoxDialog(s.message->text, s.message->caption, s.message->style,
                                   std::max(30, std::min(COLS - 6, 70)));
      d = &*box;
    } else {
      d = &*s.dialog;
    }
    for (;;) {
      Draw(d);
      wint_t ch = 0;
      int kind = get_wch(&ch);
      if (kind == ERR) continue;
      host::InputResult r;
      if (kind == KEY_CODE_YES) {
        if (ch == KEY_RESIZE) continue;
        if (ch == KEY_MOUSE) {
          MEVENT me{};
          if (getmouse(&me) != OK) continue;
          host::MouseEvent e;
          e.x = me.x;
          e.y = me.y;
          if (me.bstate & BUTTON4_PRESSED)
            e.kind = host::MouseEvent::Kind::kWheelUp;
          else if (me.bstate & BUTTON5_PRESSED)
            e.kind = host::MouseEvent::Kind::kWheelDown;
          else if (!(me.bstate & (BUTTON1_PRESSED | BUTTON1_CLICKED)))
            continue;
          r = host::HandleMouse(*d, e);
        } else {
          host::KeyEvent e;
          switch (ch) {
            case KEY_UP:
              e.key = host::Key::kUp;
              break;
            case KEY_DOWN:
              e.key = host::Key::kDown;
              break;
            case KEY_LEFT:
              e.key = host::Key::kLeft;
              break;
            case KEY_RIGHT:
              e.key = host::Key::kRight;
              break;
            case KEY_HOME:
              e.key = host::Key::kHome;
              break;
            case KEY_END:
              e.key = host::Key::kEnd;
              break;
            case KEY_PPAGE:
              e.key = host::Key::kPageUp;
              break;
            case KEY_NPAGE:
              e.key = host::Key::kPageDown;
              break;
            case KEY_BTAB:
              e.key = host::Key::kBackTab;
              break;
            case KEY_ENTER:
              e.key = host::Key::kEnter;
              break;
            case KEY_BACKSPACE:
              e.key = host::Key::kBackspace;
              break;
            case KEY_DC:
              e.key = host::Key::kDelete;
              break;
            case KEY_F(1):
              e.key = host::Key::kHelp;
              break;
            default:
              continue;
          }
          r = host::HandleKey(*d, e);
        }
      } else {
        if (ch == kCtrlC) {
          Error("stopped by the user (Ctrl-C)");
          return std::nullopt;
        }
        host::KeyEvent e;
        if (ch == '\t')
          e.key = host::Key::kTab;
        else if (ch == '\r' || ch == '\n')
          e.key = host::Key::kEnter;
        else if (ch == 27)
          e.key = host::Key::kEscape;
        else if (ch == 127 || ch == 8)
          e.key = host::Key::kBackspace;
        else {
          const auto b =
              ch != 0 ? platform::FindCp1252Byte(static_cast<char32_t>(ch)) : std::nullopt;
          if (!b) {
            status_ = "That character has no place in code page 1252.";
            continue;
          }
          e.key = host::Key::kChar;
          e.ch = *b;
        }
        r = host::HandleKey(*d, e);
      }
      if (!r.note.empty()) {
        status_ = r.note;
        beep();
      }
      if (r.answer) {
        status_ = d->messageBox ? "Answered " + host::AnswerName(*r.answer) + "."
                                : "Pressed " + std::to_string(*r.answer) + ".";
        // The dialog as the user leaves it stays dimmed behind a message box that follows.
        if (d->messageBox)
          backdrop_.reset();
        else
          backdrop_ = *d;
        return r.answer;
      }
    }
  }

 private:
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

  void Draw(host::Dialog* d) {
    const int w = std::max(1, COLS), h = std::max(1, LINES);
    host::Grid g(w, h);
    g.Fill(0, 0, w, h, U' ', Attr::kScreen);
    if (backdrop_ && (!d || d->messageBox)) {
      host::LayoutDialog(*backdrop_, w, h, false);
      host::RenderDialog(*backdrop_, g, false);
    }
    if (d) {
      host::LayoutDialog(*d, w, h, false);
      host::RenderDialog(*d, g, true);
    }
    g.Fill(0, h - 1, w, 1, U' ', Attr::kStatus);
    g.Text(0, h - 1, platform::Cp1252FromUtf8(" " + status_), Attr::kStatus, w);
    Blit(g);
    auto caret = d ? host::CaretPosition(*d) : std::nullopt;
    if (caret) {
      curs_set(1);
      move(caret->second, caret->first);
    } else {
      curs_set(0);
    }
    refresh();
  }

  void ShowPreview(std::uint32_t id) {
    std::vector<std::string> lines = files_.Preview(id);
    std::string text;
    for (const auto& l : lines) text += platform::Cp1252FromUtf8(l) + "\r";
    host::Dialog box = host::MessageBoxDialog(text, "Preview of file " + std::to_string(id), 0x40,
                                              std::max(30, COLS - 6));
    for (;;) {
      Draw(&box);
      wint_t ch = 0;
      int kind = get_wch(&ch);
      if (kind == ERR || (kind == KEY_CODE_YES && (ch == KEY_RESIZE || ch == KEY_MOUSE))) {
        if (kind == KEY_CODE_YES && ch == KEY_MOUSE) {
          MEVENT me{};
          if (getmouse(&me) == OK && (me.bstate & (BUTTON1_PRESSED | BUTTON1_CLICKED))) {
            host::MouseEvent e;
            e.x = me.x;
            e.y = me.y;
            if (host::HandleMouse(box, e).answer) return;
          }
        }
        continue;
      }
      if (ch == '\r' || ch == '\n' || ch == 27 || ch == ' ') return;
    }
  }

  const host::HostFiles& files_;
  std::ofstream log_;
  std::vector<std::string> pending_;
  std::string status_;
  std::vector<std::string> errors_;
  std::optional<host::Dialog> backdrop_;
  std::uint64_t steps_ = 0;
  std::size_t announced_ = 0;
};

}  // namespace

bool RunTerminal(const Module& m, const host::HostConfig& config, const host::HostUser& user,
                 const std::string& logPath, std::ostream& out) {
  host::HostFiles files = host::HostFiles::From(config);
  UseResult r;
  std::vector<std::string> errors;
  {
    TerminalFront front(files, logPath);
    host::HostCore core([&](std::uint32_t n, void* instance) { return m.Template(n, instance); },
                        [&](const std::string& line) { front.Log(line); });
    SetServiceCore(&core);
    r = RunUse(m, core, 1, user, config.online, front);
    SetServiceCore(nullptr);
    errors = front.errors();
  }
  for (const auto& e : errors) out << "plughost: " << e << "\n";
  PrintDownloads(out, files, r.downloads);
  return r.ok;
}

}  // namespace plughost
