// Fuzzes the LZ decoder on arbitrary streams (input: u16 wanted length, then the stream) and the
// builder's encoder against it: whatever the encoder writes must decode back exactly.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "vorn_codec.h"
#include "vrnbuild.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  size_t n = vornGetU16(data);
  std::vector<uint8_t> out(n);
  vornLzDecode(data + 2, size - 2, out.data(), n);

  std::vector<uint8_t> stream = vrnbuild::lz_encode(data + 2, size - 2);
  std::vector<uint8_t> back(size - 2);
  if (!vornLzDecode(stream.data(), stream.size(), back.data(), back.size())) abort();
  if (size > 2 && std::memcmp(back.data(), data + 2, size - 2) != 0) abort();
  return 0;
}
