// Fuzzes the preprocessing objects with what reaches them from outside: the flags word of the
// media database, the adjustments, and pixel rows. The first 12 bytes are the arguments, the rest
// the row.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "vcx2.h"

// Builds a colour object and then a mono one from the same arguments, and runs the row through
// each in several pixel formats. Each create call is made first with a null pointer for the size,
// then into memory allocated from it; a size of zero skips that object.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 12 || size > (1u << 16)) return 0;
  uint32_t flags;
  std::memcpy(&flags, data, 4);
  const auto arg = [&](int i) { return static_cast<int8_t>(data[4 + i]); };
  std::vector<uint16_t> curve(4096);
  // The offset of 0 to 15 keeps the curve rising and within 16 bits: the last entry is at most
  // 4095 * 16 + 15 = 65535.
  for (size_t j = 0; j < curve.size(); ++j) curve[j] = static_cast<uint16_t>(j * 16 + (data[11] & 15));
  const vcx2_user_curves curves{(data[11] & 16) ? curve.data() : nullptr,
                                (data[11] & 32) ? curve.data() : nullptr, nullptr,
                                (data[11] & 64) ? curve.data() : nullptr};
  const vcx2_rgb_balance balance{arg(5), arg(6), static_cast<int16_t>(arg(4) / 4)};
  const uint8_t* row = data + 12;
  const uint32_t bytes = static_cast<uint32_t>(size - 12);
  const uint32_t count = bytes / 8;  // room for the widest pixel
  // The spare 8 bytes keep the buffer non-empty when the row is under 8 bytes and count is 0.
  std::vector<uint8_t> out(size_t{count} * 8 + 8);

  const uint32_t need =
      vcx2_create_preproc(&balance, &curves, arg(0), arg(1), arg(2), arg(3), flags, nullptr);
  if (need != 0) {
    std::vector<uint8_t> mem(need + 1);
    // An odd address: the object may sit anywhere.
    const uint32_t used =
        vcx2_create_preproc(&balance, &curves, arg(0), arg(1), arg(2), arg(3), flags, mem.data() + 1);
    // The announced size is an upper bound here, while the mono build below must match its own
    // exactly.
    if (used == 0 || used > need) __builtin_trap();
    auto* obj = reinterpret_cast<vcx2_preproc*>(mem.data() + 1);
    for (uint8_t layout = 0; layout < 5; ++layout) {
      vcx2_set_preproc_format(obj, layout);
      vcx_xform_preproc3(obj, row, layout == 2 ? row : nullptr, count, out.data());
    }
  }
  // The tripled value wraps to 8 bits: 100 becomes 300, then 44.
  const uint32_t mono = vcx2_create_preproc_mono(static_cast<int8_t>(arg(0) * 3), arg(1), 0, arg(2), arg(3),
                                                 arg(4), arg(5), &curves, flags, nullptr);
  if (mono != 0) {
    std::vector<uint8_t> mem(mono + 1);
    if (vcx2_create_preproc_mono(static_cast<int8_t>(arg(0) * 3), arg(1), 0, arg(2), arg(3), arg(4), arg(5),
                                 &curves, flags, mem.data() + 1) != mono)
      __builtin_trap();
    auto* obj = reinterpret_cast<vcx2_preproc_mono*>(mem.data() + 1);
    for (uint32_t type : {0u, 1u, 2u, 3u, 10u, 11u, 12u, 13u, 99u}) {
      vcx2_set_preproc_mono_format(obj, type);
      vcx_xform_preproc3_mono(obj, row, count, out.data());
    }
  }
  return 0;
}
