/*
 * Cuts a drop file's text into lines and reads the fields of one of two layouts from fixed line
 * numbers. The layout is the caller's choice or, without one, told from the first line. Fields are
 * checked as they are read, and the first bad one throws Refused, which ParseDropFile catches and
 * returns as a Failure. The line views point into the caller's text, which must stay alive during
 * the parsing; the names in the result are copies.
 */
#include "host/session/drop_file.h"

#include <vector>

#include "host/net/terminal_encoding.h"
#include "host/session/ini_file.h"
#include "platform/text_codec.h"
#include "platform/utf8.h"

namespace host {
namespace {

using platform::Failure;

// Carries the finished message from any depth of the field readers to the catch in ParseDropFile,
// so the readers need no error returns.
struct Refused {
  std::string text;
};

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

class Lines {
 public:
  // A final line end adds no empty line: "5\r\n0\r\n" and "5\r\n0" both give two lines.
  Lines(std::string_view text, std::string_view file, const char* layout, std::size_t expected)
      : file_(file), layout_(layout), expected_(expected) {
    for (std::size_t at = 0; at < text.size();) {
      std::size_t nl = text.find('\n', at);
      if (nl == std::string_view::npos) nl = text.size();
      std::string_view line = text.substr(at, nl - at);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      lines_.push_back(line);
      at = nl + 1;
    }
  }

  std::size_t count() const { return lines_.size(); }

  [[noreturn]] void Fail(std::size_t line, const std::string& what) const {
    throw Refused{file_ + ":" + std::to_string(line) + ": " + what};
  }

  // Line n (1-based), which must be there.
  std::string_view At(std::size_t n, const std::string& what) const {
    if (n > lines_.size())
      Fail(lines_.size() + 1, "the file ends before " + what + " (a " + layout_ + " has " +
                                  std::to_string(expected_) + " lines, this one " +
                                  std::to_string(lines_.size()) + ")");
    return lines_[n - 1];
  }

