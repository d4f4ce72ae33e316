// Fuzzes the csc1 build, then converts a row through the object in every format and depth.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "vcx2.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 22)) return 0;
  std::vector<uint8_t> table(data, data + size);
  // Pixels of every kind: grid corners, white, values in between; 16 pixels of 4 components.
  std::vector<uint8_t> row(16 * 4 * 2);
  for (size_t i = 0; i < row.size(); ++i) row[i] = static_cast<uint8_t>(i * 37 + (i % 5 == 0 ? 255 : 0));
  const uint8_t mask[2] = {0x21, 0x80};
  for (uint32_t flags : {0u, 4u, 6u, 7u, 5u, 0x10u}) {
    const uint32_t need = vcx2_create_csc1(static_cast<uint32_t>(size), table.data(), flags, nullptr);
    if (need == 0 || need > (8u << 20)) continue;
    std::vector<uint8_t> mem(need);
    // The build may still refuse the table (an axis that does not rise), but never answers
    // another size.
    const uint32_t built = vcx2_create_csc1(static_cast<uint32_t>(size), table.data(), flags, mem.data());
    if (built == 0) continue;
    if (built != need) __builtin_trap();
    auto* obj = reinterpret_cast<vcx2_csc1*>(mem.data());
    for (int format = 0; format < 4; ++format) {
      vcx2_set_csc1_format(obj, format);
      std::vector<uint8_t> out(16 * 4 * 2);
      vcx2_xform_csc1(obj, row.data(), format == 1 ? mask : nullptr, 16, out.data());
    }
  }
  return 0;
}
