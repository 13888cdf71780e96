/*
 * Takes telnet's commands out of the caller's byte stream and negotiates options for both sides.
 * Feed runs each byte through a state machine whose state lasts between calls, so a command may be
 * split over several reads. What it learns goes into TelnetInput: events in the order they
 * arrived, and reply bytes that must be sent back. us_ and him_ hold each option's state for this
 * side and the caller's; Offer and RequestBinary move them to a waiting state and return the bytes
 * to send, and the caller's WILL, WONT, DO and DONT settle them.
 */
#include "host/net/telnet.h"

namespace host {
namespace {

using namespace telnet;

// Options this side agrees to perform when asked with DO; the next function lists those the caller
// may perform. Echo is only in the first, so a caller's WILL ECHO is refused.
bool WeOffer(std::uint8_t option) { return option == kEcho || option == kSga || option == kBinary; }
bool WeAccept(std::uint8_t option) {
  return option == kSga || option == kTtype || option == kNaws || option == kNewEnviron ||
         option == kBinary;
}

// Binary is left out of the opening offers although both sides may use it; RequestBinary asks for
// it when it is wanted.
constexpr std::uint8_t kOfferedOurs[] = {kEcho, kSga};
constexpr std::uint8_t kOfferedHis[] = {kSga, kTtype, kNaws, kNewEnviron};

// NEW-ENVIRON IS/INFO: (VAR|USERVAR name [VALUE value])*, ESC quoting the next byte.
void ReadEnvironment(std::span<const std::uint8_t> b, TelnetInput& out) {
  std::string* field = nullptr;  // of a variable of this subnegotiation
  for (std::size_t i = 1; i < b.size(); ++i) {
    const std::uint8_t c = b[i];
    if (c == kVar || c == kUserVar) {
      out.events.push_back(TelnetEvent::Environment({}, {}));
      field = &out.events.back().text;
    } else if (c == kValue) {
      if (field) field = &out.events.back().value;
    } else if (field) {
      // The quoted byte is stored without being looked at, so a name may contain a VAR or VALUE
      // code. An ESC that ends the block has nothing to quote and is kept itself.
      if (c == kEsc && i + 1 < b.size()) ++i;
      field->push_back(static_cast<char>(b[i]));
    }
  }
}

}  // namespace

// Marking the options as wanted before the answers come lets HisWill and HisDo recognise an answer
// and not reply to it.
std::vector<std::uint8_t> TelnetParser::Offer() {
  std::vector<std::uint8_t> out;
  for (std::uint8_t o : kOfferedOurs) {
    us_[o] = Q::kWantYes;
    Send(out, kWill, o);
  }
  for (std::uint8_t o : kOfferedHis) {
    him_[o] = Q::kWantYes;
    Send(out, kDo, o);
  }
  return out;
}

// A refusal settles an offer as well as an acceptance does, since both move the state away from
// kWantYes.
bool TelnetParser::offersAnswered() const {
  for (std::uint8_t o : kOfferedOurs)
    if (us_[o] == Q::kWantYes) return false;
  for (std::uint8_t o : kOfferedHis)
    if (him_[o] == Q::kWantYes) return false;
  return true;
}

void TelnetParser::Send(std::vector<std::uint8_t>& reply, std::uint8_t verb, std::uint8_t option) {
  reply.insert(reply.end(), {kIac, verb, option});
}

// Only settled options are asked about; one still waiting for an answer is left alone, so a
// repeated call adds no bytes. Each direction is negotiated on its own.
std::vector<std::uint8_t> TelnetParser::RequestBinary(bool on) {
  std::vector<std::uint8_t> out;
  Q& mine = us_[kBinary];
  Q& his = him_[kBinary];
  if (on) {
    if (mine == Q::kNo) mine = Q::kWantYes, Send(out, kWill, kBinary);
    if (his == Q::kNo) his = Q::kWantYes, Send(out, kDo, kBinary);
    refused_[0][kBinary] = refused_[1][kBinary] = false;
  } else {
    if (mine == Q::kYes) mine = Q::kWantNo, Send(out, kWont, kBinary);
    if (his == Q::kYes) his = Q::kWantNo, Send(out, kDont, kBinary);
  }
  return out;
}

// Doubles IAC so that the far end reads it as data: FF 41 goes out as FF FF 41. It appends to
// `out` and keeps what is there.
void TelnetParser::Escape(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out) {
  out.reserve(out.size() + data.size());
  for (std::uint8_t b : data) {
    out.push_back(b);
    if (b == kIac) out.push_back(kIac);
  }
}

void TelnetParser::Feed(std::span<const std::uint8_t> bytes, TelnetInput& out) {
  for (std::uint8_t b : bytes) Byte(b, out);
}

// Neighbouring data bytes share one event. Any other event in between starts a new one, which
// keeps data and events in the order they came.
void TelnetParser::AddData(std::uint8_t b, TelnetInput& out) {
  if (out.events.empty() || out.events.back().kind != TelnetEvent::Kind::kData)
    out.events.push_back(TelnetEvent::Data({}));
  out.events.back().text.push_back(static_cast<char>(b));
}

void TelnetParser::Byte(std::uint8_t b, TelnetInput& out) {
  switch (state_) {
    case State::kCr:
      state_ = State::kData;
      // Outside BINARY a CR comes as CR NUL or CR LF; both are one CR.
      if (b == 0 || b == '\n') return;
      // The CR was already delivered when it arrived, so any other byte after it is handled as
      // ordinary input, including an IAC that starts a command.
      [[fallthrough]];
    case State::kData:
      if (b == kIac) {
        state_ = State::kIac;
      } else {
        AddData(b, out);
        if (b == '\r' && !binaryIn()) state_ = State::kCr;
      }
      return;
    case State::kIac:
      state_ = State::kData;
      if (b == kIac) {
        AddData(b, out);
      } else if (b >= kWill) {
        verb_ = b, state_ = State::kVerb;
      } else if (b == kSb) {
        sb_.clear(), sbOverflow_ = false, state_ = State::kSb;
      } else if (b == kIp) {
        out.events.push_back(TelnetEvent::Interrupt());
      }
      return;  // NOP, GA, AYT and the rest mean nothing to this host
    case State::kVerb:
      state_ = State::kData;
      Verb(verb_, b, out);
      return;
    case State::kSb:
      if (b == kIac) {
        state_ = State::kSbIac;
      } else if (sb_.size() < kMaxSubnegotiation) {
        sb_.push_back(b);
      } else {
        // The bytes beyond the limit are dropped but reading goes on to the end, where the whole
        // subnegotiation is ignored rather than used cut short.
        sbOverflow_ = true;
      }
      return;
    case State::kSbIac:
      if (b == kIac) {
        state_ = State::kSb;
        if (sb_.size() < kMaxSubnegotiation)
          sb_.push_back(b);
        else
          sbOverflow_ = true;
      } else {
        // IAC SE ends it; any other command there ends it too (a damaged subnegotiation).
        state_ = State::kData;
        if (b == kSe && !sbOverflow_) Subnegotiation(out);
        // Plays the two bytes again from the data state, so a command that interrupts the
        // subnegotiation still counts: IAC WILL and its option are negotiated as usual.
        if (b != kSe) Byte(kIac, out), Byte(b, out);
      }
      return;
  }
}

void TelnetParser::Verb(std::uint8_t verb, std::uint8_t option, TelnetInput& out) {
  if (verb == kWill || verb == kWont) HisWill(option, verb == kWill, out);
  if (verb == kDo || verb == kDont) HisDo(option, verb == kDo, out);
}

// WILL or WONT from the caller: the caller's side of the option.
void TelnetParser::HisWill(std::uint8_t option, bool will, TelnetInput& out) {
  Q& q = him_[option];
  if (will) {
    if (q == Q::kNo) {
      if (WeAccept(option)) {
        q = Q::kYes;
        Send(out.reply, kDo, option);
        Enabled(option, out);
      } else if (!refused_[1][option]) {
        refused_[1][option] = true;
        Send(out.reply, kDont, option);
      }
    } else if (q == Q::kWantYes) {
      q = Q::kYes;
      Enabled(option, out);
    } else if (q == Q::kWantNo) {
      q = Q::kNo;  // the caller kept it on although asked not to; this side has let go
    }
    return;
  }
  // Only a change is acknowledged. In kWantYes the WONT is a refusal of our DO, and in kWantNo it
  // answers our DONT, so neither gets a reply.
  if (q == Q::kYes) Send(out.reply, kDont, option);
  q = Q::kNo;
}

// DO or DONT from the caller: this side of the option.
void TelnetParser::HisDo(std::uint8_t option, bool yes, TelnetInput& out) {
  Q& q = us_[option];
  if (yes) {
    if (q == Q::kNo) {
      if (WeOffer(option)) {
        q = Q::kYes;
        Send(out.reply, kWill, option);
      } else if (!refused_[0][option]) {
        refused_[0][option] = true;
        Send(out.reply, kWont, option);
      }
    } else if (q == Q::kWantYes) {
      q = Q::kYes;
    } else if (q == Q::kWantNo) {
      q = Q::kNo;
    }
    return;
  }
  if (q == Q::kYes) Send(out.reply, kWont, option);
  q = Q::kNo;
}

// The caller's side of an option has just turned on: ask for what it carries.
void TelnetParser::Enabled(std::uint8_t option, TelnetInput& out) {
  if (option == kTtype || option == kNewEnviron) {
    out.reply.insert(out.reply.end(), {kIac, kSb, option, kSend});
    if (option == kNewEnviron) out.reply.insert(out.reply.end(), {kVar, kUserVar});
    out.reply.insert(out.reply.end(), {kIac, kSe});
  }
}

void TelnetParser::Subnegotiation(TelnetInput& out) {
  if (sb_.empty()) return;
  const std::uint8_t option = sb_[0];
  const std::span<const std::uint8_t> body(sb_.data() + 1, sb_.size() - 1);
  if (option == kTtype && !body.empty() && body[0] == kIs) {
    std::string name(body.begin() + 1, body.end());
    // Lowers ASCII letters only, whatever the locale, so "XTERM" and "xterm" reach the host as the
    // same name.
    for (char& c : name)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    out.events.push_back(TelnetEvent::TerminalType(std::move(name)));
  } else if (option == kNaws && body.size() == 4) {
    // Width then height, each with its high byte first: 0 80 0 24 is 80 by 24, and a width of 1 44
    // is 300. Zeros are passed on as they are.
    out.events.push_back(TelnetEvent::Size(body[0] << 8 | body[1], body[2] << 8 | body[3]));
  } else if (option == kNewEnviron && !body.empty() && (body[0] == kIs || body[0] == kInfo)) {
    ReadEnvironment(body, out);
  }
}

}  // namespace host
