#include "host/net/key_decoder.h"

#include <gtest/gtest.h>

namespace host {
namespace {

// The inputs as text: "k<key>" for a key, "c<byte>" for a code page 1252 character, "q" for
// Ctrl-C, "x" for a character refused, "r<row>,<col>" for a cursor report.
std::string Show(const std::vector<NetInput>& in) {
  std::string out;
  for (const auto& i : in) {
    if (const auto* t = std::get_if<InputEvent>(&i)) {
      if (t->kind == InputEvent::Kind::kQuit)
        out += "q ";
      else if (t->kind == InputEvent::Kind::kNotInCodePage)
        out += "x ";
      else if (t->key.key == Key::kChar)
        out += "c" + std::to_string(t->key.ch) + " ";
      else
        out += "k" + std::to_string(static_cast<int>(t->key.key)) + " ";
    } else {
      const auto& r = std::get<CursorReport>(i);
      out += "r" + std::to_string(r.row) + "," + std::to_string(r.col) + " ";
    }
  }
  return out;
}

std::string K(Key key) { return "k" + std::to_string(static_cast<int>(key)) + " "; }
std::string C(unsigned char byte) { return "c" + std::to_string(byte) + " "; }
const std::string kRefused = "x ";

// Fed whole, then byte by byte: the same inputs.
std::string Decode(std::string_view bytes, TerminalEncoding e = TerminalEncoding::kUtf8) {
  KeyDecoder whole(e), bytewise(e);
  std::vector<NetInput> a, b;
  whole.Feed(bytes, a);
  whole.Flush(a);
  for (char c : bytes) bytewise.Feed(std::string_view(&c, 1), b);
  bytewise.Flush(b);
  EXPECT_EQ(Show(a), Show(b)) << bytes;
  return Show(a);
}

TEST(NetKeys, SequencesOfBbsClientsAndXterm) {
  struct Case {
    std::string bytes, inputs;
  } cases[] = {
      {"\x1b[A\x1b[B\x1b[C\x1b[D", K(Key::kUp) + K(Key::kDown) + K(Key::kRight) + K(Key::kLeft)},
      {"\x1bOA\x1bOD", K(Key::kUp) + K(Key::kLeft)},
      {"\x1b[1;5A", K(Key::kUp)},  // modifiers ignored
      {"\x1b[H\x1b[F\x1b[1~\x1b[4~\x1b[7~\x1b[8~\x1bOH\x1bOF\x1b[K",
       K(Key::kHome) + K(Key::kEnd) + K(Key::kHome) + K(Key::kEnd) + K(Key::kHome) + K(Key::kEnd) +
           K(Key::kHome) + K(Key::kEnd) + K(Key::kEnd)},
      {"\x1b[5~\x1b[6~\x1b[V\x1b[U",
       K(Key::kPageUp) + K(Key::kPageDown) + K(Key::kPageUp) + K(Key::kPageDown)},
      {"\x1bOP\x1b[11~\x1b[[A", K(Key::kHelp) + K(Key::kHelp) + K(Key::kHelp)},
      {"\x1b[3~\x1b[Z", K(Key::kDelete) + K(Key::kBackTab)},
      {"\x08\x7f\t", K(Key::kBackspace) + K(Key::kBackspace) + K(Key::kTab)},
      {"a\r\nb\rc\n", C('a') + K(Key::kEnter) + C('b') + K(Key::kEnter) + C('c') + K(Key::kEnter)},
      {std::string("x\0y", 3), C('x') + C('y')},
      {"\x1b", K(Key::kEscape)},                      // Esc alone, told by the wait (Flush)
      {"\x1b\x1b[A", K(Key::kEscape) + K(Key::kUp)},  // Esc, then a sequence
      {"\x1bx", K(Key::kEscape) + C('x')},
      {"\x03", "q "},           // Ctrl-C
      {"\x1b[2~\x1b[99x", ""},  // Insert and unknown sequences mean nothing
      {"\x1b[12345678901234567890A"
       "q",
       C('q')},                     // overlong: dropped
      {"\x1b[\r", K(Key::kEnter)},  // a sequence broken by a control byte
      {"\x1b[25;80R\x1b[1;1R", "r25,80 r1,1 "},
      {"\xc3\xa9\xe2\x94\x80", C(0xE9) + kRefused},  // a frame character has no place in 1252
      {"\xc3"
       "a",
       kRefused + C('a')},  // a cut character
      {"\x80\xff", kRefused + kRefused},
      {"\xe2\x94", kRefused},  // cut at the end: Flush
  };
  for (const auto& c : cases) EXPECT_EQ(Decode(c.bytes), c.inputs) << c.bytes;
}

TEST(NetKeys, CodePage437CharactersAreOneByteEach) {
  // é, ä in code page 1252; a frame corner, which 1252 lacks
  EXPECT_EQ(Decode("\x82\x84\xc9", TerminalEncoding::kCp437), C(0xE9) + C(0xE4) + kRefused);
}

TEST(NetKeys, AnEscapeWaitsForTheRestOfItsSequence) {
  KeyDecoder d(TerminalEncoding::kUtf8);
  std::vector<NetInput> in;
  d.Feed("\x1b[", in);
  EXPECT_TRUE(d.pending());
  EXPECT_TRUE(in.empty());
  d.Feed("A", in);
  EXPECT_FALSE(d.pending());
  EXPECT_EQ(Show(in), K(Key::kUp));
}

}  // namespace
}  // namespace host
