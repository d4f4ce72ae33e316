// Colour preprocessing: sizes, refusals, the head, worked examples of the curves and the pixel
// pipeline, and whole rows against the plain reference of preproc_reference.h over every flags
// word, layout, stage combination and mask.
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

// A colour object built at `shift` bytes past an 8-aligned start of its own buffer.
struct Object {
  // The size answered by the sizing call plus 16 spare bytes, which leaves room for a shift of 0
  // to 7. It stays empty when the build is refused, so get() and head() need an object that was
  // built.
  std::vector<uint8_t> memory;
  // Both are answers of vcx2_create_preproc: size from the call with a null destination, used from
  // the call that builds. A refusal leaves both at 0, which is why tests check used before they
  // read the head.
  uint32_t size = 0, used = 0;
  size_t shift = 0;
  vcx2_preproc* get() { return reinterpret_cast<vcx2_preproc*>(memory.data() + shift); }
  // The head is copied out with memcpy because an odd shift leaves it misaligned. The result is a
  // snapshot: later calls that change the object do not show in it, so take a new one after each
  // change.
  vcx2_preproc head() {
    vcx2_preproc h;
    std::memcpy(&h, memory.data() + shift, sizeof h);
    return h;
  }
};

// Builds in two steps: the same arguments go first with a null destination to learn the size, then
// with the buffer. The two argument lists must stay identical, or the buffer may be too small for
// what is built.
Object make(const ref::ColourArgs& a, uint32_t flags, size_t shift = 0) {
  // The curves are pointers to the caller's arrays, which must live as long as the ColourArgs.
  // When all four are null the record itself is passed as null; an unset balance goes the same
  // way.
  vcx2_user_curves curves{a.curve[0], a.curve[1], a.curve[2], a.curve[3]};
  const bool any_curve = a.curve[0] || a.curve[1] || a.curve[2] || a.curve[3];
  const vcx2_rgb_balance* b = a.has_balance ? &a.balance : nullptr;
  Object o;
  o.shift = shift;
  o.size = vcx2_create_preproc(b, any_curve ? &curves : nullptr, static_cast<int8_t>(a.saturation),
                               static_cast<int8_t>(a.contrast), static_cast<int8_t>(a.brightness),
                               static_cast<int8_t>(a.temperature), flags, nullptr);
  if (o.size == 0) return o;
  // The 0xCD fill keeps a byte that the build forgot to write from passing as a correct zero.
  o.memory.assign(o.size + 16, 0xCD);
  o.used = vcx2_create_preproc(b, any_curve ? &curves : nullptr, static_cast<int8_t>(a.saturation),
                               static_cast<int8_t>(a.contrast), static_cast<int8_t>(a.brightness),
                               static_cast<int8_t>(a.temperature), flags, o.memory.data() + shift);
  return o;
}

ref::ColourArgs args(int sat, int con, int bri, int tem) {
  ref::ColourArgs a;
  a.saturation = sat, a.contrast = con, a.brightness = bri, a.temperature = tem;
  return a;
}

// The curve is static because test cases keep only its data() pointer in a ColourArgs; a vector
// returned by value would leave that pointer dangling.
const std::vector<uint16_t>& gamma_curve() {
  static const auto c = colourbuild::gamma_curve(0.7);
  return c;
}
const std::vector<uint16_t>& s_curve() {
  static const auto c = colourbuild::s_curve(0.6);
  return c;
}

// The sizes worked out in the next test start from these 128 bytes.
TEST(PreprocSize, HeadKeepsItsDocumentedSize) { EXPECT_EQ(sizeof(vcx2_preproc), 128u); }

// A size is the head plus, for each block of tables, its bytes and 7 bytes of room for rounding
// its start up to a multiple of 8. Entries take 2 bytes. A table holds 256 entries for 8-bit
// input, 65536 for a first stage that reads 16 bits, and 16384 at the working depth, so one
// working table takes 32768 + 7.
TEST(PreprocSize, FormulaWorkedByHand) {
  // With flags 0x0F this fills every kind of block. Saturation comes first, so the tables after it
  // have the working count: three blocks of one table (brightness, contrast, common curve) and
  // four of three tables (temperature, balance, channel curves, combined). Setting curve[2] alone
  // already reserves all three channel tables.
  ref::ColourArgs all = args(-15, 7, 5, -9);
  all.has_balance = true, all.balance = {3, -4, 5};
  all.curve[0] = gamma_curve().data(), all.curve[2] = s_curve().data();
  // Brightness is the first stage here and reads the 16-bit input through 65536 entries, 131072
  // bytes. Balance comes after it, so its three tables have 16384 entries each, although only one
  // channel is adjusted.
  ref::ColourArgs bal_bri = args(0, 0, 5, 0);
  bal_bri.has_balance = true, bal_bri.balance = {0, 0, 9};
  struct Case {
    const char* what;
    ref::ColourArgs a;
    uint32_t flags, size;
  } cases[] = {
      {"nothing", args(0, 0, 0, 0), 0, 128},
      {"nothing, combined: 3 x 2 x 256 + 7", args(0, 0, 0, 0), 8, 128 + 1536 + 7},
      {"brightness: 2 x 256 + 7", args(0, 0, 5, 0), 0, 128 + 519},
      {"saturation: 8 + 7", args(-15, 0, 0, 0), 0, 143},
      {"saturation last drops the combined tables", args(-15, 0, 0, 0), 8, 143},
      {"saturation then brightness, combined at the working count", args(-15, 0, 5, 0), 8,
       128 + 15 + (32768 + 7) + (3 * 32768 + 7)},
      {"16-bit first stage, working balance", bal_bri, 1, 128 + (131072 + 7) + (3 * 32768 + 7)},
      {"every stage, 16-bit in and out, combined", all, 0x0F, 143 + 3 * 32775 + 4 * 98311},
  };
  for (const auto& c : cases) {
    const Object o = make(c.a, c.flags);
    EXPECT_EQ(o.size, c.size) << c.what;
  }
}

