// LZ encoder for the database's compressed items: a greedy parse over hash chains that uses
// every token the decoder knows. Bit words are reserved in the byte stream at the point where
// the decoder will fetch them, so bits and bytes interleave exactly as it reads them.
#include <algorithm>
#include <deque>

#include "vrnbuild.h"

namespace vrnbuild {
namespace {

constexpr size_t kMaxDistance = 8447;
constexpr size_t kMaxLength = 264;
constexpr int kChainLimit = 96;

class BitStream {
 public:
  std::vector<uint8_t> out;

  void bits(uint32_t value, unsigned n) {
    if (free_ < n) {
      // The decoder refills here: a new 16-bit word sits at this point of the stream.
      words_.push_back(out.size());
      out.push_back(0);
      out.push_back(0);
      free_ += 16;
    }
    for (unsigned i = 0; i < n; ++i) {
      size_t word = words_.front();
      if ((value >> i) & 1) out[word + used_ / 8] |= uint8_t(1u << (used_ % 8));
      if (++used_ == 16) {
        words_.pop_front();
        used_ = 0;
      }
    }
    free_ -= n;
  }
  void byte(uint32_t b) { out.push_back(uint8_t(b)); }

 private:
  std::deque<size_t> words_;  // words with bits still to fill, oldest first
  unsigned used_ = 0;         // bits filled in the oldest word
  unsigned free_ = 0;         // reserved bits not yet filled
};

// True when a match of `length` at `distance` has a token.
bool encodable(size_t length, size_t distance) {
  if (distance == 0 || length < 2) return false;
  if (length == 2) return distance <= 2303;
  if (length <= 5) return distance <= 4351;
  return distance <= kMaxDistance;
}

}  // namespace

std::vector<uint8_t> lz_encode(const uint8_t* data, size_t n, LzStats* stats) {
  LzStats local;
  LzStats& st = stats ? *stats : local;
  BitStream s;
  std::vector<int64_t> head3(1 << 15, -1), head2(1 << 16, -1), prev(n, -1);
  auto hash3 = [&](size_t p) { return ((data[p] << 10) ^ (data[p + 1] << 5) ^ data[p + 2]) & 0x7FFF; };
  auto insert = [&](size_t p) {
    if (p + 1 < n) head2[data[p] << 8 | data[p + 1]] = int64_t(p);
    if (p + 2 < n) {
      size_t h = hash3(p);
      prev[p] = head3[h];
      head3[h] = int64_t(p);
    }
  };

  size_t pos = 0;
  while (pos < n) {
    size_t best_len = 0, best_dist = 0;
    size_t max_len = std::min(kMaxLength, n - pos);
    if (max_len >= 3) {
      int64_t cand = head3[hash3(pos)];
      for (int chain = 0; cand >= 0 && chain < kChainLimit; ++chain, cand = prev[size_t(cand)]) {
        size_t dist = pos - size_t(cand);
        if (dist > kMaxDistance) break;
        size_t len = 0;
        while (len < max_len && data[size_t(cand) + len] == data[pos + len]) ++len;
        if (len > best_len && encodable(len, dist)) {
          best_len = len;
          best_dist = dist;
          if (len == max_len) break;
        }
      }
    }
    if (best_len < 2 && max_len >= 2) {
      int64_t cand = head2[data[pos] << 8 | data[pos + 1]];
      if (cand >= 0 && encodable(2, pos - size_t(cand))) {
        best_len = 2;
        best_dist = pos - size_t(cand);
      }
    }

    if (best_len < 2) {
      s.bits(1, 1);
      s.byte(data[pos]);
      ++st.literals;
    } else if (best_len == 2) {
      s.bits(0, 1);
      s.bits(0, 1);
      if (best_dist <= 255) {
        s.bits(0, 1);
        s.byte(uint32_t(best_dist));
        ++st.short_near;
      } else {
        uint32_t v = uint32_t(best_dist - 256);
        s.bits(1, 1);
        s.bits(v >> 8, 3);
        s.byte(v & 0xFF);
        ++st.short_far;
      }
    } else {
      bool far = best_dist > 255;
      s.bits(0, 1);
      s.bits(1, 1);
      s.bits(far, 1);
      if (best_len <= 5) {
        s.bits(uint32_t(best_len - 3), 2);
      } else {
        s.bits(3, 2);
        s.bits(uint32_t(std::min<size_t>(best_len, 9) - 6), 2);
      }
      if (far) {
        uint32_t v = uint32_t(best_dist - 256);
        s.bits(v >> 8, best_len <= 5 ? 4 : 5);
        s.byte(v & 0xFF);
        ++st.long_far;
      } else {
        s.byte(uint32_t(best_dist));
        ++st.long_near;
      }
      if (best_len >= 9) {
        s.byte(uint32_t(best_len - 9));
        ++st.long_extended;
      }
    }
    size_t step = best_len < 2 ? 1 : best_len;
    for (size_t i = 0; i < step; ++i) insert(pos + i);
    pos += step;
  }
  // End marker: not a literal, a two-byte match, near, offset 0.
  s.bits(0, 1);
  s.bits(0, 1);
  s.bits(0, 1);
  s.byte(0);
  ++st.end_markers;
  return std::move(s.out);
}

}  // namespace vrnbuild
