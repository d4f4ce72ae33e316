// Row encoders against a plain byte-by-byte reference: the same length and the same bytes for
// every row either encoding makes shorter, and the same choice of method and transfer bytes for
// whole sequences of rows, on random and crafted rows of many lengths.
#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "writers_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Delta-row (method 3) encoding of `row` against `seed`, one byte at a time, stopping once the
// output reaches the row length.
int32_t reference_delta(const uint8_t* row, const uint8_t* seed, int32_t n, uint8_t* out) {
  int32_t o = 0, last = 0, run = 0, command = 0;
  for (int32_t j = 0; j < n; ++j) {
    if (o >= n) return o;
    if (row[j] == seed[j]) {
      run = 0;
      continue;
    }
    if (run == 0 || run == 8) {
      const int32_t offset = j - last;
      command = o;
      if (offset < 31) {
        out[o++] = static_cast<uint8_t>(offset);
      } else {
        out[o++] = 31;
        int32_t rest = offset - 31;
        while (rest >= 255) {
          out[o++] = 255;
          rest -= 255;
          if (o >= n) return o;
        }
        out[o++] = static_cast<uint8_t>(rest);
      }
      run = 1;
    } else {
      out[command] = static_cast<uint8_t>(out[command] + 0x20);
      ++run;
    }
    out[o++] = row[j];
    last = j + 1;
  }
  return o;
}

// Run-length (method 1) encoding, one byte at a time: {further copies, byte} pairs of at most
// 256 bytes, stopping once the output reaches the row length.
int32_t reference_rle(const uint8_t* row, int32_t n, uint8_t* out) {
  if (n <= 0) return 0;
  int32_t o = 0, count = 1;
  uint8_t v = row[0];
  for (int32_t j = 1; j < n; ++j) {
    if (o >= n) return o;
    if (row[j] != v || count == 256) {
      out[o++] = static_cast<uint8_t>(count - 1);
      out[o++] = v;
      v = row[j];
      count = 1;
    } else {
      ++count;
    }
  }
  out[o++] = static_cast<uint8_t>(count - 1);
  out[o++] = v;
  return o;
}

// The transfer bytes of one row as the device must write them, and the seed kept after it.
std::string reference_row(const Bytes& row, Bytes& seed) {
  const int32_t n = static_cast<int32_t>(row.size());
  Bytes out(2 * row.size() + 600);
  auto text = [](const char* method, int32_t length, const uint8_t* data) {
    std::string s = "\x1b*b" + std::string(method) + "\x1b*b" + std::to_string(length) + "W";
    return s + std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
  };
  if (row == seed) return text("3M", 0, nullptr);
  std::string sent;
  if (const int32_t d = reference_delta(row.data(), seed.data(), n, out.data()); d < n) {
    sent = text("3M", d, out.data());
  } else if (const int32_t r = reference_rle(row.data(), n, out.data()); r < n) {
    sent = text("1M", r, out.data());
  } else {
    sent = text("0M", n, row.data());
  }
  seed = row;
  return sent;
}

// Rows that make the encoders take every turn: noise, a few changes, long and short runs,
// changes far apart, changes exactly around the offset and run-length limits, all equal and all
// different, runs at the ends, and rows that hover around the break-even of delta encoding.
class RowMaker {
 public:
  explicit RowMaker(uint32_t seed) : random(seed) {}
  uint8_t byte() { return static_cast<uint8_t>(random() & 0xFF); }
  size_t below(size_t n) { return n ? random() % n : 0; }

