/*
 * Turns script text into a list of actions, or into one error message for the first bad line.
 * ParseScript splits the text and hands each line to ParseAction, which reads the verb and picks
 * the parser for its arguments. The parsers share one Words cursor, so they must read arguments in
 * the order written. An empty string from a parser means success, and one failure discards the
 * actions read so far.
 */
#include "tools/plughost/script.h"

#include <cctype>
#include <utility>

#include "host/dialog/message_box.h"
#include "host/session/ini_file.h"

namespace host {
namespace {

// A cursor over one line. The views it returns point into the script text and own nothing, so
// whatever an action keeps must be copied into a string.
struct Words {
  std::string_view rest;

  // Gives an empty view once the line is used up; the number parsers reject that, which is how a
  // missing argument is noticed.
  std::string_view Next() {
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
    std::size_t n = 0;
    while (n < rest.size() && rest[n] != ' ' && rest[n] != '\t') ++n;
    std::string_view w = rest.substr(0, n);
    rest.remove_prefix(n);
    return w;
  }
  // Trims but does not consume, so a parser can test it for leftover words and a second call gives
  // the same view.
  std::string_view Rest() {
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
    while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t' || rest.back() == '\r'))
      rest.remove_suffix(1);
    return rest;
  }
};

std::optional<std::uint64_t> Unsigned(std::string_view w, std::uint64_t max) {
  // Ten digits hold at most 9,999,999,999, far below the 64-bit limit, so the sum cannot overflow
  // before the test against max. Leading zeros count towards the ten.
  if (w.empty() || w.size() > 10) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : w) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (v > max) return std::nullopt;
  return v;
}

// Accepts -32768 to 65535, the signed and unsigned 16-bit ranges together. The value is kept as
// written: -1 and 65535 stay different numbers. A lone "-" fails because Unsigned refuses an empty
// word.
std::optional<std::int32_t> ControlNumber(std::string_view w) {
  if (w.starts_with('-')) {
    auto v = Unsigned(w.substr(1), 32768);
    if (!v) return std::nullopt;
    return -static_cast<std::int32_t>(*v);
  }
  auto v = Unsigned(w, 65535);
  if (!v) return std::nullopt;
  return static_cast<std::int32_t>(*v);
}

// TEXT: "quoted" with escapes, or the rest of the line as written.
std::optional<std::string> TextArgument(std::string_view rest) {
  if (rest.empty() || rest.front() != '"') return std::string(rest);
  // The size test rejects a lone quote, which would otherwise serve as both the opening and the
  // closing one.
  if (rest.size() < 2 || rest.back() != '"') return std::nullopt;
  std::string out;
  for (std::size_t i = 1; i + 1 < rest.size(); ++i) {
    char c = rest[i];
    if (c != '\\') {
      out.push_back(c);
      continue;
    }
    // A backslash may not use up the closing quote: in "a\" the backslash is at index 2 of 4
    // characters, so 2 + 2 >= 4 and the text is refused.
    if (i + 2 >= rest.size()) return std::nullopt;
    char e = rest[++i];
    switch (e) {
      case '"':
        out.push_back('"');
        break;
      case '\\':
        out.push_back('\\');
        break;
      case 't':
        out.push_back('\t');
        break;
      case 'r':
        out.push_back('\r');
        break;
      case 'n':
        out.push_back('\n');
        break;
      default:
        return std::nullopt;
    }
  }
  return out;
}

// The arguments of each action, read into a; each returns an error text, or empty.
std::string ParseType(Words& w, ScriptAction& a) {
  auto c = ControlNumber(w.Next());
  if (!c) return "'type' needs a control number";
  a.control = *c;
  auto t = TextArgument(w.Rest());
  if (!t) return "bad quoted text (escapes are \\\" \\\\ \\t \\r \\n)";
  a.text = *t;
  return {};
}

// Serves both tick and untick; the verb is passed only so that the error names the one written.
std::string ParseTick(Words& w, ScriptAction& a, const std::string& verb) {
  auto c = ControlNumber(w.Next());
  if (!c || !w.Rest().empty()) return "'" + verb + "' needs one control number";
  a.control = *c;
  return {};
}

std::string ParseSelect(Words& w, ScriptAction& a) {
  auto c = ControlNumber(w.Next());
  if (!c) return "'select' needs a control number";
  a.control = *c;
  std::string_view which = w.Next();
  // -1 stands for no line and cannot clash with a typed number, since Unsigned accepts only 0 to
  // 32767 here.
  if (EqualsNoCase(which, "none"))
    a.index = -1;
  else if (auto v = Unsigned(which, 32767))
    a.index = static_cast<int>(*v);
  else
    return "'select' needs a line number (from 0) or 'none'";
  if (!w.Rest().empty()) return "'select' takes a control and a line";
  return {};
}

// The three names are shorthand for fixed control numbers, so "press ok" and "press 1" give the
// same action.
std::string ParsePress(Words& w, ScriptAction& a) {
  std::string_view which = w.Next();
  if (EqualsNoCase(which, "ok"))
    a.control = 1;
  else if (EqualsNoCase(which, "cancel"))
    a.control = 2;
  else if (EqualsNoCase(which, "help"))
    a.control = 998;
  else if (auto c = ControlNumber(which))
    a.control = *c;
  else
    return "'press' needs a control number, ok, cancel or help";
  if (!w.Rest().empty()) return "'press' takes one button";
  return {};
}

std::string ParseAnswer(Words& w, ScriptAction& a) {
  auto code = AnswerCode(w.Next());
  if (!code || !w.Rest().empty())
    return "'answer' needs yes, no, ok, cancel, abort, retry or ignore";
  a.answer = *code;
  return {};
}

// The name comes last because it takes the rest of the line, spaces included: "arrive 7 12 3 Night
// Owl" gives id 7, user number 12, node 3 and the name "Night Owl".
std::string ParseArrive(Words& w, ScriptAction& a) {
  auto id = Unsigned(w.Next(), 0xFFFFFFFFu);
  auto number = Unsigned(w.Next(), 0xFFFFFFFFu);
  auto node = Unsigned(w.Next(), 255);
  if (!id || !number || !node) return "'arrive' needs ID USERNUMBER NODE NAME (node 0 to 255)";
  a.user.id = static_cast<std::uint32_t>(*id);
  a.user.userNumber = static_cast<std::uint32_t>(*number);
  a.user.node = static_cast<std::uint8_t>(*node);
  a.user.name = std::string(w.Rest());
  // Counts bytes, so a name with multi-byte characters reaches the limit sooner.
  if (a.user.name.size() > 103) return "the name is longer than 103 bytes";
  return {};
}

std::string ParseLeave(Words& w, ScriptAction& a) {
  auto id = Unsigned(w.Next(), 0xFFFFFFFFu);
  if (!id || !w.Rest().empty()) return "'leave' needs one user id";
  a.user.id = static_cast<std::uint32_t>(*id);
  return {};
}

// Compares exactly, so the verb must already be in lower case, as ParseAction makes it.
std::optional<ScriptAction::Kind> KindOf(std::string_view verb) {
  using Kind = ScriptAction::Kind;
  static constexpr std::pair<std::string_view, Kind> kVerbs[] = {
      {"use", Kind::kUse},       {"type", Kind::kType},     {"tick", Kind::kTick},
      {"untick", Kind::kUntick}, {"select", Kind::kSelect}, {"press", Kind::kPress},
      {"answer", Kind::kAnswer}, {"arrive", Kind::kArrive}, {"leave", Kind::kLeave}};
  for (const auto& [name, kind] : kVerbs)
    if (verb == name) return kind;
  return std::nullopt;
}

std::string ParseArguments(Words& w, ScriptAction& a, const std::string& verb) {
  switch (a.kind) {
    case ScriptAction::Kind::kUse:
      // Taken as written, without the quote and escape handling of 'type': quotes around the text
      // stay in it.
      a.text = std::string(w.Rest());
      return {};
    case ScriptAction::Kind::kType:
      return ParseType(w, a);
    case ScriptAction::Kind::kTick:
    case ScriptAction::Kind::kUntick:
      return ParseTick(w, a, verb);
    case ScriptAction::Kind::kSelect:
      return ParseSelect(w, a);
    case ScriptAction::Kind::kPress:
      return ParsePress(w, a);
    case ScriptAction::Kind::kAnswer:
      return ParseAnswer(w, a);
    case ScriptAction::Kind::kArrive:
      return ParseArrive(w, a);
    case ScriptAction::Kind::kLeave:
      return ParseLeave(w, a);
  }
  return {};
}

// One action line: its verb and arguments; an error text when they are wrong.
std::string ParseAction(Words& w, ScriptAction& a) {
  std::string verb(w.Next());
  // The cast to unsigned char is needed because tolower is undefined for negative values other
  // than EOF, which a plain char above 127 can be.
  for (auto& c : verb) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::optional<ScriptAction::Kind> kind = KindOf(verb);
  if (!kind) return "unknown action '" + verb + "'";
  // Must be set before ParseArguments, which chooses the parser by a.kind.
  a.kind = *kind;
  return ParseArguments(w, a, verb);
}

}  // namespace

ScriptResult ParseScript(std::string_view text, std::string_view fileName) {
  std::vector<ScriptAction> actions;
  int lineNo = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view raw = text.substr(pos, end - pos);
    // Steps over the newline. On a last line without one, pos ends up one past the size, which
    // stops the loop before substr could see it.
    pos = end + 1;
    ++lineNo;
    Words w{raw};
    // Trims through a second Words, so that w still stands at the start of the line for
    // ParseAction.
    std::string_view line = Words{raw}.Rest();
    // Skipped lines have already been counted, so error messages match the file's own numbering. A
    // # starts a comment only at the front of a line; in "type 5 #1" it is part of the text.
    if (line.empty() || line.front() == '#') continue;
    ScriptAction a;
    a.line = lineNo;
    a.source = std::string(line);
    if (std::string error = ParseAction(w, a); !error.empty()) {
      return {std::nullopt, std::string(fileName) + ":" + std::to_string(lineNo) + ": " + error +
                                " (in: " + std::string(line) + ")"};
    }
    actions.push_back(std::move(a));
  }
  return {std::move(actions), {}};
}

}  // namespace host
