// Debug output and the standard beep, both on standard error.
#include "platform/debug.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace platform {

void OutputDebugString(const char* text) {
  const char* enabled = std::getenv("LORVEXF_DEBUG");
  if (enabled == nullptr || *enabled == '\0' || text == nullptr) return;
  std::fputs(text, stderr);
  std::fflush(stderr);
}

void MessageBeep(int /*type*/) {
  // Every beep type sounds as the standard beep here.
  const char bell = 7;
  std::fflush(stderr);
  [[maybe_unused]] ssize_t written = write(STDERR_FILENO, &bell, 1);
}

}  // namespace platform
