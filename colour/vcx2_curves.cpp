// Generators of the preprocessing LUTs: brightness, contrast, colour temperature, RGB balance and
// user curves for the colour object; power curves, splines, user curve and colour tone for the
// monochrome object. All run once per object build, in double precision.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "vcx2_internal.h"

namespace vcx2 {
namespace {

// Integer part toward zero, kept inside the u16 an entry can hold. Every caller's values already
// lie in range for arguments the create calls accept; the limits only keep a conversion defined.
inline uint16_t trunc16(double v) {
  // The negated test also catches NaN, which fails every comparison and would otherwise reach the
  // cast.
  if (!(v > 0)) return 0;
  if (v >= 65535.0) return 65535;
  return static_cast<uint16_t>(v);
}

// Turns a setting into a power: a = 30 gives 1.6, or 1 / 1.6 = 0.625 when the flag is false, and a
// = 0 gives 1 both ways. The callers pass a sign test, so opposite settings use reciprocal powers.
inline double exponent(int32_t a, bool k_when_positive) {
  const double k = 1 + 0.02 * std::abs(a);
  return k_when_positive ? k : 1 / k;
}

}  // namespace

// ---- Colour object ----------------------------------------------------------------------------

void brightness_curve(int32_t a, uint16_t* lut, int32_t count, int32_t max) {
  const double p = exponent(a, a >= 0);
  const double step = 1.0 / (count - 1);
  for (int32_t i = 0; i < count; ++i) {
    // The power acts on the distance from white, so p above 1 shortens it and lightens. With a =
    // 30, count 256 and max 255, i = 128 gives 255 * (127 / 255)^1.6 = 83.6, cut to 83, and the
    // entry becomes 172.
    const double y = max * std::pow((count - 1 - i) * step, p);
    lut[i] = static_cast<uint16_t>(max - static_cast<int32_t>(y));
  }
}

void contrast_curve(int32_t a, int32_t count, int32_t max, uint16_t* lut) {
  const double p = exponent(a, a >= 0);
  const double step = 1.0 / (count - 1);
  // Entries below h follow a power curve rising from black, the others the same curve mirrored
  // from white. With a = 30, count 256 and max 255, entry 64 becomes 42 and entry 191 becomes 212.
  const int32_t h = count / 2;
  for (int32_t i = 0; i < h; ++i) {
    const double x = i * step;
    lut[i] = trunc16(std::pow(x + x, p) * 0.5 * max);
  }
  for (int32_t i = h; i < count; ++i) lut[i] = trunc16(max * (1 - std::pow(2 * (1 - i * step), p) * 0.5));
}

// Daylight white at a temperature, scaled to Y = 1. x is a cubic in 1/T whose coefficients change
// above 7000, and y follows from x; 6500 gives x = 0.3128 and y = 0.3292.
void daylight_xyz(int32_t kelvin, double xyz[3]) {
  const double t = kelvin;
  const double t2 = std::pow(t, 2), t3 = std::pow(t, 3);
  double x;
  if (kelvin <= 7000)
    x = (1e6 / t2) * 2.9678 - (1e9 / t3) * 4.607 + (1e3 / t) * 0.09911 + 0.244063;
  else
    x = (1e6 / t2) * 1.9081 - (1e9 / t3) * 2.0064 + (1e3 / t) * 0.24748 + 0.23704;
  const double y = 2.87 * x - 3 * std::pow(x, 2) - 0.275;
  xyz[0] = x / y;
  xyz[1] = 1;
  xyz[2] = (1 - x - y) / y;
}

void white_xyz_to_srgb(const double xyz[3], double rgb[3]) {
  const double X = xyz[0], Y = xyz[1], Z = xyz[2];
  rgb[0] = 3.2406 * X - 1.5372 * Y - 0.4986 * Z;
  rgb[1] = 1.8758 * Y - 0.9689 * X + 0.0415 * Z;
  rgb[2] = 0.0557 * X - 0.204 * Y + 1.057 * Z;
  // The linear branch also keeps negative components away from pow, which would answer NaN for
  // them. Results above 1 stay as they are, since temperature_curves needs undistorted ratios.
  for (int c = 0; c < 3; ++c)
    rgb[c] = rgb[c] <= 0.0031308 ? 12.92 * rgb[c] : 1.055 * std::pow(rgb[c], 0.4166666666666667) - 0.055;
}

void temperature_curves(int32_t a, int32_t max, int32_t count, uint16_t* r, uint16_t* g, uint16_t* b) {
  // Positive settings lower the temperature: a = 30 gives 5000, 0 gives 6500 and -30 gives 8000.
  const int32_t kelvin =
      static_cast<int32_t>(std::abs(a) * (a >= 0 ? -1500.0 / 30 : 1500.0 / 30) + 6500 + 0.5);
  double target[3], reference[3], xyz[3];
  daylight_xyz(kelvin, xyz);
  white_xyz_to_srgb(xyz, target);
  daylight_xyz(6500, xyz);
  white_xyz_to_srgb(xyz, reference);
  double gain[3];
  // The ratios are taken between encoded values, so they apply directly to LUT values. For a = 0
  // both colours come from the same calculation and each gain is exactly 1.
  for (int c = 0; c < 3; ++c) gain[c] = target[c] / reference[c];
  uint16_t* lut[3] = {r, g, b};
  const double d = static_cast<double>(max) / (count - 1);
  const int32_t q = (3 * count) / 4, l = (3 * max + 3) / 4;
  for (int32_t i = 0; i < q; ++i) {
    const double v = i * d;
    // Below the top quarter the gains are at most about 1.1, so no value passes max.
    for (int c = 0; c < 3; ++c) lut[c][i] = trunc16(std::min(v * gain[c], static_cast<double>(max)));
  }
  for (int32_t i = q; i < count; ++i) {
    const double v = i * d;
    // t runs from about 0 at the start of the top quarter to 1 at max, fading the gain to 1 so
    // that white keeps its level. With max 255, l is 192; a gain of 1.1 at v = 224 has t = 0.508,
    // an effective gain of 1.049 and the entry 235.
    const double t = (v - l) / (max - l);
    for (int c = 0; c < 3; ++c) {
      const int32_t y = static_cast<int32_t>(v * (gain[c] - (gain[c] - 1) * t));
      lut[c][i] = static_cast<uint16_t>(std::clamp(y, 0, max));
    }
  }
}

// Nearly flat in the middle (0.94 * amplitude at x = 0.5) and falling steeply towards both ends,
// where it is slightly negative, about -0.0009 * amplitude, rather than zero.
double balance_bump(double amplitude, double x) {
  x = std::clamp(x, 0.0, 1.0);
  return amplitude * ((1 - std::exp(-7 * x)) - std::exp(-7 * (1 - x)));
}

void balance_curve(int32_t n, int32_t max, int32_t count, uint16_t* lut) {
  double amplitude = 0;
  if (n != 0) {
    const double v = n * 0.00277296777;
    // The bump is proportional to its amplitude, so this yields the amplitude whose bump at 0.09
    // equals v: n = 30 gives v = 0.0832 and amplitude 0.179. Zero is kept out because it would
    // divide 0 by 0.
    amplitude = v * (v / balance_bump(v, 0.09));
  }
  const int32_t samples = count == 256 ? 256 : 1024;
  const double h = 1.0 / (samples - 1), dt = h / 30;
  double t = 0, next = 0;
  // Walks the diagonal in steps of a thirtieth of a sample and shifts each point at right angles
  // to it, to (t - g, t + g). A sample is stored once its abscissa reaches the next grid position.
  // t itself is not clamped, so the abscissa keeps growing past t = 1 until the last sample is
  // stored.
  for (int32_t k = 0; k < samples; t += dt) {
    const double tc = std::clamp(t, 0.0, 1.0);
    const double g = (((1 - std::exp(-7 * tc)) - std::exp(-7 * (1 - tc))) * amplitude) * 0.7071067812;
    if (t - g >= next) {
      const double y = std::clamp(t + g, 0.0, 1.0);
      const auto at = static_cast<int32_t>(static_cast<double>(count - 1) * k / (samples - 1) + 0.5);
      lut[at] = static_cast<uint16_t>(y * max + 0.5);
      next += h;
      ++k;
    }
  }
  // The bump does not vanish at the ends, so black and white are pinned here, before the
  // interpolation below uses them as end points.
  lut[0] = 0;
  lut[count - 1] = static_cast<uint16_t>(max);
  if (count == samples) return;
  // Must round exactly as the index calculation in the walk does, or the interpolation would start
  // from entries that were not written. With count 4096, samples 1 and 2 sit at entries 4 and 8,
  // and entries 5 to 7 are filled between them.
  auto nearest = [&](int32_t j) {
    return static_cast<int32_t>(static_cast<double>(j) * (count - 1) / (samples - 1) + 0.5);
  };
  for (int32_t j = 1; j < samples; ++j) {
    const int32_t a = nearest(j - 1), b = nearest(j);
    const double slope = (static_cast<double>(lut[b]) - lut[a]) / (b - a);
    for (int32_t m = a + 1; m < b; ++m) lut[m] = trunc16(lut[a] + slope * (m - a) + 0.5);
  }
}

void resample_curve(int32_t in_bits, const uint16_t* curve, int32_t out_bits, uint16_t* lut) {
  const int32_t in_max = (1 << in_bits) - 1;
  const int64_t out_max = (int64_t{1} << out_bits) - 1;
  if (curve == nullptr) {
    for (int32_t i = 0; i <= in_max; ++i)
      lut[i] = static_cast<uint16_t>(static_cast<double>(i) * out_max / in_max + 0.5);
    return;
  }
  if (in_bits <= 12) {
    for (int32_t i = 0; i <= in_max; ++i) {
      // Small tables pick the nearest of the 4096 curve points: with 8 input bits, i = 1 reads
      // point 16.
      const auto j = static_cast<int32_t>(static_cast<double>(i) * 4095 / in_max + 0.5);
      lut[i] = static_cast<uint16_t>(static_cast<double>(curve[j]) * out_max / 65535 + 0.5);
    }
    return;
  }
  const int64_t n = int64_t{1} << in_bits;
  for (int32_t k = 0; k < 4095; ++k) {
    // Here the curve is stretched instead. From 13 input bits up, neighbouring points lie at least
    // two entries apart, so b - a is not zero; with 16 bits the first interval covers entries 0 to
    // 15.
    const auto a = static_cast<int64_t>(static_cast<double>(k) * (n - 1) / 4095 + 0.5);
    const auto b = static_cast<int64_t>(static_cast<double>(k + 1) * (n - 1) / 4095 + 0.5);
    const double slope = (static_cast<double>(curve[k + 1]) - curve[k]) / static_cast<double>(b - a);
    for (int64_t m = a; m < b; ++m) {
      const auto v = static_cast<int64_t>(curve[k] + slope * static_cast<double>(m - a));
      // The product of a 16-bit value and a 16-bit maximum needs more than 31 bits.
      lut[m] = static_cast<uint16_t>(static_cast<double>(v * out_max) / 65535 + 0.5);
    }
  }
  // Each interval stops short of its right end, so the last entry has to be set separately.
  lut[n - 1] = static_cast<uint16_t>(static_cast<double>(curve[4095]) * out_max / 65535 + 0.5);
}

// ---- Monochrome object ------------------------------------------------------------------------

namespace {

// entries[i] = f(i / (count - 1)) on the LUT's range, limited to it: the splines may swing a
// little past 0 or 1 between their points, and an entry beyond the range would index past the
// next LUT.
template <typename F>
void fill(const MonoLut& lut, F f) {
  const double top = lut.range - 1.0;
  for (uint32_t i = 0; i < lut.count; ++i) {
    const double t = static_cast<double>(i) / (lut.count - 1);
    // Half is added before the limit is applied, so f = 1 with range 1024 gives 1023.5 and is
    // brought back to 1023.
    const double v = f(t) * top + 0.5;
    lut.entries[i] = static_cast<uint16_t>(v <= 0 ? 0.0 : std::min(v, top));
  }
}

}  // namespace

void mono_brightness_lut(int8_t a, const MonoLut& lut) {
  // The sign test is the reverse of brightness_curve's because the power acts on t itself: a = 30
  // uses 0.625 and lifts 0.5 to 0.648. The colour curve lifts it to 0.670, so the two are not
  // interchangeable.
  const double p = exponent(a, a <= 0);
  fill(lut, [p](double t) { return std::pow(t, p); });
}

void mono_contrast_lut(int8_t a, const MonoLut& lut) {
  const double p = exponent(a, a >= 0);
  fill(lut, [p](double t) {
    return t <= 0.5 ? std::pow(2 * t, p) * 0.5 : (1 - std::pow(2 * (1 - t), p)) * 0.5 + 0.5;
  });
}

void mono_highlight_lut(int8_t a, const MonoLut& lut) {
  const double x[5] = {0, 0.5, 0.75, 0.875, 1};
  const double y[5] = {0, 0.5, 0.75, 0.875 + (a / 30.0) * 0.0625, 1};
  double m[5];
  spline_solve(y, 5, x, m);
  // Moving one knot bends the whole spline, so values up to 0.75 bypass it and stay unchanged.
  // Both branches give 0.75 at the joint, so there is no jump.
  fill(lut, [&](double t) { return t > 0.75 ? spline_eval(t, 5, x, y, m) : t; });
}

void mono_shadow_lut(int8_t a, const MonoLut& lut) {
  const double x[5] = {0, 0.125, 0.25, 0.5, 1};
  const double y[5] = {0, 0.125 + (a / 30.0) * 0.0625, 0.25, 0.5, 1};
  double m[5];
  spline_solve(y, 5, x, m);
  // The mirror case: a = -30 lowers the knot at 0.125 to 0.0625, and values from 0.25 up pass
  // unchanged.
  fill(lut, [&](double t) { return t < 0.25 ? spline_eval(t, 5, x, y, m) : t; });
}

double curve_sample(const vcx2_user_curves* curves, double t) {
  if (curves == nullptr || curves->common == nullptr) return t;
  const uint16_t* c = curves->common;
  const double u = t * 4095;
  const auto j = static_cast<int32_t>(u);
  // At t = 1, j is already the last point, 4095; the limit stops a read beyond it, and the weight
  // u - j is 0 there.
  const int32_t j1 = std::min(j + 1, 4095);
  return c[j] / 65535.0 + (c[j1] / 65535.0 - c[j] / 65535.0) * (u - j);
}

void mono_curve_lut(const MonoLut& lut, const vcx2_user_curves* curves) {
  fill(lut, [curves](double t) { return curve_sample(curves, t); });
}

void lab_to_xyz(double L, double a, double b, double* X, double* Y, double* Z) {
  // Equivalent to asking whether the cube's base exceeds 24/116, where the Lab formula changes
  // from cubic to linear. The test on b does the same for Z.
  if (a > 34.481 - 4.3103 * L)
    *X = std::pow((L + 16) / 116 + a / 500, 3);
  else
    *X = (L / 116 + a / 500) / 7.787;
  *X *= 0.9504;
  *Y = L > 8 ? std::pow((L + 16) / 116, 3) : L / 903.3;
  if (b < 1.7241 * L - 13.79235)
    *Z = std::pow((L + 16) / 116 - b / 200, 3);
  else
    *Z = (L / 116 - b / 200) / 7.787;
  *Z *= 1.0889;
}

void xyz_to_srgb(double X, double Y, double Z, double* R, double* G, double* B) {
  double v[3] = {3.241 * X - 1.5374 * Y - 0.4989 * Z, 1.876 * Y - 0.9692 * X + 0.0416 * Z,
                 0.0556 * X - 0.204 * Y + 1.057 * Z};
  // The coefficients and threshold differ slightly from white_xyz_to_srgb, so sharing one routine
  // would change LUT entries.
  for (double& c : v) c = c <= 0.00304 ? 12.92 * c : 1.055 * std::pow(c, 0.4166666666666667) - 0.055;
  *R = v[0];
  *G = v[1];
  *B = v[2];
}

void mono_tone_luts(int8_t tone_x, int8_t tone_y, const MonoLut& r, const MonoLut& g, const MonoLut& b) {
  const double x = tone_x, y = tone_y;
  const double A = 0.055 * x - 1.5;
  // Both forms give 0.5 at x = 0, so the tint is continuous there. Lightness 53.2 without tint
  // encodes to about 0.498, which leaves the midpoint almost unmoved.
  const double B = (x > 0 ? 0.5 : (A + 4.9375) / 6.875) - 0.0625 * y;
  double X, Y, Z, rgb[3];
  lab_to_xyz(53.2, B - 0.5, A + 1.5, &X, &Y, &Z);
  xyz_to_srgb(X, Y, Z, &rgb[0], &rgb[1], &rgb[2]);
  const MonoLut* luts[3] = {&r, &g, &b};
  const double px[3] = {0, 0.5, 1};
  for (int c = 0; c < 3; ++c) {
    // Fixed end knots keep black and white neutral; the tint enters through the middle knot.
    const double py[3] = {0, rgb[c], 1};
    double m[3];
    spline_solve(py, 3, px, m);
    fill(*luts[c], [&](double t) { return spline_eval(t, 3, px, py, m); });
  }
}

void spline_solve(const double* y, int n, const double* x, double* m) {
  // The work arrays and the access to x[2] limit n to 3 to 8, and the x values must be strictly
  // increasing.
  double h[8], s[8], w[8], q[8];
  for (int i = 0; i + 1 < n; ++i) {
    h[i] = x[i + 1] - x[i];
    s[i] = (y[i + 1] - y[i]) / h[i];
  }
  m[0] = m[n - 1] = 0;
  w[1] = 2 * (x[2] - x[0]);
  q[1] = s[1] - s[0] - h[0] * m[0];
  // Forward elimination of the tridiagonal system for the inner knots; with n = 3 there is one
  // unknown and neither loop runs. Knots 0, 0.55, 1 at 0, 0.5, 1 give q = -0.2, w = 2 and m[1] =
  // -0.1.
  for (int r = 2; r <= n - 2; ++r) {
    const double f = h[r - 1] / w[r - 1];
    w[r] = 2 * (x[r + 1] - x[r - 1]) - f * h[r - 1];
    q[r] = (s[r] - s[r - 1]) - f * q[r - 1];
  }
  m[n - 2] = (q[n - 2] - h[n - 2] * m[n - 1]) / w[n - 2];
  for (int r = n - 3; r >= 1; --r) m[r] = (q[r] - h[r] * m[r + 1]) / w[r];
}

double spline_eval(double t, int n, const double* x, const double* y, const double* m) {
  int lo = 0, hi = n - 1;
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    if (t > x[mid])
      lo = mid + 1;
    else
      hi = mid;
  }
  // The search ends at the first knot not below t, so the interval begins one knot earlier, except
  // at the first knot. In the highlight spline, t = 0.8 ends at knot 3 and uses interval 2.
  const int k = lo == 0 ? 0 : lo - 1;
  const double h = x[k + 1] - x[k], d = t - x[k];
  const double b = (y[k + 1] - y[k]) / h - (2 * m[k] + m[k + 1]) * h;
  return y[k] + d * (b + d * (3 * m[k] + (m[k + 1] - m[k]) * d / h));
}

}  // namespace vcx2
