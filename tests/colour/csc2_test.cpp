// csc2 tables: converted sizes, the printer layouts read back field by field as the layout
// tables describe them, round trips through the encoders, and every refusal.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <random>
#include <string>

#include "be_bytes.h"
#include "colourbuild.h"
#include "layout3_steps.h"
#include "vcx2.h"

namespace {

using colourbuild::be16;
using colourbuild::be32;
using colourbuild::Bytes;
using colourbuild::Csc2Table;

// Extracts "csc2" from a container holding `table`; size only when `room` is 0 (returns the
// sizing answer), else converts into a buffer of `room` bytes.
struct Result {
  int rc = 0;
  uint32_t size = 0;
  Bytes out;
};
Result extract(const Bytes& table, uint32_t room = 0, bool sizing_only = false) {
  const Bytes built = colourbuild::build_container({{"ed", {1, 2, 3}}, {"csc2", table}});
  Bytes c(built.begin(), built.end());  // exactly sized, so a read past the table is caught
  vcx2_buffer in{static_cast<uint32_t>(c.size()), c.data()};
  Result r;
  vcx2_buffer out{0, nullptr};
  r.rc = vcx2_extract_table(&in, &out, "csc2");
  if (r.rc != 1 || sizing_only) {
    r.size = out.size;
    return r;
  }
  r.out.assign(room ? room : out.size, 0xAB);
  out = {static_cast<uint32_t>(r.out.size()), r.out.data()};
  r.rc = vcx2_extract_table(&in, &out, "csc2");
  r.size = out.size;
  return r;
}

constexpr uint32_t kBlock[4] = {0, 0, 32988, 65760};

uint32_t sample_of(const Bytes& out, int layout, int c, int g) {
  const size_t block = 16 + static_cast<size_t>(c / 6) * kBlock[layout];
  const int ch = c % 6;
  if (layout == 2) {
    const uint32_t w = be32(out, block + 96 + static_cast<size_t>(ch / 3) * 16384 + 4 * g);
    return (w >> (ch % 3 == 0 ? 20 : ch % 3 == 1 ? 10 : 0)) & 0x3FF;
  }
  return be16(out, block + 96 + static_cast<size_t>(ch / 2) * 16384 + 4 * g + (ch % 2) * 2);
}

TEST(Csc2Size, ConvertedSizes) {
  struct Case {
    const char* version;
    uint8_t outputs, encoding, layout, model;
    uint32_t size;
  } cases[] = {
      {"0020", 4, 22, 2, 0x25, 33004},    // 16 + 32988
      {"0020", 12, 23, 3, 0x50, 131536},  // 16 + 2 * 65760
      {"0020", 6, 21, 3, 0x50, 65776},    // encoding 21 passes the header
      {"0020", 7, 22, 2, 0x25, 65992},
      {"0011", 4, 6, 3, 0x50, 33004},  // the version decides, not the model's layout
      {"0012", 4, 8, 2, 0x25, 65776},
  };
  for (const auto& c : cases) {
    Csc2Table t = colourbuild::sample_csc2(c.outputs, c.encoding == 21 ? 22 : c.encoding, c.layout);
    t.version = c.version;
    t.model_code = c.model;
    Bytes b = colourbuild::encode_csc2(t);
    b[11] = c.encoding;
    const Result r = extract(b, 0, true);
    EXPECT_EQ(r.rc, 1) << c.version << " " << int(c.outputs);
    EXPECT_EQ(r.size, c.size) << c.version << " " << int(c.outputs);
  }
}

// Head, block headers and axis as the layout tables give them.
TEST(Csc2Layout, HeadersAndAxisLayout3) {
  Csc2Table t = colourbuild::sample_csc2(12, 23, 3);
  t.table_tag = 0xA1B2C3D4;
  t.model_code = 0x1257;
  const Result r = extract(colourbuild::encode_csc2(t));
  ASSERT_EQ(r.rc, 1);
  ASSERT_EQ(r.size, 131536u);
  const Bytes& o = r.out;
  EXPECT_EQ(be32(o, 0), 0x00570000u);
  EXPECT_EQ(be32(o, 4), 131536u);
  EXPECT_EQ(be32(o, 8), 2u);
  EXPECT_EQ(be32(o, 12), 0u);
  for (uint32_t b = 0; b < 2; ++b) {
    const size_t h = 16 + b * 65760;
    const uint32_t want[14] = {18,         0xA1B2C3D4, 65760,      0, 1, b + 1, 0xC8000000,
                               0x05A00000, 0x8000FFFF, 0x8000FFFF, 0, 0, 0,     0x8000FFFF};
    for (int i = 0; i < 14; ++i) EXPECT_EQ(be32(o, h + 4 * i), want[i]) << b << " word " << i;
    for (int i = 14; i < 24; ++i) EXPECT_EQ(be32(o, h + 4 * i), 0u);
    // Breakpoints 0, 273, … 4095 scale to themselves; steps of 273 give round(2^21 / 273) | 0x10000.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(be32(o, h + 65632 + 4 * i), uint32_t(i * 273));
    for (int i = 0; i < 15; ++i) EXPECT_EQ(be32(o, h + 65696 + 4 * i), 0x11E02u);
    EXPECT_EQ(be32(o, h + 65756), 0u);
    // Group 3 stays 0 in the normal fill.
    for (int g = 0; g < 4096; g += 97) EXPECT_EQ(be32(o, h + 96 + 3 * 16384 + 4 * g), 0u);
  }
  for (int c = 0; c < 12; ++c)
    for (int g = 0; g < 4096; ++g) ASSERT_EQ(sample_of(o, 3, c, g), t.channels[c][g]) << c << " " << g;
}

TEST(Csc2Layout, HeadersAndAxisLayout2) {
  Csc2Table t = colourbuild::sample_csc2(7, 22, 2);
  for (int i = 0; i < 16; ++i) t.axis[i] = static_cast<uint16_t>(i * 4369);
  t.table_tag = 0x01020304;
  const Result r = extract(colourbuild::encode_csc2(t));
  ASSERT_EQ(r.rc, 1);
  ASSERT_EQ(r.size, 65992u);
  const Bytes& o = r.out;
  EXPECT_EQ(o[1], 0x25);
  EXPECT_EQ(be32(o, 8), 2u);
  for (uint32_t b = 0; b < 2; ++b) {
    const size_t h = 16 + b * 32988;
    const uint32_t want[7] = {18, 0x01020304, 32988, 0, 1, b + 1, 0xE0000000};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(be32(o, h + 4 * i), want[i]);
    for (int i = 7; i < 24; ++i) EXPECT_EQ(be32(o, h + 4 * i), 0u);
    // i * 4369 of 65535 scales to round(i * 1023 / 15); reciprocals are 65536 / step rounded.
    for (int i = 0; i < 16; ++i)
      EXPECT_EQ(be32(o, h + 32864 + 4 * i), uint32_t(std::lround(i * 1023 / 15.0 + 1e-9)));
    for (int i = 0; i < 15; ++i) {
      const long step = std::lround((i + 1) * 1023 / 15.0 + 1e-9) - std::lround(i * 1023 / 15.0 + 1e-9);
      EXPECT_EQ(be32(o, h + 32928 + 4 * i), uint32_t(std::lround(65536.0 / step))) << i;
    }
  }
  for (int c = 0; c < 7; ++c)
    for (int g = 0; g < 4096; ++g) ASSERT_EQ(sample_of(o, 2, c, g), t.channels[c][g]) << c << " " << g;
  // The unused channels of the second block stay 0.
  for (int c = 7; c < 12; ++c) EXPECT_EQ(sample_of(o, 2, c, 1234), 0u);
}

// Each layout-3 step class at both its edges gives its own reciprocal word; a step of 1025 is
// refused like one of 64.
TEST(Csc2Layout, Layout3ReciprocalsAtTheEdgesOfEveryStepClass) {
  Csc2Table t = colourbuild::sample_csc2(4, 23, 3);
  t.axis = layout3::breakpoints();  // ending at 4095, so the breakpoints scale to themselves
  const Result r = extract(colourbuild::encode_csc2(t));
  ASSERT_EQ(r.rc, 1);
  const size_t axis = 16 + 65632;
  for (int i = 0; i < 16; ++i) EXPECT_EQ(be32(r.out, axis + 4 * i), t.axis[i]) << i;
  for (int i = 0; i < 15; ++i)
    EXPECT_EQ(be32(r.out, axis + 64 + 4 * i), layout3::kSteps[i].word) << "step " << layout3::kSteps[i].step;
  t.axis = layout3::breakpoints_with_1025();
  EXPECT_EQ(extract(colourbuild::encode_csc2(t)).rc, 0) << "a step of 1025";
}

// Random walks of every step size round-trip through both codes and both layouts.
TEST(Csc2Layout, RoundTripRandomSteps) {
  struct Case {
    uint8_t encoding, layout;
    const char* version;
  } cases[] = {{22, 3, "0020"}, {23, 3, "0021"}, {22, 2, "0030"},
               {23, 2, "0020"}, {6, 2, "0011"},  {8, 3, "0012"}};
  std::mt19937 rng(7);
  for (const auto& c : cases) {
    Csc2Table t = colourbuild::sample_csc2(5, c.encoding, c.layout);
    t.version = c.version;
    const int top = c.layout == 2 ? 1023 : ((c.encoding == 8 || c.encoding == 23) ? 4095 : 1023);
    for (auto& ch : t.channels) {
      int v = static_cast<int>(rng() % (top + 1));
      for (auto& s : ch) {
        const int spans[] = {0, 1, 20, 100, 200, 400, 1100};
        const int span = spans[rng() % 7];
        v = std::clamp(v + static_cast<int>(rng() % (2 * span + 1)) - span, 0, top);
        s = static_cast<uint16_t>(v);
      }
    }
    const Result r = extract(colourbuild::encode_csc2(t));
    ASSERT_EQ(r.rc, 1) << c.version;
    for (int ch = 0; ch < 5; ++ch)
      for (int g = 0; g < 4096; ++g)
        ASSERT_EQ(sample_of(r.out, c.layout, ch, g), t.channels[ch][g]) << c.version;
  }
}

// With the plane flag, eight planes fill the four groups of the first block, whatever the
// output count; further blocks keep header and axis.
TEST(Csc2Layout, EightPlanes) {
  Csc2Table t = colourbuild::sample_csc2(7, 23, 3, true);
  ASSERT_EQ(t.channels.size(), 8u);
  const Result r = extract(colourbuild::encode_csc2(t));
  ASSERT_EQ(r.rc, 1);
  EXPECT_EQ(be32(r.out, 16 + 28), 0x27000002u);
  EXPECT_EQ(be32(r.out, 16 + 65760 + 28), 0x27000002u);
  for (int p = 0; p < 8; ++p)
    for (int g = 0; g < 4096; g += 5) {
      const size_t at = 16 + 96 + static_cast<size_t>(p / 2) * 16384 + 4 * g + (p % 2) * 2;
      ASSERT_EQ(be16(r.out, at), t.channels[p][g]) << p;
    }
  EXPECT_EQ(be32(r.out, 16 + 65760 + 96 + 4 * 100), 0u);
  EXPECT_EQ(be32(r.out, 16 + 65760 + 65632 + 4), 273u);
  // Four outputs with the flag still consume eight planes: seven planes' worth is too short.
  Csc2Table four = colourbuild::sample_csc2(4, 23, 3, true);
  Csc2Table seven = four;
  seven.channels.resize(7);
  EXPECT_EQ(extract(colourbuild::encode_csc2(four)).rc, 1);
  EXPECT_EQ(extract(colourbuild::encode_csc2(seven)).rc, 0);
}

// Twelve-bit values in layout 2 are ORed into their words unmasked: a channel's top bits land in
// the field of the channel before it. An old "0012" table (12-bit codes) whose model code 0x25
// selects layout 2 converts inside a 65776-byte output whose tail stays 0; a "0020" table of the
// 12-bit code in layout 2 converts the same way into 33004 bytes.
TEST(Csc2Layout, TwelveBitValuesInLayout2AreOredInUnmasked) {
  struct Case {
    const char* version;
    uint8_t encoding;
    uint32_t size;
  } cases[] = {{"0012", 8, 65776}, {"0020", 23, 33004}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    Csc2Table t = colourbuild::sample_csc2(4, c.encoding, 2);
    ASSERT_EQ(t.version, c.version);
    t.model_code = 0x25;
    t.table_tag = 0x11223344;
    // Every grid point holds the first value of its channel, point 291 the second.
    const uint16_t values[4][2] = {{0xABC, 0x005}, {0x123, 0xFFF}, {0xFFF, 0x400}, {0x800, 0x3FF}};
    for (int ch = 0; ch < 4; ++ch) {
      t.channels[ch].assign(4096, values[ch][0]);
      t.channels[ch][291] = values[ch][1];
    }
    const Result r = extract(colourbuild::encode_csc2(t));
    ASSERT_EQ(r.rc, 1);
    ASSERT_EQ(r.size, c.size);
    const Bytes& o = r.out;
    EXPECT_EQ(be32(o, 0), 0x00250000u);
    EXPECT_EQ(be32(o, 4), c.size);
    EXPECT_EQ(be32(o, 8), 1u);
    EXPECT_EQ(be32(o, 16 + 4), 0x11223344u);
    EXPECT_EQ(be32(o, 16 + 8), 32988u);
    EXPECT_EQ(be32(o, 16 + 24), 0xE0000000u);
    // Group 0 (channels 0, 1, 2 at bits 20, 10, 0), group 1 (channel 3 at bit 20), by hand:
    //   0xABC00000 | 0x00048C00 | 0x00000FFF = 0xABC48FFF;  0x80000000
    //   0x00500000 | 0x003FFC00 | 0x00000400 = 0x007FFC00;  0x3FF00000  (point 291)
    const size_t grid = 16 + 96;
    for (int g = 0; g < 4096; ++g) {
      const bool odd = g == 291;
      ASSERT_EQ(be32(o, grid + 4 * g), odd ? 0x007FFC00u : 0xABC48FFFu) << g;
      ASSERT_EQ(be32(o, grid + 16384 + 4 * g), odd ? 0x3FF00000u : 0x80000000u) << g;
    }
    EXPECT_EQ(Bytes(o.begin() + grid + 4 * 291, o.begin() + grid + 4 * 292), (Bytes{0x00, 0x7F, 0xFC, 0x00}));
    // The axis still ends the 32988-byte block; whatever follows it stays 0.
    EXPECT_EQ(be32(o, 16 + 32864 + 4 * 15), 1023u);
    for (size_t i = 16 + 32988; i < o.size(); ++i) ASSERT_EQ(o[i], 0) << i;
  }
}

// An old "0011" table with model code 0x50 is sized for 32988-byte blocks and fails to convert.
TEST(Csc2Old, VersionAndModelDisagree) {
  Csc2Table u = colourbuild::sample_csc2(4, 6, 3);
  u.version = "0011";
  u.model_code = 0x50;
  EXPECT_EQ(extract(colourbuild::encode_csc2(u), 0, true).size, 33004u);
  EXPECT_EQ(extract(colourbuild::encode_csc2(u)).rc, 0);
}

// An old table need not pad its sample stream to a whole word: the words that hold its last bits
// then reach over the trailer, still inside the table, and decode exactly as the padded table.
// The table is the container's last bytes, so any load past its end is caught by the sanitizer.
TEST(Csc2Old, UnpaddedStreamReadsOverTheTrailerNotPastTheTable) {
  struct Case {
    const char* version;
    uint8_t outputs, encoding, layout;
    bool planes;
  } cases[] = {{"0011", 4, 6, 2, false},
               {"0011", 9, 6, 2, false},
               {"0012", 6, 8, 3, false},
               {"0012", 12, 8, 3, false},
               {"0012", 4, 8, 3, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.version) + " outputs " + std::to_string(c.outputs) +
                 (c.planes ? " planes" : ""));
    Csc2Table t = colourbuild::sample_csc2(c.outputs, c.encoding, c.layout, c.planes);
    ASSERT_EQ(t.version, c.version);
    // Make every channel's last sample differ from its neighbour, so a wrong last word shows.
    for (auto& ch : t.channels) ch[4095] = static_cast<uint16_t>(ch[4094] ^ 0x155);
    const Bytes padded = colourbuild::encode_csc2(t);
    t.pad_stream = false;
    const Bytes unpadded = colourbuild::encode_csc2(t);
    ASSERT_LT(unpadded.size(), padded.size()) << "the stream must end inside a word";
    const Result want = extract(padded), got = extract(unpadded);
    ASSERT_EQ(want.rc, 1);
    ASSERT_EQ(got.rc, 1);
    EXPECT_EQ(got.size, want.size);
    EXPECT_TRUE(got.out == want.out);
    const size_t last = t.channels.size() - 1;
    if (!c.planes) {
      EXPECT_EQ(sample_of(got.out, c.layout, static_cast<int>(last), 4095), t.channels[last][4095]);
    }
  }

