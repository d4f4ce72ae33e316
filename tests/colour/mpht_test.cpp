// mpht tone tables: sizes, the refusals, a whole converted table checked byte by byte against
// values worked out by hand, the triangles of the tone plane, and every sample encoding.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "be_bytes.h"
#include "colourbuild.h"
#include "layout3_steps.h"
#include "vcx2.h"
#include "vcx2_internal.h"

namespace {

using colourbuild::be16;
using colourbuild::be32;
using colourbuild::Bytes;
using colourbuild::MphtTable;

constexpr uint32_t kOne = 0x100000;  // factor 1.0

// Breakpoints 2048 i with the last 32768: a_i / a_15 is exact, so s_i = floor(255.9375 i).
MphtTable plain(uint8_t outputs, uint8_t encoding = 18, const std::string& version = "0020") {
  MphtTable t;
  t.version = version;
  t.outputs = outputs;
  t.encoding = encoding;
  for (int i = 0; i < 15; ++i) t.axis[i] = static_cast<uint16_t>(2048 * i);
  t.axis[15] = 32768;
  for (uint8_t c = 0; c < outputs; ++c) {
    std::array<uint16_t, 16> curve{};
    const int top = (1 << colourbuild::mpht_sample_bits(encoding)) - 1;
    for (int j = 0; j < 16; ++j) curve[j] = static_cast<uint16_t>(std::min(j * 200 + c, top));
    t.curves.push_back(curve);
    std::array<uint32_t, 10> f{};
    f.fill(kOne);
    t.factors.push_back(f);
  }
  return t;
}

// Sizing then conversion; answers the result of the conversion (or of sizing when it fails).
int convert(const Bytes& table, int x, int y, std::vector<uint8_t>* out, int64_t size_delta = 0) {
  const vcx2_buffer in{static_cast<uint32_t>(table.size()), const_cast<uint8_t*>(table.data())};
  vcx2_buffer sizing{0, nullptr};
  if (vcx2_convert_mpht(&in, &sizing, static_cast<signed char>(x), static_cast<signed char>(y)) == 0)
    return 0;
  out->assign(static_cast<size_t>(sizing.size + size_delta), 0xEE);
  vcx2_buffer o{static_cast<uint32_t>(out->size()), out->data()};
  return vcx2_convert_mpht(&in, &o, static_cast<signed char>(x), static_cast<signed char>(y));
}

size_t grid_at(uint32_t c, uint32_t j) {
  const uint32_t ch = c % 6;
  return 16 + (c / 6) * 65760 + 96 + (ch / 2) * 16384 + 273 * j * 4 + (ch % 2) * 2;
}

TEST(MphtSize, OneBlockPerSixOutputs) {
  for (uint8_t outputs : {1, 6, 7, 12}) {
    const Bytes t = colourbuild::encode_mpht(plain(outputs));
    const vcx2_buffer in{static_cast<uint32_t>(t.size()), const_cast<uint8_t*>(t.data())};
    vcx2_buffer out{0, nullptr};
    ASSERT_EQ(vcx2_convert_mpht(&in, &out, 0, 0), 1);
    EXPECT_EQ(out.size, outputs <= 6 ? 65776u : 131536u) << int(outputs);
  }
}

TEST(MphtConvert, WholeTableByHand) {
  MphtTable t = plain(3);
  t.model_code = 0x1250;
  t.table_tag = 0xA1B2C3D4;
  std::vector<uint8_t> out;
  ASSERT_EQ(convert(colourbuild::encode_mpht(t), 0, 0, &out), 1);
  ASSERT_EQ(out.size(), 65776u);
  // Head: model code low byte, total size, one block.
  EXPECT_EQ(out[1], 0x50);
  EXPECT_EQ(be32(&out[4]), 65776u);
  EXPECT_EQ(be32(&out[8]), 1u);
  // Block header of layout 3, plane flag clear.
  const uint8_t* b = &out[16];
  const std::pair<int, uint32_t> header[] = {
      {0, 18},          {4, 0xA1B2C3D4},  {8, 65760},       {16, 1},          {20, 1},
      {24, 0xC8000000}, {28, 0x05A00000}, {32, 0x8000FFFF}, {36, 0x8000FFFF}, {52, 0x8000FFFF}};
  for (auto [at, v] : header) EXPECT_EQ(be32(b + at), v) << at;
  // Axis: s_i = floor(255.9375 i) (truncated: s_1 is 255 where rounding would give 256), then
  // s_15 = 4095. Steps 255 and 256 take 2^20 / step OR 0x20000; the last, 512, 2^21 / 512 OR 0x10000.
  const uint8_t* axis = b + 65632;
  for (int i = 0; i < 15; ++i)
    EXPECT_EQ(be32(axis + 4 * i), static_cast<uint32_t>(std::floor(255.9375 * i))) << i;
  EXPECT_EQ(be32(axis + 60), 4095u);
  EXPECT_EQ(be32(axis + 64), 0x21010u) << "round(1048576 / 255) = 4112";
  for (int i = 1; i < 14; ++i) EXPECT_EQ(be32(axis + 64 + 4 * i), 0x21000u) << i;
  EXPECT_EQ(be32(axis + 64 + 56), 0x11000u);
  // Tone point (0, 0): factor 1.0, so the grey diagonal holds the curves unchanged.
  size_t nonzero = 0;
  for (uint32_t c = 0; c < 3; ++c)
    for (uint32_t j = 0; j < 16; ++j) {
      EXPECT_EQ(be16(&out[grid_at(c, j)]), j * 200 + c) << c << " " << j;
      nonzero += (j * 200 + c) != 0;
    }
  // Nothing else but the head, headers and axis is written.
  size_t count = 0;
  for (size_t i = 112; i < 16 + 65632; ++i) count += out[i] != 0;
  size_t expected = 0;
  for (uint32_t c = 0; c < 3; ++c)
    for (uint32_t j = 0; j < 16; ++j) {
      const uint16_t v = static_cast<uint16_t>(j * 200 + c);
      expected += (v >> 8 != 0) + ((v & 0xFF) != 0);
    }
  EXPECT_EQ(count, expected);
  EXPECT_EQ(out[16 + 65756], 0);
  EXPECT_GT(nonzero, 0u);
}

TEST(MphtConvert, FactorsScaleAndTruncate) {
  // Point (-100, 40) takes factor F0 = 1.5 of channel 0: 2729 x 1.5 = 4093.5 -> 4093 (truncated),
  // 2731 x 1.5 = 4096.5 -> 4095 (limited), 200 x 1.5 = 300.
  MphtTable t = plain(7);
  t.curves[0][1] = 200, t.curves[0][2] = 2729, t.curves[0][3] = 2731;
  t.factors[0][0] = kOne * 3 / 2;
  t.factors[6][0] = kOne / 2;  // channel 6 lies in the second block
  std::vector<uint8_t> out;
  ASSERT_EQ(convert(colourbuild::encode_mpht(t), -100, 40, &out), 1);
  EXPECT_EQ(be16(&out[grid_at(0, 1)]), 300);
  EXPECT_EQ(be16(&out[grid_at(0, 2)]), 4093);
  EXPECT_EQ(be16(&out[grid_at(0, 3)]), 4095);
  EXPECT_EQ(be16(&out[grid_at(6, 5)]), (5 * 200 + 6) / 2);
  EXPECT_EQ(be16(&out[grid_at(1, 5)]), 5 * 200 + 1) << "other channels keep 1.0";
  EXPECT_EQ(be32(&out[16 + 65760 + 20]), 2u) << "second block numbered 2";
}

TEST(MphtConvert, EverySampleEncoding) {
  // Stored 8-bit b reads as (b << 4) | (b >> 4); 10-bit w as (w << 2) | (w >> 8); a 12-bit value
  // on top of a u16 as u16 >> 4; a u16 as itself (limited to 4095 on the way out).
  struct Case {
    const char* version;
    uint8_t encoding;
    uint16_t stored;
    uint16_t written;
  } cases[] = {{"0020", 16, 0xAB, 0xABA}, {"0010", 3, 0xFF, 0xFFF},   {"0020", 17, 0x3FF, 0xFFF},
               {"0011", 2, 0x201, 0x806}, {"0020", 20, 0xABC, 0xABC}, {"0000", 0, 0x123, 0x123},
               {"0020", 18, 4000, 4000},  {"0019", 1, 60000, 4095}};
  for (const auto& c : cases) {
    MphtTable t = plain(2, c.encoding, c.version);
    for (auto& curve : t.curves) curve.fill(0);
    t.curves[1][7] = c.stored;
    std::vector<uint8_t> out;
    ASSERT_EQ(convert(colourbuild::encode_mpht(t), 0, 0, &out), 1) << c.version << " " << int(c.encoding);
    EXPECT_EQ(be16(&out[grid_at(1, 7)]), c.written) << c.version << " " << int(c.encoding);
    EXPECT_EQ(colourbuild::mpht_sample_value(c.encoding, c.stored) >= 4095
                  ? 4095
                  : colourbuild::mpht_sample_value(c.encoding, c.stored),
              c.written);
  }
}

TEST(MphtConvert, Refusals) {
  auto with = [](auto change) {
    MphtTable t = plain(4);
    change(t);
    return colourbuild::encode_mpht(t);
  };
  auto patched = [](size_t at, uint8_t v) {
    Bytes b = colourbuild::encode_mpht(plain(4));
    b[at] = v;
    return b;
  };
  const Bytes good = colourbuild::encode_mpht(plain(4));
  Bytes short_control = good;
  short_control.pop_back();
  Bytes old_good = colourbuild::encode_mpht(plain(4, 2, "0010"));
  struct Case {
    const char* what;
    Bytes table;
    int x, y;
  } cases[] = {
      {"x 101", good, 101, 0},
      {"x -101", good, -101, 0},
      {"y 41", good, 0, 41},
      {"y -41", good, 0, -41},
      {"not mpht", patched(0, 'M'), 0, 0},
      {"version above 0020", patched(7, '1'), 0, 0},
      {"no outputs", patched(8, 0), 0, 0},
      {"13 outputs", patched(8, 13), 0, 0},
      {"grid of 17", patched(9, 17), 0, 0},
      {"0020 with encoding 3", patched(10, 3), 0, 0},
      {"0020 with encoding 19", patched(10, 19), 0, 0},
      {"0020 with layout 2", patched(18, 2), 0, 0},
      {"old with encoding 16",
       [&] {
         Bytes b = old_good;
         b[10] = 16;
         return b;
       }(),
       0, 0},
      {"old model 0x25, a layout-2 code",
       with([](MphtTable& t) { t.version = "0010", t.encoding = 1, t.model_code = 0x25; }), 0, 0},
      {"old unknown model",
       with([](MphtTable& t) { t.version = "0010", t.encoding = 1, t.model_code = 0x99; }), 0, 0},
      {"ends inside the head", Bytes(good.begin(), good.begin() + 23), 0, 0},
      {"ends at the axis", Bytes(good.begin(), good.begin() + 32), 0, 0},
      {"three bytes", Bytes(good.begin(), good.begin() + 3), 0, 0},
      {"control block cut short", short_control, 0, 0},
      {"samples cut short", Bytes(good.begin(), good.begin() + 100), 0, 0},
      {"last breakpoint 0", with([](MphtTable& t) { t.axis.fill(0); }), 0, 0},
      {"step of 64", with([](MphtTable& t) {
         for (int i = 0; i < 16; ++i) t.axis[i] = static_cast<uint16_t>(i * 64);
         t.axis[15] = 4095;
       }),
       0, 0},
      {"falling axis", with([](MphtTable& t) { std::swap(t.axis[3], t.axis[4]); }), 0, 0},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> out;
    EXPECT_EQ(convert(c.table, c.x, c.y, &out), 0) << c.what;
  }
  // The tone plane's limits are accepted; the output must be exactly the size.
  std::vector<uint8_t> out;
  EXPECT_EQ(convert(good, -100, 40, &out), 1);
  EXPECT_EQ(convert(good, 100, -40, &out), 1);
  EXPECT_EQ(convert(good, 0, 0, &out, 1), 0) << "one byte more";
  EXPECT_EQ(convert(good, 0, 0, &out, -1), 0) << "one byte less";
  const Bytes seven = colourbuild::encode_mpht(plain(7));
  EXPECT_EQ(convert(seven, 0, 0, &out, 1), 0) << "131537 bytes for 7 outputs";
  // Missing arguments.
  const vcx2_buffer in{static_cast<uint32_t>(good.size()), const_cast<uint8_t*>(good.data())};
  const vcx2_buffer no_bytes{static_cast<uint32_t>(good.size()), nullptr},
      empty{0, const_cast<uint8_t*>(good.data())};
  vcx2_buffer o{0, nullptr};
  EXPECT_EQ(vcx2_convert_mpht(nullptr, &o, 0, 0), 0);
  EXPECT_EQ(vcx2_convert_mpht(&no_bytes, &o, 0, 0), 0);
  EXPECT_EQ(vcx2_convert_mpht(&empty, &o, 0, 0), 0);
  EXPECT_EQ(vcx2_convert_mpht(&in, nullptr, 0, 0), 0);
  EXPECT_EQ(o.size, 0u) << "failed sizing writes no size";
}

// What a failed conversion leaves behind once the head and block headers are written: those, as
// layout 3 places them, and zero everywhere else (no stale byte, no axis, no grid).
std::vector<uint8_t> headers_only(uint32_t blocks, uint8_t model_low, uint32_t table_tag) {
  std::vector<uint8_t> b(16 + 65760 * blocks, 0);
  b[1] = model_low;
  colourbuild::set_be32(b, 4, static_cast<uint32_t>(b.size()));
  colourbuild::set_be32(b, 8, blocks);
  for (uint32_t k = 0; k < blocks; ++k) {
    const size_t h = 16 + 65760 * k;
    const std::pair<int, uint32_t> fields[] = {
        {0, 18},          {4, table_tag},   {8, 65760},       {16, 1},          {20, k + 1},
        {24, 0xC8000000}, {28, 0x05A00000}, {32, 0x8000FFFF}, {36, 0x8000FFFF}, {52, 0x8000FFFF}};
    for (auto [at, v] : fields) colourbuild::set_be32(b, h + at, v);
  }
  return b;
}

// A breakpoint above the last scales beyond 4095 (a_i / a_15 x 4095 reaches 268 million), so some
// step falls outside 65..1024 and the table is refused, however that value would wrap in 16 bits.
// With a_15 = 16, s_i = floor(255.9375 a_i): 270 scales to 69103, which in 16 bits would read as
// 3567 and sit neatly between s_13 = 3327 and s_15 = 4095.
TEST(MphtConvert, BreakpointAboveTheLastIsRefused) {
  struct Case {
    const char* what;
    int index;
    uint16_t value;
  } cases[] = {{"wraps into a rising axis", 14, 270},
               {"first above the last", 0, 65535},
               {"just above the last", 14, 17},
               {"middle far above", 7, 40000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MphtTable t = plain(7);
    t.table_tag = 0x0A0B0C0D;
    for (int i = 0; i < 15; ++i) t.axis[i] = static_cast<uint16_t>(i);
    t.axis[15] = 16;
    t.axis[c.index] = c.value;
    std::vector<uint8_t> out;
    EXPECT_EQ(convert(colourbuild::encode_mpht(t), 0, 0, &out), 0);
    EXPECT_TRUE(out == headers_only(2, 0x50, 0x0A0B0C0D)) << "stale, axis or grid bytes left";
  }
  // The same axis with breakpoint 14 in its place converts: s_14 = 3583.
  MphtTable good = plain(7);
  for (int i = 0; i < 16; ++i) good.axis[i] = static_cast<uint16_t>(i);
  good.axis[15] = 16;
  std::vector<uint8_t> out;
  ASSERT_EQ(convert(colourbuild::encode_mpht(good), 0, 0, &out), 1);
  EXPECT_EQ(be32(&out[16 + 65632 + 4 * 14]), 3583u);
  EXPECT_EQ(be32(&out[16 + 65632 + 4 * 15]), 4095u);
}

// The layout-3 step classes at both their edges give the words csc2 tables give; mpht scales
// without rounding, so breakpoint ceil(s x 32768 / 4095) of 32768 scales to s exactly.
TEST(MphtConvert, ReciprocalsAtTheEdgesOfEveryStepClass) {
  auto axis_for = [](const std::array<uint16_t, 16>& s) {
    std::array<uint16_t, 16> a{};
    for (int i = 0; i < 16; ++i) a[i] = static_cast<uint16_t>((s[i] * 32768u + 4094u) / 4095u);
    return a;
  };
  MphtTable t = plain(4);
  t.axis = axis_for(layout3::breakpoints());
  ASSERT_EQ(t.axis[15], 32768);
  std::vector<uint8_t> out;
  ASSERT_EQ(convert(colourbuild::encode_mpht(t), 0, 0, &out), 1);
  const uint8_t* axis = &out[16 + 65632];
  const std::array<uint16_t, 16> s = layout3::breakpoints();
  for (int i = 0; i < 16; ++i) EXPECT_EQ(be32(axis + 4 * i), s[i]) << i;
  for (int i = 0; i < 15; ++i)
    EXPECT_EQ(be32(axis + 64 + 4 * i), layout3::kSteps[i].word) << "step " << layout3::kSteps[i].step;
  t.axis = axis_for(layout3::breakpoints_with_1025());
  EXPECT_EQ(convert(colourbuild::encode_mpht(t), 0, 0, &out), 0) << "a step of 1025";
}

// An output buffer of the wrong size is refused, and cleared first as every conversion is.
TEST(MphtConvert, WrongSizedOutputIsClearedAndRefused) {
  for (int64_t delta : {-1, 1, -65760}) {
    std::vector<uint8_t> out;
    EXPECT_EQ(convert(colourbuild::encode_mpht(plain(7)), 0, 0, &out, delta), 0) << delta;
    EXPECT_EQ(std::count(out.begin(), out.end(), 0), static_cast<long>(out.size())) << delta;
  }
}

// ---- Tone plane ---------------------------------------------------------------------------------

// Control points 0..14 of the plane.
constexpr double kPoint[15][2] = {{-100, 40},  {0, 40},  {100, 40},  {-100, 0}, {100, 0},
                                  {-100, -40}, {0, -40}, {100, -40}, {-36, 0},  {36, 0},
                                  {-36, 40},   {36, 40}, {-36, -40}, {36, -40}, {0, 0}};
constexpr int kCorners[16][3] = {{3, 8, 0},  {0, 10, 8}, {10, 1, 8}, {8, 14, 1}, {14, 9, 1}, {1, 11, 9},
                                 {11, 2, 9}, {9, 4, 2},  {3, 8, 5},  {5, 12, 8}, {12, 6, 8}, {8, 14, 6},
                                 {14, 9, 6}, {6, 13, 9}, {13, 7, 9}, {9, 4, 7}};

TEST(MphtPlane, ControlPointsGiveTheirFactors) {
  double f[15];
  for (int i = 0; i < 10; ++i) f[i] = 0.5 + 0.1 * i;
  f[10] = f[0] + (f[1] - f[0]) / 100 * 64;
  f[11] = f[1] + (f[2] - f[1]) / 100 * 36;
  f[12] = f[5] + (f[6] - f[5]) / 100 * 64;
  f[13] = f[6] + (f[7] - f[6]) / 100 * 36;
  f[14] = 1.0;
  for (int p = 0; p < 15; ++p) {
    const double x = kPoint[p][0], y = kPoint[p][1];
    EXPECT_NEAR(vcx2::mpht_interpolate(vcx2::mpht_find_triangle(x, y), f, x, y), f[p], 1e-12) << p;
  }
  EXPECT_EQ(vcx2::mpht_find_triangle(0, 0), 12);
  EXPECT_EQ(vcx2::mpht_find_triangle(-100, 40), 1);
  EXPECT_EQ(vcx2::mpht_find_triangle(0, 40), 5);
  EXPECT_EQ(vcx2::mpht_find_triangle(100, -40), 15);
}

TEST(MphtPlane, FactorIsLinearOverItsTriangle) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> fx(-100, 100), fy(-40, 40), ff(0.5, 2);
  for (int n = 0; n < 2000; ++n) {
    double f[15];
    for (double& v : f) v = ff(rng);
    const double x = std::round(fx(rng)), y = std::round(fy(rng));
    const int tri = vcx2::mpht_find_triangle(x, y);
    const int* k = kCorners[tri];
    // The point lies in the triangle of its three control points; barycentric weights.
    const double x0 = kPoint[k[0]][0], y0 = kPoint[k[0]][1], x1 = kPoint[k[1]][0], y1 = kPoint[k[1]][1],
                 x2 = kPoint[k[2]][0], y2 = kPoint[k[2]][1];
    const double det = (y1 - y2) * (x0 - x2) + (x2 - x1) * (y0 - y2);
    const double w0 = ((y1 - y2) * (x - x2) + (x2 - x1) * (y - y2)) / det;
    const double w1 = ((y2 - y0) * (x - x2) + (x0 - x2) * (y - y2)) / det;
    const double w2 = 1 - w0 - w1;
    ASSERT_GE(std::min({w0, w1, w2}), -1e-9) << x << " " << y << " triangle " << tri;
    EXPECT_NEAR(vcx2::mpht_interpolate(tri, f, x, y), w0 * f[k[0]] + w1 * f[k[1]] + w2 * f[k[2]], 1e-9)
        << x << " " << y << " triangle " << tri;
  }
}

TEST(MphtConvert, SampleTablesOfEveryKindConvert) {
  for (const char* version : {"0020", "0010"})
    for (uint8_t outputs : {1, 5, 12}) {
      const bool v20 = std::string(version) == "0020";
      for (uint8_t enc : v20 ? std::vector<uint8_t>{16, 17, 18, 20} : std::vector<uint8_t>{0, 1, 2, 3}) {
        std::vector<uint8_t> out;
        EXPECT_EQ(
            convert(colourbuild::encode_mpht(colourbuild::sample_mpht(outputs, enc, version)), 37, -12, &out),
            1)
            << version << " " << int(outputs) << " " << int(enc);
      }
    }
}

}  // namespace
