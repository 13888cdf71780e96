// The caller's channel as another BBS hands it to a door: an inherited socket (the door does
// the telnet layer, offering nothing at connect), standard input and output (the BBS relays
// and does the telnet layer; a terminal there is set to raw mode until the door ends), or a
// connection to a port the BBS opened for the door.
#pragma once

#include <termios.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "host/net/connection.h"
#include "host/session/drop_file.h"
#include "platform/result.h"

namespace plughost {

enum class DoorChannelKind { kSocket, kStdio, kConnect };
const char* DoorChannelName(DoorChannelKind k);

// How the door was told to reach the caller: the drop file, and the command line's
// --socket N or --connect HOST:PORT (either overrides the drop file's line 2).
struct DoorReach {
  std::optional<int> socket;
  std::string connect;
};

// A terminal on standard input in raw mode, its settings restored when this ends.
class RawTerminal {
 public:
  RawTerminal() = default;
  RawTerminal(const RawTerminal&) = delete;
  RawTerminal& operator=(const RawTerminal&) = delete;
  ~RawTerminal();
  // Sets fd (a terminal) to raw mode; false when it cannot.
  bool Enter(int fd);

 private:
  int fd_ = -1;
  termios saved_{};
};

struct DoorChannel {
  DoorChannelKind kind = DoorChannelKind::kStdio;
  std::unique_ptr<host::Connection> conn;
  bool telnet = false;  // the door does the telnet layer (an inherited socket)
  // The terminal's window size (columns, rows), when standard input is a terminal that has
  // one; its descriptor, to read it again when it changes.
  std::optional<std::pair<int, int>> windowSize;
  int terminal = -1;
  RawTerminal raw;
};

// The channel the drop file and the command line name; a failure says what is wrong in the
// sysop's words (a serial line, a descriptor that is no stream socket, a port that refuses).
platform::Result<std::unique_ptr<DoorChannel>> OpenDoorChannel(const host::DropFile& drop,
                                                               const std::string& dropName,
                                                               const DoorReach& reach);

// The window size of the terminal fd, if it has one.
std::optional<std::pair<int, int>> WindowSize(int fd);

}  // namespace plughost