  // But a stream whose bits run on past the table's end is refused, old or new, however close.
  struct Cut {
    const char* version;
    uint8_t encoding, layout;
    size_t stream_cut;  // bytes taken off the stream's end, the trailer kept
  } cuts[] = {{"0011", 6, 2, 12},  {"0012", 8, 3, 12}, {"0012", 8, 3, 7},
              {"0011", 6, 2, 400}, {"0020", 22, 3, 1}, {"0020", 23, 3, 5}};
  for (const auto& c : cuts) {
    SCOPED_TRACE(std::string(c.version) + " cut " + std::to_string(c.stream_cut));
    Csc2Table t = colourbuild::sample_csc2(4, c.encoding, c.layout);
    ASSERT_EQ(t.version, c.version);
    t.pad_stream = false;
    Bytes b = colourbuild::encode_csc2(t);
    const size_t trailer = c.version == std::string("0012") ? 6 : c.version == std::string("0011") ? 5 : 0;
    const size_t stream_end = b.size() - trailer;
    b.erase(b.begin() + static_cast<long>(stream_end - c.stream_cut),
            b.begin() + static_cast<long>(stream_end));
    EXPECT_EQ(extract(b, 0, true).rc, 1) << "sizing reads no samples";
    EXPECT_EQ(extract(b).rc, 0);
  }
}

