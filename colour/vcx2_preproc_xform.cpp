// Running rows through the colour preprocessing object: fetch and store per layout and depth, the
// line loops with their repeat cache and mask, and the per-pixel stage and saturation kernels.
#include <algorithm>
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

// Pixel kernels work on a batch: the pixels todo[0..n) of v, in place.
using PixelFn = void (*)(const Pipe&, uint32_t (*v)[3], const uint16_t* todo, uint32_t n);

template <int Shift, int32_t Limit>
inline void saturate(const Pipe& p, uint32_t* v) {
  const uint32_t D = static_cast<uint32_t>(p.diagonal), C = static_cast<uint32_t>(p.cross);
  const uint32_t r = v[0], g = v[1], b = v[2];
  // 32-bit products and sums as the terms are scaled for; the wrap is defined on unsigned. Limited
  // without branches: saturated photographs make the limits unpredictable.
  auto limit = [](uint32_t sum) {
    return static_cast<uint32_t>(std::min(std::max(static_cast<int32_t>(sum) >> Shift, 0), Limit));
  };
  const uint32_t cg = C * g, cb = C * b, cr = C * r;
  v[0] = limit(D * r + cg + cb);
  v[1] = limit(D * g + cr + cb);
  v[2] = limit(D * b + cr + cg);
}

template <uint32_t Sat>
inline void saturate_all(const Pipe& p, uint32_t (*v)[3], const uint16_t* todo, uint32_t n) {
  for (uint32_t k = 0; k < n; ++k) {
    if constexpr (Sat == kSaturate8) saturate<22, 255>(p, v[todo[k]]);
    if constexpr (Sat == kSaturate14) saturate<16, 16383>(p, v[todo[k]]);
    if constexpr (Sat == kSaturate16) saturate<14, 65535>(p, v[todo[k]]);
  }
}

template <uint32_t Sat>
void pixel_full(const Pipe& p, uint32_t (*v)[3], const uint16_t* todo, uint32_t n) {
  saturate_all<Sat>(p, v, todo, n);
  for (int s = 0; s < p.stages; ++s) {
    const uint8_t *r = p.lut[s][0], *g = p.lut[s][1], *b = p.lut[s][2];
    for (uint32_t k = 0; k < n; ++k) {
      uint32_t* x = v[todo[k]];
      x[0] = ld16(r + 2 * x[0]);
      x[1] = ld16(g + 2 * x[1]);
      x[2] = ld16(b + 2 * x[2]);
    }
  }
}

template <uint32_t Sat>
void pixel_combined(const Pipe& p, uint32_t (*v)[3], const uint16_t* todo, uint32_t n) {
  saturate_all<Sat>(p, v, todo, n);
  const uint8_t *r = p.combined[0], *g = p.combined[1], *b = p.combined[2];
  for (uint32_t k = 0; k < n; ++k) {
    uint32_t* x = v[todo[k]];
    x[0] = ld16(r + 2 * x[0]);
    x[1] = ld16(g + 2 * x[1]);
    x[2] = ld16(b + 2 * x[2]);
  }
}

void pixel_copy(const Pipe&, uint32_t (*)[3], const uint16_t*, uint32_t) {}
void pixel_widen(const Pipe&, uint32_t (*v)[3], const uint16_t* todo, uint32_t n) {
  for (uint32_t k = 0; k < n; ++k)
    for (uint32_t& x : v[todo[k]]) x = ((x & 0xFF) << 8) | x;
}
void pixel_narrow(const Pipe&, uint32_t (*v)[3], const uint16_t* todo, uint32_t n) {
  for (uint32_t k = 0; k < n; ++k)
    for (uint32_t& x : v[todo[k]]) x >>= 8;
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

// One line loop, a chunk of pixels at a time: fetch, decide which pixels the kernel must see,
// run it over those, fill in the rest, store. Cache (8-bit input): the kernel runs once per run of
// equal consecutive input colours. Masked pixels come out as all-zero bytes and leave the cache as
// it was. Without a mask, a repeat that starts a long run (drawings' paper and fills) ends the
// chunk, and the run is then passed kRun pixels at a time by comparing its input bytes with the
// repeated pixel and writing the repeated result.
template <int L, int In16, int Out16, int Masked>
void line(const Pipe& pipe, PixelFn kernel, const uint8_t* in, const uint8_t* mask, uint32_t count,
          uint8_t* out) {
  constexpr bool kCache = !In16;
  constexpr bool kRuns = kCache && !Masked;
  constexpr uint32_t kChunk = 256, kRun = 8, kMinRun = 4;
  constexpr size_t kInStep = kWidth[L] * (In16 ? 2 : 1), kOutStep = kWidth[L] * (Out16 ? 2 : 1);
  enum : uint8_t { kNew, kRepeat, kMasked };
  uint32_t v[kChunk][3];
  uint16_t todo[kChunk];
  uint8_t how[kChunk];
  uint32_t key = 0xff000000u;
  uint32_t last[3] = {0, 0, 0};
  for (uint32_t base = 0; base < count;) {
    const uint32_t limit = count - base < kChunk ? count - base : kChunk;
    uint32_t n = 0, todo_n = 0;
    bool run = false;
    for (; n < limit; ++n) {
      fetch<L, In16>(in, base + n, v[n]);
      if (Masked && masked(mask, base + n)) {
        how[n] = kMasked;
        continue;
      }
      if constexpr (kCache) {
        const uint32_t k = (v[n][0] << 16) | (v[n][1] << 8) | v[n][2];
        if (k == key) {
          if constexpr (kRuns) {
            // Pixels base + n .. + kMinRun - 1 each equal the one before them: all equal pixel
            // base + n - 1 (key equal to the previous one, so it exists).
            const uint8_t* at = in + (base + n) * kInStep;
            if (count - base - n >= kMinRun && std::memcmp(at, at - kInStep, kMinRun * kInStep) == 0) {
              run = true;
              break;
            }
          }
          how[n] = kRepeat;
          continue;
        }
        key = k;
      }
      how[n] = kNew;
      todo[todo_n++] = static_cast<uint16_t>(n);
    }
    kernel(pipe, v, todo, todo_n);
    for (uint32_t i = 0; i < n; ++i) {
      if (how[i] == kNew)
        copy3(last, v[i]);
      else if (how[i] == kRepeat)
        copy3(v[i], last);
      else
        v[i][0] = v[i][1] = v[i][2] = 0;  // with x written as 0, the whole pixel is 0
      store<L, Out16>(out, base + i, v[i]);
    }
    base += n;
    if constexpr (kRuns) {
      if (run) {
        // The run's input pattern is taken before anything of it is written, so a row converted
        // in place stays right; its result is the cached one.
        uint8_t in_run[kRun * kInStep], out_run[kRun * kOutStep];
        for (uint32_t k = 0; k < kRun; ++k) std::memcpy(in_run + k * kInStep, in + base * kInStep, kInStep);
        for (uint32_t k = 0; k < kRun; ++k) store<L, Out16>(out_run, k, last);
        while (count - base >= kRun && std::memcmp(in + base * kInStep, in_run, sizeof in_run) == 0) {
          std::memcpy(out + base * kOutStep, out_run, sizeof out_run);
          base += kRun;
        }
        // The run's last pixels, one at a time.
        while (base < count && std::memcmp(in + base * kInStep, in_run, kInStep) == 0) {
          std::memcpy(out + base * kOutStep, out_run, kOutStep);
          ++base;
        }
      }
    }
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