TEST(PreprocSize, BuildNeverUsesMoreThanSizedAtAnyAlignment) {
  ref::ColourArgs all = args(12, -7, 5, 9);
  all.has_balance = true, all.balance = {3, -4, 5};
  all.curve[0] = gamma_curve().data(), all.curve[3] = s_curve().data();
  // The flags cover 8-bit work, 14-bit work, combined tables, all four low bits together, and
  // 16-bit output from 8-bit input.
  for (uint32_t flags : {0u, 4u, 8u, 0xFu, 0x2u})
    for (size_t shift = 0; shift < 8; ++shift) {
      Object o = make(all, flags, shift);
      ASSERT_NE(o.used, 0u);
      EXPECT_LE(o.used, o.size) << flags << " " << shift;
      // There are at most eight blocks: saturation, brightness, contrast, temperature, balance,
      // common curve, channel curves and combined. Each can leave up to 7 bytes unused, so size
      // exceeds used by no more than 56.
      EXPECT_GE(o.used + 7 * 8, o.size) << "the slack is the rounding of the blocks";
    }
}

// Adjustments run from -30 to 30. The value -128 is tried as well because negating it in 8 bits
// gives -128 again, so a check built on an 8-bit absolute value would let it through.
TEST(PreprocCreate, RefusesAdjustmentsOutsideTheirRange) {
  struct Case {
    const char* what;
    int sat, con, bri, tem;
    vcx2_rgb_balance balance;
  } cases[] = {
      {"saturation 31", 31, 0, 0, 0, {0, 0, 0}},     {"saturation -31", -31, 0, 0, 0, {0, 0, 0}},
      {"contrast 31", 0, 31, 0, 0, {0, 0, 0}},       {"brightness -31", 0, 0, -31, 0, {0, 0, 0}},
      {"temperature 31", 0, 0, 0, 31, {0, 0, 0}},    {"balance R 31", 0, 0, 0, 0, {31, 0, 0}},
      {"balance B -31", 0, 0, 0, 0, {0, 0, -31}},    {"balance G 200", 0, 0, 0, 0, {1, 200, 1}},
      {"saturation -128", -128, 0, 0, 0, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> out(4096, 0xAA);
    const auto s = static_cast<int8_t>(c.sat), k = static_cast<int8_t>(c.con), b = static_cast<int8_t>(c.bri),
               t = static_cast<int8_t>(c.tem);
    // A refusal must come from the sizing call too, since a caller that gets a size goes on to
    // allocate and build.
    EXPECT_EQ(vcx2_create_preproc(&c.balance, nullptr, s, k, b, t, 0, nullptr), 0u) << c.what;
    EXPECT_EQ(vcx2_create_preproc(&c.balance, nullptr, s, k, b, t, 0, out.data()), 0u) << c.what;
    EXPECT_EQ(std::count(out.begin(), out.end(), 0xAA), 4096) << c.what << ": nothing written";
  }
  // The limits themselves are accepted.
  const vcx2_rgb_balance edge{30, -30, 30};
  // Both ends of the range are used, with the signs mixed across the balance channels and the four
  // adjustments.
  EXPECT_NE(vcx2_create_preproc(&edge, nullptr, 30, -30, 30, -30, 0, nullptr), 0u);
}

// A record that is passed but holds only zeros or null pointers must give the same size and the
// same stages as a null record. Brightness 4 is the one real adjustment, so stage 2 is both first
// and last.
TEST(PreprocCreate, EmptyBalanceAndCurvesRecordsCountAsAbsent) {
  const vcx2_rgb_balance zero{0, 0, 0};
  const vcx2_user_curves none{nullptr, nullptr, nullptr, nullptr};
  for (uint32_t flags : {0u, 8u, 3u}) {
    const uint32_t bare = vcx2_create_preproc(nullptr, nullptr, 0, 0, 4, 0, flags, nullptr);
    EXPECT_EQ(vcx2_create_preproc(&zero, &none, 0, 0, 4, 0, flags, nullptr), bare);
    // This buffer has exactly the answered size with no spare bytes, so the build has to fit into
    // what the sizing call promised.
    std::vector<uint8_t> m(bare);
    ASSERT_NE(vcx2_create_preproc(&zero, &none, 0, 0, 4, 0, flags, m.data()), 0u);
    vcx2_preproc h;
    std::memcpy(&h, m.data(), sizeof h);
    EXPECT_EQ(h.balance_on, 0u);
    EXPECT_EQ(h.common_curve_on + h.channel_curves_on, 0u);
    EXPECT_EQ(h.first_stage, 2);
    EXPECT_EQ(h.last_stage, 2);
  }
}

// The head stores decisions taken at build time. Stages are numbered in the order they run:
// saturation 1, brightness 2, contrast 3, temperature 4, channel curves 7. Bit 0 of the flags
// means 16-bit input, bit 1 16-bit output, bit 2 14-bit working values and bit 3 combined tables.
TEST(PreprocCreate, HeadRecordsStagesKernelsAndFlags) {
  // A single channel curve without a common one is enough to make stage 7 both the first and the
  // last.
  ref::ColourArgs curves_only;
  curves_only.curve[2] = s_curve().data();
  struct Case {
    const char* what;
    ref::ColourArgs a;
    uint32_t flags;
    uint32_t stored_flags;
    uint8_t row, first, last;
    uint32_t pixel, saturation, combined;
  } cases[] = {
      {"nothing: copy", args(0, 0, 0, 0), 0, 0, 0, 0, 0, vcx2::kPixelCopy, 0, 0},
      {"nothing, 8 to 16 bits: widen", args(0, 0, 0, 0), 2, 2, 2, 0, 0, vcx2::kPixelWiden, 0, 0},
      {"nothing, 16 to 8 bits: narrow", args(0, 0, 0, 0), 1, 1, 3, 0, 0, vcx2::kPixelNarrow, 0, 0},
      {"nothing, 16 bits: copy", args(0, 0, 0, 0), 3, 3, 4, 0, 0, vcx2::kPixelCopy, 0, 0},
      {"nothing, combined", args(0, 0, 0, 0), 8, 8, 1, 0, 0, vcx2::kPixelCombined, 0, 8},
      {"saturation alone keeps no bit 3", args(-15, 0, 0, 0), 0x18, 0x10, 0, 1, 1, vcx2::kPixelFull,
       vcx2::kSaturate8, 0},
      {"saturation before a 14-bit stage", args(9, 0, 0, 3), 0, 0, 0, 1, 4, vcx2::kPixelFull,
       vcx2::kSaturate8, 0},
      {"saturation to 14-bit working", args(9, 0, 0, 3), 4, 4, 1, 1, 4, vcx2::kPixelFull, vcx2::kSaturate14,
       0},
      {"saturation to 16-bit output", args(9, 0, 0, 0), 2, 2, 2, 1, 1, vcx2::kPixelFull, vcx2::kSaturate16,
       0},
      {"combined with saturation", args(9, 2, 0, 0), 8, 8, 1, 1, 3, vcx2::kPixelCombined, vcx2::kSaturate14,
       8},
      {"channel curves alone", curves_only, 0, 0, 0, 7, 7, vcx2::kPixelFull, 0, 0},
  };
  for (const auto& c : cases) {
    Object o = make(c.a, c.flags);
    ASSERT_NE(o.used, 0u) << c.what;
    const vcx2_preproc h = o.head();
    // The stored flags can differ from those passed in: 0x18 with saturation alone becomes 0x10,
    // because with no stage after saturation there is nothing to combine. Bit 4 is kept.
    EXPECT_EQ(h.flags, c.stored_flags) << c.what;
    EXPECT_EQ(vcx2_get_preproc_flags(o.get()), c.stored_flags) << c.what;
    EXPECT_EQ(h.size_row, c.row) << c.what;
    EXPECT_EQ(h.first_stage, c.first) << c.what;
    EXPECT_EQ(h.last_stage, c.last) << c.what;
    EXPECT_EQ(h.pixel_kernel, c.pixel) << c.what;
    EXPECT_EQ(h.saturation_kernel, c.saturation) << c.what;
    EXPECT_EQ(h.combined_on, c.combined) << c.what;
    EXPECT_EQ(h.layout, 0) << c.what;
    EXPECT_EQ(h.saturation_on != 0, c.a.saturation != 0) << c.what;
    EXPECT_EQ(h.saturation_terms != 0, c.a.saturation != 0) << c.what;
    // An offset of 0 marks an absent table. That is unambiguous because offset 0 is the head
    // itself.
    EXPECT_EQ(h.combined_lut[0] != 0, c.combined != 0) << c.what;
  }
}

// Offsets count from the object, not from the buffer, so the sum of address and offset is what has
// to be a multiple of 8. The same table may therefore have a different offset at another shift.
TEST(PreprocCreate, TablesStartAtMultiplesOfEight) {
  ref::ColourArgs all = args(12, -7, 5, 9);
  all.has_balance = true, all.balance = {3, -4, 5};
  all.curve[0] = gamma_curve().data(), all.curve[1] = s_curve().data();
  for (size_t shift : {0u, 1u, 3u, 6u}) {
    Object o = make(all, 8, shift);
    const vcx2_preproc h = o.head();
    const uintptr_t base = reinterpret_cast<uintptr_t>(o.memory.data() + shift);
    for (uint32_t off : {h.saturation_terms, h.brightness_lut, h.contrast_lut, h.temperature_lut[0],
                         h.balance_lut[0], h.common_curve_lut, h.channel_curve_lut[0], h.combined_lut[0]}) {
      ASSERT_NE(off, 0u);
      EXPECT_EQ((base + off) % 8, 0u);
    }
    // The three LUTs of a stage follow each other.
    EXPECT_EQ(h.balance_lut[1], h.balance_lut[0] + 2 * 16384);
  }
}

TEST(PreprocSaturation, TermsOfThePaleColourCase) {
  // s = 1 / 1.15; d = 2^30 / 256 / 255 x 255 = 4194304; cross = trunc(0.0652174 d + 0.5) = 273542;
  // diagonal = 4194305 - 2 x 273542.
  for (uint32_t flags : {0u, 4u}) {
    Object o = make(args(-15, 0, 0, 0), flags);
    int32_t t[2];
    std::memcpy(t, o.memory.data() + o.head().saturation_terms, 8);
    // 4194305 - 547084 = 3647221. The diagonal and two cross terms add up to 2^22 + 1, and that
    // extra 1 keeps a neutral pixel exact after the shift by 22.
    EXPECT_EQ(t[0], 3647221) << flags;
    EXPECT_EQ(t[1], 273542) << flags;
  }
}

// Runs one 8-bit RGB pixel through an object and answers its result.
std::vector<uint8_t> one(Object& o, std::vector<uint8_t> px, uint8_t layout = 0, size_t out_bytes = 3) {
  // The layout is set on every call, so an object used for several pixels does not keep the layout
  // of the one before. out_bytes must match the layout and the output depth, for example 6 for RGB
  // at 16 bits.
  vcx2_set_preproc_format(o.get(), layout);
  std::vector<uint8_t> out(out_bytes, 0xEE);
  // EXPECT is used because gtest's ASSERT macros return without a value and so do not compile in a
  // function that returns one.
  EXPECT_EQ(vcx_xform_preproc3(o.get(), px.data(), nullptr, 1, out.data()), 1);
  return out;
}

TEST(PreprocPixel, WorkedExamples) {
  {
    Object o = make(args(-15, 0, 0, 0), 0);
    // With equal components the sum is 77 x 4194305, and shifting it right by 22 gives 77 again.
    EXPECT_EQ(one(o, {77, 77, 77}), (std::vector<uint8_t>{77, 77, 77})) << "a neutral pixel stays";
  }
  {
    // D = 1.3 d + 1 ... R' = 255 D >> 22 limited to 255; G' = 255 C >> 22 < 0 limited to 0.
    Object o = make(args(30, 0, 0, 0), 0);
    // Before limiting, red comes to about 331 and green and blue to about -38, so this one pixel
    // meets both the upper and the lower limit.
    EXPECT_EQ(one(o, {255, 0, 0}), (std::vector<uint8_t>{255, 0, 0}));
  }
  {
    // Brightness 10: p = 1.2, lut[128] = 255 - trunc(255 (127/255)^1.2) = 255 - 110.
    Object o = make(args(0, 0, 10, 0), 0);
    EXPECT_EQ(one(o, {128, 0, 255}), (std::vector<uint8_t>{145, 0, 255}));
  }
  {
    // Brightness 5 with 16-bit output: 256 entries reaching 65535.
    Object o = make(args(0, 0, 5, 0), 2);
    const auto out = one(o, {0, 255, 9}, 0, 6);
    // Samples of 16 bits are stored low byte first, so bytes 2 and 3 are the second component. Its
    // input 255 selects the last of the 256 entries.
    EXPECT_EQ(out[2] | (out[3] << 8), 65535);
    EXPECT_EQ(out[0] | (out[1] << 8), 0);
  }
  {
    Object o = make(args(0, 0, 0, 0), 0);
    EXPECT_EQ(one(o, {10, 20, 30, 99}, 2, 4), (std::vector<uint8_t>{10, 20, 30, 0}))
        << "BGRx: x written as 0";
    EXPECT_EQ(one(o, {99, 10, 20, 30}, 3, 4), (std::vector<uint8_t>{0, 10, 20, 30})) << "xRGB";
    EXPECT_EQ(one(o, {99, 10, 20, 30}, 200, 4), (std::vector<uint8_t>{0, 10, 20, 30}))
        << "other layouts: xRGB";
  }
  {
    Object o = make(args(0, 0, 0, 0), 2);
    // Widening repeats the byte in both halves, which is multiplication by 257: 0xAB becomes
    // 0xABAB and 255 becomes 65535.
    EXPECT_EQ(one(o, {0xAB, 0x80, 0x01}, 0, 6), (std::vector<uint8_t>{0xAB, 0xAB, 0x80, 0x80, 0x01, 0x01}));
  }
  {
    Object o = make(args(0, 0, 0, 0), 1);
    EXPECT_EQ(one(o, {0x34, 0x12, 0xFF, 0xAB, 0x00, 0x01}), (std::vector<uint8_t>{0x12, 0xAB, 0x01}))
        << "16 to 8 bits keeps the high byte";
  }
}

TEST(PreprocPixel, CountZeroTouchesNothing) {
  Object o = make(args(0, 0, 5, 0), 0);
  uint8_t out[4] = {1, 2, 3, 4};
  // The input pointer is null, so a count of 0 must return success before any pixel is read.
  EXPECT_EQ(vcx_xform_preproc3(o.get(), nullptr, nullptr, 0, out), 1);
  EXPECT_EQ(out[0] + out[1] + out[2] + out[3], 10);
}

// Mask bits run from the highest bit down, so 0x80 selects pixel 0, and a set bit means the pixel
// is not converted. Its output is still written, as zeros. A pixel takes 4 bytes in and 8 bytes
// out here.
TEST(PreprocPixel, MaskedPixelComesOutAllZero) {
  // count 8, mask 0x80, 16-bit output, layout 3: pixel 0 is 8 zero bytes, pixels 1..7 processed.
  Object o = make(args(0, 0, 0, 0), 2);
  vcx2_set_preproc_format(o.get(), 3);
  std::vector<uint8_t> in(32);
  // Values start at 1 so that no input byte is zero; a zero in the output then comes from the mask
  // or from the ignored component.
  for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<uint8_t>(i + 1);
  std::vector<uint8_t> out(64, 0xEE);
  const uint8_t mask = 0x80;
  ASSERT_EQ(vcx_xform_preproc3(o.get(), in.data(), &mask, 8, out.data()), 1);
  EXPECT_EQ(std::count(out.begin(), out.begin() + 8, 0), 8);
  for (int p = 1; p < 8; ++p) {
    EXPECT_EQ(out[p * 8] | out[p * 8 + 1], 0) << "x";
    for (int c = 1; c < 4; ++c) EXPECT_EQ(out[p * 8 + 2 * c], in[p * 4 + c]) << p << " " << c;
  }
}

// Setting the format shows in the head's layout at once. The fetch and store choices are checked
// after a transform has run, which is when the new layout has to be in effect.
TEST(PreprocPixel, LayoutAppliesFromTheNextCall) {
  Object o = make(args(0, 0, 0, 0), 0);
  vcx2_set_preproc_format(o.get(), 1);
  EXPECT_EQ(o.head().layout, 1);
  const uint8_t in[3] = {1, 2, 3};
  uint8_t out[3];
  vcx_xform_preproc3(o.get(), in, nullptr, 1, out);
  EXPECT_EQ(o.head().fetch1, 2u) << "BGR, 8-bit";
  EXPECT_EQ(o.head().store1, 2u);
}

// Whatever the adjustment, 0 must map to 0 and the last entry to max, so black and white survive
// every pair of entry count and output range, including 256 entries that reach 65535.
TEST(PreprocCurves, EdgeValues) {
  std::vector<uint16_t> lut(65536);
  for (int a : {-30, -1, 1, 30})
    for (auto [count, max] : {std::pair{256, 255}, {16384, 16383}, {65536, 65535}, {256, 65535}}) {
      // The two curve functions take their arguments in different orders: the table comes second
      // here and last in contrast_curve.
      vcx2::brightness_curve(a, lut.data(), count, max);
      EXPECT_EQ(lut[0], 0);
      EXPECT_EQ(lut[count - 1], max);
      vcx2::contrast_curve(a, count, max, lut.data());
      EXPECT_EQ(lut[0], 0);
      EXPECT_EQ(lut[count - 1], max);
      if (count == 256 && max == 255) {
        // The contrast curve has overwritten the table by now, so this checks contrast alone. An
        // unchanged entry would be 128, so even -1 has to bring it down to 127 or less, while 1
        // must not lower it below 128.
        EXPECT_EQ(lut[128] > 127, a > 0) << a;
      }
    }
}

TEST(PreprocCurves, TemperatureStaysWithinTheRange) {
  // With count 256 q = l = 192; the top quarter is limited to max and the gains below it never
  // lift a value past max either.
  std::vector<uint16_t> r(65536), g(65536), b(65536);
  for (int a = -30; a <= 30; ++a)
    for (auto [count, max] : {std::pair{256, 255}, {65536, 16383}, {16384, 16383}, {256, 65535}}) {
      // Zero is left out because an object with temperature 0 builds no temperature tables.
      if (a == 0) continue;
      // Here max comes before count, the reverse of brightness_curve and contrast_curve; swapping
      // them would still compile.
      vcx2::temperature_curves(a, max, count, r.data(), g.data(), b.data());
      for (int i = 0; i < count; ++i) {
        ASSERT_LE(r[i], max);
        ASSERT_LE(g[i], max);
        ASSERT_LE(b[i], max);
      }
      // The lower three quarters of each table must equal the reference entry by entry. The top
      // quarter is held only to the limit checked above.
      for (const auto* c : {&r, &g, &b})
        for (int i = 0; i < 3 * count / 4; ++i)
          ASSERT_EQ((*c)[i], ref::temperature(a, count, max,
                                              static_cast<int>(c == &r   ? 0
                                                               : c == &g ? 1
                                                                         : 2),
                                              i));
    }
  // 8000 K is bluer than 6500 K: the blue gain lifts, the red one lowers.
  vcx2::temperature_curves(-30, 255, 256, r.data(), g.data(), b.data());
  EXPECT_LT(r[100], 100);
  EXPECT_GT(b[100], 100);
}

TEST(PreprocCurves, BalanceOfZeroIsTheIdentity) {
  std::vector<uint16_t> lut(16384);
  // The curve for 0 is really needed: a balance such as {0, 30, -7} builds tables for all three
  // channels, and the channel at 0 must pass through unchanged.
  vcx2::balance_curve(0, 255, 256, lut.data());
  for (int i = 0; i < 256; ++i) ASSERT_EQ(lut[i], i);
  // With 16384 entries a walk step is half a unit, so a sample may land one unit high.
  vcx2::balance_curve(0, 16383, 16384, lut.data());
  for (int i = 0; i < 16384; ++i) ASSERT_NEAR(lut[i], i, 1) << i;
  EXPECT_EQ(lut[16383], 16383);
  // A positive value raises the middle, the ends stay.
  vcx2::balance_curve(30, 255, 256, lut.data());
  EXPECT_GT(lut[128], 128);
  EXPECT_EQ(lut[0], 0);
  EXPECT_EQ(lut[255], 255);
}

TEST(PreprocCurves, UserCurveResampling) {
  std::vector<uint16_t> lut(65536);
  // A null curve stands for the identity, so going from 8 to 16 bits multiplies by 257 and entry
  // 255 reaches 65535.
  vcx2::resample_curve(8, nullptr, 16, lut.data());
  for (int i = 0; i < 256; ++i) ASSERT_EQ(lut[i], i * 257);
  // A 16-bit identity curve resampled to 16 bits stays the identity within a unit; the last entry
  // comes from curve[4095] alone and the full-scale product needs more than 31 bits.
  const auto id = colourbuild::identity_curve();
  vcx2::resample_curve(16, id.data(), 16, lut.data());
  // The 4096 curve entries spread over 65536, about 16 apart. The step 97 is 6 x 16 + 1, so
  // successive samples move through the positions between two curve entries instead of hitting the
  // same one.
  for (int i = 0; i < 65536; i += 97) ASSERT_NEAR(lut[i], i, 1) << i;
  EXPECT_EQ(lut[65535], 65535);
  EXPECT_EQ(lut[65534], 65534);
}

// ---- Rows against the reference -------------------------------------------------------------

// Rows mixing runs of repeats, white, black and random values; 37 pixels so that the tail runs.
std::vector<uint8_t> mixed_row(uint32_t count, int width, bool wide, uint32_t seed) {
  // A fixed seed with mt19937 gives the same row on every run, so a failure can be repeated from
  // the values in its message.
  std::mt19937 rng(seed);
  const size_t b = wide ? 2 : 1;
  std::vector<uint8_t> row(count * width * b);
  std::vector<uint8_t> px(width * b);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t kind = rng() % 6;
    // A first pixel of kind 0 has nothing to repeat and falls through to the random branch.
    // Including that branch's own kinds, about half of all pixels are random.
    if (kind == 0 && i > 0) {
      // repeat the previous pixel
    } else if (kind == 1) {
      std::fill(px.begin(), px.end(), 0xFF);
    } else if (kind == 2) {
      std::fill(px.begin(), px.end(), 0);
    } else {
      for (auto& v : px) v = static_cast<uint8_t>(rng());
    }
    std::copy(px.begin(), px.end(), row.begin() + i * width * b);
  }
  return row;
}

