// Running rows through the colour preprocessing object: fetch and store per layout and depth, the
// line loops with their repeat cache and mask, and the per-pixel stage and saturation kernels.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "vcx2_internal.h"

namespace vcx2 {
namespace {

// Positions of R, G, B and the pixel width in components, by layout.
constexpr int kRgbAt[4][3] = {{0, 1, 2}, {2, 1, 0}, {2, 1, 0}, {1, 2, 3}};
constexpr int kWidth[4] = {3, 3, 4, 4};

// What one call needs of the object, gathered once: the tables of the active LUT stages in stage
// order, and the saturation terms.
struct Pipe {
  const uint8_t* lut[6][3];
  int stages;
  const uint8_t* combined[3];
  int32_t diagonal, cross;
};

using PixelFn = void (*)(const Pipe&, uint32_t* v);

template <int Shift, int32_t Limit>
inline void saturate(const Pipe& p, uint32_t* v) {
  const uint32_t D = static_cast<uint32_t>(p.diagonal), C = static_cast<uint32_t>(p.cross);
  const uint32_t r = v[0], g = v[1], b = v[2];
  // 32-bit products and sums as the terms are scaled for; the wrap is defined on unsigned.
  const int32_t s[3] = {static_cast<int32_t>(D * r + C * g + C * b),
                        static_cast<int32_t>(D * g + C * r + C * b),
                        static_cast<int32_t>(D * b + C * r + C * g)};
  for (int c = 0; c < 3; ++c) {
    const int32_t t = s[c] >> Shift;
    v[c] = t < 0 ? 0u : t > Limit ? static_cast<uint32_t>(Limit) : static_cast<uint32_t>(t);
  }
}

template <uint32_t Sat>
inline void saturate_by(const Pipe& p, uint32_t* v) {
  if constexpr (Sat == kSaturate8) saturate<22, 255>(p, v);
  if constexpr (Sat == kSaturate14) saturate<16, 16383>(p, v);
  if constexpr (Sat == kSaturate16) saturate<14, 65535>(p, v);
}

template <uint32_t Sat>
void pixel_full(const Pipe& p, uint32_t* v) {
  saturate_by<Sat>(p, v);
  for (int s = 0; s < p.stages; ++s)
    for (int c = 0; c < 3; ++c) v[c] = ld16(p.lut[s][c] + 2 * v[c]);
}

template <uint32_t Sat>
void pixel_combined(const Pipe& p, uint32_t* v) {
  saturate_by<Sat>(p, v);
  for (int c = 0; c < 3; ++c) v[c] = ld16(p.combined[c] + 2 * v[c]);
}

void pixel_copy(const Pipe&, uint32_t*) {}
void pixel_widen(const Pipe&, uint32_t* v) {
  for (int c = 0; c < 3; ++c) v[c] = ((v[c] & 0xFF) << 8) | v[c];
}
void pixel_narrow(const Pipe&, uint32_t* v) {
  for (int c = 0; c < 3; ++c) v[c] >>= 8;
}

constexpr PixelFn kFull[4] = {pixel_full<0>, pixel_full<1>, pixel_full<2>, pixel_full<3>};
constexpr PixelFn kCombined[4] = {pixel_combined<0>, pixel_combined<1>, pixel_combined<2>, pixel_combined<3>};

template <int L, int In16>
inline void fetch(const uint8_t* in, uint32_t i, uint32_t* v) {
  constexpr size_t step = kWidth[L] * (In16 ? 2 : 1);
  const uint8_t* p = in + i * step;
  for (int c = 0; c < 3; ++c) v[c] = In16 ? uint32_t{ld16(p + 2 * kRgbAt[L][c])} : uint32_t{p[kRgbAt[L][c]]};
}

template <int L, int Out16>
inline void store(uint8_t* out, uint32_t i, const uint32_t* v) {
  constexpr size_t step = kWidth[L] * (Out16 ? 2 : 1);
  uint8_t* p = out + i * step;
  if constexpr (kWidth[L] == 4) {
    constexpr int x = L == 2 ? 3 : 0;
    if constexpr (Out16)
      st16(p + 2 * x, 0);
    else
      p[x] = 0;
  }
  for (int c = 0; c < 3; ++c) {
    if constexpr (Out16)
      st16(p + 2 * kRgbAt[L][c], static_cast<uint16_t>(v[c]));
    else
      p[kRgbAt[L][c]] = static_cast<uint8_t>(v[c]);
  }
}

inline bool masked(const uint8_t* mask, uint32_t i) { return (mask[i >> 3] & (0x80u >> (i & 7))) != 0; }
inline void copy3(uint32_t* d, const uint32_t* s) { d[0] = s[0], d[1] = s[1], d[2] = s[2]; }

// One line loop. Cache (8-bit input): the kernel runs once per run of equal consecutive input
// colours. Masked pixels come out as all-zero bytes and leave the cache as it was.
template <int L, int In16, int Out16, int Masked>
void line(const Pipe& pipe, PixelFn kernel, const uint8_t* in, const uint8_t* mask, uint32_t count,
          uint8_t* out) {
  constexpr bool kCache = !In16;
  uint32_t key = 0xff000000u;
  uint32_t last[3] = {0, 0, 0};
  const uint32_t whole = count - count % 4;
  for (uint32_t i = 0; i < whole; i += 4) {
    uint32_t v[4][3];
    for (int p = 0; p < 4; ++p) fetch<L, In16>(in, i + p, v[p]);
    for (int p = 0; p < 4; ++p) {
      if (Masked && masked(mask, i + p)) {
        v[p][0] = v[p][1] = v[p][2] = 0;
        continue;
      }
      if constexpr (kCache) {
        const uint32_t k = (v[p][0] << 16) | (v[p][1] << 8) | v[p][2];
        if (k == key) {
          copy3(v[p], last);
          continue;
        }
        key = k;
      }
      kernel(pipe, v[p]);
      copy3(last, v[p]);
    }
    for (int p = 0; p < 4; ++p) store<L, Out16>(out, i + p, v[p]);
  }
  for (uint32_t i = whole; i < count; ++i) {
    if (Masked && masked(mask, i)) {
      std::memset(out + size_t{i} * kWidth[L] * (Out16 ? 2 : 1), 0, kWidth[L] * (Out16 ? 2 : 1));
      continue;
    }
    uint32_t v[3];
    fetch<L, In16>(in, i, v);
    if constexpr (kCache) {
      const uint32_t k = (v[0] << 16) | (v[1] << 8) | v[2];
      if (k != key) {
        key = k;
        copy3(last, v);
        kernel(pipe, last);
      }
    } else {
      copy3(last, v);
      kernel(pipe, last);
    }
    store<L, Out16>(out, i, last);
  }
}

using LineFn = void (*)(const Pipe&, PixelFn, const uint8_t*, const uint8_t*, uint32_t, uint8_t*);

// [layout][in16][out16][masked]
constexpr LineFn kLines[4][2][2][2] = {
    {{{line<0, 0, 0, 0>, line<0, 0, 0, 1>}, {line<0, 0, 1, 0>, line<0, 0, 1, 1>}},
     {{line<0, 1, 0, 0>, line<0, 1, 0, 1>}, {line<0, 1, 1, 0>, line<0, 1, 1, 1>}}},
    {{{line<1, 0, 0, 0>, line<1, 0, 0, 1>}, {line<1, 0, 1, 0>, line<1, 0, 1, 1>}},
     {{line<1, 1, 0, 0>, line<1, 1, 0, 1>}, {line<1, 1, 1, 0>, line<1, 1, 1, 1>}}},
    {{{line<2, 0, 0, 0>, line<2, 0, 0, 1>}, {line<2, 0, 1, 0>, line<2, 0, 1, 1>}},
     {{line<2, 1, 0, 0>, line<2, 1, 0, 1>}, {line<2, 1, 1, 0>, line<2, 1, 1, 1>}}},
    {{{line<3, 0, 0, 0>, line<3, 0, 0, 1>}, {line<3, 0, 1, 0>, line<3, 0, 1, 1>}},
     {{line<3, 1, 0, 0>, line<3, 1, 0, 1>}, {line<3, 1, 1, 0>, line<3, 1, 1, 1>}}},
};

}  // namespace
}  // namespace vcx2