// A layout-3 table of four outputs whose channel 0 starts with the samples coded as `codes` and
// then repeats its last value (`repeat` codes a zero difference); the other channels start at
// 0 and repeat it.
struct Coded {
  const char* prefix;  // empty for the raw first value
  const char* value;   // the bits after the prefix
  uint32_t sample;     // the value it decodes to, worked out by hand
  const char* why;
};
template <size_t N>
Result decode_by_hand(uint8_t encoding, const Coded (&codes)[N], const std::string& repeat) {
  Bytes b = colourbuild::encode_csc2(colourbuild::sample_csc2(4, encoding, 3));
  b.resize(128);
  std::string bits;
  for (const Coded& c : codes) bits += std::string(c.prefix) + c.value;
  for (size_t i = N; i < 4096; ++i) bits += repeat;
  for (int c = 1; c < 4; ++c) {
    bits += std::string(encoding == 22 ? 10 : 12, '0');
    for (int i = 1; i < 4096; ++i) bits += repeat;
  }
  while (bits.size() % 32) bits += '0';
  for (size_t i = 0; i < bits.size(); i += 8)
    b.push_back(static_cast<uint8_t>(std::stoi(bits.substr(i, 8), nullptr, 2)));
  return extract(b);
}

// The 10-bit code subtracts its difference: a raw first value, then each prefix class with the
// edges of its bits, class 2 on both sides of 160, and a result below 0 wrapping in 16 bits.
TEST(Csc2Stream, TenBitPrefixes) {
  const Coded codes[] = {
      {"", "0101010101", 0x155, "raw first value 341"},
      {"1", "0100000", 0x155, "class 0, v 32: d = 32 - 32 = 0"},
      {"01", "", 0x155, "class 1: d = 0"},
      {"001", "01100100", 0x155 + 92, "class 2, v 100: d = 100 - 192 = -92; 341 + 92 = 433"},
      {"001", "10011111", 466, "class 2, v 159 below 160: d = 159 - 192 = -33; 433 + 33"},
      {"001", "10100000", 370, "class 2, v 160: d = 160 - 64 = 96; 466 - 96"},
      {"000", "01111101000", 394, "class 3, v 1000: d = 1000 - 1024 = -24; 370 + 24"},
      {"1", "1111111", 299, "class 0, v 127: d = 127 - 32 = 95; 394 - 95"},
      {"1", "0000000", 331, "class 0, v 0: d = -32; 299 + 32"},
      {"000", "11111111111", 64844, "class 3, v 2047: d = 1023; 331 - 1023 = -692 wraps to 65536 - 692"},
  };
  const Result r = decode_by_hand(22, codes, "01");
  ASSERT_EQ(r.rc, 1);
  for (size_t i = 0; i < std::size(codes); ++i)
    EXPECT_EQ(sample_of(r.out, 3, 0, static_cast<int>(i)), codes[i].sample) << codes[i].why;
  EXPECT_EQ(sample_of(r.out, 3, 0, 4095), 64844u);
  EXPECT_EQ(sample_of(r.out, 3, 3, 4095), 0u);
}

