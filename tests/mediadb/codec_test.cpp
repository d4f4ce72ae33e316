// The LZ decoder against hand-made streams and the builder's encoder, and the run-length codec
// against hand-encoded bytes.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "vorn_codec.h"
#include "vrnbuild.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Decodes into exactly n bytes; an empty optional-like flag on failure.
bool lz(const Bytes& in, size_t n, Bytes& out) {
  out.assign(n, 0xEE);
  return vornLzDecode(in.data(), in.size(), out.data(), n) == 1;
}

std::string text(const Bytes& b) { return std::string(b.begin(), b.end()); }

TEST(LittleEndian, ReadsUnaligned) {
  const uint8_t b[] = {0x00, 0x34, 0x12, 0x78, 0x56, 0xF0};
  EXPECT_EQ(vornGetU16(b + 1), 0x1234u);
  EXPECT_EQ(vornGetU32(b + 1), 0x56781234u);
  EXPECT_EQ(vornGetU32(b + 2), 0xF0567812u);
}

// Streams whose bits were worked out by hand: bits are taken least significant first from
// little-endian words that sit where the first of their bits is needed.
struct LzCase {
  const char* name;
  Bytes in;
  size_t n;
  std::string want;
};

TEST(LzDecode, HandMadeStreams) {
  Bytes literals{0xFF, 0xFF};
  std::string seventeen = "ABCDEFGHIJKLMNOPQ";
  for (int i = 0; i < 16; ++i) literals.push_back(uint8_t(seventeen[i]));
  literals.insert(literals.end(), {0x01, 0x00, 'Q'});
  const LzCase cases[] = {
      // 1,1,1 literals; 0 1 0 long near; c = 3; d = 0; offset 3: six bytes from three back.
      {"worked example", {0xD7, 0x00, 'a', 'b', 'c', 0x03}, 9, "abcabcabc"},
      // The same stream wanting fewer bytes stops inside the match.
      {"match cut by the wanted length", {0xD7, 0x00, 'a', 'b', 'c', 0x03}, 7, "abcabca"},
      // 16 literals use one word, the 17th fetches the next word before its byte.
      {"literals only", literals, 17, seventeen},
      // Literal, then long near c = 3, d = 3 (length 9), offset 1, length byte 0: overlapping copy.
      {"overlapping match", {0xF5, 0x00, 'a', 0x01, 0x00}, 10, std::string(10, 'a')},
      // Length byte 6 makes the match 15 long.
      {"extended length", {0xF5, 0x00, 'a', 0x01, 0x06}, 16, std::string(16, 'a')},
      // Two literals, then 0 0 0 and offset 1: a two-byte match while two or more are wanted...
      {"two-byte match", {0x03, 0x00, 'a', 'b', 0x01}, 4, "abbb"},
      // ...but a long match (far 0, c = 0, length 3, cut to 1) when one byte is wanted.
      {"one byte wanted reads a long match", {0x03, 0x00, 'a', 'b', 0x01}, 3, "abb"},
      // 0 0 0 with offset 0 is the end marker: the rest is zero.
      {"end marker", {0x03, 0x00, 'a', 'b', 0x00}, 5, std::string("ab\0\0\0", 5)},
      // The end marker's bits with one byte wanted: a long near match (c = 0) of distance 0
      // onto the byte it writes, which is the zero of a zero-filled buffer.
      {"end marker with one byte wanted", {0x03, 0x00, 'a', 'b', 0x00}, 3, std::string("ab\0", 3)},
      // The same with c = 3, d = 3: length 9, so the length byte is read before the zero.
      {"end marker with one byte wanted and a length byte",
       {0xE3, 0x01, 'a', 'b', 0x00, 0x05},
       3,
       std::string("ab\0", 3)},
      {"nothing wanted", {}, 0, ""},
  };
  for (const auto& c : cases) {
    Bytes out;
    ASSERT_TRUE(lz(c.in, c.n, out)) << c.name;
    EXPECT_EQ(text(out), c.want) << c.name;
  }
}

