// Fuzzes the csc2 decoder and its conversion: the input is one table, wrapped into a container.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "vcx2.h"

// Wraps the input in an 80-byte header with one csc2 entry, so that mutations land in the table
// and not in the header. The table is then extracted twice, first for its size and then into a
// buffer of exactly that size.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 22)) return 0;
  std::vector<uint8_t> c(80 + size, 0);
  std::memcpy(c.data(), "KVBXVCX20030", 12);
  c[31] = 0x1A;
  c[33] = 1;
  std::memcpy(c.data() + 40, "csc2", 4);
  c[74] = 0;
  c[75] = 80;  // offset 80
  // The length is stored high byte first: 300 input bytes become 00 00 01 2C.
  c[76] = static_cast<uint8_t>(size >> 24);
  c[77] = static_cast<uint8_t>(size >> 16);
  c[78] = static_cast<uint8_t>(size >> 8);
  c[79] = static_cast<uint8_t>(size);
  if (size) std::memcpy(c.data() + 80, data, size);
  vcx2_buffer in{static_cast<uint32_t>(c.size()), c.data()};
  vcx2_buffer out{0, nullptr};
  if (vcx2_extract_table(&in, &out, "csc2") != 1) return 0;
  std::vector<uint8_t> table(out.size);
  out.bytes = table.data();
  vcx2_extract_table(&in, &out, "csc2");
  return 0;
}
