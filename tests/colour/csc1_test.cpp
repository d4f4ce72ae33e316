// csc1 converter: sizing, refusals, the unpacked tables, and conversion against the plain
// reference of csc1_reference.h over every format, depth and precision.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "colourbuild.h"
#include "csc1_levels.h"
#include "csc1_reference.h"
#include "vcx2.h"
#include "vcx2_internal.h"

namespace {

using colourbuild::Bytes;
using colourbuild::Csc1Kind;
using colourbuild::Csc1Table;

// An object built in its own buffer; 0 size means the table was refused.
struct Object {
  std::vector<uint8_t> memory;
  uint32_t size = 0;
  vcx2_csc1* get() { return reinterpret_cast<vcx2_csc1*>(memory.data()); }
};

Object make(const Bytes& table, uint32_t flags) {
  Object o;
  o.size = vcx2_create_csc1(static_cast<uint32_t>(table.size()), table.data(), flags, nullptr);
  if (o.size == 0) return o;
  o.memory.assign(o.size, 0xCD);
  EXPECT_EQ(vcx2_create_csc1(static_cast<uint32_t>(table.size()), table.data(), flags, o.memory.data()),
            o.size);
  return o;
}

Bytes gridless(Csc1Kind kind) {
  Csc1Table t;
  t.kind = kind;
  return colourbuild::encode_csc1(t);
}

TEST(Csc1Size, HeadKeepsItsDocumentedSize) { EXPECT_EQ(sizeof(vcx2_csc1), 324u); }

TEST(Csc1Size, GridlessTablesNeedTheHeadWhateverTheFlags) {
  for (auto kind : {Csc1Kind::kThrough, Csc1Kind::kGray, Csc1Kind::kBlack})
    for (uint32_t flags : {0u, 1u, 2u, 4u, 7u, 0x1Fu}) {
      const Bytes t = gridless(kind);
      ASSERT_EQ(t.size(), 8u);
      EXPECT_EQ(vcx2_create_csc1(8, t.data(), flags, nullptr), 324u);
    }
}

TEST(Csc1Size, GridFormula) {
  // 634 + 3dn + 4dn^3 + 3L + 12(n - 1), worked out by hand.
  struct Case {
    uint8_t n;
    uint32_t flags, size;
  } cases[] = {{17, 0, 21297}, {17, 4, 89384}, {2, 0, 1452}, {2, 4, 49874}, {17, 1, 89384}, {17, 2, 89384}};
  for (const auto& c : cases) {
    const Bytes t = colourbuild::encode_csc1(colourbuild::identity_csc1(c.n, 3));
    EXPECT_EQ(vcx2_create_csc1(static_cast<uint32_t>(t.size()), t.data(), c.flags, nullptr), c.size)
        << int(c.n) << " flags " << c.flags;
  }
}

TEST(Csc1Flags, FixUp) {
  struct Case {
    uint32_t in, out;
  } cases[] = {{1, 5}, {8, 0}, {2, 6}, {3, 7}, {0x1B, 0x17}, {0x10, 0x10}};
  for (const auto& c : cases) {
    uint32_t f = c.in;
    EXPECT_EQ(vcx2_fix_csc1_flags(&f), c.out);
    EXPECT_EQ(f, c.out);
  }
  Object o = make(gridless(Csc1Kind::kThrough), 0x19);
  EXPECT_EQ(vcx2_get_csc1_flags(o.get()), 0x15u);
}

TEST(Csc1Refusal, MalformedTables) {
  const Bytes good = colourbuild::encode_csc1(colourbuild::identity_csc1(3, 3));
  auto patched = [&](size_t at, std::initializer_list<uint8_t> bytes) {
    Bytes b = good;
    std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<long>(at));
    return b;
  };
  auto cut = [&](size_t n) { return Bytes(good.begin(), good.begin() + static_cast<long>(n)); };
  Csc1Table flat = colourbuild::identity_csc1(3, 3);
  flat.axes[1] = {0x0000, 0x0010, 0x0080};  // equal high bytes: not rising in 8-bit precision
  Csc1Table delta = colourbuild::sample_csc1(3, 7);
  const Bytes delta_bytes = colourbuild::encode_csc1(delta);
  struct Case {
    const char* what;
    Bytes table;
    int internal;  // vcx2::csc1_size result, or 0 when only the build refuses it
  } cases[] = {
      {"empty", {}, VCX2_E_TRUNCATED},
      {"three bytes of magic", cut(3), VCX2_E_TRUNCATED},
      {"magic only", cut(4), VCX2_E_TRUNCATED},
      {"half a kind word", cut(6), VCX2_E_TRUNCATED},
      {"not csc1", patched(3, {'2'}), VCX2_E_FORMAT},
      {"version above 001z", patched(4, {'0', '1', '0', '0'}), VCX2_E_VERSION},
      {"header without byte 12", cut(12), VCX2_E_TRUNCATED},
      {"four inputs", patched(8, {4}), VCX2_E_TRUNCATED},
      {"two outputs", patched(9, {2}), VCX2_E_TRUNCATED},
      {"encoding 4", patched(11, {4}), VCX2_E_TRUNCATED},
      {"one grid point", patched(10, {1}), VCX2_E_TRUNCATED},
      {"axes cut", cut(12 + 6 * 3 - 1), VCX2_E_TRUNCATED},
      {"samples cut", cut(good.size() - 1), VCX2_E_TRUNCATED},
      {"delta stream cut", Bytes(delta_bytes.begin(), delta_bytes.end() - 4), VCX2_E_TRUNCATED},
      {"delta stream unpadded", Bytes(delta_bytes.begin(), delta_bytes.end() - 1), VCX2_E_TRUNCATED},
      {"axis not rising", colourbuild::encode_csc1(flat), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto size = static_cast<uint32_t>(c.table.size());
    if (c.internal != 0) {
      EXPECT_EQ(vcx2::csc1_size(c.table.data(), size, 0), c.internal);
    }
    std::vector<uint8_t> room(200000);
    EXPECT_EQ(vcx2_create_csc1(size, c.table.data(), 0, room.data()), 0u);
  }
  // Version "0010" and the other kinds pass.
  EXPECT_GT(vcx2_create_csc1(static_cast<uint32_t>(good.size()), good.data(), 0, nullptr), 0u);
  EXPECT_EQ(vcx2_create_csc1(0, nullptr, 0, nullptr), 0u);
}

// Axis 0, 128, 255 with n = 3: cells and reciprocals as worked out by hand.
TEST(Csc1Build, CellTableAndReciprocals) {
  Csc1Table t = colourbuild::identity_csc1(3, 3);
  t.axes[0] = {0x0000, 0x8000, 0xFF00};
  t.axes[2] = {0x2000, 0x8000, 0xFF00};  // starts above 0
  Object o = make(colourbuild::encode_csc1(t), 0);
  ASSERT_EQ(o.size, 634u + 9 + 108 + 768 + 24);
  const vcx2_csc1* h = o.get();
  const uint8_t* cells0 = o.memory.data() + h->cell_index[0];
  for (int v = 0; v < 256; ++v) EXPECT_EQ(cells0[v], v < 128 ? 0 : 1) << v;
  const uint8_t* cells2 = o.memory.data() + h->cell_index[2];
  EXPECT_EQ(cells2[0], 0);
  EXPECT_EQ(cells2[0x1F], 0);
  uint32_t r[2];
  std::memcpy(r, o.memory.data() + h->reciprocal[0], 8);
  EXPECT_EQ(r[0], 512u);
  EXPECT_EQ(r[1], 516u);
  // Every table block starts on an address that is a multiple of 32, after the head.
  for (uint32_t off : {h->axis[0], h->axis[1], h->axis[2], h->grid, h->cell_index[0], h->cell_index[1],
                       h->cell_index[2], h->reciprocal[0], h->reciprocal[1], h->reciprocal[2]}) {
    EXPECT_GE(off, 324u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(o.memory.data() + off) % 32, 0u);
  }
  EXPECT_EQ(h->magic, vcx2::tag("csc1"));
  EXPECT_EQ(h->version, vcx2::tag("0010"));
  EXPECT_EQ(h->inputs + h->outputs * 10 + h->kind * 100 + h->grid_points * 1000 + h->encoding * 10000,
            3 + 30 + 300 + 3000 + 30000);
}

TEST(Csc1Build, GridlessCounts) {
  struct Case {
    Csc1Kind kind;
    uint8_t outputs, kind_field;
  } cases[] = {{Csc1Kind::kThrough, 3, 3}, {Csc1Kind::kGray, 1, 1}, {Csc1Kind::kBlack, 1, 1}};
  for (const auto& c : cases) {
    Object o = make(gridless(c.kind), 0);
    EXPECT_EQ(o.size, 324u);
    EXPECT_EQ(o.get()->inputs, 3);
    EXPECT_EQ(o.get()->outputs, c.outputs);
    EXPECT_EQ(o.get()->kind, c.kind_field);
    EXPECT_EQ(o.get()->grid_points, 0);
    EXPECT_EQ(o.get()->version, 0u);
  }
}

// Every encoding of the same 8-bit grid unpacks to the same working values, for grids whose point
// count is odd, so the packed encodings end in the middle of a group.
TEST(Csc1Build, EncodingsUnpackAlike) {
  for (bool prec14 : {false, true})
    for (uint8_t n : {3, 5}) {
      Csc1Table t3 = colourbuild::sample_csc1(n, 3);
      std::vector<uint16_t> expect;
      for (uint16_t v : t3.samples)
        expect.push_back(static_cast<uint16_t>(csc1ref::convert_sample(3, v, prec14)));
      for (uint8_t enc : {0, 1, 2, 3, 7}) {
        Csc1Table t = t3;
        t.encoding = enc;
        // Scale the 8-bit values to the encoding's range so that the conversions give them back.
        for (auto& v : t.samples) {
          if (enc == 0) v = static_cast<uint16_t>(prec14 ? (v << 8) | v : v << 8);
          if (enc == 1) v = static_cast<uint16_t>((v << 4) | (v >> 4));
          if (enc == 2) v = static_cast<uint16_t>((v << 2) | (v >> 6));
        }
        Object o = make(colourbuild::encode_csc1(t), prec14 ? 4 : 0);
        ASSERT_NE(o.size, 0u) << int(enc);
        const uint8_t* grid = o.memory.data() + o.get()->grid;
        for (size_t q = 0; q < expect.size(); ++q) {
          const size_t e = q / 3 * 4 + q % 3;
          const uint32_t got = prec14 ? vcx2::ld16(grid + 2 * e) : grid[e];
          // The 16-bit and 12-bit encodings carry two more bits than 8-bit samples.
          const uint32_t want = csc1ref::convert_sample(enc, t.samples[q], prec14);
          ASSERT_EQ(got, want) << "enc " << int(enc) << " sample " << q;
          if (!prec14) {
            ASSERT_EQ(got, expect[q]) << "enc " << int(enc) << " sample " << q;
          }
        }
      }
    }
}

// Encoding 7 keeps the 14-bit running value unreduced: a channel that steps below 0 stores
// ((v << 6) | ((v & 0xFFFF) >> 2)) & 0xFFFF, where 8-bit precision wraps the byte.
TEST(Csc1Build, DeltaRunningValue) {
  Csc1Table t = colourbuild::identity_csc1(2, 3);
  Bytes b = colourbuild::encode_csc1(t);
  b.resize(12 + 6 * 2);
  // Channel 0: raw 0, then d = 15 (prefix 1, value 31) -> -15, then six repeats (000); channels 1
  // and 2: raw 0x80 and seven repeats. The bits of each channel follow on without realignment.
  std::string bits =
      "00000000"
      "111111";
  for (int i = 0; i < 6; ++i) bits += "000";
  for (int c = 0; c < 2; ++c) {
    bits += "10000000";
    for (int i = 0; i < 7; ++i) bits += "000";
  }
  while (bits.size() % 32) bits += '0';
  for (size_t i = 0; i < bits.size(); i += 8)
    b.push_back(static_cast<uint8_t>(std::stoi(bits.substr(i, 8), nullptr, 2)));
  b[11] = 7;
  for (bool prec14 : {false, true}) {
    Object o = make(b, prec14 ? 4 : 0);
    ASSERT_NE(o.size, 0u);
    const uint8_t* grid = o.memory.data() + o.get()->grid;
    auto at = [&](int p, int c) -> uint32_t {
      return prec14 ? vcx2::ld16(grid + 2 * (p * 4 + c)) : grid[p * 4 + c];
    };
    EXPECT_EQ(at(0, 0), 0u);
    EXPECT_EQ(at(1, 0), prec14 ? 0xFFFCu : 241u);
    EXPECT_EQ(at(7, 0), prec14 ? 0xFFFCu : 241u);
    EXPECT_EQ(at(0, 1), prec14 ? 0x2020u : 0x80u);
    EXPECT_EQ(at(7, 2), prec14 ? 0x2020u : 0x80u);
    EXPECT_EQ(at(3, 3), 0u);  // the fourth entry of every point stays 0
  }
}

// ---- Conversion --------------------------------------------------------------------------------

constexpr int kComponents[4] = {3, 3, 4, 4};

// A row mixing runs of repeats, white, pixels just below white, grid points, values below the
// first and above the last breakpoint, and random colours (cell and tetrahedron changes).
std::vector<uint16_t> test_row(int count, bool in16, uint32_t seed) {
  std::mt19937 rng(seed);
  const uint16_t top = in16 ? 0xFFFF : 0xFF;
  std::vector<uint16_t> px;
  auto push = [&](uint16_t a, uint16_t b, uint16_t c) { px.insert(px.end(), {a, b, c}); };
  while (static_cast<int>(px.size()) < count * 3) {
    switch (rng() % 8) {
      case 0:
        push(top, top, top);
        break;
      case 1:
        push(top, top, static_cast<uint16_t>(top - 1));
        break;
      case 2: {  // a run of one colour
        uint16_t a = static_cast<uint16_t>(rng() & top), b = static_cast<uint16_t>(rng() & top);
        for (int i = 0; i < 4; ++i) push(a, b, a);
        break;
      }
      case 3: {  // small steps: mostly the same cell
        uint16_t a = static_cast<uint16_t>(rng() & top);
        for (int i = 0; i < 5; ++i) push(static_cast<uint16_t>(a + i), a, static_cast<uint16_t>(a - i));
        break;
      }
      case 4:
        push(0, 0, 0);
        break;
      case 5:
        push(in16 ? 65532 : 254, top, top);
        break;
      default:
        push(static_cast<uint16_t>(rng() & top), static_cast<uint16_t>(rng() & top),
             static_cast<uint16_t>(rng() & top));
    }
  }
  px.resize(static_cast<size_t>(count) * 3);
  return px;
}

Bytes pack_pixels(const std::vector<uint16_t>& px, int format, bool in16) {
  const int comps = kComponents[format];
  const int count = static_cast<int>(px.size() / 3);
  Bytes b(static_cast<size_t>(count * comps * (in16 ? 2 : 1)), 0x5A);  // the unused component is noise
  for (int i = 0; i < count; ++i)
    for (int k = 0; k < 3; ++k) {
      uint8_t* p = b.data() + (i * comps + csc1ref::kChannelAt[format][k]) * (in16 ? 2 : 1);
      p[0] = static_cast<uint8_t>(px[static_cast<size_t>(i) * 3 + k]);
      if (in16) p[1] = static_cast<uint8_t>(px[static_cast<size_t>(i) * 3 + k] >> 8);
    }
  return b;
}

struct GridCase {
  const char* what;
  Csc1Table table;
  bool prec14_only = false;
};

std::vector<GridCase> grid_cases() {
  std::vector<GridCase> v;
  v.push_back({"sample 17", colourbuild::sample_csc1(17, 7)});
  v.push_back({"sample 2", colourbuild::sample_csc1(2, 0)});
  v.push_back({"sample 5 12-bit", colourbuild::sample_csc1(5, 1)});
  // Uneven axes that start above 0 and end below the top: inputs outside them extrapolate.
  Csc1Table odd = colourbuild::sample_csc1(5, 2);
  odd.axes[0] = {0x0A00, 0x2800, 0x6400, 0xC800, 0xF000};
  odd.axes[1] = {0x0000, 0x1000, 0x3000, 0x9000, 0xFF00};
  odd.axes[2] = {0x0500, 0x4000, 0x4100, 0x8000, 0xE000};
  v.push_back({"uneven axes", odd});
  // A last cell 4 wide in 14-bit precision: extrapolated fractions pass 16 bits, so comparing
  // the 32-bit products and comparing the kept fractions pick different tetrahedra.
  Csc1Table narrow = odd;
  narrow.axes[0] = {0x0A00, 0x2800, 0x6400, 0x7000, 0x7010};
  narrow.axes[1] = {0x0000, 0x1000, 0x3000, 0x5000, 0x5020};
  v.push_back({"narrow last cell", narrow, true});
  return v;
}

// Every gridded routine against the reference, at each vector level: 8-bit RGB takes the
// eight-pixel routine only where the level lets it, and comes out the same.
using Csc1XformLevels = csc1test::VectorLevels;
TEST_F(Csc1XformLevels, MatchesReferenceEverywhere) {
  const uint32_t flag_sets[] = {0, 4, 6, 7, 5, 0x10, 0x14};
  int cases = 0;
  for (int level : levels()) {
    use(level);
    for (const auto& gc : grid_cases())
      for (uint32_t flags : flag_sets)
        for (int format = 0; format < 4; ++format)
          for (bool with_mask : {false, true}) {
            if (gc.prec14_only && (flags & 7) == 0) continue;
            SCOPED_TRACE(std::string(gc.what) + " flags " + std::to_string(flags) + " format " +
                         std::to_string(format) + (with_mask ? " masked" : "") + " level " +
                         std::to_string(level));
            Object o = make(colourbuild::encode_csc1(gc.table), flags);
            ASSERT_NE(o.size, 0u);
            vcx2_set_csc1_format(o.get(), format);
            uint32_t fixed = flags;
            vcx2_fix_csc1_flags(&fixed);
            if ((fixed & 7) == 0 && format == 0) {
              ASSERT_EQ(o.get()->kernel[VCX2_SLOT_LINE], level >= 1 ? vcx2::kLine888Vector : vcx2::kLine888);
            }
            const bool in16 = fixed & 1, out16 = fixed & 2;
            const int count = 300;
            const auto px = test_row(count, in16, 17u * flags + static_cast<uint32_t>(format));
            const Bytes in = pack_pixels(px, format, in16);
            Bytes mask(static_cast<size_t>((count + 7) / 8));
            for (size_t i = 0; i < mask.size(); ++i) mask[i] = static_cast<uint8_t>(0x24 + 37 * i);
            const size_t out_bytes = static_cast<size_t>(count * kComponents[format] * (out16 ? 2 : 1));
            Bytes got(out_bytes, 0x77), want(out_bytes, 0x77);
            csc1ref::Options ro{fixed, format, false};
            csc1ref::convert(csc1ref::model_of(gc.table, fixed & 4), ro, in.data(),
                             with_mask ? mask.data() : nullptr, count, want.data());
            ASSERT_EQ(
                vcx2_xform_csc1(o.get(), in.data(), with_mask ? mask.data() : nullptr, count, got.data()), 1);
            ASSERT_EQ(got, want);
            // The slot-driven routine, which creation never selects, follows its own two rules.
            o.get()->kernel[VCX2_SLOT_LINE] = vcx2::kLineGeneric;
            Bytes generic(out_bytes, 0x77), generic_want(out_bytes, 0x77);
            ro.generic = true;
            csc1ref::convert(csc1ref::model_of(gc.table, fixed & 4), ro, in.data(),
                             with_mask ? mask.data() : nullptr, count, generic_want.data());
            ASSERT_EQ(
                vcx2_xform_csc1(o.get(), in.data(), with_mask ? mask.data() : nullptr, count, generic.data()),
                1);
            ASSERT_EQ(generic, generic_want);
            ++cases;
          }
  }
  EXPECT_EQ(cases, static_cast<int>(levels().size()) * (5 * 7 * 4 * 2 - 2 * 4 * 2));
}

// A row converted in place (input and output of the same size) comes out as a separate
// output buffer would, runs of equal pixels included.
TEST(Csc1Xform, InPlace) {
  const Csc1Table t = colourbuild::sample_csc1(17, 3);
  for (uint32_t flags : {0u, 4u, 7u})
    for (int format = 0; format < 4; ++format) {
      Object o = make(colourbuild::encode_csc1(t), flags);
      vcx2_set_csc1_format(o.get(), format);
      const bool in16 = flags & 1;
      const Bytes in = pack_pixels(test_row(400, in16, 99), format, in16);
      Bytes want = in, row = in;
      csc1ref::convert(csc1ref::model_of(t, flags & 4), {flags, format, false}, in.data(), nullptr, 400,
                       want.data());
      vcx2_xform_csc1(o.get(), row.data(), nullptr, 400, row.data());
      EXPECT_EQ(row, want) << flags << " " << format;
    }
}

// Grid points map exactly onto the table's entries: an input on a cell's lower corner has
// fractions 0 and returns the grid value in output depth.
TEST(Csc1Xform, GridPointsAreExact) {
  for (uint32_t flags : {0u, 4u, 6u}) {
    const Csc1Table t = colourbuild::sample_csc1(9, 3);
    Object o = make(colourbuild::encode_csc1(t), flags);
    const bool prec14 = flags & 4, out16 = flags & 2;
    const int n = 9;
    for (int i0 = 0; i0 < n - 1; ++i0)
      for (int i1 = 0; i1 < n - 1; ++i1)
        for (int i2 = 0; i2 < n - 1; ++i2) {
          const uint8_t in[3] = {static_cast<uint8_t>(t.axes[0][i0] >> 8),
                                 static_cast<uint8_t>(t.axes[1][i1] >> 8),
                                 static_cast<uint8_t>(t.axes[2][i2] >> 8)};
          uint8_t out[6] = {};
          vcx2_xform_csc1(o.get(), in, nullptr, 1, out);
          const size_t p = (static_cast<size_t>(i0) * n + i1) * n + i2;
          for (int m = 0; m < 3; ++m) {
            const uint32_t want =
                csc1ref::to_output(csc1ref::convert_sample(3, t.samples[p * 3 + m], prec14), prec14, out16);
            const uint32_t got = out16 ? uint32_t(out[2 * m] | (out[2 * m + 1] << 8)) : out[m];
            ASSERT_EQ(got, want) << i0 << "," << i1 << "," << i2;
          }
        }
  }
}

// Identity grid, 8-bit precision: inner breakpoints come back unchanged; with a last cell from
// 240 to 255, (255, 0, 0) comes back as (254, 0, 0) since 65536 / 15 truncates to 4369.
TEST(Csc1Xform, IdentityWorkedExample) {
  Csc1Table t = colourbuild::identity_csc1(17, 3);
  for (auto& axis : t.axes)
    for (int i = 0; i < 17; ++i) axis[i] = static_cast<uint16_t>((i < 16 ? i * 16 : 255) << 8);
  for (size_t q = 0; q < t.samples.size(); ++q) {
    const size_t p = q / 3, m = q % 3;
    const size_t idx = m == 0 ? p / 289 : m == 1 ? p / 17 % 17 : p % 17;
    t.samples[q] = static_cast<uint16_t>(t.axes[m][idx] >> 8);
  }
  Object o = make(colourbuild::encode_csc1(t), 0);
  const uint8_t in[] = {255, 0, 0, 16, 32, 48, 240, 0, 128, 255, 255, 255, 254, 255, 255};
  uint8_t out[15];
  vcx2_xform_csc1(o.get(), in, nullptr, 5, out);
  const uint8_t want[] = {254, 0, 0, 16, 32, 48, 240, 0, 128, 255, 255, 255, 253, 254, 254};
  EXPECT_EQ(Bytes(out, out + 15), Bytes(want, want + 15));
}

// Masked pixels give 0 in every written component; the ninth pixel's bit is the most
// significant bit of the second mask byte. A repeat across a masked or a white pixel reuses the
// earlier result.
TEST(Csc1Xform, MaskAndRepeats) {
  Object o = make(colourbuild::encode_csc1(colourbuild::sample_csc1(17, 3)), 0);
  const uint8_t px[] = {10, 20, 30, 10, 20, 30, 255, 255, 255, 10, 20, 30, 10, 20, 30,
                        10, 20, 30, 10, 20, 30, 10,  20,  30,  10, 20, 30, 10, 20, 30};
  const uint8_t mask[] = {0x10, 0x80};  // pixels 3 and 8
  uint8_t out[30];
  vcx2_xform_csc1(o.get(), px, mask, 10, out);
  uint8_t single[3];
  vcx2_xform_csc1(o.get(), px, nullptr, 1, single);
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    if (i == 3 || i == 8) {
      EXPECT_EQ(out[3 * i] | out[3 * i + 1] | out[3 * i + 2], 0);
    } else if (i == 2) {
      const Csc1Table t = colourbuild::sample_csc1(17, 3);
      const size_t last = (17 * 17 * 17 - 1) * 3;
      EXPECT_EQ(Bytes(out + 6, out + 9), Bytes(t.samples.begin() + last, t.samples.begin() + last + 3));
    } else {
      EXPECT_EQ(Bytes(out + 3 * i, out + 3 * i + 3), Bytes(single, single + 3));
    }
  }
  // A count of 0 writes nothing.
  uint8_t untouched[3] = {9, 9, 9};
  EXPECT_EQ(vcx2_xform_csc1(o.get(), px, nullptr, 0, untouched), 1);
  EXPECT_EQ(untouched[0], 9);
}