// Lays bits and bytes out as the decoder reads them: a bit word goes in where a read finds the
// current one used up.
struct LzLayout {
  Bytes out;
  size_t word = 0;
  int used = 16;
  void bits(const char* s) {
    for (; *s; ++s, ++used) {
      if (used == 16) word = out.size(), out.insert(out.end(), {0, 0}), used = 0;
      if (*s == '1') out[word + used / 8] |= uint8_t(1 << (used % 8));
    }
  }
  void byte(uint8_t b) { out.push_back(b); }
};

// The bound, from the decoder's rules. Besides its bits, every token takes whole stream bytes and
// gives at most: a literal 1 byte for its byte; a two-byte match 2 for its offset byte; a long
// match without a length byte (length 3 to 8) 8 for its offset byte; a long match with a length
// byte (m + 9, m up to 255) 264 for its offset and length bytes. The best is 264 for 2 bytes, 132 a
// stream byte; bit words only add stream bytes, and an end marker's zero fill is not the stream's
// doing. So L stream bytes give at most 132 L, which saturates rather than wraps.
// The richest real streams stay well inside: a literal, then long near matches of distance 1
// with length byte 255 (0 1 0, c = 3, d = 3: 264 bytes for two bytes and seven bits). Seven
// stream bytes give 529; longer ones approach 264 bytes for 2 7/8.
TEST(LzDecode, TheMostProductiveTokensStayWithinTheBound) {
  const struct {
    uint64_t stream, bound;
  } bounds[] = {
      {0, 0},
      {1, 132},
      {2, 264},
      {7, 924},
      {1000, 132000},
      {0x0100000000000000u, 0x8400000000000000u},  // 2^56 x 132 = 2^56 x 0x84, still in range
      {0x0200000000000000u, UINT64_MAX},           // 2^57 x 132 would need 65 bits
      {UINT64_MAX, UINT64_MAX},
  };
  for (const auto& b : bounds) EXPECT_EQ(vornLzMaxDecoded(b.stream), b.bound) << b.stream;
  Bytes out;
  const Bytes seven{0xF5, 0x7A, 'x', 0x01, 0xFF, 0x01, 0xFF};
  ASSERT_TRUE(lz(seven, 529, out));
  EXPECT_EQ(text(out), std::string(529, 'x'));
  for (int tokens : {2, 16, 1000}) {
    LzLayout l;
    l.bits("1");
    l.byte('x');
    for (int t = 0; t < tokens; ++t) {
      l.bits("0101111");
      l.byte(0x01);
      l.byte(0xFF);
    }
    if (tokens == 2) {
      EXPECT_EQ(l.out, seven);
    }
    const size_t n = 1 + 264 * size_t(tokens);
    ASSERT_TRUE(lz(l.out, n, out)) << tokens;
    EXPECT_EQ(out, Bytes(n, 'x')) << tokens;
    EXPECT_LE(n, vornLzMaxDecoded(l.out.size())) << tokens;
  }
}

TEST(LzDecode, BadStreamsFail) {
  const struct {
    const char* name;
    Bytes in;
    size_t n;
  } cases[] = {
      {"empty input", {}, 1},
      {"half a bit word", {0xD7}, 3},
      {"offset byte missing", {0xD7, 0x00, 'a', 'b', 'c'}, 9},
      {"literal byte missing", {0xD7, 0x00, 'a', 'b'}, 9},
      // 0 1 0 long near, c = 3, d = 0, offset 3, with nothing written yet.
      {"match before the output", {0x1A, 0x00, 0x03}, 6},
      // Literal, then long near c = 0 with offset 0: distance 0 copies an unwritten byte.
      {"distance zero", {0x05, 0x00, 'a', 0x00}, 4},
      // Literal then a far two-byte match (offset 256 or more) after one byte.
      {"far match before the output", {0x09, 0x00, 'a', 0x00}, 3},
      {"extended length byte missing", {0xF5, 0x00, 'a', 0x01}, 12},
      // Only the end marker's bits may name distance 0: a true long match (0 1 0) may not,
      // even when one byte is wanted.
      {"distance zero with one byte wanted", {0x05, 0x00, 'a', 0x00}, 2},
      {"end marker with one byte wanted, length byte missing", {0xE3, 0x01, 'a', 'b', 0x00}, 3},
  };
  for (const auto& c : cases) {
    Bytes out;
    EXPECT_FALSE(lz(c.in, c.n, out)) << c.name;
  }
}

