/*
 * Checks the screen encoder by playing its bytes into a small model terminal and comparing the
 * result with the grid, cell by cell and style by style. The encoder remembers what it sent last,
 * so one encoder and one terminal must go through the same updates in the same order; Forget()
 * drops that memory and forces a full redraw. Further tables pin how characters are written in
 * each encoding, and how a terminal's size and encoding are decided from what the client reported.
 */
#include "host/net/screen_diff.h"

#include <gtest/gtest.h>

#include <random>

#include "host/net/terminal_probe.h"
#include "platform/utf8.h"

namespace host {
namespace {

// A small terminal of the kind the encoder talks to: cursor moves, SGR, clear, wrap mode
// and characters in UTF-8 or code page 437. It records a write of the last cell with
// wrapping on.
struct Terminal {
  Terminal(int w, int h, TerminalEncoding e) : w(w), h(h), e(e), cells(w * h, U'.'), sgr(w * h) {}
  int w, h;
  TerminalEncoding e;
  // Cells start as dots with no style, so a blank the encoder failed to draw shows up as a
  // difference.
  std::u32string cells;
  std::vector<std::string> sgr;
  std::string style;
  int x = 0, y = 0;
  bool wrap = true, lastCellWrapped = false;

  // The cursor stays on the last column after writing it, as no wrap is modelled. Only the last
  // cell of the screen is watched, because writing it with wrapping on can scroll a real terminal.
  void Put(char32_t c) {
    if (x >= w) return;
    if (wrap && x == w - 1 && y == h - 1) lastCellWrapped = true;
    cells[y * w + x] = c;
    sgr[y * w + x] = style;
    if (x < w - 1) ++x;
  }
  void Csi(const std::string& params, char final) {
    // Starting with one zero makes an absent number read as 0, which the moves below raise to 1.
    // "5;11" gives {5, 11}, and with H that is y = 4, x = 10.
    std::vector<int> n{0};
    for (char c : params)
      if (c == ';')
        n.push_back(0);
      else if (c >= '0' && c <= '9')
        n.back() = n.back() * 10 + (c - '0');
    if (final == 'H') y = std::max(n[0], 1) - 1, x = std::max(n.size() > 1 ? n[1] : 1, 1) - 1;
    if (final == 'C') x = std::min(w - 1, x + std::max(n[0], 1));
    // The style replaces the previous one and is not merged with it, so the encoder has to send
    // each style complete.
    if (final == 'm') style = params;
    if (final == 'J') std::fill(cells.begin(), cells.end(), U' ');
    if (params == "?7" && final == 'l') wrap = false;
    if (params == "?7" && final == 'h') wrap = true;
  }
  void Feed(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
      if (s[i] == '\x1b' && i + 1 < s.size() && s[i + 1] == '[') {
        std::size_t j = i + 2;
        while (j < s.size() && !(s[j] >= 0x40 && s[j] <= 0x7E)) ++j;
        // A sequence must end within the same string: Feed keeps nothing between calls.
        ASSERT_LT(j, s.size());
        Csi(std::string(s.substr(i + 2, j - i - 2)), s[j]);
        i = j + 1;
      } else if (e == TerminalEncoding::kUtf8) {
        auto ch = platform::ReadUtf8Char(s.substr(i));
        ASSERT_TRUE(ch);
        Put(ch->codePoint);
        i += ch->length;
      } else {
        Put(Cp437Char(static_cast<std::uint8_t>(s[i++])));
      }
    }
  }
};

void ExpectShows(const Terminal& t, const Grid& g) {
  for (int y = 0; y < g.height(); ++y)
    for (int x = 0; x < g.width(); ++x) {
      ASSERT_EQ(t.cells[y * t.w + x], g.at(x, y).ch) << x << "," << y;
      // The terminal stored the parameters alone, so the sequence is put together again to compare
      // it with AnsiStyle.
      ASSERT_EQ("\x1b[" + t.sgr[y * t.w + x] + "m", AnsiStyle(g.at(x, y).attr)) << x << "," << y;
    }
}

TEST(ScreenDiff, UpdatesDrawTheGridAndSendOnlyWhatChanged) {
  for (TerminalEncoding e : {TerminalEncoding::kUtf8, TerminalEncoding::kCp437}) {
    Grid g(80, 25);
    g.Fill(0, 0, 80, 25, U' ', Attr::kScreen);
    g.Fill(10, 5, 40, 10, U'═', Attr::kFrame);
    g.Put(79, 24, U'█', Attr::kStatus);  // the last cell
    Terminal t(80, 25, e);
    ScreenEncoder enc(e);
    t.Feed(enc.Update(g, std::nullopt));
    ExpectShows(t, g);
    EXPECT_FALSE(t.lastCellWrapped);
    EXPECT_EQ(enc.Update(g, std::nullopt), "");  // nothing changed: nothing sent

    std::mt19937 random(7);
    const char32_t kChars[] = {U'a', U'│', U'▓', U'é', U' '};
    for (int round = 0; round < 50; ++round) {
      const int changes = round % 5 + 1;
      for (int k = 0; k < changes; ++k)
        g.Put(static_cast<int>(random() % 80), static_cast<int>(random() % 25),
              kChars[random() % 5], static_cast<Attr>(random() % 18));
      const std::string bytes = enc.Update(g, std::pair{3, 4});
      t.Feed(bytes);
      ExpectShows(t, g);
      // The bound grows with the number of changed cells: five changes allow 230 bytes, far less
      // than redrawing 2000 cells would take.
      EXPECT_LT(bytes.size(), 40u * changes + 30) << "round " << round;
      EXPECT_EQ(t.x, 3);
      EXPECT_EQ(t.y, 4);
    }
    EXPECT_FALSE(t.lastCellWrapped);
  }
}

TEST(ScreenDiff, ForgetDrawsEverythingAgainAfterAClear) {
  Grid g(40, 16);
  g.Fill(0, 0, 40, 16, U'x', Attr::kDialog);
  ScreenEncoder enc(TerminalEncoding::kCp437);
  enc.Update(g, std::nullopt);
  enc.Forget();
  const std::string again = enc.Update(g, std::nullopt);
  EXPECT_NE(again.find("\x1b[2J"), std::string::npos);
  EXPECT_EQ(again.substr(0, 5), "\x1b[?7l");
  // A fresh terminal proves that these bytes alone draw the whole screen, with no help from the
  // first update.
  Terminal t(40, 16, TerminalEncoding::kCp437);
  t.Feed(again);
  ExpectShows(t, g);
}

TEST(TerminalEncoding, CharactersAsEachTerminalShowsThem) {
  // A character code page 437 lacks becomes a question mark or a lookalike. The triangle's own
  // code there, 0x1E, is a control code, hence the caret. Control characters are replaced in both
  // encodings, so none reaches the terminal.
  struct Case {
    char32_t c;
    std::string cp437, utf8;
  } cases[] = {
      {U'A', "A", "A"},
      {U'╔', "\xC9", "\xE2\x95\x94"},
      {U'█', "\xDB", "\xE2\x96\x88"},
      {U'░', "\xB0", "\xE2\x96\x91"},
      {U'é', "\x82", "\xC3\xA9"},
      {U'€', "?", "\xE2\x82\xAC"},
      {U'▲', "^", "\xE2\x96\xB2"},
      {U'…', "\xAF", "\xE2\x80\xA6"},
      {U'\x1b', "?", "?"},
      {U'\x07', "?", "?"},
  };
  for (const auto& c : cases) {
    std::string a, b;
    AppendTerminalChar(a, c.c, TerminalEncoding::kCp437);
    AppendTerminalChar(b, c.c, TerminalEncoding::kUtf8);
    EXPECT_EQ(a, c.cp437) << static_cast<std::uint32_t>(c.c);
    EXPECT_EQ(b, c.utf8) << static_cast<std::uint32_t>(c.c);
  }
  for (int b = 0x80; b < 0x100; ++b)
    EXPECT_EQ(Cp437Byte(Cp437Char(static_cast<std::uint8_t>(b))), b) << b;
}

TEST(TerminalProbe, ShapeFromWhatTheClientSaid) {
  using E = TerminalEncoding;
  // The facts are the type, the NAWS size, a cursor report for the size and one for the encoding
  // probe. Reports give the row first, so {30, 100} becomes 100 columns by 30 rows. After the
  // probe, column 1 means the character took no width, as in UTF-8, and column 4 means its three
  // bytes showed as three glyphs.
  struct Case {
    const char* what;
    TerminalFacts facts;
    TerminalShape shape;
  } cases[] = {
      {"nothing learnt", {}, {80, 25, E::kCp437}},
      {"ansi with NAWS", {"ansi", std::pair{80, 25}, {}, {}}, {80, 25, E::kCp437}},
      {"xterm, wide", {"xterm-256color", std::pair{132, 43}, {}, {}}, {132, 43, E::kUtf8}},
      {"syncterm", {"syncterm", {}, {}, {}}, {80, 25, E::kCp437}},
      {"linux console", {"linux", {}, {}, {}}, {80, 25, E::kUtf8}},
      {"size from the report", {{}, {}, CursorReport{30, 100}, {}}, {100, 30, E::kCp437}},
      {"NAWS before the report",
       {{}, std::pair{90, 30}, CursorReport{25, 80}, {}},
       {90, 30, E::kCp437}},
      {"zero width: UTF-8", {"dumb", {}, {}, CursorReport{1, 1}}, {80, 25, E::kUtf8}},
      {"three glyphs: cp437", {{}, {}, {}, CursorReport{1, 4}}, {80, 25, E::kCp437}},
      {"type before the probe", {"ansi", {}, {}, CursorReport{1, 1}}, {80, 25, E::kCp437}},
      {"a size too small is not believed", {{}, std::pair{10, 5}, {}, {}}, {80, 25, E::kCp437}},
      {"a huge one is cut", {{}, std::pair{999, 999}, {}, {}}, {kMaxCols, kMaxRows, E::kCp437}},
  };
  for (const auto& c : cases) EXPECT_EQ(DecideTerminal(c.facts), c.shape) << c.what;
}

}  // namespace
}  // namespace host
