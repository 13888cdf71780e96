// The one screen use over a port that plays events: answers, the progress line and Esc
// between steps, broadcasts, hang-ups, the idle limit and the caller's time.
#include "host/session/screen_use.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <thread>

#include "host/dialog/dialog_from_template.h"

namespace host {
namespace {

using namespace std::chrono_literals;

// A port that hands out the events queued, then nothing (after sleeping out the wait, at
// most a short while, so that the use's own clock moves on).
class PlayedPort : public ScreenPort {
 public:
  std::deque<PortEvent> events;
  std::vector<std::vector<std::uint8_t>> broadcasts;
  std::vector<std::string> screens;  // the last row (the status line) of every grid presented
  std::string lastGrid;              // the whole of the last grid presented
  int bells = 0;
  int waits = 0;
  std::function<void()> onBell;

  std::pair<int, int> Size() override { return {80, 25}; }
  void Present(const Grid& g, std::optional<std::pair<int, int>>) override {
    const std::string text = g.ToText();
    lastGrid = text;
    const std::size_t last = text.rfind('\n', text.size() - 2);
    screens.push_back(text.substr(last == std::string::npos ? 0 : last + 1));
  }
  PortEvent Next(std::optional<std::chrono::milliseconds> wait) override {
    if (!events.empty()) {
      PortEvent e = events.front();
      events.pop_front();
      return e;
    }
    ++waits;
    // Without a limit a real port would block; the played one must not, so such a wait fails
    // the test by ending the use.
    if (!wait) return {PortEvent::Kind::kHangUp, {}};
    std::this_thread::sleep_for(std::min(*wait, 20ms));
    return {};
  }
  void Bell() override {
    ++bells;
    if (onBell) onBell();
  }
  std::vector<std::vector<std::uint8_t>> TakeBroadcasts(bool& gone) override {
    gone = false;
    return std::exchange(broadcasts, {});
  }

  void Key(Key k) { events.push_back({PortEvent::Kind::kInput, KeyInput(k)}); }
  void Char(char32_t c) { events.push_back({PortEvent::Kind::kInput, CharacterInput(c)}); }
  void Event(PortEvent::Kind k) { events.push_back({k, {}}); }
  bool Showed(const std::string& text) const {
    for (const auto& s : screens)
      if (s.find(text) != std::string::npos) return true;
    return false;
  }
};

int g_broadcasts = 0;
std::uint16_t CountBroadcast(std::uint32_t, const void*, std::uint16_t) noexcept {
  ++g_broadcasts;
  return 1;
}

// A dialog with the library's buttons: OK (1), Cancel (2), Help (998), ...
Dialog WithButtons(std::initializer_list<std::int32_t> ids) {
  DialogTemplate t;
  t.cx = 200;
  t.cy = 40;
  std::int16_t x = 0;
  for (std::int32_t id : ids) {
    DialogItem i;
    i.id = id;
    i.windowClass.name = u"BorBtn";
    i.style = 0x50010000;
    i.x = x += 48;
    i.y = 16;
    i.cx = 40;
    i.cy = 8;
    t.items.push_back(i);
  }
  return DialogFromTemplate(t, 100);
}
Dialog OkCancel() { return WithButtons({1, 2}); }

class ScreenUseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_broadcasts = 0;
    entry_.broadcast = &CountBroadcast;
    session_.dialog = OkCancel();
    session_.shown = true;
  }
  ScreenUse Use() {
    options_.log = [&](const std::string& l) { log_.push_back(l); };
    return ScreenUse(port_, files_, entry_, 1, options_);
  }
  bool Logged(const std::string& text) const {
    for (const auto& l : log_)
      if (l == text) return true;
    return false;
  }

  PlayedPort port_;
  HostConfig config_;
  HostFiles files_ = HostFiles::From(config_);
  EntryPoints entry_;
  HostSession session_;
  ScreenUseOptions options_;
  std::vector<std::string> log_;
};

TEST_F(ScreenUseTest, KeysAnswerTheDialogAndTheProgressRuleHoldsBetweenSteps) {
  ScreenUse use = Use();
  // Steps 2 and 10 show the progress; a search step reads what came without waiting.
  for (int step = 1; step <= 10; ++step) EXPECT_FALSE(use.Interrupted());
  ASSERT_EQ(port_.screens.size(), 2u);
  EXPECT_NE(port_.screens[0].find("Searching. (Esc stops the search)"), std::string::npos);
  EXPECT_NE(port_.screens[1].find("Searching.. (Esc"), std::string::npos);
  port_.Key(Key::kTab);  // to Cancel
  port_.Char(U' ');      // pressed
  EXPECT_EQ(use.Answer(session_), std::optional<std::uint16_t>(2));
  EXPECT_NE(port_.screens[2].find("The search is done."), std::string::npos);
  EXPECT_TRUE(Logged("search finished after 10 steps"));
  EXPECT_EQ(port_.waits, 10);  // one look per step; the answer never waited
}

