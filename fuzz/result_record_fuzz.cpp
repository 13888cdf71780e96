// Result records come from a file that may be stale or damaged: any 132 bytes decode to a
// record whose texts stay within their fields, and encoding it again is stable. The date of
// every record formats in every style.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "results/result_record.h"
#include "util/host_date.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::array<std::uint8_t, ResultRecord::kSize> bytes{};
  std::memcpy(bytes.data(), data, size < bytes.size() ? size : bytes.size());
  const ResultRecord rec = ResultRecord::Decode(bytes);
  if (rec.name[sizeof rec.name - 1] != '\0' || rec.shortDesc[sizeof rec.shortDesc - 1] != '\0')
    std::abort();

  std::array<std::uint8_t, ResultRecord::kSize> again;
  rec.Encode(again);
  std::array<std::uint8_t, ResultRecord::kSize> third;
  ResultRecord::Decode(again).Encode(third);
  if (again != third) std::abort();

  const std::uint8_t style = size > ResultRecord::kSize ? data[ResultRecord::kSize] : 8;
  const std::string text = FormatHostDate(rec.fileDate, style);
  if (text.empty() || text.size() > 25) std::abort();
  return 0;
}
