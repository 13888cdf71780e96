#include "tools/plughost/net_keys.h"

#include <curses.h>
#include <gtest/gtest.h>

namespace plughost {
namespace {

using host::TerminalEncoding;

// The inputs as text: "k<code>" for a key code, "c<code>" for a character, "r<row>,<col>".
std::string Show(const std::vector<NetInput>& in) {
  std::string out;
  for (const auto& i : in) {
    if (const auto* t = std::get_if<TerminalInput>(&i))
      out += (t->kind == TerminalInput::Kind::kKeyCode ? "k" : "c") + std::to_string(t->code) + " ";
    else {
      const auto& r = std::get<host::CursorReport>(i);
      out += "r" + std::to_string(r.row) + "," + std::to_string(r.col) + " ";
    }
  }
  return out;
}

std::string K(int code) { return "k" + std::to_string(code) + " "; }
std::string C(std::uint32_t code) { return "c" + std::to_string(code) + " "; }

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
      {"\x1b[A\x1b[B\x1b[C\x1b[D", K(KEY_UP) + K(KEY_DOWN) + K(KEY_RIGHT) + K(KEY_LEFT)},
      {"\x1bOA\x1bOD", K(KEY_UP) + K(KEY_LEFT)},
      {"\x1b[1;5A", K(KEY_UP)},  // modifiers ignored
      {"\x1b[H\x1b[F\x1b[1~\x1b[4~\x1b[7~\x1b[8~\x1bOH\x1bOF\x1b[K",
       K(KEY_HOME) + K(KEY_END) + K(KEY_HOME) + K(KEY_END) + K(KEY_HOME) + K(KEY_END) +
           K(KEY_HOME) + K(KEY_END) + K(KEY_END)},
      {"\x1b[5~\x1b[6~\x1b[V\x1b[U", K(KEY_PPAGE) + K(KEY_NPAGE) + K(KEY_PPAGE) + K(KEY_NPAGE)},
      {"\x1bOP\x1b[11~\x1b[[A", K(KEY_F(1)) + K(KEY_F(1)) + K(KEY_F(1))},
      {"\x1b[3~\x1b[Z", K(KEY_DC) + K(KEY_BTAB)},
      {"\x08\x7f\t", C(8) + C(127) + C(9)},
      {"a\r\nb\rc\n", C('a') + C('\r') + C('b') + C('\r') + C('c') + C('\n')},
      {std::string("x\0y", 3), C('x') + C('y')},
      {"\x1b", C(27)},                    // Esc alone, told by the wait (Flush)
      {"\x1b\x1b[A", C(27) + K(KEY_UP)},  // Esc, then a sequence
      {"\x1bx", C(27) + C('x')},
      {"\x1b[2~\x1b[99x", ""},  // Insert and unknown sequences mean nothing
      {"\x1b[12345678901234567890A"
       "q",
       C('q')},              // overlong: dropped
      {"\x1b[\r", C('\r')},  // a sequence broken by a control byte
      {"\x1b[25;80R\x1b[1;1R", "r25,80 r1,1 "},
      {"\xc3\xa9\xe2\x94\x80", C(0xE9) + C(0x2500)},
      {"\xc3"
       "a",
       C(0xFFFD) + C('a')},  // a cut character
      {"\x80\xff", C(0xFFFD) + C(0xFFFD)},
      {"\xe2\x94", C(0xFFFD)},  // cut at the end: Flush
  };
  for (const auto& c : cases) EXPECT_EQ(Decode(c.bytes), c.inputs) << c.bytes;
}

TEST(NetKeys, CodePage437CharactersAreOneByteEach) {
  EXPECT_EQ(Decode("\x82\x84\xc9", TerminalEncoding::kCp437), C(0xE9) + C(0xE4) + C(0x2554));
}

TEST(NetKeys, DecodedKeysDriveTheDialogAsTheTerminalFrontsDo) {
  // Ctrl-C quits through the terminal front's own decision.
  KeyDecoder d(TerminalEncoding::kUtf8);
  std::vector<NetInput> in;
  d.Feed("\x03", in);
  ASSERT_EQ(in.size(), 1u);
  host::Dialog dialog;
  EXPECT_EQ(DecideTerminalInput(std::get<TerminalInput>(in[0]), dialog).kind,
            TerminalAction::Kind::kQuit);
  EXPECT_FALSE(d.pending());
  d.Feed("\x1b[", in);
  EXPECT_TRUE(d.pending());
}

}  // namespace
}  // namespace plughost