TEST_F(ScreenUseTest, EscOrCtrlCStopsASearchAndKeysAfterItAreTaken) {
  ScreenUse use = Use();
  port_.Char('x');
  port_.Key(Key::kEscape);
  port_.Char('y');
  EXPECT_TRUE(use.Interrupted());
  EXPECT_TRUE(port_.events.empty());
  port_.Char(3);
  EXPECT_TRUE(use.Interrupted());
  EXPECT_FALSE(use.Interrupted());
}

TEST_F(ScreenUseTest, EndingsAreToldByKindAndInWords) {
  struct Case {
    PortEvent event;
    UseEnd end;
    std::string text;
  } cases[] = {
      {{PortEvent::Kind::kHangUp, {}}, UseEnd::kHangUp, "the user's connection dropped"},
      {{PortEvent::Kind::kStop, {}}, UseEnd::kStopping, "the server is stopping"},
      {{PortEvent::Kind::kInput, CharacterInput(3)}, UseEnd::kQuit, "stopped by the user (Ctrl-C)"},
  };
  for (const Case& c : cases) {
    log_.clear();
    ScreenUse use = Use();
    port_.events.push_back(c.event);
    EXPECT_EQ(use.Answer(session_), std::nullopt) << c.text;
    EXPECT_EQ(use.ending(), c.end) << c.text;
    EXPECT_EQ(use.endingText(), c.text);
    EXPECT_TRUE(Logged("the use ends: " + c.text)) << c.text;
    // Once ended, the use takes no more answers.
    port_.Key(Key::kEnter);
    EXPECT_EQ(use.Answer(session_), std::nullopt);
    port_.events.clear();
  }
}

// Where the user's key would end the use, a caller is asked once first: No (Esc, n, the
// default) goes back, Yes (y, a second Ctrl-C) leaves, and Esc then cancels the dialog.
TEST_F(ScreenUseTest, CtrlCAndEscThatLeaveAskFirst) {
  options_.askBeforeLeaving = true;
  ScreenUse use = Use();
  port_.Char(3);
  port_.Key(Key::kEscape);  // stays
  port_.Key(Key::kEscape);  // Cancel would end the use: asked again
  port_.Key(Key::kEnter);   // the default, No
  port_.Key(Key::kTab);     // Cancel has the focus now, as before
  port_.Key(Key::kEscape);
  port_.Char('y');
  EXPECT_EQ(use.Answer(session_), std::optional<std::uint16_t>(2));
  EXPECT_EQ(std::count(log_.begin(), log_.end(), "asked whether to leave"), 3);
  EXPECT_EQ(std::count(log_.begin(), log_.end(), "the user stays"), 2);
  EXPECT_TRUE(Logged("the user leaves"));
  EXPECT_TRUE(port_.events.empty());

  // Ctrl-C twice ends the use; a Yes/No question shows meanwhile.
  log_.clear();
  session_.dialog = OkCancel();
  ScreenUse again = Use();
  port_.Char(3);
  port_.Char(3);
  EXPECT_EQ(again.Answer(session_), std::nullopt);
  EXPECT_EQ(again.ending(), UseEnd::kQuit);
  EXPECT_TRUE(Logged("the user leaves"));

  // A search: n goes on searching, y stops it.
  ScreenUse searching = Use();
  port_.Key(Key::kEscape);
  port_.Char('n');
  EXPECT_FALSE(searching.Interrupted());
  port_.Char(3);
  port_.Char('Y');
  EXPECT_TRUE(searching.Interrupted());
}

TEST_F(ScreenUseTest, TheQuestionIsDrawnOverTheScreen) {
  options_.askBeforeLeaving = true;
  ScreenUse use = Use();
  port_.Char(3);
  EXPECT_EQ(use.Answer(session_), std::nullopt);  // the played port hangs up when it runs dry
  EXPECT_NE(port_.lastGrid.find("Do you want to leave the file search?"), std::string::npos)
      << port_.lastGrid;
  EXPECT_NE(port_.lastGrid.find("[ Yes ]"), std::string::npos) << port_.lastGrid;
  EXPECT_EQ(use.ending(), UseEnd::kHangUp);
}

