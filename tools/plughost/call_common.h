// What a caller reads after a use, for every front that has a caller on a connection (the
// network's, the door's): the downloads handed over, their delivery with ZMODEM, the files
// not sent put back into the queue, the goodbye.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/net/connection.h"
#include "host/net/terminal_probe.h"
#include "host/session/call_menu.h"
#include "host/session/config.h"
#include "host/session/use.h"

namespace plughost {

class CallTexts {
 public:
  // All three must outlive the texts; `shape` is read as it is when a text is sent.
  CallTexts(host::Connection& conn, const host::TerminalShape& shape,
            const host::HostConfig& config)
      : config_(config), conn_(conn), shape_(shape) {}

  void Say(const std::string& utf8) { conn_.Write(host::TerminalText(utf8, shape_.encoding)); }
  // A text that may be longer than the caller's screen, wrapped at its words.
  void SayWrapped(const std::string& utf8);
  // What the use handed over or refused; whether there was anything to say.
  bool TellDownloads(const host::UseResult& r);
  // Sends the downloads (unless `ending` says why the call ends without them) and puts
  // those that did not arrive back into the queue; the files that arrived.
  std::vector<host::CallFile> Deliver(const host::UseResult& r, const host::HostUser& u,
                                      const std::string& ending);
  void Goodbye(const std::string& why);

  // The caller's node, for the transfer's log; set once it is known.
  std::uint16_t node = 0;
  // One event per line.
  std::function<void(const std::string&)> log = [](const std::string&) {};
  // Whether the call goes on after the use (a menu): the files not sent stay in the queue for
  // the next search, not only for the next call.
  bool callGoesOn = false;
  // The end of the caller's time: a transfer still running then is ended (none: no bound).
  std::optional<std::chrono::steady_clock::time_point> deadline;

 private:
  const host::HostConfig& config_;
  host::Connection& conn_;
  const host::TerminalShape& shape_;
};

}  // namespace plughost