using namespace vcx2;

extern "C" int32_t vcx_xform_preproc3(vcx2_preproc* object, const void* in, const uint8_t* mask,
                                      uint32_t count, void* out) {
  auto* bytes = reinterpret_cast<uint8_t*>(object);
  vcx2_preproc h;
  std::memcpy(&h, bytes, sizeof h);
  const uint32_t layout = h.layout > 3 ? 3 : h.layout;
  const uint32_t in16 = (h.flags & VCX2_FLAG_IN16) ? 1 : 0, out16 = (h.flags & VCX2_FLAG_OUT16) ? 1 : 0;
  // The kernels of this call, recorded as the object's fetch and store slots.
  const uint32_t slots[4] = {layout * 2 + in16, 8 + layout * 2 + in16, layout * 2 + out16,
                             8 + layout * 2 + out16};
  std::memcpy(bytes + offsetof(vcx2_preproc, fetch1), &slots[0], 8);
  std::memcpy(bytes + offsetof(vcx2_preproc, store1), &slots[2], 8);
  if (count == 0) return 1;

  Pipe pipe{};
  auto add = [&](uint32_t r, uint32_t g, uint32_t b) {
    pipe.lut[pipe.stages][0] = bytes + r;
    pipe.lut[pipe.stages][1] = bytes + g;
    pipe.lut[pipe.stages][2] = bytes + b;
    ++pipe.stages;
  };
  if (h.brightness_on) add(h.brightness_lut, h.brightness_lut, h.brightness_lut);
  if (h.contrast_on) add(h.contrast_lut, h.contrast_lut, h.contrast_lut);
  if (h.temperature_on) add(h.temperature_lut[0], h.temperature_lut[1], h.temperature_lut[2]);
  if (h.balance_on) add(h.balance_lut[0], h.balance_lut[1], h.balance_lut[2]);
  if (h.common_curve_on) add(h.common_curve_lut, h.common_curve_lut, h.common_curve_lut);
  if (h.channel_curves_on) add(h.channel_curve_lut[0], h.channel_curve_lut[1], h.channel_curve_lut[2]);
  if (h.combined_on)
    for (int c = 0; c < 3; ++c) pipe.combined[c] = bytes + h.combined_lut[c];
  if (h.saturation_on) {
    std::memcpy(&pipe.diagonal, bytes + h.saturation_terms, 4);
    std::memcpy(&pipe.cross, bytes + h.saturation_terms + 4, 4);
  }
  const uint32_t sat = h.saturation_on ? (h.saturation_kernel & 3) : 0;
  PixelFn kernel;
  switch (h.pixel_kernel) {
    case kPixelCombined:
      kernel = kCombined[sat];
      break;
    case kPixelFull:
      kernel = kFull[sat];
      break;
    case kPixelWiden:
      kernel = pixel_widen;
      break;
    case kPixelNarrow:
      kernel = pixel_narrow;
      break;
    default:
      kernel = pixel_copy;
  }
  kLines[layout][in16][out16][mask != nullptr](pipe, kernel, static_cast<const uint8_t*>(in), mask, count,
                                               static_cast<uint8_t*>(out));
  return 1;
}