Bytes random_bytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& x : b) x = uint8_t(rng());
  return b;
}

// Repeats with distances near and far and runs of every length, as tables have.
Bytes repetitive_bytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b;
  while (b.size() < n) {
    switch (rng() % 4) {
      case 0:
        b.push_back(uint8_t(rng()));
        break;
      case 1:
        b.insert(b.end(), 1 + rng() % 300, uint8_t(rng() % 4));
        break;
      default:
        if (!b.empty()) {
          size_t dist = 1 + rng() % std::min<size_t>(b.size(), 9000);
          size_t len = 2 + rng() % 40;
          for (size_t i = 0; i < len; ++i) b.push_back(b[b.size() - dist]);
        }
    }
  }
  b.resize(n);
  return b;
}

TEST(LzRoundTrip, RandomAndRepetitiveDataOfManySizes) {
  vrnbuild::LzStats all;
  std::vector<size_t> sizes;
  for (size_t n = 0; n <= 300; ++n) sizes.push_back(n);
  for (size_t n : {511u, 1024u, 4095u, 8447u, 8448u, 20000u, 70001u}) sizes.push_back(n);
  for (size_t n : sizes) {
    for (int kind = 0; kind < 2; ++kind) {
      Bytes data = kind ? repetitive_bytes(n, uint32_t(n)) : random_bytes(n, uint32_t(n));
      vrnbuild::LzStats st;
      Bytes stream = vrnbuild::lz_encode(data, &st);
      Bytes out;
      ASSERT_TRUE(lz(stream, n, out)) << "size " << n << " kind " << kind;
      ASSERT_EQ(out, data) << "size " << n << " kind " << kind;
      all.literals += st.literals;
      all.short_near += st.short_near;
      all.short_far += st.short_far;
      all.long_near += st.long_near;
      all.long_far += st.long_far;
      all.long_extended += st.long_extended;
      all.end_markers += st.end_markers;
    }
  }
  // The encoder exercises every token the decoder knows.
  EXPECT_GT(all.literals, 0u);
  EXPECT_GT(all.short_near, 0u);
  EXPECT_GT(all.short_far, 0u);
  EXPECT_GT(all.long_near, 0u);
  EXPECT_GT(all.long_far, 0u);
  EXPECT_GT(all.long_extended, 0u);
  EXPECT_EQ(all.end_markers, 2 * sizes.size());
}

TEST(LzRoundTrip, EndMarkerStopsALongerDecode) {
  Bytes data = repetitive_bytes(1000, 7);
  Bytes stream = vrnbuild::lz_encode(data);
  Bytes out;
  ASSERT_TRUE(lz(stream, 1500, out));
  EXPECT_TRUE(std::equal(data.begin(), data.end(), out.begin()));
  EXPECT_EQ(std::count(out.begin() + 1000, out.end(), 0), 500);
}

TEST(LzRoundTrip, TruncatedAndCorruptedStreamsFailOrDecodeRight) {
  Bytes data = repetitive_bytes(3000, 11);
  Bytes stream = vrnbuild::lz_encode(data);
  Bytes out;
  // Cutting more than the end marker's bytes always fails.
  for (size_t k = 0; k + 3 < stream.size(); ++k) {
    Bytes cut(stream.begin(), stream.begin() + k);
    EXPECT_FALSE(lz(cut, data.size(), out)) << "cut to " << k;
  }
  std::mt19937 rng(5);
  for (int i = 0; i < 2000; ++i) {
    Bytes bad = stream;
    bad[rng() % bad.size()] ^= uint8_t(1 + rng() % 255);
    if (lz(bad, data.size(), out)) {
      EXPECT_EQ(out.size(), data.size());
    }
  }
}

// ---- Run-length codec ----

Bytes rle(const Bytes& in) {
  Bytes out(3 * in.size() + 1, 0xEE);
  out.resize(vornRleEncode(out.data(), in.data(), in.size()));
  return out;
}