// Without asking (the terminal front), Ctrl-C ends the use at once and Esc cancels.
TEST_F(ScreenUseTest, WithoutAskingEscCancelsAtOnce) {
  ScreenUse use = Use();
  port_.Key(Key::kEscape);
  EXPECT_EQ(use.Answer(session_), std::optional<std::uint16_t>(2));
  EXPECT_FALSE(Logged("asked whether to leave"));
}

// A dialog shown again after an answer has the focus on the button pressed; after help, and
// after a search, it starts as it first came.
TEST_F(ScreenUseTest, TheFocusStaysOnTheButtonPressed) {
  ScreenUse use = Use();
  session_.dialog = WithButtons({1, 2, 998});
  port_.Key(Key::kTab);
  port_.Char(' ');  // Cancel
  EXPECT_EQ(use.Answer(session_), std::optional<std::uint16_t>(2));
  session_.dialog = WithButtons({1, 2, 998});  // the module builds it anew
  port_.Char(' ');
  EXPECT_EQ(use.Answer(session_), std::optional<std::uint16_t>(2));
  session_.dialog = WithButtons({1, 2, 998});
  port_.Key(Key::kTab);
  port_.Char(' ');  // Help
  EXPECT_EQ(use.Answer(session_), std::optional<std::uint16_t>(998));
  session_.dialog = WithButtons({1, 2, 998});
  port_.Key(Key::kTab);
  port_.Char(' ');  // from the first control on
  EXPECT_EQ(use.Answer(session_), std::optional<std::uint16_t>(2));
  use.Interrupted();  // a search
  session_.dialog = WithButtons({1, 2, 998});
  port_.Char(' ');
  EXPECT_EQ(use.Answer(session_), std::optional<std::uint16_t>(1));
}

TEST_F(ScreenUseTest, BroadcastsReachTheModuleBetweenStepsAndWhileItWaits) {
  ScreenUse use = Use();
  port_.broadcasts = {{3, 1, 0, 0, 0}};
  port_.Event(PortEvent::Kind::kMessages);
  EXPECT_FALSE(use.Interrupted());
  EXPECT_EQ(g_broadcasts, 1);
  port_.broadcasts = {{3, 2, 0, 0, 0}};
  port_.Event(PortEvent::Kind::kMessages);
  port_.Key(Key::kEnter);
  EXPECT_EQ(use.Answer(session_), std::optional<std::uint16_t>(1));
  EXPECT_EQ(g_broadcasts, 2);
  EXPECT_TRUE(Logged("PLUGBROADCAST(departure of id 1) -> 1"));
  EXPECT_TRUE(Logged("PLUGBROADCAST(departure of id 2) -> 1"));
}

TEST_F(ScreenUseTest, AnIdleCallerIsWarnedThenCutOff) {
  options_.idle = 40ms;
  options_.idleGrace = 40ms;
  ScreenUse use = Use();
  EXPECT_EQ(use.Answer(session_), std::nullopt);
  EXPECT_EQ(use.ending(), UseEnd::kIdle);
  EXPECT_TRUE(Logged("idle: warned"));
  EXPECT_TRUE(port_.Showed("You have been idle a while: press a key, or the call ends in"));
  EXPECT_EQ(port_.bells, 1);
}

TEST_F(ScreenUseTest, AKeyAfterTheIdleWarningKeepsTheCall) {
  options_.idle = 40ms;
  options_.idleGrace = 5000ms;
  ScreenUse use = Use();
  port_.onBell = [&] { port_.Key(Key::kEnter); };  // the caller answers the warning
  EXPECT_EQ(use.Answer(session_), std::optional<std::uint16_t>(1));
  EXPECT_TRUE(Logged("idle: warned"));
  EXPECT_EQ(port_.bells, 1);
}

TEST_F(ScreenUseTest, TheCallersTimeIsWarnedOfThenEndsTheUseEvenInASearch) {
  options_.deadline = ScreenUse::Clock::now() + 120ms;
  options_.deadlineWarning = 60ms;
  ScreenUse use = Use();
  EXPECT_EQ(use.Answer(session_), std::nullopt);
  EXPECT_EQ(use.ending(), UseEnd::kTimeUp);
  EXPECT_EQ(use.endingText(), "the user's time ran out");
  EXPECT_TRUE(Logged("time: warned"));
  EXPECT_TRUE(port_.Showed("Your time is nearly up: the file search ends in"));
  // A search stops at the deadline too.
  options_.deadline = ScreenUse::Clock::now() - 1ms;
  ScreenUse late = Use();
  EXPECT_TRUE(late.Interrupted());
  EXPECT_EQ(late.ending(), UseEnd::kTimeUp);
}

}  // namespace
}  // namespace host