// The object holds no pointers: a copy at another address converts the same.
TEST(Csc1Xform, CopiedObjectConverts) {
  const Bytes table = colourbuild::encode_csc1(colourbuild::sample_csc1(17, 3));
  Object o = make(table, 4);
  std::vector<uint8_t> moved(o.size + 64);
  std::memcpy(moved.data() + 36, o.memory.data(), o.size);  // a different alignment modulo 32
  std::fill(o.memory.begin(), o.memory.end(), 0);
  const auto px = test_row(200, false, 5);
  const Bytes in = pack_pixels(px, 0, false);
  Bytes got(600), want(600);
  vcx2_xform_csc1(reinterpret_cast<vcx2_csc1*>(moved.data() + 36), in.data(), nullptr, 200, got.data());
  csc1ref::convert(csc1ref::model_of(colourbuild::sample_csc1(17, 3), true), {4, 0, false}, in.data(),
                   nullptr, 200, want.data());
  EXPECT_EQ(got, want);
}

// ---- Tables without a grid ---------------------------------------------------------------------

uint32_t one(Csc1Kind kind, uint32_t flags, std::initializer_list<uint16_t> rgb) {
  Object o = make(gridless(kind), flags);
  uint32_t fixed = flags;
  vcx2_fix_csc1_flags(&fixed);
  Bytes in;
  for (uint16_t v : rgb) {
    in.push_back(static_cast<uint8_t>(v));
    if (fixed & 1) in.push_back(static_cast<uint8_t>(v >> 8));
  }
  uint8_t out[8] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
  vcx2_xform_csc1(o.get(), in.data(), nullptr, 1, out);
  EXPECT_EQ(out[(fixed & 2) ? 2 : 1], 0xEE) << "one component per pixel";
  return (fixed & 2) ? uint32_t(out[0] | (out[1] << 8)) : out[0];
}

