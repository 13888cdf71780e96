/*
 * Feeds byte streams to the telnet parser and checks what comes out: events in the caller's order,
 * and the reply bytes the host has to send back. Offer() normally comes first, because it records
 * which options were asked for, and a client's answer to one of those needs no reply. The helpers
 * build streams from numbers and text and pick one kind of event out of the result. Most streams
 * are also cut in two at each position, since a socket may deliver them that way.
 */
#include "host/net/telnet.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace host {
namespace {

using namespace telnet;

// Taking ints lets telnet constants, characters and plain numbers stand in one list without casts.
std::vector<std::uint8_t> B(std::initializer_list<int> bytes) {
  std::vector<std::uint8_t> out;
  for (int b : bytes) out.push_back(static_cast<std::uint8_t>(b));
  return out;
}
// A literal passed here ends at its first NUL, so streams that need a zero byte add it through the
// other overload.
std::vector<std::uint8_t> B(std::string_view text) { return {text.begin(), text.end()}; }
std::vector<std::uint8_t> Cat(std::initializer_list<std::vector<std::uint8_t>> parts) {
  std::vector<std::uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The caller's data, the types and the sizes an input brought, each in its order.
std::string Data(const TelnetInput& in) {
  // Joining the text hides where one data event ended and the next began; tests that care compare
  // the events themselves.
  std::string data;
  for (const TelnetEvent& e : in.events)
    if (e.kind == TelnetEvent::Kind::kData) data += e.text;
  return data;
}
std::vector<std::string> Types(const TelnetInput& in) {
  std::vector<std::string> types;
  for (const TelnetEvent& e : in.events)
    if (e.kind == TelnetEvent::Kind::kTerminalType) types.push_back(e.text);
  return types;
}
std::vector<std::pair<int, int>> Sizes(const TelnetInput& in) {
  std::vector<std::pair<int, int>> sizes;
  for (const TelnetEvent& e : in.events)
    if (e.kind == TelnetEvent::Kind::kSize) sizes.emplace_back(e.columns, e.rows);
  return sizes;
}

// The stream fed in one piece, after the offer when offered is set.
TelnetInput Whole(const std::vector<std::uint8_t>& stream, bool offered = true) {
  TelnetParser p;
  if (offered) p.Offer();
  TelnetInput in;
  p.Feed(stream, in);
  return in;
}

// Every split of the stream into two reads gives what the whole stream gives.
void ExpectSplitsEqual(const std::vector<std::uint8_t>& stream) {
  // Events and replies must both be equal, so the parser has to carry its state over the cut, even
  // between IAC and its command. Text cut in two must still end up as one event, not two.
  const TelnetInput whole = Whole(stream);
  for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
    TelnetParser p;
    p.Offer();
    TelnetInput in;
    p.Feed(std::span(stream).first(cut), in);
    p.Feed(std::span(stream).subspan(cut), in);
    EXPECT_EQ(in, whole) << "split at " << cut;
  }
}

TEST(Telnet, OffersTheOptionsOfAConnect) {
  TelnetParser p;
  EXPECT_EQ(p.Offer(), B({kIac, kWill, kEcho, kIac, kWill, kSga, kIac, kDo, kSga, kIac, kDo, kTtype,
                          kIac, kDo, kNaws, kIac, kDo, kNewEnviron}));
  // Nothing counts as answered until the client has spoken.
  EXPECT_FALSE(p.offersAnswered());
}

// What a client of the inetutils kind answers to the offer, and its terminal's reports.
const std::vector<std::uint8_t> kClientAnswer =
    Cat({B({kIac, kDo, kEcho, kIac, kDo, kSga, kIac, kWill, kSga, kIac, kWill, kTtype, kIac, kWill,
            kNaws, kIac, kWont, kNewEnviron}),
         B({kIac, kSb, kNaws, 0, 80, 0, 25, kIac, kSe}), B({kIac, kSb, kTtype, kIs}), B("ANSI"),
         B({kIac, kSe}), B("ann\r"), B({0})});

TEST(Telnet, AClientsAnswerGivesItsTerminalAndAsksForTheType) {
  TelnetParser p;
  p.Offer();
  TelnetInput in;
  p.Feed(kClientAnswer, in);
  // A refusal is an answer as well: this client turned NEW-ENVIRON down.
  EXPECT_TRUE(p.offersAnswered());
  EXPECT_EQ(Data(in), "ann\r");  // CR NUL is a CR
  EXPECT_EQ(Types(in), std::vector<std::string>{"ansi"});
  EXPECT_EQ(Sizes(in), (std::vector<std::pair<int, int>>{{80, 25}}));
  // Only the request for the type is sent: every other answer confirms an offer.
  EXPECT_EQ(in.reply, B({kIac, kSb, kTtype, kSend, kIac, kSe}));
  // The second argument picks the side: false asks about the host's own option, true about the
  // client's.
  EXPECT_TRUE(p.Enabled(kEcho, false));
  EXPECT_FALSE(p.Enabled(kNewEnviron, true));
  ExpectSplitsEqual(kClientAnswer);
}

TEST(Telnet, CornerCasesOfTheStream) {
  // An option is answered when its state changes or a refusal is first given, not each time it is
  // named; otherwise two ends could answer each other forever. Typed CR LF arrives as one CR,
  // while a lone LF stays. In the last case the WILL after the cut is still obeyed, which gives
  // the reply DO BINARY.
  struct Case {
    const char* what;
    std::vector<std::uint8_t> stream;
    std::string data;
    std::vector<std::uint8_t> reply;
  } cases[] = {
      {"a raw client with no telnet at all", B("find me\r\nnext\n"), "find me\rnext\n", {}},
      {"IAC doubled in typed text", B({'x', kIac, kIac, 'y'}), "x\xffy", {}},
      {"CR NUL and a bare CR", B({'a', '\r', 0, 'b', '\r', 'c'}), "a\rb\rc", {}},
      {"a refused option asked again is refused once",
       B({kIac, kWill, kLinemode, kIac, kWill, kLinemode, kIac, kDo, 99, kIac, kDo, 99}), "",
       B({kIac, kDont, kLinemode, kIac, kWont, 99})},
      {"an option asked again while on is not answered",
       B({kIac, kDo, kEcho, kIac, kDo, kEcho, kIac, kDo, kEcho}),
       "",
       {}},
      {"a caller turning an option off is answered once",
       B({kIac, kWill, kSga, kIac, kWont, kSga, kIac, kWont, kSga}), "", B({kIac, kDont, kSga})},
      {"NOP, AYT and GA are dropped",
       B({'a', kIac, kNop, 'b', kIac, kAyt, kIac, 249, 'c'}),
       "abc",
       {}},
      {"an overlong subnegotiation is dropped whole",
       Cat({B({kIac, kSb, kTtype, kIs}), std::vector<std::uint8_t>(2000, 'x'), B({kIac, kSe}),
            B("ok")}),
       "ok",
       {}},
      {"a subnegotiation cut by a command ends there",
       B({kIac, kSb, kNaws, 0, 80, kIac, kWill, kBinary, 'z'}), "z", B({kIac, kDo, kBinary})},
  };
  for (const auto& c : cases) {
    const TelnetInput in = Whole(c.stream);
    EXPECT_EQ(Data(in), c.data) << c.what;
    EXPECT_EQ(in.reply, c.reply) << c.what;
    // The overlong type and the cut size must leave no event behind, not even a partial one.
    EXPECT_TRUE(Types(in).empty() && Sizes(in).empty()) << c.what;
    ExpectSplitsEqual(c.stream);
  }
}

TEST(Telnet, EventsComeInTheOrderTheCallerSentThem) {
  // Typed text around a resize, a type, an interrupt and a second resize: each event where
  // it came, the text between two of them one event.
  const auto stream =
      Cat({B("ab"), B({kIac, kSb, kNaws, 0, 80, 0, 25, kIac, kSe}), B("c"),
           B({kIac, kSb, kTtype, kIs}), B("VT100"), B({kIac, kSe}), B({'d', kIac, kIac}),
           B({kIac, kIp}), B({kIac, kSb, kNaws, 0, 132, 0, 43, kIac, kSe}), B("e")});
  // A size is two 16-bit numbers, high byte first, so 0, 132, 0, 43 is 132 by 43. The doubled IAC
  // ends the text as one 0xFF, and the IAC after it starts the interrupt.
  EXPECT_EQ(Whole(stream).events,
            (std::vector<TelnetEvent>{TelnetEvent::Data("ab"), TelnetEvent::Size(80, 25),
                                      TelnetEvent::Data("c"), TelnetEvent::TerminalType("vt100"),
                                      TelnetEvent::Data("d\xff"), TelnetEvent::Interrupt(),
                                      TelnetEvent::Size(132, 43), TelnetEvent::Data("e")}));
  ExpectSplitsEqual(stream);
}

TEST(Telnet, BinaryFromTheFirstByteKeepsCarriageReturnsAsSent) {
  const auto stream =
      Cat({B({kIac, kWill, kBinary, kIac, kDo, kBinary}), B({'a', '\r', '\n', 'b', '\r', 0})});
  TelnetParser p;  // before any offer: the client speaks first
  TelnetInput in;
  p.Feed(stream, in);
  EXPECT_EQ(in.reply, B({kIac, kDo, kBinary, kIac, kWill, kBinary}));
  EXPECT_TRUE(p.binaryIn() && p.binaryOut());
  // The length is given because the expected text ends in a NUL, which a plain literal would lose.
  EXPECT_EQ(Data(in), std::string("a\r\nb\r\0", 6));
  // This helper makes the offer first, unlike the parser above. Binary is not among the offered
  // options, so the client's request is still answered.
  ExpectSplitsEqual(stream);
}

TEST(Telnet, BinaryAskedForAndGivenBack) {
  TelnetParser p;
  p.Offer();
  EXPECT_EQ(p.RequestBinary(true), B({kIac, kWill, kBinary, kIac, kDo, kBinary}));
  EXPECT_TRUE(p.binaryPending());
  EXPECT_TRUE(p.RequestBinary(true).empty());  // already asked: nothing sent again
  TelnetInput in;
  p.Feed(B({kIac, kDo, kBinary, kIac, kWill, kBinary}), in);
  // The client's DO and WILL confirm what was asked, so answering them again would be wrong.
  EXPECT_TRUE(in.reply.empty());
  EXPECT_TRUE(p.binaryIn() && p.binaryOut() && !p.binaryPending());
  EXPECT_EQ(p.RequestBinary(false), B({kIac, kWont, kBinary, kIac, kDont, kBinary}));
  // Binary was already given back by the request, so these acknowledgements change nothing and
  // draw no reply.
  p.Feed(B({kIac, kDont, kBinary, kIac, kWont, kBinary}), in);
  EXPECT_TRUE(in.reply.empty());
  EXPECT_FALSE(p.binaryIn() || p.binaryOut());
}

TEST(Telnet, EnvironmentVariablesAreRead) {
  const auto stream =
      Cat({B({kIac, kWill, kNewEnviron}), B({kIac, kSb, kNewEnviron, kIs, kVar}), B("USER"),
           B({kValue}), B("ann"), B({kUserVar}), B("X"), B({kEsc, 1}), B({kIac, kSe})});
  const TelnetInput in = Whole(stream);
  // kEsc makes the next byte part of the name: the 1 would otherwise mark the start of a value. X
  // has no value at all, which gives an empty one. The length 2 only states the name's size.
  EXPECT_EQ(in.events, (std::vector<TelnetEvent>{TelnetEvent::Environment("USER", "ann"),
                                                 TelnetEvent::Environment({"X\x01", 2}, "")}));
  // The client's WILL alone triggers this request for both kinds of variable.
  EXPECT_EQ(in.reply, B({kIac, kSb, kNewEnviron, kSend, kVar, kUserVar, kIac, kSe}));
  ExpectSplitsEqual(stream);
}

TEST(Telnet, EscapeDoublesEveryIac) {
  std::vector<std::uint8_t> out;
  // A 0xFF in the data would start a command at the other end, so two of them leave as four.
  TelnetParser::Escape(B({1, kIac, kIac, 2}), out);
  EXPECT_EQ(out, B({1, kIac, kIac, kIac, kIac, 2}));
}

}  // namespace
}  // namespace host