// The reference works from the arguments and not from the object, so a mistake in the head, the
// tables or the pixel loop shows up as a difference. One object serves all layouts in turn, which
// also tests changing the layout between calls.
TEST(PreprocRows, MatchTheReferenceEverywhere) {
  std::vector<ref::ColourArgs> sets;
  sets.push_back(args(0, 0, 0, 0));
  sets.push_back(args(-15, 0, 0, 0));
  sets.push_back(args(0, 0, 10, 0));
  sets.push_back(args(22, 0, -5, 0));
  sets.push_back(args(0, 13, 0, -21));
  {
    // Every stage is active here. curve[2] stays null on purpose, so one channel has to pass
    // unchanged through the channel curves while its neighbours are altered.
    ref::ColourArgs a = args(-30, -8, 4, 17);
    a.has_balance = true, a.balance = {12, -30, 5};
    a.curve[0] = gamma_curve().data();
    a.curve[1] = s_curve().data(), a.curve[3] = gamma_curve().data();
    sets.push_back(a);
  }
  {
    ref::ColourArgs a;
    a.has_balance = true, a.balance = {0, 30, -7};
    a.curve[2] = s_curve().data();
    sets.push_back(a);
  }
  {
    ref::ColourArgs a;
    a.curve[0] = s_curve().data();
    sets.push_back(a);
  }
  const uint32_t count = 37;
  // Five bytes cover 37 pixels. They hold a mixed byte, one with nothing masked, one fully masked,
  // one with only its ends masked, and 0x20 for the tail, which masks pixel 32 + 2 = 34.
  uint8_t mask[5] = {0x5A, 0x00, 0xFF, 0x81, 0x20};
  for (uint32_t flags = 0; flags < 32; ++flags)
    for (size_t s = 0; s < sets.size(); ++s) {
      // The shift varies with flags and set, so misaligned objects are tested without another
      // loop.
      Object o = make(sets[s], flags, (flags + s) % 8);
      ASSERT_NE(o.used, 0u);
      // Layout 9 stands for the values above 3, which are treated as layout 3; the row is built
      // with that width.
      for (uint8_t layout : {0, 1, 2, 3, 9}) {
        const int L = layout > 3 ? 3 : layout;
        const auto in = mixed_row(count, ref::kWidth[L], flags & 1, flags * 131 + s * 7 + layout);
        vcx2_set_preproc_format(o.get(), layout);
        for (const uint8_t* m : {static_cast<const uint8_t*>(nullptr), static_cast<const uint8_t*>(mask)}) {
          const auto want = ref::colour_row(sets[s], flags, layout, m, in, count);
          std::vector<uint8_t> got(want.size(), 0xEE);
          ASSERT_EQ(vcx_xform_preproc3(o.get(), in.data(), m, count, got.data()), 1);
          ASSERT_EQ(got, want) << "flags " << flags << " set " << s << " layout " << int(layout) << " mask "
                               << (m != nullptr);
        }
      }
    }
}

