#include "host/dialog/dialog_screen.h"

#include <algorithm>

namespace host {

void Screen::Show(host::Dialog& d) {
  box_.reset();
  active_ = &d;
}

void Screen::ShowMessageBox(host::Dialog box) {
  box_ = std::move(box);
  active_ = &*box_;
}

void Screen::ShowPreview(host::Preview p) { preview_ = std::move(p); }

void Screen::ShowNothing() {
  box_.reset();
  active_ = nullptr;
}

Grid Screen::Draw(int w, int h) {
  w_ = std::max(1, w);
  h_ = std::max(1, h);
  Grid g(w_, h_);
  g.Fill(0, 0, w_, h_, U' ', Attr::kScreen);
  if (backdrop_ && (!active_ || active_->messageBox)) {
    backdropLayout_.Fit(*backdrop_, w_, h_);
    RenderDialog(*backdrop_, g, false);
  }
  if (active_) {
    activeLayout_.Fit(*active_, w_, h_);
    RenderDialog(*active_, g, !preview_);
  }
  if (preview_) {
    preview_->top = std::clamp(
        preview_->top, 0,
        std::max(0, static_cast<int>(preview_->lines.size()) - PreviewRows(*preview_, w_, h_)));
    RenderPreview(*preview_, g);
  }
  if (question_) {
    LayoutDialog(*question_, w_, h_, false);
    RenderDialog(*question_, g, true);
  }
  g.Fill(0, h_ - 1, w_, 1, U' ', Attr::kStatus);
  g.Text(0, h_ - 1,
         question_ ? status_.Text(&*question_, false, w_)
                   : status_.Text(active_, preview_.has_value(), w_),
         Attr::kStatus, w_);
  return g;
}

std::optional<std::pair<int, int>> Screen::Caret() const {
  if (!active_ || preview_ || question_) return std::nullopt;
  return CaretPosition(*active_);
}

Screen::Outcome Screen::Key(const KeyEvent& e) {
  status_.NextKey();
  if (question_) return OnQuestion(DecideKey(*question_, e));
  if (preview_) return OnPreview(PreviewKey(*preview_, e, w_, h_));
  if (!active_) return {};
  return OnDialog(DecideKey(*active_, e));
}

Screen::Outcome Screen::Mouse(const MouseEvent& e) {
  if (e.kind == MouseEvent::Kind::kPress) status_.NextKey();
  if (question_) return OnQuestion(DecideMouse(*question_, e));
  if (preview_) return OnPreview(PreviewMouse(*preview_, e, w_, h_));
  if (!active_) return {};
  return OnDialog(DecideMouse(*active_, e));
}

Screen::Outcome Screen::OnPreview(PreviewResult r) {
  Outcome o;
  o.handled = r != PreviewResult::kNothing;
  if (r == PreviewResult::kClosed) {
    preview_.reset();
    o.closed = true;
  }
  return o;
}

Screen::Outcome Screen::OnDialog(const DialogAction& a) {
  const InputResult r = ApplyAction(*active_, a);
  Outcome o;
  o.handled = r.handled;
  o.answer = r.answer;
  if (!r.note.empty()) {
    status_.Event(r.note);
    o.refused = true;
  }
  if (r.answer) {
    status_.Pressed(*active_, *r.answer);
    // The dialog as the user leaves it stays dimmed behind a message box that follows.
    if (active_->messageBox) {
      backdrop_.reset();
    } else {
      backdrop_ = *active_;
      backdropLayout_ = activeLayout_;  // laid out already: kept as it is
    }
    box_.reset();
    active_ = nullptr;
  }
  return o;
}

Screen::Outcome Screen::OnQuestion(const DialogAction& a) {
  const InputResult r = ApplyAction(*question_, a);
  Outcome o;
  o.handled = r.handled;
  o.refused = !r.note.empty();
  if (r.answer) {
    o.asked = r.answer;
    question_.reset();
  }
  return o;
}

std::optional<Screen::Outcome> ApplyInput(Screen& screen, const InputEvent& e) {
  Screen::Outcome o;
  switch (e.kind) {
    case InputEvent::Kind::kQuit:
      return std::nullopt;
    case InputEvent::Kind::kNotInCodePage:
      screen.status().NextKey();
      screen.status().Event("That character has no place in code page 1252.");
      o.refused = true;
      break;
    case InputEvent::Kind::kKey:
      o = screen.Key(e.key);
      break;
    case InputEvent::Kind::kMouse:
      o = screen.Mouse(e.mouse);
      break;
    case InputEvent::Kind::kNone:
      break;
  }
  return o;
}

}  // namespace host
