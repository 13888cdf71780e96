// The status line below the dialogs, front-neutral: what the host did and what the user's
// last input did, in the user's words, until the next key; then the key hints of the screen
// shown, in the longest form that fits the width (never cut).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/dialog/dialog_model.h"

namespace host {

class StatusLine {
 public:
  // A host event or a note on the last input ("The host played the sound filedone.wav."),
  // UTF-8; it is shown after the others of the same key.
  void Event(const std::string& utf8);
  // The screen was answered: the pressed button's own text ("You pressed DL Queue.").
  void Pressed(const Dialog& d, std::uint16_t answer);
  // How a running task stands ("Searching... (step 10)"), shown before the events; each
  // replaces the one before.
  void Progress(const std::string& utf8) { progress_ = utf8; }
  // A key arrived: the events give way to the key hints.
  void NextKey() {
    events_.clear();
    progress_.clear();
  }
  // The line for a screen of w cells, code page 1252: the progress and the events (the oldest
  // events left out while they are too long, then cut with "…"), or the key hints of the dialog
  // shown (d; nullptr: none) or of the preview.
  std::string Text(const Dialog* d, bool preview, int w) const;

 private:
  std::string progress_;
  std::vector<std::string> events_;
};

// What pressing a screen's answer says, code page 1252: "You pressed Help.", "You pressed
// Esc (Cancel)."
std::string PressedText(const Dialog& d, std::uint16_t answer);
// The key hints of a screen in the longest form that fits w cells with a blank before it.
std::string KeyHints(const Dialog* d, bool preview, int w);

}  // namespace host
