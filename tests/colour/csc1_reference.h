// A plain, slow csc1 converter written straight from the table description, used to check the
// library's kernels pixel by pixel. It keeps no caches: every pixel is interpolated from scratch.
#pragma once

#include <cstdint>
#include <vector>

#include "colourbuild.h"

namespace csc1ref {

struct Options {
  uint32_t flags = 0;    // already fixed up
  int format = 0;        // 0 RGB, 1 BGR, 2 BGRx, 3 xRGB
  bool generic = false;  // the slot-driven routine: no white shortcut, tetrahedron by fractions
};

// Working-precision tables of a gridded csc1 description.
struct Model {
  bool prec14 = false;
  int n = 0;
  std::vector<uint32_t> axis[3];
  std::vector<uint32_t> grid;  // n^3 * 3
};

inline uint32_t convert_sample(int encoding, uint32_t v, bool prec14) {
  switch (encoding) {
    case 0:
      return prec14 ? v >> 2 : v >> 8;
    case 1:
      return prec14 ? ((v << 2) | (v >> 10)) & 0xFFFF : v >> 4;
    case 2:
      return prec14 ? ((v << 4) | (v >> 6)) & 0xFFFF : v >> 2;
    default:
      return prec14 ? ((v << 6) | (v >> 2)) & 0xFFFF : v & 0xFF;
  }
}

inline Model model_of(const colourbuild::Csc1Table& t, bool prec14) {
  Model m;
  m.prec14 = prec14;
  m.n = t.n;
  for (int k = 0; k < 3; ++k)
    for (uint16_t v : t.axes[k]) m.axis[k].push_back(prec14 ? v >> 2 : v >> 8);
  for (uint16_t v : t.samples) m.grid.push_back(convert_sample(t.encoding, v, prec14));
  return m;
}

inline uint32_t to_output(uint32_t r, bool prec14, bool out16) {
  if (!prec14) return out16 ? (r * 257) & 0xFFFF : r & 0xFF;
  return out16 ? ((r << 2) | (r >> 12)) & 0xFFFF : (r >> 6) & 0xFF;
}

inline uint32_t fetch(uint32_t v, bool in16, bool prec14) {
  if (in16) return prec14 ? v >> 2 : v >> 8;
  return prec14 ? (v << 6) | (v >> 2) : v;
}

// Interpolates one pixel given in working precision; the result is in working precision.
inline void interpolate(const Model& m, const uint32_t c[3], bool by_fraction, uint32_t out[3]) {
  const int s = m.prec14 ? 12 : 9, t = m.prec14 ? 10 : 7;
  const uint32_t unit = m.prec14 ? 4194304u : 65536u;
  int cell[3];
  uint32_t P[3], f[3];
  for (int k = 0; k < 3; ++k) {
    // The last cell whose lower breakpoint is not above the input, at most n - 2.
    int i = 0;
    while (i < m.n - 2 && c[k] >= m.axis[k][i + 1]) ++i;
    cell[k] = i;
    const uint32_t width = m.axis[k][i + 1] - m.axis[k][i];
    const uint32_t recip = static_cast<uint32_t>(static_cast<double>(unit) / width);
    P[k] = static_cast<uint32_t>((static_cast<uint64_t>(c[k] - m.axis[k][i]) * recip) & 0xFFFFFFFFu);
    f[k] = (P[k] >> s) & 0xFFFF;
  }
  const uint32_t w0 = by_fraction ? f[0] : P[0], w1 = by_fraction ? f[1] : P[1],
                 w2 = by_fraction ? f[2] : P[2];
  int path[3];
  if (w0 >= w1 && w1 >= w2)
    path[0] = 0, path[1] = 1, path[2] = 2;
  else if (w0 >= w1 && w1 < w2 && w0 >= w2)
    path[0] = 0, path[1] = 2, path[2] = 1;
  else if (w0 >= w1 && w1 < w2 && w0 < w2)
    path[0] = 2, path[1] = 0, path[2] = 1;
  else if (w0 < w1 && w0 >= w2)
    path[0] = 1, path[1] = 0, path[2] = 2;
  else if (w0 < w1 && w0 < w2 && w1 >= w2)
    path[0] = 1, path[1] = 2, path[2] = 0;
  else
    path[0] = 2, path[1] = 1, path[2] = 0;
  int pos[4][3];
  for (int k = 0; k < 3; ++k) pos[0][k] = cell[k];
  for (int v = 1; v < 4; ++v)
    for (int k = 0; k < 3; ++k) pos[v][k] = pos[v - 1][k] + (path[v - 1] == k ? 1 : 0);
  auto value = [&](int v, int ch) {
    const int p = (pos[v][0] * m.n + pos[v][1]) * m.n + pos[v][2];
    return m.grid[p * 3 + ch];
  };
  for (int ch = 0; ch < 3; ++ch) {
    int64_t sum = 0;
    for (int step = 0; step < 3; ++step) {
      const int16_t delta = static_cast<int16_t>(value(step + 1, ch) - value(step, ch));
      sum += int64_t{delta} * f[path[step]];
    }
    const int32_t wrapped = static_cast<int32_t>(static_cast<uint32_t>(sum & 0xFFFFFFFF));
    out[ch] = (value(0, ch) + static_cast<uint32_t>(wrapped >> t)) & 0xFFFF;
  }
}

constexpr int kComponents[4] = {3, 3, 4, 4};
constexpr int kChannelAt[4][3] = {{0, 1, 2}, {2, 1, 0}, {2, 1, 0}, {1, 2, 3}};

// Converts count pixels of `in` into `out` (which keeps whatever the pixel format leaves alone).
inline void convert(const Model& m, const Options& o, const uint8_t* in, const uint8_t* mask, uint32_t count,
                    uint8_t* out) {
  const bool in16 = o.flags & 1, out16 = o.flags & 2, prec14 = o.flags & 4;
  const int ib = in16 ? 2 : 1, ob = out16 ? 2 : 1, comps = kComponents[o.format];
  const uint32_t top = prec14 ? 16383 : 255;
  const int last = (m.n * m.n * m.n - 1) * 3;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t c[3], r[3];
    for (int k = 0; k < 3; ++k) {
      const uint8_t* p = in + (i * comps + kChannelAt[o.format][k]) * ib;
      c[k] = fetch(in16 ? uint32_t(p[0] | (p[1] << 8)) : p[0], in16, prec14);
    }
    const bool masked = mask != nullptr && ((mask[i / 8] >> (7 - i % 8)) & 1);
    if (masked) {
      r[0] = r[1] = r[2] = 0;
    } else if (!o.generic && c[0] == top && c[1] == top && c[2] == top) {
      for (int k = 0; k < 3; ++k) r[k] = to_output(m.grid[last + k], prec14, out16);
    } else {
      uint32_t w[3];
      interpolate(m, c, o.generic, w);
      for (int k = 0; k < 3; ++k) r[k] = to_output(w[k], prec14, out16);
    }
    for (int k = 0; k < 3; ++k) {
      uint8_t* p = out + (i * comps + kChannelAt[o.format][k]) * ob;
      p[0] = static_cast<uint8_t>(r[k]);
      if (out16) p[1] = static_cast<uint8_t>(r[k] >> 8);
    }
  }
}

}  // namespace csc1ref