// The 12-bit code adds its difference; class 2 on both sides of 256.
TEST(Csc2Stream, TwelveBitPrefixes) {
  const Coded codes[] = {
      {"", "100000000000", 2048, "raw first value"},
      {"1", "", 2048, "class 0: d = 0"},
      {"01", "11001000", 2120, "class 1, v 200: d = 200 - 128 = 72; 2048 + 72"},
      {"01", "00000000", 1992, "class 1, v 0: d = -128; 2120 - 128"},
      {"001", "011111111", 1863, "class 2, v 255 below 256: d = 255 - 384 = -129; 1992 - 129"},
      {"001", "100000000", 1991, "class 2, v 256: d = 256 - 128 = 128; 1863 + 128"},
      {"000", "0111110100000", 1895, "class 3, v 4000: d = 4000 - 4096 = -96; 1991 - 96"},
      {"000", "0000000000000", 63335, "class 3, v 0: d = -4096; 1895 - 4096 = -2201 wraps to 65536 - 2201"},
  };
  const Result r = decode_by_hand(23, codes, "1");
  ASSERT_EQ(r.rc, 1);
  for (size_t i = 0; i < std::size(codes); ++i)
    EXPECT_EQ(sample_of(r.out, 3, 0, static_cast<int>(i)), codes[i].sample) << codes[i].why;
  EXPECT_EQ(sample_of(r.out, 3, 0, 4095), 63335u);
  EXPECT_EQ(sample_of(r.out, 3, 3, 4095), 0u);
}

