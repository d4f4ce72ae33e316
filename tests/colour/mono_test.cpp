// Monochrome preprocessing: sizes, refusals, the head, worked examples of gray, stores and pixel
// types, the gray cache across calls, the curves, and rows against the plain reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "colourbuild.h"
#include "preproc_reference.h"
#include "vcx2.h"
#include "vcx2_internal.h"

namespace {

// Holds one object inside a byte buffer, starting `shift` bytes in so that tests can place it at
// odd addresses. The pointer from `get` is good only while `memory` is not reallocated. `head`
// copies the struct out with memcpy because the object may be misaligned for direct field access.
// After a refused create, `size` is 0 and `memory` is empty, so neither may be called.
struct Mono {
  std::vector<uint8_t> memory;
  uint32_t size = 0;
  size_t shift = 0;
  vcx2_preproc_mono* get() { return reinterpret_cast<vcx2_preproc_mono*>(memory.data() + shift); }
  vcx2_preproc_mono head() {
    vcx2_preproc_mono h;
    std::memcpy(&h, memory.data() + shift, sizeof h);
    return h;
  }
};

// Calls the create function twice with the same arguments: first with a null output to learn the
// size, then to build at `shift`. Both calls must return the same number. A size of 0 is handed
// back as it is, for the caller to check. `curves` dies when this returns, so the object can be
// used later only because its tables are filled during the build.
Mono make(const ref::MonoArgs& a, uint32_t flags, size_t shift = 0, int8_t reserved = 0) {
  const vcx2_user_curves curves{a.common, nullptr, nullptr, nullptr};
  const auto c = [](int v) { return static_cast<int8_t>(v); };
  Mono m;
  m.shift = shift;
  m.size =
      vcx2_create_preproc_mono(c(a.tone_x), c(a.tone_y), reserved, c(a.contrast), c(a.brightness),
                               c(a.highlight), c(a.shadow), a.common ? &curves : nullptr, flags, nullptr);
  if (m.size == 0) return m;
  // The 16 extra bytes make room for the shift and leave a guard after the object. The 0xAA fill
  // lets a test tell bytes the build wrote from bytes it left alone.
  m.memory.assign(m.size + 16, 0xAA);
  EXPECT_EQ(vcx2_create_preproc_mono(c(a.tone_x), c(a.tone_y), reserved, c(a.contrast), c(a.brightness),
                                     c(a.highlight), c(a.shadow), a.common ? &curves : nullptr, flags,
                                     m.memory.data() + shift),
            m.size);
  return m;
}

// The argument order here is brightness, contrast, highlight, shadow, tone x, tone y, which is not
// the order of the create call; `make` does the reordering. The common curve has no parameter and
// is set on the result by callers that want one.
ref::MonoArgs margs(int bri, int con = 0, int hi = 0, int sh = 0, int tx = 0, int ty = 0) {
  ref::MonoArgs a;
  a.brightness = bri, a.contrast = con, a.highlight = hi, a.shadow = sh, a.tone_x = tx, a.tone_y = ty;
  return a;
}

// The static vector lives until the program ends, so the raw `data()` pointers that tests store in
// `MonoArgs::common` never dangle.
const std::vector<uint16_t>& curve() {
  static const auto c = colourbuild::s_curve(0.5);
  return c;
}

// The sizes follow 132 + 7 for the head, plus 2 x entries + 7 for each LUT in use. That is 2 x
// 1024 + 7 = 2055 at 10 bits and 2 x 16384 + 7 = 32775 at 14 bits. A zero parameter adds no LUT,
// while tone adds three as soon as either of its two values is set.
TEST(MonoSize, HeadAndFormula) {
  EXPECT_EQ(sizeof(vcx2_preproc_mono), 132u);
  ref::MonoArgs with_curve = margs(3);
  with_curve.common = curve().data();
  struct Case {
    const char* what;
    ref::MonoArgs a;
    uint32_t flags, size;
  } cases[] = {
      {"nothing", margs(0), 0, 139},
      {"nothing, 14-bit", margs(0), 4, 139},
      {"brightness and contrast: 2 x (2048 + 7)", margs(5, -5), 0, 139 + 2 * 2055},
      {"tone: three LUTs", margs(0, 0, 0, 0, 0, 16), 0, 139 + 3 * 2055},
      {"everything, 14-bit: 8 LUTs of 32768 + 7",
       [] {
         ref::MonoArgs a = margs(1, 2, 3, 4, 5, 6);
         a.common = curve().data();
         return a;
       }(),
       4, 139 + 8 * 32775},
      {"curve and brightness", with_curve, 0x1F, 139 + 2 * 32775},
  };
  for (const auto& c : cases) EXPECT_EQ(make(c.a, c.flags).size, c.size) << c.what;
  // Only the common curve counts.
  const vcx2_user_curves r_only{nullptr, curve().data(), nullptr, nullptr};
  EXPECT_EQ(vcx2_create_preproc_mono(0, 0, 0, 0, 0, 0, 0, &r_only, 0, nullptr), 139u);
}

// Each case puts one parameter a single step past its limit and leaves the others at 0, so a
// failure points at one range check. The sizing call and the building call must both refuse.
TEST(MonoCreate, RefusesValuesOutsideTheirRanges) {
  struct Case {
    const char* what;
    int tx, ty, con, bri, hi, sh;
  } cases[] = {{"tone x 101", 101, 0, 0, 0, 0, 0},  {"tone x -101", -101, 0, 0, 0, 0, 0},
               {"tone y 41", 0, 41, 0, 0, 0, 0},    {"tone y -41", 0, -41, 0, 0, 0, 0},
               {"contrast 31", 0, 0, 31, 0, 0, 0},  {"brightness -31", 0, 0, 0, -31, 0, 0},
               {"highlight 31", 0, 0, 0, 0, 31, 0}, {"shadow -31", 0, 0, 0, 0, 0, -31}};
  for (const auto& c : cases) {
    std::vector<uint8_t> out(256, 0xAA);
    const auto v = [](int x) { return static_cast<int8_t>(x); };
    EXPECT_EQ(vcx2_create_preproc_mono(v(c.tx), v(c.ty), 0, v(c.con), v(c.bri), v(c.hi), v(c.sh), nullptr, 0,
                                       nullptr),
              0u)
        << c.what;
    EXPECT_EQ(vcx2_create_preproc_mono(v(c.tx), v(c.ty), 0, v(c.con), v(c.bri), v(c.hi), v(c.sh), nullptr, 0,
                                       out.data()),
              0u)
        << c.what;
    // All 256 bytes must still hold the fill, so a refusal has to come before anything is written,
    // the head included.
    EXPECT_EQ(std::count(out.begin(), out.end(), 0xAA), 256) << c.what;
  }
  // The limits are accepted, and `reserved` takes any value.
  EXPECT_NE(vcx2_create_preproc_mono(-100, 40, 127, 30, -30, 30, -30, nullptr, 0, nullptr), 0u);
  Mono m = make(margs(0), 0, 0, 127);
  EXPECT_EQ(m.head().reserved, 127);
}

TEST(MonoCreate, HeadAfterBuild) {
  // The shift of 3 puts the object at an odd address. This shows that the tables are aligned by
  // their real address and not merely by their offset in the object.
  Mono m = make(margs(5, 0, 0, 0, 0, 16), 0x1F, 3);
  const vcx2_preproc_mono h = m.head();
  EXPECT_EQ(h.flags, 0x17u) << "bit 3 cleared";
  EXPECT_EQ(vcx2_get_preproc_mono_flags(m.get()), 0x17u);
  EXPECT_EQ(h.channels, 3);
  EXPECT_EQ(h.type, 0u);
  EXPECT_EQ(h.cache_valid, 0u);
  EXPECT_EQ(h.brightness, 5);
  EXPECT_EQ(h.tone_y, 16);
  // A parameter of 0 gets no table, and the offset 0 marks that.
  EXPECT_EQ(h.contrast_lut.entries, 0u);
  // `entries` is a byte offset from the start of the object, so alignment has to be checked on the
  // sum. With a base that leaves 3 modulo 8, a correct offset leaves 5.
  const uintptr_t base = reinterpret_cast<uintptr_t>(m.memory.data() + 3);
  for (const vcx2_lut* l : {&h.brightness_lut, &h.tone_lut[0], &h.tone_lut[1], &h.tone_lut[2]}) {
    EXPECT_EQ((base + l->entries) % 8, 0u);
    EXPECT_EQ(l->count, 16384);
    EXPECT_EQ(l->range, 16384);
  }
  // The three tone tables lie back to back: 16384 entries of 2 bytes are 32768, a multiple of 8,
  // so the next table is aligned without padding.
  EXPECT_EQ(h.tone_lut[1].entries, h.tone_lut[0].entries + 32768);
  EXPECT_EQ(h.fetch, 3u) << "RGB, 16-bit, 14-bit";
  EXPECT_EQ(h.place, 1u) << "RGB, 16-bit";
  EXPECT_EQ(h.store, 3u) << "three components, 14-bit, 16-bit";
  // The second call zeroed its whole size: the bytes past the tables are 0, not the 0xAA fill.
  EXPECT_EQ(m.memory[3 + m.size - 1], 0);
  // Index 3 + size is the first guard byte after the object, so a build that ran over its reported
  // size would show here.
  EXPECT_EQ(m.memory[3 + m.size], 0xAA);
}

// Sets the format, then converts all of `in` in one call. Setting the format also clears the gray
// cache, so every run starts cold even on an object used before. The output starts as `fill`,
// which makes bytes the transform leaves alone visible.
std::vector<uint8_t> run(Mono& m, uint32_t type, const std::vector<uint8_t>& in, size_t out_bytes,
                         uint8_t fill = 0xEE) {
  vcx2_set_preproc_mono_format(m.get(), type);
  std::vector<uint8_t> out(out_bytes, fill);
  // Types 2, 3, 12 and 13 have four components per pixel and the rest three. With 16-bit input, 6
  // bytes of a three-component type are therefore 6 / (3 x 2) = 1 pixel.
  const size_t width = (type % 10 >= 2 && type % 10 <= 3) ? 4 : 3;
  const uint32_t in_bytes = (m.head().flags & 1) ? 2 : 1;
  EXPECT_EQ(vcx_xform_preproc3_mono(m.get(), in.data(), static_cast<uint32_t>(in.size() / (width * in_bytes)),
                                    out.data()),
            1);
  return out;
}

TEST(MonoPixel, WorkedExamples) {
  Mono m8 = make(margs(0), 0), m16 = make(margs(0), 2);
  EXPECT_EQ(run(m8, 0, {255, 255, 255}, 3), (std::vector<uint8_t>{255, 255, 255})) << "gray 1023";
  // White must reach the full 16-bit value. 1023 << 6 alone is 0xFFC0, and ORing in 1023 >> 4 = 63
  // fills the low six bits to give 0xFFFF.
  EXPECT_EQ(run(m16, 0, {255, 255, 255}, 6), (std::vector<uint8_t>(6, 0xFF)));
  // (0, 255, 0): gray (39437 x 255 + 8192) >> 14 = 614; 8-bit 614 >> 2 = 153; 16-bit
  // (614 >> 4) | (614 << 6) = 0x99A6.
  EXPECT_EQ(run(m8, 0, {0, 255, 0}, 3), (std::vector<uint8_t>{153, 153, 153}));
  // Type 10 writes one component per pixel, so a 16-bit pixel is two bytes, with the low byte of
  // 0x99A6 first.
  EXPECT_EQ(run(m16, 10, {0, 255, 0}, 2), (std::vector<uint8_t>{0xA6, 0x99}));
  // 16-bit white with 14-bit LUTs: gray 16383, 16-bit output 0xFFFF.
  Mono w = make(margs(0), 7);
  EXPECT_EQ(run(w, 0, std::vector<uint8_t>(6, 0xFF), 6), (std::vector<uint8_t>(6, 0xFF)));
  // Type 10 inverted, 8-bit: black becomes 0xFF, white 0x00.
  Mono inv = make(margs(0), 0x10);
  EXPECT_EQ(run(inv, 10, {0, 0, 0, 255, 255, 255}, 2), (std::vector<uint8_t>{0xFF, 0x00}));
  // Type 2: the fourth byte of each output pixel keeps what the buffer held.
  EXPECT_EQ(run(m8, 2, {0, 255, 0, 7}, 4, 0x5C), (std::vector<uint8_t>{153, 153, 153, 0x5C}));
  // Type 7 behaves as type 0 and is kept.
  EXPECT_EQ(run(m8, 7, {0, 255, 0}, 3), (std::vector<uint8_t>{153, 153, 153}));
  // The head keeps the type number as given, while the channel count is the one of type 0.
  EXPECT_EQ(m8.head().type, 7u);
  EXPECT_EQ(m8.head().channels, 3);
  // Type 12 reads the four-byte pixels of type 2 but writes a single component, hence one output
  // byte and a channel count of 1.
  run(m8, 12, {0, 255, 0, 1}, 1);
  EXPECT_EQ(m8.head().channels, 1);
}

// The transform is called directly here and not through `run`, because `run` sets the format and
// would drop the cache between the calls being compared.
TEST(MonoPixel, GrayCacheLastsAcrossCallsUntilTheFormatIsSet) {
  Mono m = make(margs(10), 0);
  vcx2_set_preproc_mono_format(m.get(), 0);
  const std::vector<uint8_t> px = {0, 255, 0};  // gray 614
  uint8_t first[3], second[6];
  vcx_xform_preproc3_mono(m.get(), px.data(), 1, first);
  // Change the brightness entry of gray 614 behind the object's back: a pixel of the same gray in
  // the next call is still served from the cache; a new gray is looked up.
  const uint32_t lut = m.head().brightness_lut.entries;
  // The object starts at `memory.data()` because the shift is 0, so the table offset can be added
  // to it directly; entries are 2 bytes each.
  vcx2::st16(m.memory.data() + lut + 2 * 614, 0);
  const std::vector<uint8_t> two = {0, 255, 0, 255, 255, 255};
  vcx_xform_preproc3_mono(m.get(), two.data(), 2, second);
  EXPECT_EQ(second[0], first[0]);
  EXPECT_EQ(second[3], 255);
  EXPECT_EQ(m.head().cache_valid, 1u);
  // The cache is keyed by the gray before any table is applied. White was the last pixel, so it
  // now holds 1023 and no longer 614.
  EXPECT_EQ(m.head().last_gray, 1023);
  // Setting the format forgets the cache.
  vcx2_set_preproc_mono_format(m.get(), 0);
  vcx_xform_preproc3_mono(m.get(), px.data(), 1, first);
  // With the cache forgotten, gray 614 goes through the table again and meets the entry that was
  // overwritten with 0.
  EXPECT_EQ(first[0], 0);
}

TEST(MonoCurves, EndsAndIdentityRanges) {
  std::vector<uint16_t> e(16384);
  for (uint32_t n : {1024u, 16384u})
    for (int a : {-30, -7, 9, 30}) {
      const vcx2::MonoLut lut{e.data(), n, n};
      for (auto gen : {vcx2::mono_brightness_lut, vcx2::mono_contrast_lut, vcx2::mono_highlight_lut,
                       vcx2::mono_shadow_lut}) {
        gen(static_cast<int8_t>(a), lut);
        EXPECT_EQ(e[0], 0);
        EXPECT_EQ(e[n - 1], n - 1);
      }
      vcx2::mono_highlight_lut(static_cast<int8_t>(a), lut);
      // This is i / (n - 1) <= 0.75 in whole numbers, which avoids rounding at the border. For n =
      // 1024 the limit is 3069 / 4, so indices 0 to 767 are checked.
      for (uint32_t i = 0; 4 * i <= 3 * (n - 1); ++i) ASSERT_EQ(e[i], i) << "highlight leaves t <= 0.75";
      vcx2::mono_shadow_lut(static_cast<int8_t>(a), lut);
      // The index is decremented inside the condition, so the loop runs from n - 1 downwards. For
      // n = 1024 it ends at 255, where 1020 < 1023, well before the unsigned index could wrap.
      for (uint32_t i = n; 4 * --i >= n - 1;) ASSERT_EQ(e[i], i) << "shadow leaves t >= 0.25";
      // Tripling `a` gives tone x up to 90 in size, inside its limit of 100. All three channels
      // are written to the same buffer, so the end checks see what the last writes left.
      vcx2::mono_tone_luts(static_cast<int8_t>(a * 3), static_cast<int8_t>(a), lut, lut, lut);
      EXPECT_EQ(e[0], 0);
      EXPECT_EQ(e[n - 1], n - 1);
    }
}

TEST(MonoCurves, SplinesStayWithinTheRangeForEveryAcceptedValue) {
  // The generators limit entries to 0 .. range - 1 so that no entry can index past the next LUT;
  // for every value the create call accepts the unlimited formula already stays inside.
  for (uint32_t n : {1024u, 16384u}) {
    for (int a = -30; a <= 30; ++a)
      for (uint32_t i = 0; i < n; ++i) {
        ASSERT_LT(ref::mono_value(margs(0, 0, a), n, i, -1), n) << a << " " << i;
        ASSERT_LT(ref::mono_value(margs(0, 0, 0, a), n, i, -1), n) << a << " " << i;
      }
    // Tone is tried on a grid of 21 x 11 value pairs that includes both limits of each axis, for
    // each of the three channels.
    for (int x = -100; x <= 100; x += 10)
      for (int y = -40; y <= 40; y += 8)
        for (int c = 0; c < 3; ++c)
          for (uint32_t i = 0; i < n; i += 7) ASSERT_LT(ref::mono_value(margs(0, 0, 0, 0, x, y), n, i, c), n);
  }
}

TEST(MonoCurves, SplinesPassTheirPoints) {
  const double x[5] = {0, 0.5, 0.75, 0.875, 1};
  for (double moved : {0.9375, 0.8125}) {
    const double y[5] = {0, 0.5, 0.75, moved, 1};
    double m[5];
    // The solver takes y before x, while `spline_eval` takes x before y. Both are plain double
    // arrays, so the compiler would not notice a swap.
    vcx2::spline_solve(y, 5, x, m);
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(vcx2::spline_eval(x[i], 5, x, y, m), y[i], 1e-12);
    EXPECT_EQ(m[0], 0);
    EXPECT_EQ(m[4], 0);
  }
  // Tone x = 0, y = 16: a* = B - 0.5 = (4.9375 - 1.5) / 6.875 - 1 - 0.5 = -1, b* = 0.
  double X, Y, Z, R, G, B;
  vcx2::lab_to_xyz(53.2, -1, 0, &X, &Y, &Z);
  vcx2::xyz_to_srgb(X, Y, Z, &R, &G, &B);
  EXPECT_LT(R, G) << "a* < 0 is greener";
}

// Natural splines small enough to solve by hand. With m the second derivative over 6 the rows are
// h_(i-1) m_(i-1) + 2 (h_(i-1) + h_i) m_i + h_i m_(i+1) = s_i - s_(i-1), m at both ends 0, and the
// middle of segment k is (y_k + y_(k+1)) / 2 - 3 (m_k + m_(k+1)) h_k^2 / 8. The reference's solver
// must agree as well, since the rows against the reference lean on it.
TEST(MonoCurves, SplineMomentsAndMiddlesWorkedByHand) {
  struct Case {
    const char* what;
    int n;
    double x[5], y[5], m[5];
    double middle[4];  // at the middle of each segment
  } cases[] = {
      // 1.5 m1 + m2 / 4 = 0; m1 / 4 + 0.75 m2 + m3 / 8 = 0.5; m2 / 8 + m3 / 2 = -1: 65 m2 = 72.
      {"highlight 30",
       5,
       {0, 0.5, 0.75, 0.875, 1},
       {0, 0.5, 0.75, 0.9375, 1},
       {0, -12 / 65.0, 72 / 65.0, -148 / 65.0, 0},
       {0.25 + 9 / 520.0, 0.625 - 9 / 416.0, 0.84375 + 57 / 8320.0, 0.96875 + 111 / 8320.0}},
      // The same rows with the right-hand sides negated.
      {"highlight -30",
       5,
       {0, 0.5, 0.75, 0.875, 1},
       {0, 0.5, 0.75, 0.8125, 1},
       {0, 12 / 65.0, -72 / 65.0, 148 / 65.0, 0},
       {0.25 - 9 / 520.0, 0.625 + 9 / 416.0, 0.78125 - 57 / 8320.0, 0.90625 - 111 / 8320.0}},
      // m1 / 2 + m2 / 8 = -1; m1 / 8 + 0.75 m2 + m3 / 4 = 0.5; m2 / 4 + 1.5 m3 = 0: 65 m2 = 72.
      {"shadow 30",
       5,
       {0, 0.125, 0.25, 0.5, 1},
       {0, 0.1875, 0.25, 0.5, 1},
       {0, -148 / 65.0, 72 / 65.0, -12 / 65.0, 0},
       {0.09375 + 111 / 8320.0, 0.21875 + 57 / 8320.0, 0.375 - 9 / 416.0, 0.75 + 9 / 520.0}},
      // 2 m1 = s1 - s0 = 1.5 - 0.5.
      {"tone 0.25", 3, {0, 0.5, 1}, {0, 0.25, 1}, {0, 0.5, 0}, {0.078125, 0.578125}},
      // 2 m1 = 0.6 - 1.4.
      {"tone 0.7", 3, {0, 0.5, 1}, {0, 0.7, 1}, {0, -0.4, 0}, {0.3875, 0.8875}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Cases with three points use only the first `n` entries of these arrays; the rest stay unset
    // and must not be read.
    double lib[5], reference[5];
    vcx2::spline_solve(c.y, c.n, c.x, lib);
    ref::spline(c.x, c.y, c.n, reference);
    for (int i = 0; i < c.n; ++i) {
      EXPECT_NEAR(lib[i], c.m[i], 1e-14) << "m" << i;
      EXPECT_NEAR(reference[i], c.m[i], 1e-14) << "reference m" << i;
    }
    // There is one segment fewer than there are points. For "tone 0.25" the first middle is (0 +
    // 0.25) / 2 - 3 x 0.5 x 0.25 / 8 = 0.125 - 0.046875 = 0.078125.
    for (int k = 0; k + 1 < c.n; ++k) {
      const double t = (c.x[k] + c.x[k + 1]) / 2;
      EXPECT_NEAR(vcx2::spline_eval(t, c.n, c.x, c.y, lib), c.middle[k], 1e-14) << "t " << t;
      EXPECT_NEAR(ref::spline_at(c.x, c.y, reference, c.n, t), c.middle[k], 1e-14) << "reference t " << t;
    }
  }
}

TEST(MonoCurves, UserCurveOfSixteenTimesTheIndexIsTheIdentity) {
  std::vector<uint16_t> c(4096), e(16384);
  for (int j = 0; j < 4096; ++j) c[j] = static_cast<uint16_t>(16 * j);
  const vcx2_user_curves curves{c.data(), nullptr, nullptr, nullptr};
  vcx2::mono_curve_lut({e.data(), 1024, 1024}, &curves);
  // The tolerance of 1 covers rounding and the curve's short top: 1023 x 65520 / 65535 is about
  // 1022.77.
  for (uint32_t i = 0; i < 1024; ++i) ASSERT_NEAR(e[i], i, 1);
  // 16 x 4095 is 65520, not 65535: at 14 bits the top falls 16383 x 15 / 65535 = 3.75 short.
  vcx2::mono_curve_lut({e.data(), 16384, 16384}, &curves);
  for (uint32_t i = 0; i < 16384; ++i) ASSERT_NEAR(e[i], i * (65520.0 / 65535), 1);
}

// ---- Rows against the reference -------------------------------------------------------------

std::vector<uint8_t> gray_row(uint32_t count, int width, bool wide, uint32_t seed) {
  std::mt19937 rng(seed);
  const size_t b = wide ? 2 : 1;
  std::vector<uint8_t> row(count * width * b);
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t* p = &row[i * width * b];
    // The test on `i` comes first because the first pixel has nothing before it to copy.
    if (i > 0 && rng() % 3 == 0) {
      std::memcpy(p, p - width * b, width * b);  // a repeat
    } else if (rng() % 4 == 0) {
      // One byte value fills the whole pixel, so wide components are equal too: 0x40 gives 0x4040
      // in each.
      const uint8_t v = static_cast<uint8_t>(rng());  // a neutral
      std::fill(p, p + width * b, v);
    } else {
      for (size_t k = 0; k < width * b; ++k) p[k] = static_cast<uint8_t>(rng());
    }
  }
  return row;
}

// Runs 32 flag values, 10 parameter sets and 10 types, with one object per flags and set pair
// reused for all types. Setting the format before each row keeps a gray cached under the previous
// type from leaking into the next.
TEST(MonoRows, MatchTheReferenceEverywhere) {
  std::vector<ref::MonoArgs> sets = {margs(0),
                                     margs(10),
                                     margs(-10),
                                     margs(0, 17, -30),
                                     margs(0, 0, 30, 12),
                                     margs(-4, -22, 0, -30, 0, 0),
                                     margs(0, 0, 0, 0, 100, -40),
                                     margs(7, 3, 5, -6, -100, 40),
                                     margs(0, 0, 0, 0, 0, 16)};
  {
    ref::MonoArgs a = margs(5, 0, 0, 0, -37, 11);
    a.common = curve().data();
    sets.push_back(a);
  }
  const uint32_t count = 45;
  for (uint32_t flags = 0; flags < 32; ++flags)
    for (size_t s = 0; s < sets.size(); ++s) {
      // The shift runs through 0 to 7, so objects at every alignment are covered.
      Mono m = make(sets[s], flags, (flags + s) % 8);
      ASSERT_NE(m.size, 0u);
      for (uint32_t type : {0u, 1u, 2u, 3u, 10u, 11u, 12u, 13u, 7u, 4u}) {
        const bool one = type >= 10 && type <= 13;
        // Types 10 to 13 share the input layouts of 0 to 3, and the unlisted types 4 and 7 fall
        // back to layout 0.
        const int L = type <= 3 ? static_cast<int>(type) : one ? static_cast<int>(type - 10) : 0;
        const auto in = gray_row(count, ref::kWidth[L], flags & 1, flags * 31 + s * 5 + type);
        const size_t out_bytes = count * (one ? 1 : ref::kWidth[L]) * ((flags & 2) ? 2 : 1);
        std::vector<uint8_t> want(out_bytes), got(out_bytes);
        // Both buffers start with the same changing pattern, so a byte that should be left alone,
        // such as the fourth of a type 2 pixel, must also match.
        for (size_t i = 0; i < out_bytes; ++i) want[i] = got[i] = static_cast<uint8_t>(i * 7 + 1);
        ref::mono_row(sets[s], flags, type, in, count, want);
        vcx2_set_preproc_mono_format(m.get(), type);
        // Two calls: the second starts with the cache of the first.
        ASSERT_EQ(vcx_xform_preproc3_mono(m.get(), in.data(), count / 2, got.data()), 1);
        // These are bytes per pixel, used to move both pointers past the first 22 of the 45
        // pixels. For type 2 with 16-bit input, `in_px` is 4 x 2 = 8.
        const size_t in_px = ref::kWidth[L] * ((flags & 1) ? 2 : 1), out_px = out_bytes / count;
        ASSERT_EQ(vcx_xform_preproc3_mono(m.get(), in.data() + (count / 2) * in_px, count - count / 2,
                                          got.data() + (count / 2) * out_px),
                  1);
        ASSERT_EQ(got, want) << "flags " << flags << " set " << s << " type " << type;
      }
    }
}

TEST(MonoRows, ObjectSurvivesACopy) {
  ref::MonoArgs a = margs(5, -3, 2, 2, 20, -10);
  a.common = curve().data();
  Mono m = make(a, 0);
  // The original sits at shift 0 and the copy 5 bytes into its buffer, so the tables lose their
  // 8-byte alignment as well as their address. The transform must find them by offset and read
  // them unaligned.
  std::vector<uint8_t> moved(m.size + 8);
  std::memcpy(moved.data() + 5, m.memory.data(), m.size);
  // Clearing the original makes any dependence on it show up as wrong pixels, since its memory is
  // still allocated and would otherwise read correctly.
  std::fill(m.memory.begin(), m.memory.end(), 0);
  auto* obj = reinterpret_cast<vcx2_preproc_mono*>(moved.data() + 5);
  const auto in = gray_row(60, 3, false, 3);
  std::vector<uint8_t> want(180), got(180);
  ref::mono_row(a, 0, 0, in, 60, want);
  // No format is set on the copy, so it runs as type 0 with an empty cache, as the build left it.
  vcx_xform_preproc3_mono(obj, in.data(), 60, got.data());
  EXPECT_EQ(got, want);
  // The vector still owns these bytes after the call and frees them itself.
  vcx2_destroy_preproc_mono(obj);
}

}  // namespace
