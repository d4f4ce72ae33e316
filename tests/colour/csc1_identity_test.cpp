// The eight-pixel csc1 routine against the one-pixel routine it stands for: the same bytes for
// every row, on photo-like, drawing-like, random and crafted rows of many lengths, through grids
// with even and uneven axes (extrapolation included), into a separate buffer and in place. The
// one-pixel routine is held to the plain reference on every processor; the eight-pixel routine
// is compared where the processor has its vector units.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "colourbuild.h"
#include "csc1_levels.h"
#include "csc1_reference.h"
#include "vcx2.h"
#include "vcx2_internal.h"

namespace {

using colourbuild::Bytes;
using colourbuild::Csc1Table;

struct Object {
  std::vector<uint8_t> memory;
  vcx2_csc1* get() { return reinterpret_cast<vcx2_csc1*>(memory.data()); }
};

// An 8-bit RGB object of `table` built for vector level `level`, with the line routine that
// level gives it.
Object make(const Csc1Table& table, int level) {
  EXPECT_EQ(vcx2::csc1_vector_level(level), level);
  const Bytes bytes = colourbuild::encode_csc1(table);
  Object o;
  const uint32_t size = vcx2_create_csc1(static_cast<uint32_t>(bytes.size()), bytes.data(), 0, nullptr);
  o.memory.assign(size, 0);
  EXPECT_EQ(vcx2_create_csc1(static_cast<uint32_t>(bytes.size()), bytes.data(), 0, o.memory.data()), size);
  EXPECT_EQ(o.get()->kernel[VCX2_SLOT_LINE], level >= 1 ? vcx2::kLine888Vector : vcx2::kLine888);
  return o;
}

// The plain reference's conversion of `count` 8-bit RGB pixels through `model` (8-bit precision).
Bytes reference(const csc1ref::Model& model, const Bytes& in, const uint8_t* mask, uint32_t count) {
  Bytes out(in.size(), 0x77);
  csc1ref::convert(model, {0, 0, false}, in.data(), mask, count, out.data());
  return out;
}

std::vector<std::pair<std::string, Csc1Table>> tables() {
  std::vector<std::pair<std::string, Csc1Table>> v;
  v.emplace_back("sample 33", colourbuild::sample_csc1(33, 3));
  v.emplace_back("sample 17", colourbuild::sample_csc1(17, 7));
  v.emplace_back("sample 2", colourbuild::sample_csc1(2, 0));
  // Axes that start above 0 and end below the top: inputs outside extrapolate, with fractions
  // far past a cell's width and products that wrap.
  Csc1Table odd = colourbuild::sample_csc1(5, 2);
  odd.axes[0] = {0x0A00, 0x2800, 0x6400, 0xC800, 0xF000};
  odd.axes[1] = {0x0000, 0x1000, 0x3000, 0x9000, 0xFF00};
  odd.axes[2] = {0x0500, 0x4000, 0x4100, 0x8000, 0xE000};
  v.emplace_back("uneven axes", odd);
  Csc1Table narrow = odd;
  narrow.axes[0] = {0x0A00, 0x2800, 0x6400, 0xF000, 0xF100};
  v.emplace_back("narrow last cell", narrow);
  return v;
}

// RGB rows of `count` pixels in patterns that take every path of the routine: smooth noise,
// random bytes, paper with lines, fills and hatching, long runs, white among colours, and
// colours that alternate.
Bytes make_row(uint32_t count, int kind, std::mt19937& rng) {
  Bytes row(static_cast<size_t>(count) * 3);
  auto put = [&](uint32_t i, uint8_t r, uint8_t g, uint8_t b) {
    row[3 * i] = r, row[3 * i + 1] = g, row[3 * i + 2] = b;
  };
  std::normal_distribution<double> noise(0.0, 3.0);
  const uint8_t pens[5][3] = {{0, 0, 0}, {200, 30, 30}, {20, 120, 200}, {255, 255, 255}, {255, 255, 254}};
  for (uint32_t i = 0; i < count; ++i) {
    switch (kind) {
      case 0: {  // photo
        const double u = i / double(count + 1);
        auto v = [&](double base) { return static_cast<uint8_t>(std::clamp(base + noise(rng), 0.0, 255.0)); };
        put(i, v(128 + 100 * std::sin(6 * u)), v(128 + 90 * std::cos(4 * u)), v(128 + 110 * std::sin(5 * u)));
        break;
      }
      case 1:  // random
        put(i, static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()));
        break;
      case 2: {  // drawing: paper, a fill, lines every 16 pixels, hatching every 5
        const uint8_t* c = pens[3];
        if (i % 40 >= 10 && i % 40 < 30) c = pens[2];
        if (i % 16 == 0) c = pens[0];
        if (i % 5 == 2 && i > count / 2) c = pens[1];
        put(i, c[0], c[1], c[2]);
        break;
      }
      case 3: {  // long runs of random colours, white among them
        if (i == 0 || rng() % 23 == 0) {
          const uint8_t* c = pens[rng() % 5];
          if (rng() % 3 == 0)
            put(i, static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()));
          else
            put(i, c[0], c[1], c[2]);
        } else {
          std::copy_n(&row[3 * (i - 1)], 3, &row[3 * i]);
        }
        break;
      }
      case 4: {  // two colours alternating in short stretches
        const uint8_t* c = pens[(i / (1 + rng() % 3)) % 2 ? 1 : 3];
        put(i, c[0], c[1], c[2]);
        break;
      }
      default:  // the extremes: 0, 1, 254, 255 per channel
        put(i, (rng() & 1) ? 255 : 0, (rng() & 1) ? 254 : 255, (rng() & 1) ? 1 : 255);
        break;
    }
  }
  return row;
}
constexpr int kKinds = 6;