// A csc2 table is converted even when its converted size happens to equal its own length.
TEST(Csc2Kind, ConvertedWhateverItsLength) {
  Bytes b = colourbuild::encode_csc2(colourbuild::sample_csc2(4, 22, 2));
  ASSERT_LT(b.size(), 33004u);
  b.resize(33004, 0);
  const Result r = extract(b);
  ASSERT_EQ(r.rc, 1);
  EXPECT_EQ(r.size, 33004u);
  EXPECT_NE(r.out, b);
  EXPECT_EQ(be32(r.out, 16), 18u);
}

TEST(Csc2Refusal, MalformedTables) {
  const Csc2Table base = colourbuild::sample_csc2(4, 22, 3);
  auto enc = [](Csc2Table t) { return colourbuild::encode_csc2(t); };
  auto with = [&](auto change) {
    Csc2Table t = base;
    change(t);
    return enc(t);
  };
  auto patched = [&](Bytes b, size_t at, uint8_t v) {
    b[at] = v;
    return b;
  };
  const Bytes good = enc(base);
  auto cut = [&](const Bytes& b, size_t n) { return Bytes(b.begin(), b.begin() + static_cast<long>(n)); };
  struct Case {
    const char* what;
    Bytes table;
    bool sizing_passes;
  } cases[] = {
      {"header cut before byte 32", cut(good, 32), false},
      {"header cut inside the counts", cut(good, 10), false},
      {"three outputs", patched(good, 9, 3), false},
      {"thirteen outputs", patched(good, 9, 13), false},
      {"two inputs", patched(good, 8, 2), false},
      {"fifteen grid points", patched(good, 10, 15), false},
      {"encoding 20", patched(good, 11, 20), false},
      {"encoding 26", patched(good, 11, 26), false},
      {"layout 1", patched(good, 18, 1), false},
      {"layout 4", patched(good, 18, 4), false},
      {"version 0013", with([](Csc2Table& t) { t.version = "0013"; }), false},
      {"old model code with no layout", with([](Csc2Table& t) {
         t.version = "0011";
         t.encoding = 6;
         t.model_code = 0x40;
       }),
       false},
      {"old version with the wrong encoding", patched(enc(colourbuild::sample_csc2(4, 6, 2)), 11, 8), false},
      {"encoding 21", patched(good, 11, 21), true},
      {"encoding 24", patched(good, 11, 24), true},
      {"encoding 25", patched(good, 11, 25), true},
      {"axis cut", cut(good, 50), true},
      {"stream cut", cut(good, good.size() - 400), true},
      {"stream unpadded", cut(good, good.size() - 2), true},
      {"stream shorter than its preload", cut(good, 128 + 8), true},
      {"last breakpoint 0", with([](Csc2Table& t) { t.axis = {}; }), true},
      {"layout-3 step of 64", with([](Csc2Table& t) { t.axis[1] = 64; }), true},
      {"layout-3 step above 1024", with([](Csc2Table& t) {
         for (int i = 0; i < 15; ++i) t.axis[i] = uint16_t(i);
         t.axis[15] = 4095;
       }),
       true},
      {"layout-2 step of 0", with([](Csc2Table& t) {
         t.layout = 2;
         t.model_code = 0x25;
         t.axis[3] = t.axis[2];
         for (auto& ch : t.channels)
           for (auto& v : ch) v = v & 0x3FF;
       }),
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Result sized = extract(c.table, 0, true);
    EXPECT_EQ(sized.rc, c.sizing_passes ? 1 : 0);
    if (c.sizing_passes) {
      EXPECT_EQ(extract(c.table).rc, 0);
    }
  }
  // The output buffer must hold the whole conversion.
  const Result fits = extract(good, 0, true);
  EXPECT_EQ(extract(good, fits.size - 4).rc, 0);
  EXPECT_EQ(extract(good, fits.size).rc, 1);
}

}  // namespace
