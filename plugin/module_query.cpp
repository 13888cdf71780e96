// TEMPORARY placeholder so the module links while the module file queries are built.
#include "plugin/plugin.h"

std::uint32_t Plugin::GetModuleFileSize() { return 0; }

std::uint16_t Plugin::VerifyModule(std::int32_t verifyMode, const void*, char*, char*, char*,
                                   char*) {
  return verifyMode != 1 ? 5 : 1;
}