// Builds the one-pixel object and, where the processor runs it, the eight-pixel one; the best
// level is in use again after each test.
class Csc1EightPixels : public csc1test::VectorLevels {
 protected:
  struct Pair {
    Object scalar, vector;
    bool has_vector;
    csc1ref::Model model;
  };
  static Pair objects(const Csc1Table& table) {
    Pair p{make(table, 0), {}, levels().back() >= 1, csc1ref::model_of(table, false)};
    if (p.has_vector) p.vector = make(table, 1);
    return p;
  }
};

TEST_F(Csc1EightPixels, MatchesTheOnePixelRoutine) {
  std::vector<uint32_t> counts;
  for (uint32_t c = 1; c <= 70; ++c) counts.push_back(c);
  for (uint32_t c : {127u, 128u, 129u, 1000u, 4099u}) counts.push_back(c);
  for (auto& [name, table] : tables()) {
    Pair o = objects(table);
    std::mt19937 rng(7);
    for (uint32_t count : counts)
      for (int kind = 0; kind < kKinds; ++kind) {
        SCOPED_TRACE(name + " count " + std::to_string(count) + " kind " + std::to_string(kind));
        const Bytes in = make_row(count, kind, rng);
        Bytes want(in.size(), 0x77);
        ASSERT_EQ(vcx2_xform_csc1(o.scalar.get(), in.data(), nullptr, count, want.data()), 1);
        ASSERT_EQ(want, reference(o.model, in, nullptr, count));
        if (!o.has_vector) continue;
        Bytes got(in.size(), 0x77);
        ASSERT_EQ(vcx2_xform_csc1(o.vector.get(), in.data(), nullptr, count, got.data()), 1);
        ASSERT_EQ(got, want);
        // In place, as the driver converts its rows.
        Bytes row = in;
        ASSERT_EQ(vcx2_xform_csc1(o.vector.get(), row.data(), nullptr, count, row.data()), 1);
        ASSERT_EQ(row, want);
      }
  }
}

// Every 8-bit input colour on a coarse lattice, plus each channel's full range with the others
// fixed, in one long row: each lands in the same cell and tetrahedron as the one-pixel routine's.
TEST_F(Csc1EightPixels, CoversTheInputCube) {
  for (auto& [name, table] : tables()) {
    SCOPED_TRACE(name);
    Pair o = objects(table);
    Bytes in;
    for (int r = 0; r < 256; r += 5)
      for (int g = 0; g < 256; g += 7)
        for (int b = 0; b < 256; b += 3) in.insert(in.end(), {uint8_t(r), uint8_t(g), uint8_t(b)});
    for (int v = 0; v < 256; ++v)
      for (int k = 0; k < 3; ++k) {
        uint8_t p[3] = {255, 0, 128};
        p[k] = static_cast<uint8_t>(v);
        in.insert(in.end(), p, p + 3);
      }
    const uint32_t count = static_cast<uint32_t>(in.size() / 3);
    Bytes want(in.size());
    vcx2_xform_csc1(o.scalar.get(), in.data(), nullptr, count, want.data());
    ASSERT_EQ(want, reference(o.model, in, nullptr, count));
    if (!o.has_vector) continue;
    Bytes got(in.size());
    vcx2_xform_csc1(o.vector.get(), in.data(), nullptr, count, got.data());
    ASSERT_EQ(got, want);
  }
}

// With a mask the eight-pixel routine hands the row to the one-pixel routine: masked pixels are 0.
TEST_F(Csc1EightPixels, MaskedRowsKeepTheirRule) {
  const Csc1Table table = colourbuild::sample_csc1(17, 3);
  Pair o = objects(table);
  std::mt19937 rng(3);
  const uint32_t count = 100;
  const Bytes in = make_row(count, 1, rng);
  Bytes mask(13, 0);
  mask[0] = 0x80, mask[12] = 0x10;  // pixels 0 and 99
  Bytes want(in.size());
  vcx2_xform_csc1(o.scalar.get(), in.data(), mask.data(), count, want.data());
  EXPECT_EQ(want, reference(o.model, in, mask.data(), count));
  EXPECT_EQ(want[0], 0);
  EXPECT_EQ(want[3 * 99 + 2], 0);
  if (!o.has_vector) return;
  Bytes got(in.size());
  vcx2_xform_csc1(o.vector.get(), in.data(), mask.data(), count, got.data());
  EXPECT_EQ(got, want);
}

}  // namespace
