// Fuzzes the container picker: the input is a whole colour-table container.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "vcx2.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 24)) return 0;
  std::vector<uint8_t> copy(data, data + size);  // exactly sized, so overreads are caught
  vcx2_buffer in{static_cast<uint32_t>(size), copy.data()};
  for (const char* name : {"csc1", "csc2", "ed", "index", "resoparam"}) {
    vcx2_buffer out{0, nullptr};
    if (vcx2_extract_table(&in, &out, name) != 1) continue;
    std::vector<uint8_t> table(out.size);
    out.bytes = table.data();
    if (vcx2_extract_table(&in, &out, name) == 1 && out.size > table.size()) __builtin_trap();
  }
  return 0;
}