TEST(Csc1Gridless, GrayAndBlackRules) {
  struct Case {
    Csc1Kind kind;
    uint32_t flags;
    std::initializer_list<uint16_t> rgb;
    uint32_t want;
  } cases[] = {
      {Csc1Kind::kGray, 0, {255, 0, 0}, 76},
      {Csc1Kind::kGray, 0, {0, 255, 0}, 153},
      {Csc1Kind::kGray, 0x10, {255, 0, 0}, 179},
      {Csc1Kind::kGray, 0x10, {0, 255, 0}, 102},
      // 14-bit: (19661 * (16383 + 2 * 16383) + 6553 * 16383) >> 16 = 16383, written >> 6.
      {Csc1Kind::kGray, 4, {255, 255, 255}, 255},
      {Csc1Kind::kGray, 4, {0, 0, 0}, 0},
      {Csc1Kind::kGray, 0x14, {0, 0, 0}, 255},
      {Csc1Kind::kGray, 6, {255, 255, 255}, 0xFFFF},
      {Csc1Kind::kBlack, 0, {255, 255, 255}, 255},
      {Csc1Kind::kBlack, 0, {255, 255, 254}, 0},
      {Csc1Kind::kBlack, 0x10, {255, 255, 255}, 0},
      {Csc1Kind::kBlack, 0x10, {0, 12, 255}, 255},
      {Csc1Kind::kBlack, 7, {65535, 65532, 65533}, 0xFFFF},
      {Csc1Kind::kBlack, 7, {65531, 65535, 65535}, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(one(c.kind, c.flags, c.rgb), c.want) << c.flags;
}

TEST(Csc1Gridless, ThroughReturnsInput) {
  for (uint32_t flags : {0u, 4u}) {
    Object o = make(gridless(Csc1Kind::kThrough), flags);
    Bytes in(256 * 3), out(256 * 3);
    for (int i = 0; i < 256 * 3; ++i) in[i] = static_cast<uint8_t>(i / 3 + i % 3 * 85);
    vcx2_xform_csc1(o.get(), in.data(), nullptr, 256, out.data());
    EXPECT_EQ(in, out);
  }
  // 8-bit in, 16-bit out: v14 = (v << 6) | (v >> 2), written as (v14 << 2) | (v14 >> 12):
  // 0x12 -> 0x484 -> 0x1210, 0xFF -> 0x3FFF -> 0xFFFF.
  Object o = make(gridless(Csc1Kind::kThrough), 2);
  const uint8_t in[] = {0x12, 0xFF, 0x00, 0x80, 0x80, 0x80};
  uint8_t out[12];
  const uint8_t mask[] = {0x40};
  vcx2_xform_csc1(o.get(), in, mask, 2, out);
  const uint8_t want[] = {0x10, 0x12, 0xFF, 0xFF, 0x00, 0x00, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(Bytes(out, out + 12), Bytes(want, want + 12));
}

TEST(Csc1Gridless, MaskAndFormats) {
  Object o = make(gridless(Csc1Kind::kGray), 0);
  vcx2_set_csc1_format(o.get(), 3);  // xRGB in, still one component out
  const uint8_t in[] = {0, 255, 0, 0, 0, 0, 255, 0};
  uint8_t out[2] = {0xEE, 0xEE};
  const uint8_t mask[] = {0x40};
  vcx2_xform_csc1(o.get(), in, mask, 2, out);
  EXPECT_EQ(out[0], 76);
  EXPECT_EQ(out[1], 0);
}

}  // namespace
