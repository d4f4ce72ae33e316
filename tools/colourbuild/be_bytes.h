// Big-endian fields of the colour-table formats, for the builders that write them and the tests
// that read back what the colour library wrote. The library keeps its own helpers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace colourbuild {

inline void put_be16(std::vector<uint8_t>& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v >> 8));
  b.push_back(static_cast<uint8_t>(v));
}
inline void put_be32(std::vector<uint8_t>& b, uint32_t v) {
  put_be16(b, static_cast<uint16_t>(v >> 16));
  put_be16(b, static_cast<uint16_t>(v));
}
// Overwrites the four bytes at `at`, which must already exist.
inline void set_be32(std::vector<uint8_t>& b, std::size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v >> 24);
  b[at + 1] = static_cast<uint8_t>(v >> 16);
  b[at + 2] = static_cast<uint8_t>(v >> 8);
  b[at + 3] = static_cast<uint8_t>(v);
}

inline uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
inline uint32_t be32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}
inline uint16_t be16(const std::vector<uint8_t>& b, std::size_t at) { return be16(&b[at]); }
inline uint32_t be32(const std::vector<uint8_t>& b, std::size_t at) { return be32(&b[at]); }

}  // namespace colourbuild
