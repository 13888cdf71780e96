// The call's menu fed what comes from outside: the sysop's message of the day (any bytes) and
// broadcasts of who is online, then keys; every screen drawn at a size from the input.
//   input: width, height (1 byte each), keys #LVX# message of the day #LVX# broadcast ...
// Checked: the text is within its bounds and holds no control character; every page and the
// question draw within the grid, and the status line stays on its last row.
#include <algorithm>

#include "fuzz/support/fuzz_support.h"
#include "host/session/call_menu.h"
#include "host/session/online.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parts = fuzz::SplitParts({data, size}, 34);
  fuzz::OptionReader options(parts[0]);
  const int w = 1 + options.U8() % 200, h = 1 + options.U8() % 80;
  host::CallMenu m;
  m.bbsName = "Harbour Light BBS";
  m.userName = "Ann";
  m.node = 1;
  if (parts.size() > 1) {
    const fuzz::Bytes text = parts[1];
    m.welcome = host::ReadSysopText({reinterpret_cast<const char*>(text.data()), text.size()});
  }
  fuzz::Check(m.welcome.size() <= host::kMaxSysopLines, "at most the lines kept");
  for (const std::u32string& line : m.welcome) {
    fuzz::Check(line.size() <= host::kMaxSysopColumns, "at most the columns kept");
    fuzz::Check(std::none_of(line.begin(), line.end(), [](char32_t c) { return c < 0x20; }),
                "no control character");
  }
  for (std::size_t i = 2; i < parts.size(); ++i) host::ApplyBroadcast(m.online, parts[i]);
  host::StartMenu(m);
  host::DrawCallMenu(m, w, h);
  // The rest of the first part are keys: each drawn after it is applied.
  for (std::size_t k = 2; k < parts[0].size() && k < 66; ++k) {
    const std::uint8_t key = parts[0][k];
    const host::InputEvent in =
        key < 16 ? host::KeyInput(static_cast<host::Key>(key)) : host::CharacterInput(key);
    host::MenuInput(m, in, w, h);
    const host::Grid g = host::DrawCallMenu(m, w, h);
    fuzz::Check(g.width() == w && g.height() == h, "the grid has the screen's size");
    fuzz::Check(g.at(0, h - 1).attr == host::Attr::kStatus, "the status line is the last row");
  }
  return 0;
}
