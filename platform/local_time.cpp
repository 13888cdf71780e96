// Local-time breakdown through the C library.
#include "platform/local_time.h"

#include <limits>

namespace platform {

bool BreakDownLocalTime(std::int64_t seconds, std::tm& out) {
  if (seconds < std::numeric_limits<std::time_t>::min() ||
      seconds > std::numeric_limits<std::time_t>::max())
    return false;
  // localtime_r need not look at TZ again; tzset makes a changed TZ count.
  tzset();
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm result{};
  if (localtime_r(&t, &result) == nullptr) return false;
  out = result;
  return true;
}

}  // namespace platform