TEST(Rle, EncodesByHand) {
  Bytes three_hundred(300, 0x41);
  const struct {
    const char* name;
    Bytes in, want;
  } cases[] = {
      {"mixed runs",
       {0x41, 0x41, 0x41, 0x41, 0xFF, 0x42, 0x42},
       {0xFF, 0x04, 0x41, 0xFF, 0x01, 0xFF, 0x42, 0x42, 0}},
      {"run over 255", three_hundred, {0xFF, 0xFF, 0x41, 0xFF, 0x2D, 0x41, 0}},
      {"one FF", {0xFF}, {0xFF, 0x01, 0xFF, 0}},
      {"two FF", {0xFF, 0xFF}, {0xFF, 0x02, 0xFF, 0}},
      {"three FF", {0xFF, 0xFF, 0xFF}, {0xFF, 0x03, 0xFF, 0}},
      {"pair and single", {0x00, 0x00, 0x07}, {0x00, 0x00, 0x07, 0}},
      {"empty", {}, {0}},
  };
  for (const auto& c : cases) EXPECT_EQ(rle(c.in), c.want) << c.name;
}

TEST(Rle, RoundTripsAndWorstCase) {
  for (size_t n : {0u, 1u, 2u, 3u, 254u, 255u, 256u, 1000u, 5000u}) {
    for (int kind = 0; kind < 3; ++kind) {
      Bytes data = kind == 0   ? random_bytes(n, uint32_t(n))
                   : kind == 1 ? repetitive_bytes(n, uint32_t(n))
                               : Bytes(n, 0xFF);
      Bytes enc = rle(data);
      EXPECT_LE(enc.size(), 3 * n + 1);
      Bytes out(n, 0xEE);
      size_t written = 0;
      ASSERT_TRUE(vornRleDecode(enc.data(), enc.size(), out.data(), out.size(), &written));
      EXPECT_EQ(written, n);
      EXPECT_EQ(out, data);
    }
  }
}

TEST(Rle, DecodeStaysInsideItsBuffers) {
  Bytes out(4);
  const struct {
    const char* name;
    Bytes in;
  } cases[] = {
      {"run longer than the output", {0xFF, 0x05, 0x41, 0}},
      {"literals past the output", {1, 2, 3, 4, 5, 0}},
      {"run token cut", {0x41, 0xFF, 0x02}},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(vornRleDecode(c.in.data(), c.in.size(), out.data(), out.size(), nullptr)) << c.name;
  }
  // A stored length of 1 or less writes nothing.
  size_t written = 9;
  const uint8_t one = 0x41;
  EXPECT_TRUE(vornRleDecode(&one, 1, out.data(), out.size(), &written));
  EXPECT_EQ(written, 0u);
}

// A run token gives at most 255 bytes for its three: 85 a stored byte, reached by runs of 255.
TEST(Rle, NoStoredByteYieldsMoreThan85) {
  const Bytes runs = rle(Bytes(255 * 4, 0x41));
  EXPECT_EQ(runs.size(), 13u);
  EXPECT_EQ(vornRleMaxDecoded(runs.size() - 1), 255u * 4);
  EXPECT_EQ(vornRleMaxDecoded(1), 85u);
  EXPECT_EQ(vornRleMaxDecoded(UINT64_MAX), UINT64_MAX);
}

// An output with no room may be null (an empty vector's data()): empty runs and empty input
// write nothing and touch no pointer; anything to write fails.
TEST(Rle, DecodeIntoNoRoomTouchesNoPointer) {
  const Bytes empty_runs{0xFF, 0x00, 0x41, 0xFF, 0x00, 0xFF, 0};
  size_t written = 9;
  EXPECT_TRUE(vornRleDecode(empty_runs.data(), empty_runs.size(), nullptr, 0, &written));
  EXPECT_EQ(written, 0u);
  EXPECT_TRUE(vornRleDecode(nullptr, 0, nullptr, 0, &written));
  EXPECT_EQ(written, 0u);
  const Bytes literal{0x41, 0};
  EXPECT_FALSE(vornRleDecode(literal.data(), literal.size(), nullptr, 0, nullptr));
  EXPECT_FALSE(vornRleDecode(literal.data(), literal.size(), nullptr, 4, nullptr));
  const Bytes run{0xFF, 0x02, 0x41, 0};
  EXPECT_FALSE(vornRleDecode(run.data(), run.size(), nullptr, 4, nullptr));
  EXPECT_FALSE(vornRleDecode(nullptr, 4, nullptr, 0, nullptr));
}

}  // namespace