namespace host {
namespace {

// A file that cannot be opened gives an empty vector, which the caller has to check for. Binary
// mode keeps the recorded bytes as they are.
std::vector<std::uint8_t> ReadRecording(const std::string& name) {
  std::ifstream in(std::string(LORVEXF_SOURCE_DIR) + "/tests/net/recordings/" + name,
                   std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What inetutils telnet sent, in a pty of 80 x 25, answering the offer and the requests
// for its type and environment, then "ann", Enter and the Up key.
TEST(Telnet, RecordedClientNegotiationsReplay) {
  struct Case {
    const char* file;
    const char* type;
  } cases[] = {{"inetutils-telnet-ansi.bin", "ansi"}, {"inetutils-telnet-xterm.bin", "xterm"}};
  for (const auto& c : cases) {
    const auto stream = ReadRecording(c.file);
    ASSERT_FALSE(stream.empty()) << c.file;
    TelnetParser p;
    p.Offer();
    TelnetInput in;
    p.Feed(stream, in);
    EXPECT_TRUE(p.offersAnswered()) << c.file;
    EXPECT_EQ(Types(in), std::vector<std::string>{c.type}) << c.file;
    EXPECT_EQ(Sizes(in), (std::vector<std::pair<int, int>>{{80, 25}})) << c.file;
    // CR ends the name, and the Up key follows as the three bytes ESC [ A, passed on as ordinary
    // data.
    EXPECT_EQ(Data(in), "ann\r\x1b[A") << c.file;
    // One request for each option the client agreed to that has something to tell, the type before
    // the environment; the other answers need no reply.
    EXPECT_EQ(in.reply, Cat({B({kIac, kSb, kTtype, kSend, kIac, kSe}),
                             B({kIac, kSb, kNewEnviron, kSend, kVar, kUserVar, kIac, kSe})}))
        << c.file;
    ExpectSplitsEqual(stream);
  }
}

}  // namespace
}  // namespace host
