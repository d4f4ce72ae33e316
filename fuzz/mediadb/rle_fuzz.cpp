// Fuzzes the run-length decoder on arbitrary bytes (input: output room byte, then the stored
// bytes) and checks that encoding then decoding gives the input back.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "vorn_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::vector<uint8_t> out(size_t(data[0]) * 8);
  vornRleDecode(data + 1, size - 1, out.data(), out.size(), nullptr);

  std::vector<uint8_t> enc(3 * size + 1);
  size_t m = vornRleEncode(enc.data(), data, size);
  if (m > 3 * size + 1 || enc[m - 1] != 0) abort();
  std::vector<uint8_t> back(size);
  size_t written = 0;
  if (!vornRleDecode(enc.data(), m, back.data(), back.size(), &written) || written != size) abort();
  if (std::memcmp(back.data(), data, size) != 0) abort();
  return 0;
}
