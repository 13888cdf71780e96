// Who uses the door on the other nodes: door processes have no server between them, so each
// keeps a file of its node in a folder under the door's work root, with its caller in it,
// and holds an exclusive flock on it for as long as it runs. A file whose lock nobody holds
// is left over from a door that has ended (the kernel drops the lock however a process ends)
// and names nobody.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "host/session/config.h"
#include "platform/file_lock.h"
#include "platform/result.h"

namespace host {

class NodeRegistry {
 public:
  struct Taken {
    std::optional<OnlineUser> by;  // who holds the node, when the file says
  };
  using Registered = std::variant<NodeRegistry, Taken>;

  // Enters `self` on its node in `folder` (a path of this system, made when missing): the
  // registration, held until it is destroyed; Taken when another door holds the node; a
  // failure naming the file when the folder or the file cannot be used.
  static platform::Result<Registered> Enter(const std::string& folder, const OnlineUser& self);

  // The callers whose doors hold the other nodes' files now, by node; at most one a node.
  static std::vector<OnlineUser> Others(const std::string& folder, std::uint16_t node);

  // A node's file in the folder, and its text ("ID USERNUMBER NODE NAME" and a line end) and
  // the reader of it (nothing for a text that is not one).
  static std::string FileName(std::uint16_t node);
  static std::string Text(const OnlineUser& u);
  static std::optional<OnlineUser> Read(std::string_view text);

 private:
  explicit NodeRegistry(platform::FileLock lock) : lock_(std::move(lock)) {}
  platform::FileLock lock_;
};

}  // namespace host