  // A new row made from `prev` by pattern `kind`.
  Bytes next(const Bytes& prev, int kind) {
    Bytes row = prev;
    const size_t n = row.size();
    switch (kind) {
      case 0:  // noise
        for (auto& v : row) v = byte();
        break;
      case 1:  // a few changes
        for (int c = 0; c < 4 && n; ++c) row[below(n)] ^= static_cast<uint8_t>(1 + below(255));
        break;
      case 2:  // runs of a few values, as CAD drawings have
        for (size_t i = 0; i < n;) {
          const size_t run = 1 + below(random() & 1 ? 700 : 12);
          const uint8_t v = (random() & 1) ? 0xFF : byte();
          for (size_t e = std::min(n, i + run); i < e; ++i) row[i] = v;
        }
        break;
      case 3:  // unchanged
        break;
      case 4:  // changes far apart, offsets beyond one and several extension bytes
        for (size_t i = below(600); i < n; i += 1 + below(600)) row[i] ^= 0x5A;
        break;
      case 5: {  // every byte changed
        for (auto& v : row) v = static_cast<uint8_t>(v + 1 + below(255));
        break;
      }
      case 6: {  // changes at offsets around 30/31, 285/286 and 540/541, in spans of 1 to 17
        size_t i = 0;
        static const size_t kGaps[] = {0, 1, 30, 31, 32, 285, 286, 287, 540, 541};
        while (n) {
          i += kGaps[below(std::size(kGaps))];
          const size_t span = 1 + below(17);
          if (i >= n) break;
          for (size_t e = std::min(n, i + span); i < e; ++i) row[i] ^= 0x81;
        }
        break;
      }
      case 7: {  // one value with runs of exactly 255, 256, 257, 512, 513 bytes
        static const size_t kRuns[] = {1, 2, 255, 256, 257, 511, 512, 513};
        const uint8_t v = byte();
        std::fill(row.begin(), row.end(), v);
        for (size_t i = kRuns[below(std::size(kRuns))]; i < n; i += kRuns[below(std::size(kRuns))])
          row[i] = static_cast<uint8_t>(v ^ 1);
        break;
      }
      case 8: {  // about one byte in nine unchanged: delta encoding right at its break-even
        for (auto& v : row)
          if (below(9) != 0) v = static_cast<uint8_t>(v + 1 + below(3));
        break;
      }
      case 9:  // changes only at the two ends
        if (n) row.front() ^= 0xFF, row.back() ^= 0xFF;
        if (n > 3) row[1] ^= 0x10, row[n - 2] ^= 0x10;
        break;
      case 10:  // photo-like: smooth values with small noise, every row a little different
        for (size_t i = 0; i < n; ++i)
          row[i] = static_cast<uint8_t>(std::clamp<int>(int(row[i]) + int(below(7)) - 3, 0, 255));
        break;
      default:  // long runs that end at the row's last byte
        std::fill(row.begin() + static_cast<long>(n / 2), row.end(), byte());
        break;
    }
    return row;
  }
  static constexpr int kKinds = 12;

 private:
  std::mt19937 random;
};

std::vector<size_t> widths() {
  std::vector<size_t> w;
  for (size_t i = 1; i <= 70; ++i) w.push_back(i);
  for (size_t i :
       {95u, 96u, 97u, 127u, 128u, 129u, 255u, 256u, 257u, 300u, 511u, 513u, 1000u, 4099u, 6144u, 20001u})
    w.push_back(i);
  return w;
}

class RasterEncoderIdentity : public writers_test::DeviceFixture {
 protected:
  void TearDown() override {
    raster_scanner_level(-1);
    DeviceFixture::TearDown();
  }
  // Every vector level this processor runs, each made the one in use in turn: plain C++, then
  // SSE2 and AVX2 where there.
  static std::vector<int> levels() {
    const int best = raster_scanner_level(-1);
    std::vector<int> all;
    for (int level = 0; level <= best; ++level) all.push_back(level);
    return all;
  }
  void use(int level) { ASSERT_EQ(raster_scanner_level(level), level); }

  // Both encoders of the device against the reference for `row` on `seed`: equal lengths and
  // bytes when shorter than the row, "not shorter" together otherwise.
  void check_encoders(const Bytes& seed, const Bytes& row, const std::string& where) {
    const int32_t n = static_cast<int32_t>(row.size());
    Bytes expected(2 * row.size() + 600);
    std::memcpy(device->seed_row, seed.data(), seed.size());
    const int32_t d_ref = reference_delta(row.data(), seed.data(), n, expected.data());
    const int32_t d = device->encode_delta_row(row.data(), n);
    if (d_ref < n) {
      ASSERT_EQ(d, d_ref) << "delta " << where;
      ASSERT_EQ(0, std::memcmp(device->compressed_row, expected.data(), static_cast<size_t>(d)))
          << "delta " << where;
    } else {
      ASSERT_GE(d, n) << "delta " << where;
    }
    const int32_t r_ref = reference_rle(row.data(), n, expected.data());
    const int32_t r = device->encode_rle_row(row.data(), n);
    if (r_ref < n) {
      ASSERT_EQ(r, r_ref) << "rle " << where;
      ASSERT_EQ(0, std::memcmp(device->compressed_row, expected.data(), static_cast<size_t>(r)))
          << "rle " << where;
    } else {
      ASSERT_GE(r, n) << "rle " << where;
    }
  }

