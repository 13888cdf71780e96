// What a front shows, front-neutral, and the one entry point a front draws through: the
// dialog or message box the module waits on (the dialog the user left stays dimmed behind
// a message box that follows it), or the preview window, and the status line.
//
// A front (the terminal, the network) turns its input into KeyEvents and MouseEvents and
// hands them to Key() and Mouse(), and puts the grid that Draw(w, h) returns on its screen,
// with its cursor at Caret(). Layout, drawing, the Esc rule of each screen, the preview's
// scrolling and the status line's texts all happen here, the same for every front.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/dialog/dialog_input.h"
#include "host/dialog/dialog_layout.h"
#include "host/dialog/dialog_model.h"
#include "host/dialog/dialog_preview.h"
#include "host/dialog/dialog_render.h"
#include "host/dialog/dialog_status.h"

namespace host {

class Screen {
 public:
  // What an input did to the screen.
  struct Outcome {
    bool handled = false;                 // the input meant something here
    std::optional<std::uint16_t> answer;  // the dialog or message box ends with this code
    bool closed = false;                  // the preview window closed
    bool refused = false;                 // the input was refused: a front may beep
    std::optional<std::uint16_t> asked;   // the host's own question was answered with this
  };

  // The dialog the module waits on; it stays the caller's (the session's) and must outlive
  // its showing. The dialog shown before it (if the user answered it) goes away.
  void Show(Dialog& d);
  // A message box, kept by the screen, drawn over the dialog the user left last.
  void ShowMessageBox(Dialog box);
  // The preview window, over the rest until it closes.
  void ShowPreview(Preview p);
  // Nothing waits on the user (a search runs): the dialog left last stays dimmed.
  void ShowNothing();
  // A question of the host's own (a message box) over whatever is shown, which stays as it
  // is behind it; the question takes the input until it is answered (Outcome::asked).
  void Ask(Dialog question) { question_ = std::move(question); }
  void EndQuestion() { question_.reset(); }
  bool asking() const { return question_.has_value(); }

  Dialog* dialog() { return active_; }
  bool previewing() const { return preview_.has_value(); }
  StatusLine& status() { return status_; }

  // The whole screen for a terminal of w x h: the screen's background, the windows laid out
  // for that size, and the status line on the last row. A dialog is laid out again only when
  // the size or the dialog has changed since the last frame (KeptLayout).
  Grid Draw(int w, int h);
  // Where the cursor belongs after Draw (the caret of a focused edit box), if anywhere.
  std::optional<std::pair<int, int>> Caret() const;

  Outcome Key(const KeyEvent& e);
  Outcome Mouse(const MouseEvent& e);

 private:
  Outcome OnDialog(const DialogAction& a);
  Outcome OnQuestion(const DialogAction& a);
  Outcome OnPreview(PreviewResult r);

  host::Dialog* active_ = nullptr;
  std::optional<host::Dialog> box_;       // a message box shown (active_ points at it)
  std::optional<host::Dialog> backdrop_;  // the dialog the user left last
  KeptLayout activeLayout_, backdropLayout_;
  std::optional<host::Preview> preview_;
  std::optional<host::Dialog> question_;  // the host's own question, over the rest
  StatusLine status_;
  int w_ = 80, h_ = 25;  // the size last drawn
};

// What an input does to the screen, the same for every front: the screen's outcome, or
// nullopt for Ctrl-C (the user gives up the use). A character that code page 1252 has no
// place for is refused with a note on the status line.
std::optional<Screen::Outcome> ApplyInput(Screen& screen, const InputEvent& e);

}  // namespace host