  std::uint64_t Number(std::size_t n, const std::string& what, std::uint64_t max) const {
    const std::string_view v = Trim(At(n, what));
    const auto bad = [&] {
      Fail(n, "expected " + what + " (0 to " + std::to_string(max) + "), found '" +
                  platform::LogText(v, 40) + "'");
    };
    // At most twelve digits keep the sum below well inside 64 bits, so it cannot wrap before it is
    // compared with max. Leading zeros count towards the twelve, and a sign is refused like any
    // other non-digit. Fail throws, so nothing runs on after bad().
    if (v.empty() || v.size() > 12) bad();
    std::uint64_t out = 0;
    for (char c : v) {
      if (c < '0' || c > '9') bad();
      out = out * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (out > max) bad();
    return out;
  }

  // A name as the BBS writes it, in UTF-8; empty allowed where `optional`.
  std::string Name(std::size_t n, const std::string& what, TextEncoding names,
                   bool optional) const {
    const std::string_view v = Trim(At(n, what));
    if (v.empty() && !optional) Fail(n, "expected " + what + ", found an empty line");
    // The limit applies to the bytes as the BBS wrote them, before any conversion to UTF-8.
    if (v.size() > kMaxDropName)
      Fail(n, "expected " + what + " of at most " + std::to_string(kMaxDropName) +
                  " bytes, found " + std::to_string(v.size()));
    for (char c : v)
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
        Fail(n, "expected " + what + ", found a control character in '" + platform::LogText(v, 40) +
                    "'");
    switch (names) {
      case TextEncoding::kCp437: {
        std::u32string chars;
        for (char c : v) chars.push_back(Cp437Char(static_cast<std::uint8_t>(c)));
        return platform::EncodeUtf8(chars);
      }
      case TextEncoding::kCp1252:
        return platform::Utf8FromCp1252(v);
      case TextEncoding::kUtf8:
        if (!platform::IsUtf8(v))
          Fail(n, "expected " + what + " in UTF-8 (the [door] setting), found '" +
                      platform::LogText(v, 40) + "'");
        return std::string(v);
    }
    // Reached only with a value outside the enumeration, as the cases above return or throw.
    return {};
  }

 private:
  std::string file_;
  std::string layout_;
  std::size_t expected_;
  std::vector<std::string_view> lines_;
};

// The same bound as for minutes, in seconds: 100,000 * 60 = 6,000,000.
constexpr std::uint64_t kMaxSeconds = std::uint64_t{kMaxDropMinutes} * 60;

DropFile Door32(const Lines& l, TextEncoding names) {
  DropFile d;
  d.layout = DropLayout::kDoor32;
  // The maximum of 2 keeps the cast within DropComm's three values; the emulation's maximum of 4
  // does the same for DropEmulation.
  d.comm = static_cast<DropComm>(l.Number(1, "the comm type (0 local, 1 serial, 2 telnet)", 2));
  {
    const std::string_view h = Trim(l.At(2, "the comm handle"));
    // Handled apart because Number accepts digits only and would refuse the minus sign.
    if (h == "-1")
      d.handle = -1;
    else
      d.handle = static_cast<int>(l.Number(2, "the comm handle (-1, or a descriptor)", 65535));
  }
  d.userRecord = static_cast<std::uint32_t>(l.Number(5, "the user record number", 0xFFFFFFFFu));
  d.realName = l.Name(6, "the user's real name", names, true);
  d.alias = l.Name(7, "the user's alias", names, true);
  if (d.realName.empty() && d.alias.empty())
    l.Fail(6, "expected the user's real name (line 6) or alias (line 7); both are empty");
  d.securityLevel = static_cast<std::uint32_t>(l.Number(8, "the security level", kMaxDropLevel));
  // 45 minutes become 2700 seconds; the largest value allowed, 6,000,000, fits 32 bits.
  d.secondsLeft = static_cast<std::uint32_t>(l.Number(9, "the minutes left", kMaxDropMinutes) * 60);
  d.emulation = static_cast<DropEmulation>(
      l.Number(10, "the emulation (0 ASCII, 1 ANSI, 2 Avatar, 3 RIP, 4 Max Graphics)", 4));
  d.node = static_cast<std::uint16_t>(l.Number(11, "the node number", kMaxDropNode));
  return d;
}

DropFile DoorSys(const Lines& l, TextEncoding names) {
  DropFile d;
  d.layout = DropLayout::kDoorSys;
  d.node = static_cast<std::uint16_t>(l.Number(4, "the node number", kMaxDropNode));
  d.realName = l.Name(10, "the user's name", names, false);
  d.securityLevel = static_cast<std::uint32_t>(l.Number(15, "the security level", kMaxDropLevel));
  // The time left comes from this line alone; the minutes on the next line must be a valid number
  // but are then dropped.
  d.secondsLeft = static_cast<std::uint32_t>(l.Number(18, "the seconds left", kMaxSeconds));
  (void)l.Number(19, "the minutes left", kMaxDropMinutes);
  const std::string_view g = Trim(l.At(20, "the graphics mode"));
  if (EqualsNoCase(g, "GR"))
    d.emulation = DropEmulation::kAnsi;
  else if (EqualsNoCase(g, "NG") || EqualsNoCase(g, "7E"))
    d.emulation = DropEmulation::kAscii;
  else
    l.Fail(20,
           "expected the graphics mode (GR, NG or 7E), found '" + platform::LogText(g, 40) + "'");
  d.pageLength = static_cast<int>(l.Number(21, "the page length", 255));
  d.userRecord = static_cast<std::uint32_t>(l.Number(26, "the user record number", 0xFFFFFFFFu));
  // Line 36 is there in the 52-line layout only; a shorter file is the 31-line layout with
  // lines of its own after it.
  if (l.count() >= 52) d.alias = l.Name(36, "the user's alias", names, true);
  (void)l.At(31, "its last line");
  return d;
}

}  // namespace

// Compares the whole name, so a path with a folder in front of the file name gives nullopt.
std::optional<DropLayout> LayoutOfName(std::string_view fileName) {
  if (EqualsNoCase(fileName, "door32.sys")) return DropLayout::kDoor32;
  if (EqualsNoCase(fileName, "door.sys")) return DropLayout::kDoorSys;
  return std::nullopt;
}

platform::Result<DropFile> ParseDropFile(std::string_view text, std::string_view fileName,
                                         std::optional<DropLayout> layout, TextEncoding names) {
  if (text.size() > kMaxDropFileBytes)
    return Failure{std::string(fileName) + ":1: a drop file of at most " +
                   std::to_string(kMaxDropFileBytes) + " bytes expected, found " +
                   std::to_string(text.size())};
  if (!layout) {
    const std::string_view first = Trim(text.substr(0, text.find_first_of("\r\n")));
    layout = first.size() >= 3 && EqualsNoCase(first.substr(0, 3), "COM") ? DropLayout::kDoorSys
                                                                          : DropLayout::kDoor32;
  }
  try {
    if (*layout == DropLayout::kDoor32)
      return Door32(Lines(text, fileName, "DOOR32.SYS", 11), names);
    return DoorSys(Lines(text, fileName, "DOOR.SYS", 31), names);
  } catch (const Refused& r) {
    return Failure{r.text};
  }
}

}  // namespace host