// Rows as drawings give them: runs of a few colours of every length around the run step (8) and
// the chunk (256), a run that ends the row, single pixels between runs, neighbouring runs that
// differ in one bit of one byte and, in the 4-byte layouts, runs whose ignored component changes.
std::vector<uint8_t> cad_row(uint32_t count, int layout, bool wide, uint32_t seed) {
  // The lengths sit on and beside multiples of 8 and 256, where code that handles runs or chunks
  // changes path. 600 spans more than two chunks.
  static const uint32_t kLengths[] = {1, 2, 7, 8, 9, 15, 16, 17, 24, 255, 256, 257, 600};
  std::mt19937 rng(seed);
  const int L = layout > 3 ? 3 : layout;
  const size_t b = wide ? 2 : 1, step = ref::kWidth[L] * b;
  const size_t x = L == 2 ? 3 : 0;  // the ignored component of the 4-byte layouts
  std::vector<uint8_t> row(count * step), px(step);
  // i advances in the inner loop. Each run has at least one pixel and is cut to what is left of
  // the row, so the loop ends exactly at count.
  for (uint32_t i = 0; i < count;) {
    const uint32_t kind = rng() % 4;
    if (kind == 0)
      std::fill(px.begin(), px.end(), 0xFF);
    else if (kind == 1)
      for (auto& v : px) v = static_cast<uint8_t>(rng() % 2 ? 0x40 : 0xC8);
    else if (kind == 2)
      for (auto& v : px) v = static_cast<uint8_t>(rng());
    else  // the colour before, one bit of one byte changed
      px[rng() % step] ^= static_cast<uint8_t>(1u << (rng() % 8));
    const uint32_t run = std::min(count - i, kLengths[rng() % std::size(kLengths)]);
    const bool stray_x = ref::kWidth[L] == 4 && rng() % 3 == 0;
    for (uint32_t k = 0; k < run; ++k, ++i) {
      std::copy(px.begin(), px.end(), row.begin() + i * step);
      // The change goes into the row and not into px, so the following pixels return to the old
      // value. The colour stays the same while the bytes differ, so comparing whole pixels would
      // split a run that has one colour.
      if (stray_x && rng() % 5 == 0) row[i * step + x * b] ^= 0x11;
    }
  }
  return row;
}

