// The telnet protocol of a caller's connection as a pure state machine: fed the bytes that
// arrive (split anywhere), it returns the caller's data, what the caller told about its
// terminal, in the order it came, and the answers to send back. Options follow RFC 1143's rule: an
// answer only on a change of state, so a client that asks again and again never makes a loop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace host {

namespace telnet {
inline constexpr std::uint8_t kSe = 240, kNop = 241, kIp = 244, kAyt = 246, kSb = 250, kWill = 251,
                              kWont = 252, kDo = 253, kDont = 254, kIac = 255;
inline constexpr std::uint8_t kBinary = 0, kEcho = 1, kSga = 3, kTtype = 24, kNaws = 31,
                              kLinemode = 34, kNewEnviron = 39;
// Subnegotiation verbs and NEW-ENVIRON's codes.
inline constexpr std::uint8_t kIs = 0, kSend = 1, kInfo = 2, kVar = 0, kValue = 1, kEsc = 2,
                              kUserVar = 3;
// A subnegotiation longer than this is dropped whole (its end is still found).
inline constexpr std::size_t kMaxSubnegotiation = 512;
}  // namespace telnet

// One thing the caller's bytes brought.
struct TelnetEvent {
  enum class Kind : std::uint8_t {
    kData,          // text: the caller's bytes, commands removed
    kTerminalType,  // text: the type the caller named, in lower case
    kSize,          // columns, rows: the caller's window (NAWS)
    kEnvironment,   // text, value: a variable the caller told (NEW-ENVIRON)
    kInterrupt,     // IAC IP
  };
  Kind kind = Kind::kData;
  std::string text;
  std::string value;
  int columns = 0, rows = 0;
  bool operator==(const TelnetEvent&) const = default;

  static TelnetEvent Data(std::string bytes) { return {Kind::kData, std::move(bytes), {}, 0, 0}; }
  static TelnetEvent TerminalType(std::string name) {
    return {Kind::kTerminalType, std::move(name), {}, 0, 0};
  }
  static TelnetEvent Size(int columns, int rows) { return {Kind::kSize, {}, {}, columns, rows}; }
  static TelnetEvent Environment(std::string name, std::string value) {
    return {Kind::kEnvironment, std::move(name), std::move(value), 0, 0};
  }
  static TelnetEvent Interrupt() { return {Kind::kInterrupt, {}, {}, 0, 0}; }
};

// What a run of bytes from the caller brought. Appended to by every Feed, so that the
// results of several reads concatenate.
struct TelnetInput {
  // In the order they came; data that follows data joins its event, so a run of the caller's
  // bytes between two other events is one event however the reads split it.
  std::vector<TelnetEvent> events;
  std::vector<std::uint8_t> reply;  // to send to the caller, as is
  bool operator==(const TelnetInput&) const = default;
};

class TelnetParser {
 public:
  // The options offered at connect: WILL ECHO, WILL SGA, DO SGA, DO TTYPE, DO NAWS,
  // DO NEW-ENVIRON. Call once, before the first Feed.
  std::vector<std::uint8_t> Offer();
  void Feed(std::span<const std::uint8_t> bytes, TelnetInput& out);

  // Asks for BINARY both ways (on) or gives it up (off); the bytes to send (none when the
  // state is already so).
  std::vector<std::uint8_t> RequestBinary(bool on);
  bool binaryIn() const { return him_[telnet::kBinary] == Q::kYes; }
  bool binaryOut() const { return us_[telnet::kBinary] == Q::kYes; }
  bool binaryPending() const {
    return him_[telnet::kBinary] == Q::kWantYes || us_[telnet::kBinary] == Q::kWantYes;
  }
  // True once the caller has answered every option offered (or refused it).
  bool offersAnswered() const;
  bool Enabled(std::uint8_t option, bool ofCaller) const {
    return (ofCaller ? him_ : us_)[option] == Q::kYes;
  }

  // Data for the caller as telnet sends it: every 0xFF doubled.
  static void Escape(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out);

 private:
  enum class Q : std::uint8_t { kNo, kYes, kWantNo, kWantYes };
  enum class State : std::uint8_t { kData, kCr, kIac, kVerb, kSb, kSbIac };

  void Byte(std::uint8_t b, TelnetInput& out);
  void Verb(std::uint8_t verb, std::uint8_t option, TelnetInput& out);
  void HisWill(std::uint8_t option, bool will, TelnetInput& out);
  void HisDo(std::uint8_t option, bool yes, TelnetInput& out);
  void Enabled(std::uint8_t option, TelnetInput& out);
  void Subnegotiation(TelnetInput& out);
  static void AddData(std::uint8_t b, TelnetInput& out);
  void Send(std::vector<std::uint8_t>& reply, std::uint8_t verb, std::uint8_t option);

  State state_ = State::kData;
  std::uint8_t verb_ = 0;
  std::vector<std::uint8_t> sb_;
  bool sbOverflow_ = false;
  Q us_[256] = {};             // options on our side (we WILL)
  Q him_[256] = {};            // options on the caller's side (we DO)
  bool refused_[2][256] = {};  // a refusal already sent, per side: never sent twice
};

}  // namespace host
