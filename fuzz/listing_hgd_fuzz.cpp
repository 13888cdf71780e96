// hgd build: the hgd-format listing reader over any bytes in any code page (fuzz/listing_fuzz.h).
#include "fuzz/listing_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fuzz::FuzzListing(hgd::ListingFormat::kHgd, data, size);
}