TEST(PreprocRows, DrawingRowsMatchTheReference) {
  std::vector<ref::ColourArgs> sets = {args(-15, 0, 5, 0), args(0, 0, 0, 0), args(22, 13, -5, -21)};
  {
    ref::ColourArgs a = args(0, 0, -10, 0);
    a.has_balance = true, a.balance = {0, 30, -7};
    a.curve[0] = s_curve().data();
    sets.push_back(a);
  }
  // 700 pixels need 87.5 bytes, hence 88. Two thirds of the bytes are set to zero, leaving
  // stretches of at least 8 unmasked pixels, so that runs are still met under a mask.
  std::vector<uint8_t> mask(700 / 8 + 1);
  std::mt19937 rng(3);
  for (auto& m : mask) m = static_cast<uint8_t>(rng() % 3 ? 0 : rng());
  for (uint32_t flags : {0u, 1u, 2u, 3u, 4u, 8u, 12u, 14u})
    for (size_t s = 0; s < sets.size(); ++s) {
      Object o = make(sets[s], flags, s % 8);
      ASSERT_NE(o.used, 0u);
      for (uint8_t layout : {0, 1, 2, 3})
        for (uint32_t count : {1u, 8u, 9u, 16u, 17u, 255u, 256u, 257u, 263u, 700u}) {
          const auto in = cad_row(count, layout, flags & 1, count * 31 + flags * 7 + layout);
          vcx2_set_preproc_format(o.get(), layout);
          for (const uint8_t* m :
               {static_cast<const uint8_t*>(nullptr), static_cast<const uint8_t*>(mask.data())}) {
            const auto want = ref::colour_row(sets[s], flags, layout, m, in, count);
            // One extra byte is kept as a guard behind the row and removed before the comparison.
            std::vector<uint8_t> got(want.size() + 1, 0xEE);
            ASSERT_EQ(vcx_xform_preproc3(o.get(), in.data(), m, count, got.data()), 1);
            EXPECT_EQ(got.back(), 0xEE);  // nothing written past the row
            got.pop_back();
            ASSERT_EQ(got, want) << "flags " << flags << " set " << s << " layout " << int(layout)
                                 << " count " << count << " mask " << (m != nullptr);
          }
        }
    }
}

