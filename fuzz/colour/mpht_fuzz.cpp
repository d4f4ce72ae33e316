// Fuzzes the mpht converter: sizing, then conversion at tone points spread over the plane,
// including its corners and the lines between triangles.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "vcx2.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > (1u << 20)) return 0;
  std::vector<uint8_t> table(data, data + size);
  const vcx2_buffer in{static_cast<uint32_t>(size), table.data()};
  vcx2_buffer sizing{0, nullptr};
  if (vcx2_convert_mpht(&in, &sizing, 0, 0) == 0) return 0;
  if (sizing.size != 16 + 65760u && sizing.size != 16 + 2 * 65760u) __builtin_trap();
  std::vector<uint8_t> out(sizing.size);
  const signed char points[][2] = {{0, 0}, {-100, 40}, {100, -40}, {-36, 0}, {36, 17}, {-50, -20}, {99, 39}};
  for (const auto& p : points) {
    vcx2_buffer o{sizing.size, out.data()};
    vcx2_convert_mpht(&in, &o, p[0], p[1]);
  }
  return 0;
}