  // Rows of width `n` made by every pattern in turn, each against the row before it. The
  // row lives in a buffer of exactly its size, so a read past its end is caught under ASan.
  void check_width(size_t n, uint32_t seed_value) {
    device->alloc_raster_rows(static_cast<int32_t>(n));
    RowMaker maker(seed_value);
    Bytes seed(n, 0);
    for (int round = 0; round < 3; ++round)
      for (int kind = 0; kind < RowMaker::kKinds; ++kind) {
        const Bytes row = maker.next(seed, kind);
        check_encoders(seed, row, "width " + std::to_string(n) + " kind " + std::to_string(kind));
        if (HasFatalFailure()) return;
        seed = row;
      }
  }
};

TEST_F(RasterEncoderIdentity, EncodersMatchTheByteByByteReference) {
  for (int level : levels()) {
    SCOPED_TRACE("vector level " + std::to_string(level));
    use(level);
    for (size_t n : widths()) {
      check_width(n, static_cast<uint32_t>(n));
      if (HasFatalFailure()) return;
    }
  }
}

TEST_F(RasterEncoderIdentity, CraftedRowsMatchTheReference) {
  struct Case {
    const char* what;
    Bytes seed, row;
  };
  auto ramp = [](size_t n, int step) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * step);
    return b;
  };
  std::vector<Case> cases;
  for (size_t n : {1u, 2u, 8u, 9u, 31u, 32u, 33u, 63u, 64u, 65u, 287u, 4096u}) {
    cases.push_back({"all equal", Bytes(n, 7), Bytes(n, 7)});
    cases.push_back({"all different", Bytes(n, 0), ramp(n, 1)});
    cases.push_back({"one value, changed", Bytes(n, 0), Bytes(n, 9)});
    Bytes ends(n, 0);
    ends.front() = ends.back() = 3;
    cases.push_back({"changed at both ends", Bytes(n, 0), ends});
    Bytes last(n, 0);
    last.back() = 1;
    cases.push_back({"changed last byte only", Bytes(n, 0), last});
    Bytes tail_run = ramp(n, 3);
    std::fill(tail_run.begin() + static_cast<long>(n - std::min<size_t>(n, 5)), tail_run.end(), 0xEE);
    cases.push_back({"run at the end", Bytes(n, 1), tail_run});
    Bytes head_run = ramp(n, 5);
    std::fill(head_run.begin(), head_run.begin() + static_cast<long>(std::min<size_t>(n, 5)), 0xEE);
    cases.push_back({"run at the start", Bytes(n, 1), head_run});
  }
  // Offsets that need one, two and three extension bytes, and changes right at them.
  for (size_t offset : {30u, 31u, 32u, 285u, 286u, 287u, 540u, 541u, 795u, 796u}) {
    Bytes row(offset + 20, 0);
    row[offset] = 1;
    row[offset + 9] = 2;
    cases.push_back({"far change", Bytes(row.size(), 0), row});
  }
  // Rows that change in one place only, or at two places with a long unchanged stretch between,
  // at and around the 64- and 128-byte block edges from either end: the changed stretch is found
  // from both ends before the map is built.
  for (size_t n : {64u, 65u, 127u, 128u, 129u, 200u, 255u, 256u, 257u, 1000u, 6144u, 6145u}) {
    std::vector<size_t> at = {0, 1, 7, 8, 31, 32, 63, 64, 65, 127, 128, 129, 191, 192, 255, 256, n / 2};
    for (size_t back : {1u, 2u, 8u, 63u, 64u, 65u, 128u, 129u, 192u, 257u})
      at.push_back(n - std::min(n, back));
    const Bytes seed = ramp(n, 7);
    for (size_t p : at) {
      if (p >= n) continue;
      Bytes one = seed;
      one[p] ^= 0x40;
      cases.push_back({"one changed byte", seed, one});
      Bytes span = seed;
      for (size_t k = p; k < std::min(n, p + 20); ++k) span[k] ^= 0x22;
      cases.push_back({"one changed span", seed, span});
      Bytes pair = one;
      pair[n - 1 - p] ^= 0x08;
      cases.push_back({"two changed bytes", seed, pair});
    }
  }
  // Many short spans: more of them than the encoder lists at once, some across the 64-byte
  // words of its bit map, some longer than one command takes.
  for (size_t n : {4099u, 20001u})
    for (size_t period : {3u, 5u, 12u, 13u, 40u})
      for (size_t len : {1u, 2u, 4u, 9u}) {
        if (len >= period) continue;
        Bytes row(n, 0);
        for (size_t i = period / 2; i < n; i += period)
          for (size_t k = i; k < std::min(n, i + len); ++k) row[k] = static_cast<uint8_t>(0x30 + k % 3);
        cases.push_back({"many spans", Bytes(n, 0), row});
      }
  // Stretches of one-byte runs, as colour fills give, inside long runs: of lengths around the
  // blocks they go out in, across the map's 64-byte words and ending at the row's last byte.
  for (size_t n : {64u, 100u, 127u, 128u, 129u, 200u, 640u, 4099u})
    for (size_t len : {14u, 15u, 16u, 17u, 18u, 31u, 32u, 33u, 47u, 48u, 49u, 63u, 64u, 65u, 100u})
      for (size_t at : {size_t{0}, size_t{1}, size_t{15}, size_t{47}, size_t{63}, size_t{64}, n - len, n - len - 1}) {
        if (len >= n || at + len > n) continue;
        Bytes row(n, 0xAA);
        for (size_t k = at; k < at + len; ++k) row[k] = static_cast<uint8_t>(k % 2 ? 0x10 + k % 7 : 0x40);
        cases.push_back({"one-byte runs", Bytes(n, 0), row});
      }
  // Rows whose run-length output lands right around the row length: a stretch of one-byte runs,
  // then one run, long enough in some to take several pairs.
  for (size_t n : {100u, 101u, 640u, 641u, 1500u})
    for (size_t len = n / 2 - 8; len <= n / 2 + 1; ++len) {
      Bytes row(n, 0x33);
      for (size_t k = 0; k < len; ++k) row[k] = static_cast<uint8_t>(k % 2 ? 0x10 + k % 5 : 0x60);
      cases.push_back({"run-length output at the row length", Bytes(n, 0), row});
    }
  for (int level : levels()) {
    SCOPED_TRACE("vector level " + std::to_string(level));
    use(level);
    for (const Case& c : cases) {
      device->alloc_raster_rows(static_cast<int32_t>(c.row.size()));
      check_encoders(c.seed, c.row, std::string(c.what) + " width " + std::to_string(c.row.size()));
      if (HasFatalFailure()) return;
    }
  }
}