// An object must work after a plain byte copy, so its head may hold offsets but no addresses.
// Moving it from shift 0 to shift 3 also puts its tables off the multiples of 8 they were built
// on.
TEST(PreprocRows, ObjectSurvivesACopyToAnotherAlignment) {
  ref::ColourArgs a = args(7, -3, 5, 11);
  a.has_balance = true, a.balance = {4, 4, -4};
  a.curve[0] = gamma_curve().data();
  for (uint32_t flags : {0u, 8u, 0xBu}) {
    Object o = make(a, flags, 0);
    std::vector<uint8_t> moved(o.size + 8);
    // Copying only the used bytes is enough; the rest of the answered size is unused rounding
    // room.
    std::memcpy(moved.data() + 3, o.memory.data(), o.used);
    std::fill(o.memory.begin(), o.memory.end(), 0);  // the original is gone
    auto* obj = reinterpret_cast<vcx2_preproc*>(moved.data() + 3);
    const auto in = mixed_row(50, 3, flags & 1, 5);
    const auto want = ref::colour_row(a, flags, 0, nullptr, in, 50);
    std::vector<uint8_t> got(want.size());
    vcx_xform_preproc3(obj, in.data(), nullptr, 50, got.data());
    EXPECT_EQ(got, want) << flags;
    // The vector still owns these bytes and frees them at the end of the loop, so the call must
    // not release the block itself.
    vcx2_destroy_preproc(obj);
  }
}

