// Plain, slow reference of the colour and monochrome preprocessing, written from the formulas:
// every curve is evaluated for the one value a pixel needs (the balance walk and the 14/16-bit
// curve resampling, which are defined as whole-table procedures, are run as such and cached), and
// pixels go one at a time with no cache, no combined tables and no kernels.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

#include "vcx2.h"

namespace ref {

// A stage whose setting is zero or null is switched off. The curves are borrowed, so they must
// outlive the call, and each non-null one needs 4096 entries because resample reads up to index
// 4095.
struct ColourArgs {
  vcx2_rgb_balance balance{0, 0, 0};
  bool has_balance = false;
  const uint16_t* curve[4] = {nullptr, nullptr, nullptr, nullptr};  // common, R, G, B
  int saturation = 0, contrast = 0, brightness = 0, temperature = 0;
};

// Drops the fraction towards zero, so callers that want rounding add 0.5 first, which works for
// values that are not negative.
inline int64_t trunc_(double v) { return static_cast<int64_t>(v); }

// ---- Colour curves, one value at a time ----

inline double power(int a, bool k_when_positive) {
  // Only the magnitude of a counts here; the caller passes the sign test. With the test a >= 0, a
  // = 50 gives 2 and a = -50 gives 1/2.
  const double k = 1 + 0.02 * std::abs(a);
  return k_when_positive ? k : 1 / k;
}

inline uint32_t brightness(int a, uint32_t count, uint32_t max, uint32_t i) {
  const double p = power(a, a >= 0), step = 1.0 / (count - 1);
  // The power acts on the distance from white and the truncated part is subtracted, so fractions
  // round the result up. For a = 50, count 256, max 255 and i = 128: 255 x (127/255)^2 = 63.25,
  // cut to 63, gives 192.
  return max - static_cast<uint32_t>(trunc_(max * std::pow((count - 1 - i) * step, p)));
}

inline uint32_t contrast(int a, uint32_t count, uint32_t max, uint32_t i) {
  const double p = power(a, a >= 0), step = 1.0 / (count - 1);
  if (i < count / 2) {
    const double x = i * step;
    return static_cast<uint32_t>(trunc_(std::pow(x + x, p) * 0.5 * max));
  }
  // The upper half mirrors the lower about the centre, but both truncate downwards, so they are
  // not exact complements. For a = 50 at 8 bits, i = 64 gives 32 and i = 191 gives 222, not 223.
  return static_cast<uint32_t>(trunc_(max * (1 - std::pow(2 * (1 - i * step), p) * 0.5)));
}

// Takes the chromaticity of daylight at this temperature, with separate polynomials up to and
// above 7000 K, then goes through XYZ at Y = 1 and linear sRGB to gamma-encoded sRGB.
inline void white_rgb(int kelvin, double rgb[3]) {
  const double T = kelvin;
  const double x =
      kelvin <= 7000
          ? (1e6 / (T * T)) * 2.9678 - (1e9 / (T * T * T)) * 4.607 + (1e3 / T) * 0.09911 + 0.244063
          : (1e6 / (T * T)) * 1.9081 - (1e9 / (T * T * T)) * 2.0064 + (1e3 / T) * 0.24748 + 0.23704;
  const double y = 2.87 * x - 3 * x * x - 0.275;
  const double X = x / y, Y = 1, Z = (1 - x - y) / y;
  const double lin[3] = {3.2406 * X - 1.5372 * Y - 0.4986 * Z, 1.8758 * Y - 0.9689 * X + 0.0415 * Z,
                         0.0557 * X - 0.204 * Y + 1.057 * Z};
  for (int c = 0; c < 3; ++c)
    rgb[c] = lin[c] <= 0.0031308 ? 12.92 * lin[c] : 1.055 * std::pow(lin[c], 1 / 2.4) - 0.055;
}

// The gain is a ratio to the 6500 K white, so a = 0 gives exactly 1 in each channel. Positive a
// lowers the temperature: a = 10 compares 6000 K with 6500 K.
inline double temperature_gain(int a, int c) {
  const int kelvin = 6500 - 50 * a;
  double t[3], r[3];
  white_rgb(kelvin, t);
  white_rgb(6500, r);
  return t[c] / r[c];
}

inline uint32_t temperature(int a, uint32_t count, uint32_t max, int c, uint32_t i) {
  const double g = temperature_gain(a, c), d = static_cast<double>(max) / (count - 1), v = i * d;
  if (i < 3 * count / 4) return static_cast<uint32_t>(trunc_(v * g));
  // From three quarters of the range upwards the gain fades linearly from g to 1, so full scale
  // stays at full scale. With max 255, l is 192. A gain above 1 can overshoot on the way, hence
  // the limit.
  const double l = (3 * max + 3) / 4;
  const double t = (v - l) / (max - l);
  return static_cast<uint32_t>(std::min<int64_t>(trunc_(v * (g - (g - 1) * t)), max));
}

// The balance walk produces a whole table.
inline const std::vector<uint16_t>& balance_table(int n, uint32_t count, uint32_t max) {
  // The walk is costly and pixels ask for the same few tables again and again. Inserting into a
  // std::map does not move its elements, so references returned earlier stay valid.
  static std::map<std::tuple<int, uint32_t, uint32_t>, std::vector<uint16_t>> cache;
  auto& lut = cache[{n, count, max}];
  // The lookup above creates an empty vector for a new key, so an empty table means it has still
  // to be built.
  if (!lut.empty()) return lut;
  lut.assign(count, 0);
  // The offset from the diagonal at position x, proportional to A. Limiting x keeps the offset
  // constant beyond the ends, so the walk can run past t = 1 and still reach its last node.
  auto bump = [](double A, double x) {
    x = std::min(1.0, std::max(0.0, x));
    return A * ((1 - std::exp(-7 * x)) - std::exp(-7 * (1 - x)));
  };
  double A = 0;
  if (n != 0) {
    const double v = n * 0.00277296777;
    // As bump is proportional to its first argument, this A makes the offset at 0.09 equal v. For
    // n = 0 the quotient would be 0 / 0, so A stays 0 and the curve is the diagonal.
    A = v * (v / bump(v, 0.09));
  }
  const uint32_t N = count == 256 ? 256 : 1024;
  const double h = 1.0 / (N - 1), dt = h / 30;
  double t = 0, P = 0;
  uint32_t k = 0;
  // Walks along the diagonal in steps of a thirtieth of a node spacing. Each point is moved at
  // right angles to it by the bump, 0.7071 being 1 / sqrt 2, which gives the curve point (t - g, t
  // + g). The first point at or beyond node P supplies that node's output, so positive n raises
  // the curve.
  while (k < N) {
    const double g = bump(A, t) * 0.7071067812;
    if (t - g >= P) {
      const double y = std::min(1.0, std::max(0.0, t + g));
      lut[trunc_((count - 1.0) * k / (N - 1) + 0.5)] = static_cast<uint16_t>(trunc_(y * max + 0.5));
      P += h;
      ++k;
    }
    t += dt;
  }
  // The bump is not quite zero at its ends, so both are pinned. This comes before the gaps are
  // filled, because the first and last gaps interpolate towards these values.
  lut[0] = 0;
  lut[count - 1] = static_cast<uint16_t>(max);
  if (count != N)
    for (uint32_t j = 1; j < N; ++j) {
      // The same rounding as in the walk, so a and b fall on entries it has written. With 16384
      // entries the first gap has a = 0 and b = 16, and entries 1 to 15 are interpolated.
      const int64_t a = trunc_((j - 1.0) * (count - 1) / (N - 1) + 0.5),
                    b = trunc_(j * (count - 1.0) / (N - 1) + 0.5);
      for (int64_t m = a + 1; m < b; ++m)
        lut[m] = static_cast<uint16_t>(
            trunc_(lut[a] + (static_cast<double>(lut[b]) - lut[a]) / (b - a) * (m - a) + 0.5));
    }
  return lut;
}

inline uint32_t resample(int in_bits, const uint16_t* curve, int out_bits, uint32_t i) {
  const double in_max = std::ldexp(1.0, in_bits) - 1, out_max = std::ldexp(1.0, out_bits) - 1;
  // Without a curve only the depth changes. The per-channel stage relies on this: when just G has
  // a curve, R and B still pass through here and reach the same depth.
  if (curve == nullptr) return static_cast<uint32_t>(trunc_(i * out_max / in_max + 0.5));
  // Shallow inputs take the nearest curve entry without interpolating: 8-bit 128 lands at 2055.53
  // and reads entry 2056.
  if (in_bits <= 12)
    return static_cast<uint32_t>(trunc_(curve[trunc_(i * 4095 / in_max + 0.5)] * out_max / 65535 + 0.5));
  const double n = in_max + 1;
  // The intervals below include their start but not their end, so the last input belongs to none
  // of them and takes the last entry directly.
  if (i == n - 1) return static_cast<uint32_t>(trunc_(curve[4095] * out_max / 65535 + 0.5));
  for (int k = 0; k < 4095; ++k) {
    const int64_t a = trunc_(k * (n - 1) / 4095 + 0.5), b = trunc_((k + 1) * (n - 1) / 4095 + 0.5);
    if (i < a || i >= b) continue;
    // The interpolated value is truncated to a whole 16-bit number before it is rescaled with
    // rounding; merging the two steps could change results by one.
    const int64_t v = trunc_(curve[k] + (static_cast<double>(curve[k + 1]) - curve[k]) / (b - a) * (i - a));
    return static_cast<uint32_t>(trunc_(static_cast<double>(v) * out_max / 65535 + 0.5));
  }
  return 0;
}

// ---- Colour pipeline ----

struct Counts {
  uint32_t input, output, working;
};
// Bit 0 selects 16-bit input and bit 1 16-bit output; either one brings in 14-bit working depth.
// Bits 2 and 3 matter only for 8 bits in and out, where either raises the working depth from 8 to
// 14 bits.
inline Counts counts(uint32_t flags) {
  if (flags & 1) return (flags & 2) ? Counts{65536, 65536, 16384} : Counts{65536, 256, 16384};
  if (flags & 2) return {256, 65536, 16384};
  if (flags & 12) return {256, 256, 16384};
  return {256, 256, 256};
}

// The stage numbers are the processing order: saturation, brightness, contrast, temperature,
// balance, common curve, channel curves. A stage that is off must report so, since the first and
// last active ones carry the depth conversion.
inline bool stage_on(const ColourArgs& a, int k) {
  switch (k) {
    case 1:
      return a.saturation != 0;
    case 2:
      return a.brightness != 0;
    case 3:
      return a.contrast != 0;
    case 4:
      return a.temperature != 0;
    case 5:
      return a.has_balance && (a.balance.r || a.balance.g || a.balance.b);
    case 6:
      return a.curve[0] != nullptr;
    default:
      return a.curve[1] || a.curve[2] || a.curve[3];
  }
}

inline void saturation_terms(int sat, double inmax, double outmax, int32_t* D, int32_t* C) {
  const double s = sat >= 0 ? 1 + 0.01 * sat : 1 / (1 - 0.01 * sat);
  // The fixed-point scale that takes inmax to outmax, to be undone by the shift in colour_pixel. D
  // + 2C comes to this scale whatever the saturation, so greys keep their level; its fraction is
  // rounded up so that white still reaches outmax after the shift drops bits.
  const double d = ((1073741824.0 / (outmax + 1)) / inmax) * outmax;
  *C = static_cast<int32_t>(trunc_(((1 - s) * 0.5) * d + 0.5));
  *D = static_cast<int32_t>(trunc_(d + 1)) - 2 * *C;
}

// One pixel (R, G, B at input depth) to output depth.
inline void colour_pixel(const ColourArgs& a, uint32_t flags, uint32_t v[3]) {
  const Counts n = counts(flags);
  int first = 0, last = 0;
  for (int k = 1; k <= 7; ++k)
    if (stage_on(a, k)) {
      if (!first) first = k;
      last = k;
    }
  // With no stage to change the depth it is done directly: 16 to 8 bits keeps the high byte, and 8
  // to 16 multiplies by 257, so 255 becomes 65535.
  if (first == 0) {
    for (int c = 0; c < 3; ++c) {
      if (n.input == 65536 && n.output == 256) v[c] >>= 8;
      if (n.input == 256 && n.output == 65536) v[c] *= 257;
    }
    return;
  }
  for (int k = 1; k <= 7; ++k) {
    if (!stage_on(a, k)) continue;
    // The first active stage reads input depth, the last writes output depth, and those between
    // use working depth. With flags 1, brightness and contrast, brightness goes from 65536 levels
    // to 16384 and contrast from there to 256; a lone stage goes straight from 65536 to 256.
    const uint32_t count = k == first ? n.input : n.working;
    const uint32_t max = (k == last ? n.output : n.working) - 1;
    if (k == 1) {
      int32_t D, C;
      saturation_terms(a.saturation, n.input - 1, max, &D, &C);
      // Must match the 2^30 / (max + 1) in saturation_terms: 2^22 for 255, 2^14 for 65535 and 2^16
      // for 16383.
      const int shift = max == 255 ? 22 : max == 65535 ? 14 : 16;
      // A copy, because each result mixes all three original channels while v is being
      // overwritten.
      const int64_t in[3] = {v[0], v[1], v[2]};
      for (int c = 0; c < 3; ++c) {
        const int64_t s =
            (int64_t{D} * in[c] + int64_t{C} * in[(c + 1) % 3] + int64_t{C} * in[(c + 2) % 3]) >> shift;
        v[c] = static_cast<uint32_t>(std::clamp<int64_t>(s, 0, max));
      }
      continue;
    }
    const int in_bits = count == 256 ? 8 : count == 65536 ? 16 : 14;
    const int out_bits = max == 255 ? 8 : max == 65535 ? 16 : 14;
    const int16_t bal[3] = {a.balance.r, a.balance.g, a.balance.b};
    for (int c = 0; c < 3; ++c) {
      switch (k) {
        case 2:
          v[c] = brightness(a.brightness, count, max, v[c]);
          break;
        case 3:
          v[c] = contrast(a.contrast, count, max, v[c]);
          break;
        case 4:
          v[c] = temperature(a.temperature, count, max, c, v[c]);
          break;
        case 5:
          v[c] = balance_table(bal[c], count, max)[v[c]];
          break;
        case 6:
          v[c] = resample(in_bits, a.curve[0], out_bits, v[c]);
          break;
        default:
          v[c] = resample(in_bits, a.curve[1 + c], out_bits, v[c]);
      }
    }
  }
}

// Component positions of R, G and B by layout: RGB, BGR, BGR with a fourth component behind, RGB
// with one in front. kWidth holds the components per pixel.
constexpr int kRgbAt[4][3] = {{0, 1, 2}, {2, 1, 0}, {2, 1, 0}, {1, 2, 3}};
constexpr int kWidth[4] = {3, 3, 4, 4};

// Wide samples are stored low byte first, whatever the byte order of the host.
inline uint32_t get(const uint8_t* p, bool wide) { return wide ? uint32_t(p[0] | (p[1] << 8)) : p[0]; }
inline void put(uint8_t* p, bool wide, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  if (wide) p[1] = static_cast<uint8_t>(v >> 8);
}

inline std::vector<uint8_t> colour_row(const ColourArgs& a, uint32_t flags, int layout, const uint8_t* mask,
                                       const std::vector<uint8_t>& in, uint32_t count) {
  const int L = layout > 3 ? 3 : layout;
  const bool in16 = flags & 1, out16 = flags & 2;
  const size_t ib = in16 ? 2 : 1, ob = out16 ? 2 : 1;
  std::vector<uint8_t> out(count * kWidth[L] * ob, 0);
  for (uint32_t i = 0; i < count; ++i) {
    // A set mask bit, highest bit first, skips the pixel and leaves its output zero; pixel 10 is
    // tested by 0x20 in byte 1. The fourth component of wide layouts also stays zero.
    if (mask && (mask[i / 8] & (0x80 >> (i % 8)))) continue;
    uint32_t v[3];
    for (int c = 0; c < 3; ++c) v[c] = get(&in[(i * kWidth[L] + kRgbAt[L][c]) * ib], in16);
    colour_pixel(a, flags, v);
    for (int c = 0; c < 3; ++c) put(&out[(i * kWidth[L] + kRgbAt[L][c]) * ob], out16, v[c]);
  }
  return out;
}

// ---- Monochrome ----

struct MonoArgs {
  int tone_x = 0, tone_y = 0, contrast = 0, brightness = 0, highlight = 0, shadow = 0;
  const uint16_t* common = nullptr;
};

// Natural cubic spline through n points (n at most 8): m receives the second derivatives divided
// by 6. The whole n x n system, the two natural ends as rows of their own, is solved by Gauss-Jordan
// elimination with partial pivoting, not by the library's tridiagonal sweep, so a slip in that
// sweep shows.
inline void spline(const double* x, const double* y, int n, double* m) {
  double a[8][9] = {};  // row i: coefficients of m_0 .. m_(n-1), then the right-hand side
  // The first and last rows say m = 0, which is the natural end condition. The x values must rise
  // strictly, since the rows between divide by their differences.
  a[0][0] = 1;
  a[n - 1][n - 1] = 1;
  for (int i = 1; i + 1 < n; ++i) {
    const double h0 = x[i] - x[i - 1], h1 = x[i + 1] - x[i];
    a[i][i - 1] = h0;
    a[i][i] = 2 * (h0 + h1);
    a[i][i + 1] = h1;
    a[i][n] = (y[i + 1] - y[i]) / h1 - (y[i] - y[i - 1]) / h0;
  }
  for (int c = 0; c < n; ++c) {
    int pivot = c;
    for (int r = c + 1; r < n; ++r)
      if (std::abs(a[r][c]) > std::abs(a[pivot][c])) pivot = r;
    std::swap(a[c], a[pivot]);
    // Rows above the pivot are cleared as well as those below, so only the diagonal remains and
    // each unknown is one division at the end.
    for (int r = 0; r < n; ++r) {
      if (r == c || a[r][c] == 0) continue;
      const double f = a[r][c] / a[c][c];
      for (int k = c; k <= n; ++k) a[r][k] -= f * a[c][k];
    }
  }
  for (int i = 0; i < n; ++i) m[i] = a[i][n] / a[i][i];
}

// The segment is found by a plain walk and the cubic summed term by term, apart from the
// library's search and nested form, so a slip in either shows.
inline double spline_at(const double* x, const double* y, const double* m, int n, double t) {
  // Stops at segment n - 2 at the latest, so t at or beyond the last point uses the last segment.
  // A t exactly on an inner point belongs to the segment on its left.
  int k = 0;
  while (k + 2 < n && t > x[k + 1]) ++k;
  const double h = x[k + 1] - x[k], d = t - x[k];
  const double b = (y[k + 1] - y[k]) / h - (2 * m[k] + m[k + 1]) * h;
  const double c = 3 * m[k], e = (m[k + 1] - m[k]) / h;
  return y[k] + b * d + c * d * d + e * d * d * d;
}

inline double tone_value(int x, int y, int c) {
  const double A = 0.055 * x - 1.5;
  // Tone (0, 0) gives A = -1.5 and B = 3.4375 / 6.875 = 0.5, so a and b are both 0, a neutral
  // grey. Positive x moves only b, while negative x moves both.
  const double B = (x > 0 ? 0.5 : (A + 4.9375) / 6.875) - 0.0625 * y;
  const double L = 53.2, a = B - 0.5, b = A + 1.5;
  // CIE Lab to XYZ at the fixed lightness 53.2. The limits for a and b are the usual switch
  // between cube and straight line at 24/116, solved for a and for b.
  double X = a > 34.481 - 4.3103 * L ? std::pow((L + 16) / 116 + a / 500, 3) : (L / 116 + a / 500) / 7.787;
  X *= 0.9504;
  const double Y = L > 8 ? std::pow((L + 16) / 116, 3) : L / 903.3;
  double Z = b < 1.7241 * L - 13.79235 ? std::pow((L + 16) / 116 - b / 200, 3) : (L / 116 - b / 200) / 7.787;
  Z *= 1.0889;
  const double lin[3] = {3.241 * X - 1.5374 * Y - 0.4989 * Z, 1.876 * Y - 0.9692 * X + 0.0416 * Z,
                         0.0556 * X - 0.204 * Y + 1.057 * Z};
  const double v = lin[c];
  return v <= 0.00304 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
}

// Entry i of a LUT of `count` entries for the function f.
template <typename F>
inline uint32_t entry(uint32_t count, uint32_t i, F f) {
  const double t = static_cast<double>(i) / (count - 1);
  // Rounds to the nearest level of the same grid. f has to stay within 0..1, because the next step
  // takes the result as its index.
  return static_cast<uint32_t>(trunc_(f(t) * (count - 1) + 0.5));
}

// Gray index of the result channel c (0..2), or of the one-component result when c is -1.
inline uint32_t mono_value(const MonoArgs& a, uint32_t count, uint32_t g, int c) {
  // Each active step rounds to a table index before the next one reads it, so neither the order
  // nor the intermediate rounding can change without changing results.
  uint32_t v = g;
  if (a.brightness) {
    // The sign test is the reverse of the colour one because the power acts on t itself, not on
    // the distance from white. For a = 50 the exponent is 1/2, and gray 256 of 1024 becomes 512.
    const double p = power(a.brightness, a.brightness <= 0);
    v = entry(count, v, [&](double t) { return std::pow(t, p); });
  }
  if (a.contrast) {
    const double p = power(a.contrast, a.contrast >= 0);
    v = entry(count, v, [&](double t) {
      return t <= 0.5 ? std::pow(2 * t, p) * 0.5 : (1 - std::pow(2 * (1 - t), p)) * 0.5 + 0.5;
    });
  }
  if (a.highlight) {
    // Only the point at 0.875 moves, by 0.0625 for a setting of 30, up to 0.9375. The spline is
    // used just above 0.75, where it meets the unchanged diagonal.
    const double x[5] = {0, 0.5, 0.75, 0.875, 1},
                 y[5] = {0, 0.5, 0.75, 0.875 + a.highlight / 30.0 * 0.0625, 1};
    double m[5];
    spline(x, y, 5, m);
    v = entry(count, v, [&](double t) { return t > 0.75 ? spline_at(x, y, m, 5, t) : t; });
  }
  if (a.shadow) {
    // The counterpart at the dark end: a setting of 30 lifts 0.125 to 0.1875, and grays from 0.25
    // upwards are unchanged.
    const double x[5] = {0, 0.125, 0.25, 0.5, 1}, y[5] = {0, 0.125 + a.shadow / 30.0 * 0.0625, 0.25, 0.5, 1};
    double m[5];
    spline(x, y, 5, m);
    v = entry(count, v, [&](double t) { return t < 0.25 ? spline_at(x, y, m, 5, t) : t; });
  }
  if (a.common) {
    v = entry(count, v, [&](double t) {
      const double u = t * 4095;
      // At t = 1, j is already 4095, so the upper neighbour is held there to stay inside the 4096
      // entries.
      const int j = static_cast<int>(u), j1 = std::min(j + 1, 4095);
      return a.common[j] / 65535.0 + (a.common[j1] / 65535.0 - a.common[j] / 65535.0) * (u - j);
    });
  }
  // One-component results carry no tone. Tone (0, 0) is skipped, not computed, because its
  // midpoint comes out near 0.498 and would shift the grays slightly.
  if (c >= 0 && (a.tone_x || a.tone_y)) {
    const double x[3] = {0, 0.5, 1}, y[3] = {0, tone_value(a.tone_x, a.tone_y, c), 1};
    double m[3];
    spline(x, y, 3, m);
    v = entry(count, v, [&](double t) { return spline_at(x, y, m, 3, t); });
  }
  return v;
}

inline uint32_t mono_gray(uint32_t flags, const uint32_t rgb[3]) {
  const uint32_t R = rgb[0], G = rgb[1], B = rgb[2];
  // Weights of about 0.3, 0.6 and 0.1, scaled so that white gives the top gray index: 16383 with
  // bit 2 set, otherwise 1023. The 8-bit sums are rounded, the 16-bit ones truncated, and all fit
  // in 32 bits.
  if (!(flags & 1))
    return (flags & 4) ? (315787 * R + 631575 * G + 105262 * B + 8192) >> 14
                       : (19719 * R + 39437 * G + 6573 * B + 8192) >> 14;
  return (4915 * R + 9831 * G + 1638 * B) >> ((flags & 4) ? 16 : 20);
}

inline uint32_t mono_scale(uint32_t flags, uint32_t r) {
  // Widening to 16 bits repeats the top bits at the bottom so that full scale is reached: 16383
  // gives 65532 | 3 = 65535. Narrowing to 8 bits just drops the low bits.
  if (flags & 4) return (flags & 2) ? (((r >> 12) | (r << 2)) & 0xFFFF) : r >> 6;
  return (flags & 2) ? (((r >> 4) | (r << 6)) & 0xFFFF) : r >> 2;
}

// A row through the monochrome object for pixel type `type`; `out` holds what the output buffer
// held before (the x component of 4-component layouts is never written).
inline void mono_row(const MonoArgs& a, uint32_t flags, uint32_t type, const std::vector<uint8_t>& in,
                     uint32_t count, std::vector<uint8_t>& out) {
  // Types 10 to 13 read layouts 0 to 3 and write one component per pixel. Types 0 to 3 write the
  // layout they read, and other types are treated as layout 0.
  const bool one = type >= 10 && type <= 13;
  const int L = type <= 3 ? static_cast<int>(type) : one ? static_cast<int>(type - 10) : 0;
  const bool in16 = flags & 1, out16 = flags & 2;
  const size_t ib = in16 ? 2 : 1, ob = out16 ? 2 : 1;
  const uint32_t n = (flags & 4) ? 16384 : 1024;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t rgb[3];
    for (int c = 0; c < 3; ++c) rgb[c] = get(&in[(i * kWidth[L] + kRgbAt[L][c]) * ib], in16);
    const uint32_t g = mono_gray(flags, rgb);
    if (one) {
      uint32_t v = mono_scale(flags, mono_value(a, n, g, -1));
      // Inversion applies only to one-component output and comes after scaling, so it is a
      // complement at the output depth.
      if (flags & 0x10) v = ~v & (out16 ? 0xFFFF : 0xFF);
      put(&out[i * ob], out16, v);
    } else {
      for (int c = 0; c < 3; ++c)
        put(&out[(i * kWidth[L] + kRgbAt[L][c]) * ob], out16, mono_scale(flags, mono_value(a, n, g, c)));
    }
  }
}

}  // namespace ref
