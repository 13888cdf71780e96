/*
 * Turns a parsed drop file into a host user by looking up its security level in the door's ranges,
 * first for the keys, then for guest status. The level must lie in a key range even for a guest.
 * The work folder is built from the door's root and resolved through the drive mappings before a
 * guest passes through GuestOnNode.
 */
#include "host/session/door_user.h"

#include "host/net/login.h"
#include "platform/text_codec.h"

namespace host {

platform::Result<HostUser> DoorUser(const DoorSettings& door, const HostConfig& config,
                                    const DropFile& drop) {
  const DoorLevels* levels = nullptr;
  for (const DoorLevels& l : door.levels)
    if (drop.securityLevel >= l.first && drop.securityLevel <= l.last) levels = &l;
  if (!levels)
    return platform::Failure{"security level " + std::to_string(drop.securityLevel) +
                             " is in no range of the [door] section; add one (FIRST-LAST = KEYS)"};
  bool guest = false;
  for (const auto& [first, last] : door.guestLevels)
    guest = guest || (drop.securityLevel >= first && drop.securityLevel <= last);

  HostUser u;
  u.name = drop.shownName();
  u.section = u.name;
  u.number = drop.userRecord;
  u.node = drop.node;
  u.keys = levels->keys;
  u.guest = guest;
  // A root with a drive is a DOS path: its folders are joined as the module joins them.
  const bool dos = door.workRoot.size() >= 2 && door.workRoot[1] == ':';
  std::string root = door.workRoot;
  while (root.size() > 1 && (root.back() == '\\' || root.back() == '/')) root.pop_back();
  const char separator = dos ? '\\' : '/';
  u.workDirectory = root + separator + (guest ? "GUEST" : std::to_string(drop.userRecord));
  u.workDirectoryHostPath = config.HostPathOf(u.workDirectory);
  if (u.workDirectoryHostPath.empty())
    return platform::Failure{"the door's work root " + platform::Utf8FromCp1252(door.workRoot) +
                             " is on a drive that [drives] does not map"};
  // Comes last so that GuestOnNode receives both work directory paths filled in.
  if (guest) u = GuestOnNode(u, drop.node);
  return u;
}

}  // namespace host
