// hgd build: the descript.ion listing reader over any bytes in any code page (fuzz/listing_fuzz.h).
#include "fuzz/listing_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fuzz::FuzzListing(hgd::ListingFormat::kDescriptIon, data, size);
}