TEST(PreprocRows, InPlaceRowsConvertLikeSeparateOnes) {
  // Same depth on both sides: the driver may convert a row into itself.
  Object o = make(args(-15, 0, 5, 0), 0);
  auto row = mixed_row(41, 3, false, 9);
  // The expected row is computed first because the transform overwrites its own input.
  const auto want = ref::colour_row(args(-15, 0, 5, 0), 0, 0, nullptr, row, 41);
  vcx_xform_preproc3(o.get(), row.data(), nullptr, 41, row.data());
  EXPECT_EQ(row, want);
}

// In place, a run's pixels are overwritten while the row is still being read, so the code must not
// compare the next input with bytes it has already converted. Layouts 0 and 2 cover 3-byte and
// 4-byte pixels.
TEST(PreprocRows, InPlaceDrawingRowsConvertLikeSeparateOnes) {
  Object o = make(args(-15, 0, 5, 0), 0);
  for (uint8_t layout : {0, 2}) {
    vcx2_set_preproc_format(o.get(), layout);
    // 9 is one past a run step, 257 one past a chunk, and 700 needs a third chunk.
    for (uint32_t count : {9u, 257u, 700u}) {
      auto row = cad_row(count, layout, false, count + layout);
      const auto want = ref::colour_row(args(-15, 0, 5, 0), 0, layout, nullptr, row, count);
      vcx_xform_preproc3(o.get(), row.data(), nullptr, count, row.data());
      EXPECT_EQ(row, want) << int(layout) << " " << count;
    }
  }
}

}  // namespace