// Whole sequences through compress_and_send_row: method, transfer command and bytes of every
// row as the reference chooses them, and the seed carried from row to row, wherever the rows lie.
TEST_F(RasterEncoderIdentity, SentRowsMatchTheReference) {
  for (int level : levels()) {
    SCOPED_TRACE("vector level " + std::to_string(level));
    use(level);
    for (size_t n : {1u, 5u, 17u, 64u, 100u, 333u, 2048u, 6144u}) {
      device->alloc_raster_rows(static_cast<int32_t>(n));
      RowMaker maker(static_cast<uint32_t>(7 * n));
      Bytes seed(n, 0), row(n, 0);
      std::vector<Bytes> rows;
      std::string expected;
      for (int k = 0; k < 3 * RowMaker::kKinds; ++k) {
        row = maker.next(row, (k * 5) % RowMaker::kKinds);
        rows.push_back(row);
        expected += reference_row(row, seed);
      }
      // Each row from its own place, at a changing offset from 32-byte boundaries, as rows of
      // different images come: the row is compared from its first aligned word.
      std::vector<uint8_t> place(n + 64);
      const std::string sent = capture([&] {
        for (size_t k = 0; k < rows.size(); ++k) {
          uint8_t* at = place.data() + (k / 3 * 13) % 40;
          std::memcpy(at, rows[k].data(), n);
          device->compress_and_send_row(at, static_cast<int32_t>(n));
        }
      });
      ASSERT_EQ(sent, expected) << "width " << n;
    }
  }
}

// Shared-image pixels of four bytes become the row's three, at every vector level and length.
TEST_F(RasterEncoderIdentity, FourBytePixelsPackToThree) {
  std::mt19937 random(5);
  for (int level : levels()) {
    SCOPED_TRACE("vector level " + std::to_string(level));
    use(level);
    for (int32_t n : {0, 1, 7, 8, 9, 15, 16, 17, 33, 1000}) {
      Bytes in(4 * static_cast<size_t>(n)), want(3 * static_cast<size_t>(n)),
          got(3 * static_cast<size_t>(n) + 1, 0xEE);
      for (auto& v : in) v = static_cast<uint8_t>(random());
      for (int32_t i = 0; i < n; ++i)
        for (int c = 0; c < 3; ++c) want[3 * i + c] = in[4 * i + c];
      pack_rgb_pixels(in.data(), got.data(), n);
      EXPECT_EQ(got.back(), 0xEE) << n;  // nothing written past the row
      got.pop_back();
      EXPECT_EQ(got, want) << n;
    }
  }
}

}  // namespace
