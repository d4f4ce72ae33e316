// The host program's netpbm reader on arbitrary bytes: it must accept or refuse without reading
// out of bounds, and an accepted image holds exactly the pixels its header promises.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "netpbm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  NetpbmImage image;
  std::string error;
  if (read_netpbm(data, size, image, error)) {
    if (image.width < 1 || image.height < 1 || image.width > kNetpbmMaxSide ||
        image.height > kNetpbmMaxSide ||
        image.pixels.size() != image.row_bytes() * static_cast<std::size_t>(image.height) ||
        image.pixels.size() > size)
      std::abort();
  } else if (error.empty()) {
    std::abort();
  }
  return 0;
}
