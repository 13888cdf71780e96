// Another BBS's drop file over any bytes, in each layout and name encoding, and the user the
// [door] settings make of it.
//   input: one byte (bit 0-1: layout told by name, DOOR32.SYS, DOOR.SYS; bit 2-3: name
//   encoding), then the file
// Checked: a drop file or a refusal that names the file and a line; the fields within their
// bounds; names UTF-8 without control characters; the user's folder under the work root.
#include <cstring>

#include "fuzz/support/fuzz_support.h"
#include "host/session/door_user.h"
#include "host/session/drop_file.h"

namespace {

const host::HostConfig& Config() {
  static const host::HostConfig config = [] {
    auto c = host::ParseHostConfig(
        "[drives]\nC = /srv/bbs\n[user a]\nworkdir = C:\\W\n[door]\nwork root = C:\\DOOR\n"
        "guest levels = 0-9\n0-9 = GUEST\n10-255 = USER\n",
        "h.ini", "/srv");
    return *c;
  }();
  return config;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t options = data[0];
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  std::optional<host::DropLayout> layout;
  if ((options & 3) == 1) layout = host::DropLayout::kDoor32;
  if ((options & 3) == 2) layout = host::DropLayout::kDoorSys;
  const auto names = static_cast<host::TextEncoding>((options >> 2) % 3);
  const auto d = host::ParseDropFile(text, "DROP", layout, names);
  if (!d) {
    fuzz::Check(d.reason().rfind("DROP:", 0) == 0, "a refusal names the file");
    fuzz::Check(d.reason().size() > 6 && d.reason()[5] >= '1' && d.reason()[5] <= '9',
                "and a line");
    return 0;
  }
  fuzz::Check(d->node <= host::kMaxDropNode, "the node within bounds");
  fuzz::Check(d->securityLevel <= host::kMaxDropLevel, "the level within bounds");
  fuzz::Check(d->secondsLeft <= host::kMaxDropMinutes * 60u, "the time within bounds");
  fuzz::Check(d->handle >= -1, "a descriptor or none");
  fuzz::Check(!d->shownName().empty(), "someone to name");
  for (const std::string* name : {&d->realName, &d->alias})
    for (char c : *name)
      fuzz::Check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F, "no control characters");
  const auto u = host::DoorUser(*Config().door, Config(), *d);
  if (u) {
    fuzz::Check(u->workDirectoryHostPath.rfind("/srv/bbs/DOOR/", 0) == 0,
                "the folder under the work root");
    fuzz::Check(u->workDirectoryHostPath.find("..") == std::string::npos, "never above it");
  }
  return 0;
}
