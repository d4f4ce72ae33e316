// HP RTL raster: opening and closing a raster block inside the HP-GL/2 job, the raster mode of
// shared images, the band request, and the rows themselves with their compression. Everything
// here is written whatever Emulation says.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "hpgl2.h"
#include "ht_image.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ZTX_RASTER_X86 1
#endif

namespace {

constexpr uint64_t kOnes = 0x0101010101010101ull;

uint64_t load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// First index from `j` on whose byte is not v, or n.
int32_t skip_value(const uint8_t* a, uint8_t v, int32_t j, int32_t n) {
  const uint64_t word = kOnes * v;
  while (j + 8 <= n && load64(a + j) == word) j += 8;
  while (j < n && a[j] == v) ++j;
  return j;
}

// ---- row bit maps ----
// The encoders find their spans in bit maps of the row, one bit per byte (bit k of the map is
// bit k mod 64 of word k / 64), which the vector units fill 32 or 64 bytes at a time. Bits from
// the row length on are 0, and one spare word follows the map. One set of fillers is chosen per
// process by what the processor has.

struct RowScanner {
  // The first and the last byte where row and seed differ; false when they are equal.
  bool (*changed_span)(const uint8_t* row, const uint8_t* seed, int32_t n, int32_t* first, int32_t* last);
  // Words first..last of the map, bit k: row[k] != seed[k]; word last + 1 is cleared. Answers the
  // number of changed bytes in them. Words outside are neither read nor written. With `keep` the
  // row's bytes of those words are copied into the seed as they are compared, so a seed whose
  // other bytes equal the row's then holds the row without a second pass.
  int64_t (*changed_bits)(const uint8_t* row, uint8_t* seed, int32_t n, int32_t first, int32_t last,
                          uint64_t* words, bool keep);
  // Bit k: k is 0 or row[k] != row[k - 1], the starts of the runs of equal bytes. Answers their
  // number; once that reaches `limit` it may stop and leave the rest of the map unfilled.
  int64_t (*run_bits)(const uint8_t* row, int32_t n, int64_t limit, uint64_t* words);
};

// Byte-at-a-time maps, for short rows and for processors without vector units.
void plain_runs(const uint8_t* row, int32_t n, uint64_t* words) {
  for (int32_t k = 1; k < n; ++k)
    if (row[k] != row[k - 1]) words[k >> 6] |= uint64_t{1} << (k & 63);
  if (n > 0) words[0] |= 1;
}

int64_t count_bits(const uint64_t* words, int32_t first, int32_t last) {
  int64_t r = 0;
  for (int32_t i = first; i <= last; ++i) r += std::popcount(words[i]);
  return r;
}
// Runs of set bits in words first..last of a filled map whose bit before word `first` is clear.
int64_t count_runs(const uint64_t* words, int32_t first, int32_t last) {
  int64_t s = 0;
  uint64_t carry = 0;
  for (int32_t i = first; i <= last; ++i) {
    const uint64_t m = words[i];
    s += std::popcount(m & ~((m << 1) | carry));
    carry = m >> 63;
  }
  return s;
}

// Eight bytes at a time from each end.
bool plain_changed_span(const uint8_t* row, const uint8_t* seed, int32_t n, int32_t* first, int32_t* last) {
  int32_t a = 0;
  while (a + 8 <= n && load64(row + a) == load64(seed + a)) a += 8;
  while (a < n && row[a] == seed[a]) ++a;
  if (a == n) return false;
  int32_t b = n;
  while (b - 8 > a && load64(row + b - 8) == load64(seed + b - 8)) b -= 8;
  while (row[b - 1] == seed[b - 1]) --b;
  *first = a;
  *last = b - 1;
  return true;
}
int64_t plain_changed_bits(const uint8_t* row, uint8_t* seed, int32_t n, int32_t first, int32_t last,
                           uint64_t* words, bool keep) {
  std::memset(words + first, 0, static_cast<size_t>(last - first + 2) * sizeof(uint64_t));
  const int32_t end = std::min(n, 64 * last + 64);
  for (int32_t k = 64 * first; k < end; ++k)
    if (row[k] != seed[k]) words[k >> 6] |= uint64_t{1} << (k & 63);
  if (keep) std::memcpy(seed + 64 * first, row + 64 * first, static_cast<size_t>(end - 64 * first));
  return count_bits(words, first, last);
}
int64_t plain_run_bits(const uint8_t* row, int32_t n, int64_t, uint64_t* words) {
  std::memset(words, 0, static_cast<size_t>((n + 63) / 64 + 1) * sizeof(uint64_t));
  plain_runs(row, n, words);
  return count_bits(words, 0, (n - 1) / 64);
}

constexpr RowScanner kPlainScanner = {plain_changed_span, plain_changed_bits, plain_run_bits};

// The fillers for a 64-byte "equal" mask `Eq64` (`Eq64Keep` also copies the first 64 bytes over
// the second, from the registers it compared) and a 128-byte "all equal" test `Same128`; rows of
// 64 bytes or less go byte by byte, the last part of a longer row is read as the 64 bytes that
// end it.
#define ZTX_ROW_FILLERS(prefix, Eq64, Same128, Eq64Keep)                                                 \
  /* A drawing's row mostly changes in one stretch, or not at all: both ends are found a block at a      \
     time before any map is built. */                                                                    \
  bool prefix##_changed_span(const uint8_t* row, const uint8_t* seed, int32_t n, int32_t* first,         \
                             int32_t* last) {                                                            \
    if (n < 64) return plain_changed_span(row, seed, n, first, last);                                    \
    /* The blocks start where the row's 32-byte words do, so that fewer reads cross a cache line. */     \
    const int32_t head = static_cast<int32_t>(-reinterpret_cast<uintptr_t>(row) & 31);                   \
    int32_t a = head && n >= 128 && Eq64(row, seed) == ~uint64_t{0} ? head : 0;                          \
    while (a + 128 <= n && Same128(row + a, seed + a)) a += 128;                                         \
    uint64_t m = 0;                                                                                      \
    for (; a + 64 <= n; a += 64)                                                                         \
      if ((m = ~Eq64(row + a, seed + a)) != 0) break;                                                    \
    if (a + 64 > n) {                                                                                    \
      /* The bytes from a on, as the top bits of the 64 that end the row. */                             \
      m = a < n ? ~Eq64(row + n - 64, seed + n - 64) >> (64 - (n - a)) : 0;                              \
      if (m == 0) return false;                                                                          \
    }                                                                                                    \
    *first = a + std::countr_zero(m);                                                                    \
    /* Back from the end; byte `first` stops the search. */                                              \
    int32_t b = n;                                                                                       \
    while (b - 128 >= a && Same128(row + b - 128, seed + b - 128)) b -= 128;                             \
    for (;; b -= 64) {                                                                                   \
      const int32_t at = std::max(b - 64, 0);                                                            \
      uint64_t x = ~Eq64(row + at, seed + at);                                                           \
      if (b - at < 64) x &= (uint64_t{1} << (b - at)) - 1;                                               \
      if (x) {                                                                                           \
        *last = at + 63 - std::countl_zero(x);                                                           \
        return true;                                                                                     \
      }                                                                                                  \
    }                                                                                                    \
  }                                                                                                      \
  int64_t prefix##_changed_bits(const uint8_t* row, uint8_t* seed, int32_t n, int32_t first, int32_t last, \
                                uint64_t* words, bool keep) {                                            \
    if (n < 64) return plain_changed_bits(row, seed, n, first, last, words, keep);                       \
    int64_t c = 0;                                                                                       \
    int32_t i = first;                                                                                   \
    /* Unchanged stretches inside the span are passed 128 bytes at a time, looked for only after         \
       a block without changes: a row that changed throughout is read once. */                           \
    bool quiet = true;                                                                                   \
    for (; i < last && 64 * i + 128 <= n; i += 2) {                                                      \
      uint64_t* to = words + i;                                                                          \
      if (quiet && Same128(row + 64 * i, seed + 64 * i)) {                                               \
        to[0] = to[1] = 0;                                                                               \
        continue;                                                                                        \
      }                                                                                                  \
      if (keep) {                                                                                        \
        to[0] = ~Eq64Keep(row + 64 * i, seed + 64 * i);                                                  \
        to[1] = ~Eq64Keep(row + 64 * i + 64, seed + 64 * i + 64);                                        \
      } else {                                                                                           \
        to[0] = ~Eq64(row + 64 * i, seed + 64 * i);                                                      \
        to[1] = ~Eq64(row + 64 * i + 64, seed + 64 * i + 64);                                            \
      }                                                                                                  \
      quiet = (to[0] | to[1]) == 0;                                                                      \
      c += std::popcount(to[0]) + std::popcount(to[1]);                                                  \
    }                                                                                                    \
    for (; i <= last; ++i) {                                                                             \
      const int32_t j = 64 * i;                                                                          \
      const int32_t at = std::min(j, n - 64);                                                            \
      const uint64_t m = ~(keep ? Eq64Keep(row + at, seed + at) : Eq64(row + at, seed + at)) >> (j - at); \
      words[i] = m;                                                                                      \
      c += std::popcount(m);                                                                             \
    }                                                                                                    \
    words[i] = 0;                                                                                        \
    return c;                                                                                            \
  }                                                                                                      \
  int64_t prefix##_run_bits(const uint8_t* row, int32_t n, int64_t limit, uint64_t* words) {             \
    if (n <= 64) return plain_run_bits(row, n, limit, words);                                            \
    /* Word 0 compares bytes 1..64 with 0..63, moved up one bit; byte 0 always starts a run. */          \
    words[0] = (~Eq64(row + 1, row) << 1) | 1;                                                           \
    int64_t r = std::popcount(words[0]);                                                                 \
    int32_t j = 64;                                                                                      \
    /* Two words between tests of the limit. */                                                          \
    for (; j + 128 <= n; j += 128) {                                                                     \
      const uint64_t m0 = ~Eq64(row + j, row + j - 1), m1 = ~Eq64(row + j + 64, row + j + 63);           \
      words[j >> 6] = m0, words[(j >> 6) + 1] = m1;                                                      \
      r += std::popcount(m0) + std::popcount(m1);                                                        \
      if (r >= limit) return r;                                                                          \
    }                                                                                                    \
    for (; j + 64 <= n; j += 64) {                                                                       \
      const uint64_t m = ~Eq64(row + j, row + j - 1);                                                    \
      words[j >> 6] = m;                                                                                 \
      r += std::popcount(m);                                                                             \
      if (r >= limit) return r;                                                                          \
    }                                                                                                    \
    if (j < n) {                                                                                         \
      const uint64_t m = ~Eq64(row + n - 64, row + n - 65) >> (64 - (n - j));                            \
      words[j >> 6] = m;                                                                                 \
      r += std::popcount(m);                                                                             \
      j += 64;                                                                                           \
    }                                                                                                    \
    words[j >> 6] = 0;                                                                                   \
    return r;                                                                                            \
  }

#ifdef ZTX_RASTER_X86

// Code between these is compiled for processors with AVX2 and the bit instructions that came
// with it; it runs only where the processor has them.
#if defined(__clang__)
#define ZTX_AVX2_BEGIN \
  _Pragma("clang attribute push(__attribute__((target(\"avx2,popcnt,bmi\"))), apply_to = function)")
#define ZTX_AVX2_END _Pragma("clang attribute pop")
#else
#define ZTX_AVX2_BEGIN _Pragma("GCC push_options") _Pragma("GCC target(\"avx2,popcnt,bmi\")")
#define ZTX_AVX2_END _Pragma("GCC pop_options")
#endif

// SSE2, which every x86-64 processor has.
inline uint64_t sse2_eq64(const uint8_t* a, const uint8_t* b) {
  uint64_t m = 0;
  for (int k = 0; k < 4; ++k) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 16 * k));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 16 * k));
    m |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y)))} << (16 * k);
  }
  return m;
}
inline bool sse2_same128(const uint8_t* a, const uint8_t* b) {
  __m128i d = _mm_setzero_si128();
  for (int k = 0; k < 8; ++k)
    d = _mm_or_si128(d, _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 16 * k)),
                                      _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 16 * k))));
  return _mm_movemask_epi8(_mm_cmpeq_epi8(d, _mm_setzero_si128())) == 0xFFFF;
}
inline uint64_t sse2_eq64_keep(const uint8_t* a, uint8_t* b) {
  uint64_t m = 0;
  for (int k = 0; k < 4; ++k) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 16 * k));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 16 * k));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(b + 16 * k), x);
    m |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y)))} << (16 * k);
  }
  return m;
}
ZTX_ROW_FILLERS(sse2, sse2_eq64, sse2_same128, sse2_eq64_keep)
constexpr RowScanner kSse2Scanner = {sse2_changed_span, sse2_changed_bits, sse2_run_bits};

// AVX2, where the processor has it.
ZTX_AVX2_BEGIN
inline uint64_t avx2_eq64(const uint8_t* a, const uint8_t* b) {
  const __m256i x0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a));
  const __m256i y0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b));
  const __m256i x1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + 32));
  const __m256i y1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + 32));
  return uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(x0, y0)))} |
         uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(x1, y1)))} << 32;
}
inline bool avx2_same128(const uint8_t* a, const uint8_t* b) {
  auto diff = [&](int k) {
    return _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + 32 * k)),
                            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + 32 * k)));
  };
  const __m256i d = _mm256_or_si256(_mm256_or_si256(diff(0), diff(1)), _mm256_or_si256(diff(2), diff(3)));
  return _mm256_testz_si256(d, d) != 0;
}
inline uint64_t avx2_eq64_keep(const uint8_t* a, uint8_t* b) {
  const __m256i x0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a));
  const __m256i y0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b));
  const __m256i x1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + 32));
  const __m256i y1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + 32));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(b), x0);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(b + 32), x1);
  return uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(x0, y0)))} |
         uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(x1, y1)))} << 32;
}
ZTX_ROW_FILLERS(avx2, avx2_eq64, avx2_same128, avx2_eq64_keep)

// Eight 4-byte pixels at a time become 24 bytes: 12 from each half, the halves joined.
void avx2_pack_rgb(const uint8_t* in, uint8_t* out, int32_t n) {
  const __m256i pick = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0, 1, 2, 4, 5,
                                        6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  const __m256i join = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7);
  auto eight = [&](int32_t i) __attribute__((always_inline)) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 4 * i));
    const __m256i packed = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(v, pick), join);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * i), _mm256_castsi256_si128(packed));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 3 * i + 16), _mm256_extracti128_si256(packed, 1));
  };
  int32_t i = 0;
  // A host's band is read once, from far out in the caches: each cache line is asked for 2 KiB
  // ahead (a prefetch never faults, past the end either).
  for (; i + 16 <= n; i += 16) {
    _mm_prefetch(reinterpret_cast<const char*>(in + 4 * i + 2048), _MM_HINT_T0);
    eight(i), eight(i + 8);
  }
  for (; i + 8 <= n; i += 8) eight(i);
  for (; i < n; ++i) out[3 * i] = in[4 * i], out[3 * i + 1] = in[4 * i + 1], out[3 * i + 2] = in[4 * i + 2];
}
ZTX_AVX2_END
constexpr RowScanner kAvx2Scanner = {avx2_changed_span, avx2_changed_bits, avx2_run_bits};

#endif  // ZTX_RASTER_X86
#undef ZTX_ROW_FILLERS

// The best scanner this processor runs; tests may ask for a lesser one.
int g_scanner_level = -1;

int best_scanner_level() {
#ifdef ZTX_RASTER_X86
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("bmi")
             ? 2
             : 1;
#else
  return 0;
#endif
}

int row_scanner_level() {
  if (g_scanner_level < 0) g_scanner_level = best_scanner_level();
  return g_scanner_level;
}

const RowScanner& row_scanner() {
  row_scanner_level();
#ifdef ZTX_RASTER_X86
  if (g_scanner_level >= 2) return kAvx2Scanner;
  if (g_scanner_level == 1) return kSse2Scanner;
#endif
  return kPlainScanner;
}

// The bit map's memory: grown to the widest row seen, kept for the process (rows are encoded on
// one thread, one at a time).
uint64_t* map_words(int32_t n) {
  static std::vector<uint64_t> words;
  const size_t need = static_cast<size_t>(n) / 64 + 2;
  if (words.size() < need) words.resize(need);
  return words.data();
}

// The positions base + k of the set bits k of `bits`, written from p on four at a time: their
// number rounded up to four, and at least four, so p needs that much room. Answers their number.
// The empty asm hides from the compiler when `bits` runs out, so the four steps stay one piece
// without a branch after each.
[[gnu::always_inline]] inline int32_t list_bits(uint64_t bits, int32_t base, int32_t* p) {
  const int32_t count = std::popcount(bits);
  auto step = [&](int k) __attribute__((always_inline)) {
    // Nor may it gather the four stores into one vector store: moving the positions into a
    // vector register takes longer than storing them one by one.
    int32_t* at = p + k;
    __asm__("" : "+r"(at));
    *at = base + std::countr_zero(bits);
    bits &= bits - 1;
    __asm__("" : "+r"(bits));
  };
  step(0), step(1), step(2), step(3);
  while (bits) {
    p += 4;
    step(0), step(1), step(2), step(3);
  }
  return count;
}

// Spans are listed this many at a time before they are written.
constexpr int32_t kSpanList = 256;

// Delta-row encoding of `row` against `seed` into `out` (n + 6 bytes). The size is bounded from
// the changed bytes first, so a row that cannot come in under its length (photographs) costs one
// vector pass; otherwise the runs of changed bytes are written span by span, and the walk stops
// once the output would reach the row length. With `keep_seed` the seed holds the row afterwards,
// whatever the result: the changed stretch is copied into it while it is compared.
template <bool keep_seed>
[[gnu::always_inline]] inline int32_t delta_walk(const uint8_t* row, uint8_t* seed, uint8_t* out, int32_t n) {
  const RowScanner& scan = row_scanner();
  int32_t lo, hi;
  if (!scan.changed_span(row, seed, n, &lo, &hi)) return 0;
  // The map covers the words of bytes lo..hi only, and the word after them is clear; the walk
  // reads no others.
  uint64_t* w = map_words(n);
  const int64_t changed = scan.changed_bits(row, seed, n, lo >> 6, hi >> 6, w, keep_seed);
  // Every changed byte is sent, and every run takes a command byte per eight bytes. The runs are
  // counted only where they may decide: a sparse row is walked at once.
  int64_t bound = changed + (changed + 7) / 8;
  if (bound < n && changed >= n / 16)
    bound = changed + std::max(count_runs(w, lo >> 6, hi >> 6), (changed + 7) / 8);
  if (bound >= n) return static_cast<int32_t>(std::min<int64_t>(bound, std::numeric_limits<int32_t>::max()));

  int32_t o = 0;
  int32_t last = 0;  // the byte after the previous replacement
  // One span [s, e) of changed bytes; false once the output would reach the row length.
  auto span = [&](int32_t s, int32_t e) __attribute__((always_inline)) {
    const int32_t len = e - s;
    const int32_t offset = s - last;
    last = e;
    if (len <= 8 && offset < 31 && s + 8 <= n) {
      // The common short span: one command byte and one word. The output has slack past the row
      // length (the test keeps o + 9 within n + 6).
      if (o + len + 1 >= n) return false;
      out[o] = static_cast<uint8_t>(((len - 1) << 5) | offset);
      std::memcpy(out + o + 1, row + s, 8);
      o += len + 1;
      return true;
    }
    // Offsets of 31 and more continue in bytes of 255 and a last byte below 255.
    const int32_t more = offset < 31 ? 0 : (offset - 31) / 255 + 1;
    const int64_t cost = int64_t{len} + (len + 7) / 8 + more;
    if (o + cost >= n) return false;
    const int32_t first = std::min(len, 8);
    out[o++] = static_cast<uint8_t>(((first - 1) << 5) | std::min(offset, 31));
    if (more) {
      std::memset(out + o, 255, static_cast<size_t>(more - 1));
      o += more - 1;
      out[o++] = static_cast<uint8_t>((offset - 31) % 255);
    }
    // Eight bytes per command; each further command has offset 0.
    for (int32_t k = s; k < e;) {
      const int32_t take = std::min(e - k, 8);
      if (k != s) out[o++] = static_cast<uint8_t>((take - 1) << 5);
      // Whole words where the row has them: the size test above keeps o + 8 within n + 6.
      std::memcpy(out + o, row + k, k + 8 <= n ? 8 : static_cast<size_t>(take));
      o += take;
      k += take;
    }
    return true;
  };

  // The spans come from the map a word at a time: a span starts where the "changed" bit turns
  // on and ends (one past) where it turns off, so the positions where it flips, listed in order,
  // are start, end, start, end... Listing them first means no span waits on finding the one
  // before it. A span still open when the list is written starts the next list.
  int32_t flips[2 * kSpanList + 64 + 4];
  int32_t count = 0;
  uint64_t carry = 0;
  const int32_t end_word = (hi + 1) >> 6;
  for (int32_t i = lo >> 6; i <= end_word; ++i) {
    const uint64_t x = w[i];
    const uint64_t t = x ^ ((x << 1) | carry);
    carry = x >> 63;
    if (t) count += list_bits(t, i << 6, flips + count);
    if (count < 2 * kSpanList && i < end_word) continue;
    const int32_t spans = count >> 1;
    // While the spans are short (a command byte and at most eight bytes) and nine bytes a span
    // cannot reach the row length, and the last start has a whole word in the row, neither the
    // output nor the row needs checking span by span. Any other span goes the long way.
    const bool whole_words = spans > 0 && flips[2 * spans - 2] + 8 <= n;
    for (int32_t k = 0; k < spans; ++k) {
      if (whole_words && o + 9 * (spans - k) < n) {
        for (; k < spans; ++k) {
          const int32_t s = flips[2 * k], e = flips[2 * k + 1];
          const int32_t len = e - s, offset = s - last;
          if (len > 8 || offset >= 31) break;
          last = e;
          out[o] = static_cast<uint8_t>(((len - 1) << 5) | offset);
          std::memcpy(out + o + 1, row + s, 8);
          o += len + 1;
        }
        if (k == spans) break;
      }
      if (!span(flips[2 * k], flips[2 * k + 1])) return n;
    }
    if (count & 1) flips[0] = flips[count - 1];
    count &= 1;
  }
  return o;
}

// Run-length encoding of `row` into `out`, the same shape as delta_encode: runs are counted first
// (a row of nearly all different neighbours is given up part way through one pass), then walked
// from the map a word at a time. Each set bit closes the run open before it; stretches of one-byte
// runs, as colour fills give, go out sixteen pairs at a time.
[[gnu::always_inline]] inline int32_t rle_walk(const uint8_t* row, uint8_t* out, int32_t n) {
  uint64_t* w = map_words(n);
  // Every run takes a pair: more than n / 2 runs cannot come in under n.
  const int64_t runs = row_scanner().run_bits(row, n, (int64_t{n} + 1) / 2, w);
  if (2 * runs >= n)
    return static_cast<int32_t>(std::min<int64_t>(2 * runs, std::numeric_limits<int32_t>::max()));
  // A start at n closes the last run, and byte 0 closes none. The word after n's is clear.
  const int32_t last_word = n >> 6;
  w[last_word + 1] = 0;
  w[last_word] |= uint64_t{1} << (n & 63);
  w[0] &= ~uint64_t{1};
  // With one pair a run the output is 2 * runs; only runs over 256 bytes, a pair per 256, can
  // take it to n, so they alone are checked against what is left.
  int64_t spare = n - 2 * runs;
  int32_t o = 0, open = 0;
  auto close = [&](int32_t p) __attribute__((always_inline)) {
    const int32_t len = p - open;
    const uint8_t v = row[open];
    open = p;
    if (len <= 256) {
      out[o] = static_cast<uint8_t>(len - 1), out[o + 1] = v;
      o += 2;
      return true;
    }
    const int32_t full = (len - 1) / 256;
    spare -= 2 * int64_t{full};
    if (spare <= 0) return false;
    for (int32_t k = 0; k < full; ++k) out[o++] = 255, out[o++] = v;
    out[o++] = static_cast<uint8_t>(len - 256 * full - 1);
    out[o++] = v;
    return true;
  };
  for (int32_t i = 0; i <= last_word; ++i) {
    uint64_t x = w[i];
    if (!x) {
      // Inside a long run: four words at a time.
      while (i + 4 <= last_word && (w[i + 1] | w[i + 2] | w[i + 3] | w[i + 4]) == 0) i += 4;
      continue;
    }
    const int32_t base = i << 6;
    while (x) {
      const int32_t p = std::countr_zero(x);
      if (!close(base + p)) return n;
      // Bytes base + p on start c runs in a row: all but the last are one byte long.
      const int32_t c = std::countr_one(x >> p);
      if constexpr (std::endian::native == std::endian::little) {
        if (c >= 16) {
          // Bytes s .. s + c - 2 are the one-byte runs; the last of the c stays open.
          const int32_t s = base + p, singles = c - 1;
          int32_t k = 0;
#ifdef ZTX_RASTER_X86
          // Sixteen pairs at a time, the last block too: the pairs it writes past the stretch are
          // written over later. A block starts below `blocks`, so that it reads inside the row
          // (s + k + 16 <= n) and writes inside the output (o + 2 * k + 32 < n).
          const int32_t blocks = std::min({singles, n - 15 - s, o + 33 <= n ? (n - 33 - o) / 2 + 1 : 0});
          const __m128i zero = _mm_setzero_si128();
          for (; k < blocks; k += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + s + k));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o + 2 * k), _mm_unpacklo_epi8(zero, v));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o + 2 * k + 16), _mm_unpackhi_epi8(zero, v));
          }
#endif
          for (; k < singles; ++k) out[o + 2 * k] = 0, out[o + 2 * k + 1] = row[s + k];
          o += 2 * singles;
          open = s + c - 1;
          // The bits of the stretch are all passed; p + c may be 64.
          x = p + c >= 64 ? 0 : x & (~uint64_t{0} << (p + c));
          continue;
        }
      }
      x &= x - 1;
    }
  }
  return o;
}

// The walks once more for processors with AVX2, where their bit counts and scans take single
// instructions; the vector level in use picks one.
#ifdef ZTX_RASTER_X86
ZTX_AVX2_BEGIN
template <bool keep_seed>
int32_t delta_walk_bmi(const uint8_t* row, uint8_t* seed, uint8_t* out, int32_t n) {
  return delta_walk<keep_seed>(row, seed, out, n);
}
int32_t rle_walk_bmi(const uint8_t* row, uint8_t* out, int32_t n) { return rle_walk(row, out, n); }
ZTX_AVX2_END
#endif

template <bool keep_seed>
int32_t delta_encode(const uint8_t* row, uint8_t* seed, uint8_t* out, int32_t n) {
#ifdef ZTX_RASTER_X86
  if (row_scanner_level() >= 2) return delta_walk_bmi<keep_seed>(row, seed, out, n);
#endif
  return delta_walk<keep_seed>(row, seed, out, n);
}
int32_t rle_encode(const uint8_t* row, uint8_t* out, int32_t n) {
#ifdef ZTX_RASTER_X86
  if (row_scanner_level() >= 2) return rle_walk_bmi(row, out, n);
#endif
  return rle_walk(row, out, n);
}

// ESC "*b" method, ESC "*b" length "W": both transfer commands of a row in one piece, formatted
// by hand (they are written for every row). Returns the number of characters at `out` (<= 20).
int format_row_commands(char* out, const char method[2], int32_t length) {
  char* p = out;
  *p++ = '\x1b', *p++ = '*', *p++ = 'b', *p++ = method[0], *p++ = method[1];
  *p++ = '\x1b', *p++ = '*', *p++ = 'b';
  char digits[10];
  int k = 0;
  uint32_t v = length > 0 ? static_cast<uint32_t>(length) : 0;
  do {
    digits[k++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v);
  while (k) *p++ = digits[--k];
  *p++ = 'W';
  return static_cast<int>(p - out);
}

uint8_t gray_of(int r, int g, int b) {
  int v = (30 * r + 59 * g + 11 * b) / 100;
  return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

// Pixels of three bytes that are not grey become their grey. A blank row (one byte value
// throughout) is grey already.
void gray_pixels(uint8_t* p, int32_t pixels) {
  if (pixels <= 0 || skip_value(p, p[0], 1, 3 * pixels) == 3 * pixels) return;
  for (int32_t i = 0; i < pixels; ++i, p += 3)
    if (p[0] != p[1] || p[1] != p[2]) p[0] = p[1] = p[2] = gray_of(p[0], p[1], p[2]);
}

// The configured dithering, found as the colour mode finds it; null when there is none.
HT_Dithering* configured_dithering(HT_Plotter_Definition* d) {
  HT_Plotter_Capabilities* caps = d ? d->get_plotter_capabilities() : nullptr;
  HT_Plotter_Configuration* config = d ? d->get_plotter_configuration() : nullptr;
  HT_Res_Color_Mem_Configuration* rcm = config ? config->get_res_color_mem_configuration() : nullptr;
  HT_Res_Color_Mem_Capabilities* rcm_caps = caps ? caps->get_res_color_mem_capabilities() : nullptr;
  HT_Res_Color_Mem_Cap_Entry* entry = rcm_caps && rcm ? rcm_caps->find_entry(rcm->name()) : nullptr;
  const HT_String* name = entry ? entry->element_dithering(rcm->value()) : nullptr;
  return name ? rcm_caps->find_dithering(*name) : nullptr;
}

// The 8 x 8 core of the ordered-dither matrix, scaled to 0..31 per cell pair.
constexpr int kDitherCore[8] = {0, 26, 4, 30, 9, 19, 13, 23};
constexpr int kRowShift[4] = {0, 2, 1, 3};

// 16 x 16 ordered dither holding each of 1..256 once.
int dither_cell(int j, int k) {
  const int core = kDitherCore[k & 7];
  const int level = ((core / 8 + kRowShift[j & 3]) & 3) * 8 + core % 8;  // 0..31
  const int offset = (k >> 3) + 2 * kRowShift[(j >> 2) & 3];             // 0..7
  return 1 + 8 * level + offset;
}

uint8_t tone_of(int v) {
  static const uint8_t low[4] = {0, 3, 6, 12};
  if (v < 4) return low[v];
  return static_cast<uint8_t>(12 + (v - 3) * 243 / 252);
}

int32_t saturate(int64_t v) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

int32_t round_to_int(float v) {
  double r = std::floor(static_cast<double>(v) + 0.5);
  if (!(r == r)) return 0;
  return saturate(static_cast<int64_t>(std::clamp(r, -2147483648.0, 2147483647.0)));
}

}  // namespace

// ---- entering and leaving a raster block ----

void HPGL2_Driver::position_image(int32_t x, int32_t y, bool transparent) {
  move_to(x, y, true);
  close_polyline_encoded();
  write_command("%s%s", "MC", "0");
  pen_cache.merge_on = false;
  if (!(optional_hpgl2_cmds & 0x80)) return;
  if (transparent && !pen_cache.transparency_on) {
    write_command("%s%s", "TR", "1");
    pen_cache.transparency_on = true;
  } else if (!transparent && pen_cache.transparency_on) {
    write_command("%s%s", "TR", "0");
    pen_cache.transparency_on = false;
  }
}

void HPGL2_Driver::begin_raster_graphics(int32_t source_width, int32_t source_height, int32_t dest_width_dp,
                                         int32_t dest_height_dp, int32_t mode, const int32_t colour[3],
                                         bool transparent, bool negative_motion_allowed,
                                         const HT_Palette* palette, bool scaling) {
  // begin_picture builds the table only for a device without physical pens; the raster uses
  // one built by the same rule on every device.
  build_gamma_table();
  raster_see_through = transparent;
  write_command("\x1b%s", optional_rtl_cmds & 0x04 ? "%3A" : "%1A");
  if (optional_rtl_cmds & 0x01) write_command("\x1b%s", "*p0P");
  if (optional_rtl_cmds & 0x08) write_command("\x1b%s%s", "*v", transparent ? "0N" : "1N");
  if (!old_hpgl2_printer) write_command("\x1b%s", negative_motion_allowed ? "&a0N" : "&a1N");
  write_command("\x1b%s%d%s", "*t", resolution_x, "R");
  write_command("\x1b%s%d%s%d%s", "*r", source_width, "s", source_height, "T");
  if (optional_rtl_cmds & 0x40)
    write_command("\x1b%s%d%s%d%s", "*t", dest_width_dp, "h", dest_height_dp, "V");

  if (!old_hpgl2_printer && (optional_rtl_cmds & 0x10)) {
    static const uint8_t kOneBit[6] = {0, 0, 1, 8, 8, 8};
    static const uint8_t kIndexed[6] = {0, 1, 8, 8, 8, 8};
    static const uint8_t kDirect[6] = {0, 3, 3, 8, 8, 8};
    auto configure = [&](const uint8_t* form) {
      write_command("\x1b%s", "*v6W");
      write_job_bytes(form, 6);
    };
    const int system = color_system();
    const int c[3] = {colour ? std::clamp(colour[0], 0, 255) : 0, colour ? std::clamp(colour[1], 0, 255) : 0,
                      colour ? std::clamp(colour[2], 0, 255) : 0};
    if (system == HT_Color_Bitonal) {
      configure(kOneBit);
    } else if (system == HT_Color_Direct) {
      if (mode == 0) {
        configure(kOneBit);
        write_command("\x1b%s%d%s%d%s%d%s%s%s", "*v", gamma_table[c[0]], "a", gamma_table[c[1]], "b",
                      gamma_table[c[2]], "c", "1", "I");
      } else if (mode == 1 || mode == 2) {
        configure(kIndexed);
        emit_raster_palette(palette);
      } else {
        configure(kDirect);
      }
    } else if (mode == 0) {
      configure(kOneBit);
      const HT_Palette* mapped = renderer_options().palette();
      HT_RGB32 want{static_cast<uint8_t>(c[2]), static_cast<uint8_t>(c[1]), static_cast<uint8_t>(c[0]), 255};
      const int match = mapped ? mapped->closest_match(want, false) : -1;
      if (match >= 0) {
        const HT_RGB32 e = mapped->entry(match)->color;
        write_command("\x1b%s%d%s%d%s%d%s%s%s", "*v", e.r, "a", e.g, "b", e.b, "c", "1", "I");
      }
    } else if (mode == 1 || mode == 2) {
      configure(kIndexed);
      emit_raster_palette(palette);
    } else {
      // Rows of R, G, B (32-bit images, a palette image expanded through its palette): read as
      // indexes they would print each colour byte as a pixel of the palette.
      configure(kDirect);
    }
  }
  emit_render_algorithm();
  write_command("\x1b%s%s", "*r", (optional_rtl_cmds & 0x40) || scaling ? "3A" : "1A");
}

void HPGL2_Driver::emit_raster_palette(const HT_Palette* palette) {
  if (!palette) return;
  for (int i = 0; i < HT_Palette::kEntries; ++i) {
    const HT_Palette_Entry* e = palette->entry(i);
    if (!e || e->use_count == 0) continue;
    write_command("\x1b%s%d%s%d%s%d%s%d%s", "*v", e->color.r, "a", e->color.g, "b", e->color.b, "c", i, "I");
  }
}

void HPGL2_Driver::set_raster_palette_entry(int32_t r, int32_t g, int32_t b, int32_t index) {
  if (index < 0 || index > 255) return;
  raster_palette[index][0] = r;
  raster_palette[index][1] = g;
  raster_palette[index][2] = b;
}

int32_t HPGL2_Driver::count_used_palette_entries(const HT_Palette* palette) {
  if (!palette) return 0;
  int32_t n = 0;
  for (int i = 0; i < HT_Palette::kEntries; ++i)
    if (palette->entry(i)->use_count != 0) ++n;
  return n;
}

void HPGL2_Driver::emit_render_algorithm() {
  if (render_algorithm_sent) return;
  if (optional_rtl_cmds & 0x20) {
    if (HT_Dithering* dithering = configured_dithering(m_plotter_def)) {
      if (dithering->flag() == 0) {
        int number = 0;
        switch (dithering->code()) {
          case 2:
            number = 11;
            break;
          case 3:
            number = 7;
            break;
          case 8:
            number = 13;
            break;
          default:
            break;
        }
        if (number) write_command("\x1b%s%d%s", "*t", number, "J");
      }
    } else if (!color_output) {
      write_command("\x1b%s%d%s", "*t", 13, "J");
    }
  }
  render_algorithm_sent = true;
}

void HPGL2_Driver::end_raster_graphics() {
  raster_see_through = false;
  write_command("\x1b%s", "*rC");
  leave_raster_mode();
  restore_vector_state();
  current_x = current_y = 0;
}

void HPGL2_Driver::leave_raster_mode() {
  if (optional_rtl_cmds & 0x01) write_command("\x1b%s", "*p1P");
  write_command("\x1b%s", "%0B");
}

void HPGL2_Driver::restore_vector_state() {
  if (!(optional_rtl_cmds & 0x01) && !virtual_pens) download_pen_palette();
  restore_merge_transparency();
}

void HPGL2_Driver::restore_merge_transparency() {
#if ZTX_DEVICE_HAS_MERGE_TRANSPARENCY
  write_merge_transparency();
#else
  // Only with merge and transparency announced can the image placement have turned
  // transparency on: back to the state the page set-up gave.
  if (optional_hpgl2_cmds & 0x80) {
    write_command("%s", kMergeTransparencyOff);
    pen_cache.merge_on = false;
    pen_cache.transparency_on = false;
  }
#endif
}

void HPGL2_Driver::build_gamma_table() {
  for (int i = 0; i < 256; ++i) {
    if (gamma > 1.0f) {
      double v = std::pow(i / 255.0, 1.0 / static_cast<double>(gamma)) * 255.0 + 0.5;
      gamma_table[i] = static_cast<uint8_t>(std::clamp(static_cast<int>(v), 0, 255));
    } else {
      gamma_table[i] = static_cast<uint8_t>(i);
    }
  }
}

// ---- raster mode and band request of shared images ----

void HPGL2_Driver::choose_raster_mode(int32_t kind, const HT_Shared_Image& image) {
  raster_rgb_rows = false;
  if (kind < 1 || kind > 6) return;
  const int L = raster_level;
  const int column = L <= 32 ? 0 : L <= 65 ? 1 : 2;

  static const int kSteps[6][3] = {{11, 10, 9}, {9, 8, 7}, {7, 6, 5}, {5, 4, 3}, {3, 2, 1}, {1, 1, 1}};
  const int step = kSteps[kind - 1][column];
  if ((optional_rtl_cmds & 0x40) && step != 1) {
    raster_step = step;
    raster_scaling = true;
  } else {
    raster_step = 1.0;
    raster_scaling = false;
  }

  const int D = image.data_kind;
  const int S = color_system();
  const bool two_colour_transparent = image.color_count == 2 && image.transparent;
  int mode;
  if (D == 0 || S == HT_Color_Bitonal) {
    mode = 0;
  } else if (S == HT_Color_Mapped) {
    mode = 1;
  } else if (kind <= 3) {
    mode = 1;
  } else if (kind <= 5) {
    mode = L <= 32 ? (two_colour_transparent ? 1 : 3) : 1;
  } else {
    mode = (D == 1 || D == 2) && two_colour_transparent ? 1 : 3;
  }
  raster_mode = mode;

  // {RGB rows, late palette} by kind, level column and case: 0 false, 1 true, 2 keep.
  // Cases: D = 0 or bitonal; mapped; direct.
  static const uint8_t kFlags[6][3][3][2] = {
      {{{0, 2}, {0, 0}, {0, 0}}, {{0, 2}, {0, 0}, {0, 0}}, {{0, 2}, {0, 0}, {0, 0}}},
      {{{0, 2}, {0, 0}, {0, 1}}, {{0, 2}, {0, 0}, {0, 0}}, {{0, 2}, {0, 0}, {0, 0}}},
      {{{0, 2}, {0, 0}, {1, 1}}, {{0, 2}, {0, 0}, {0, 1}}, {{0, 2}, {0, 0}, {0, 0}}},
      {{{0, 2}, {0, 1}, {0, 0}}, {{0, 2}, {0, 1}, {1, 1}}, {{0, 2}, {0, 0}, {0, 1}}},
      {{{0, 2}, {0, 1}, {0, 0}}, {{0, 2}, {0, 1}, {1, 1}}, {{1, 2}, {1, 0}, {1, 1}}},
      {{{0, 1}, {0, 1}, {0, 1}}, {{0, 1}, {0, 1}, {0, 1}}, {{0, 1}, {0, 1}, {0, 1}}},
  };
  const int which = (D == 0 || S == HT_Color_Bitonal) ? 0 : S == HT_Color_Mapped ? 1 : 2;
  const uint8_t* f = kFlags[kind - 1][column][which];
  raster_rgb_rows = f[0] != 0;
  if (f[1] != 2) raster_late_palette = f[1] != 0;
}

void HPGL2_Driver::fill_image_band_request(const HT_Shared_Image& image, const HT_RGB32* colour, int32_t,
                                           int32_t, HT_RGB_Triple* colour_list, const HT_Palette* palette,
                                           const HT_Rendition& rendition, HT_Image_Band_Request* request,
                                           int32_t* rows, int32_t* row_bytes, int32_t** contour_points) {
  HT_Image_Band_Request& q = *request;
  for (int i = 0; i < 4; ++i) q.area[i] = q.area2[i] = image.area[i];
  q.image_value_a = image.value_a;
  q.format = 3;
  q.image_value_b = image.value_b;
  q.reserved_a = 0;
  q.step = raster_step;
  std::memcpy(q.transform, image.transform, sizeof q.transform);
  q.late_palette = 0;
  q.reserved_b[0] = q.reserved_b[1] = q.reserved_b[2] = 0;
  q.band_values[0] = q.band_values[1] = q.band_values[2] = 0.0f;
  q.color_list = nullptr;

  const bool contour = rendition.contour_set != nullptr;
  const bool two_colour_transparent = image.color_count == 2 && image.transparent;
  auto index_of = [&](int32_t r, int32_t g, int32_t b, int fallback) -> uint16_t {
    HT_RGB32 c{static_cast<uint8_t>(b), static_cast<uint8_t>(g), static_cast<uint8_t>(r), 255};
    const int match = palette ? palette->closest_match(c, false) : -1;
    return static_cast<uint16_t>(match >= 0 ? match : fallback);
  };

  if (raster_mode == 0) {
    if (!image.transparent && contour) {
      q.layout = 1, q.bits_per_pixel = 2;
      q.reserved_index = reserved_index();
      q.color_list = colour_list;
      q.foreground.index = 1, q.second.index = 0, q.background.index = 2;
    } else {
      q.layout = 0, q.bits_per_pixel = 1;
      q.foreground.index = 0, q.second.index = 0;
    }
  } else if (raster_mode == 1 || raster_mode == 2) {
    q.layout = 1;
    q.reserved_index = reserved_index();
    q.color_list = colour_list;
    q.second.index = 0;
    if (two_colour_transparent) {
      q.bits_per_pixel = 2, q.foreground.index = 1, q.background.index = 2;
    } else if (raster_late_palette) {
      q.bits_per_pixel = 8, q.foreground.index = 1, q.background.index = 2;
      q.late_palette = 1;
    } else {
      q.bits_per_pixel = 8;
      q.foreground.index = colour ? index_of(colour->r, colour->g, colour->b, 0) : 0;
      q.background.index = index_of(image.background[0], image.background[1], image.background[2], 1);
    }
  } else {
    q.layout = 3, q.bits_per_pixel = 32;
    q.foreground.rgb[0] = 0xFF, q.foreground.rgb[1] = 0xFF, q.foreground.rgb[2] = 0xFF;
    q.second.rgb[0] = 0xFF, q.second.rgb[1] = 0xF1, q.second.rgb[2] = 0xFA;
    for (int i = 0; i < 3; ++i) q.background.rgb[i] = static_cast<uint8_t>(image.background[i]);
    q.reserved_index = 0;
  }

  *rows = saturate(static_cast<int64_t>(image.area[3]) - image.area[1] + 1);
  *row_bytes = saturate((static_cast<int64_t>(image.area[2]) - image.area[0]) * 4);

  *contour_points = nullptr;
  q.contour_points = nullptr;
  q.contour_count = q.contour_point_count = 0;
  if (contour) {
    const std::size_t n = rendition.contour_set->point_count();
    auto* points = n ? static_cast<int32_t*>(std::malloc(2 * n * sizeof(int32_t))) : nullptr;
    if (points) {
      std::size_t k = 0;
      for (const auto& c : rendition.contour_set->contours())
        for (const HT_Point& p : c) points[k++] = round_to_int(p.x), points[k++] = round_to_int(p.y);
    }
    *contour_points = points;
    q.contour_points = points;
    q.contour_count = static_cast<uint32_t>(rendition.contour_set->contours().size());
    q.contour_point_count = points ? static_cast<uint32_t>(n) : 0;
  }
}

// ---- rows ----

void pack_rgb_pixels(const uint8_t* in, uint8_t* out, int32_t n) {
#ifdef ZTX_RASTER_X86
  if (row_scanner_level() >= 2) return avx2_pack_rgb(in, out, n);
#endif
  for (int32_t i = 0; i < n; ++i, in += 4, out += 3) out[0] = in[0], out[1] = in[1], out[2] = in[2];
}

int raster_scanner_level(int level) {
  const int best = best_scanner_level();
  g_scanner_level = level < 0 ? best : std::min(level, best);
  return g_scanner_level;
}

void HPGL2_Driver::alloc_raster_rows(int32_t n) {
  free_raster_rows();
  if (n < 0) n = 0;
  const std::size_t size = static_cast<std::size_t>(n);
  work_row = static_cast<uint8_t*>(std::malloc(size ? size : 1));
  compressed_row = static_cast<uint8_t*>(std::malloc(size + 6));
  seed_row = static_cast<uint8_t*>(std::malloc(size + 6));
  if (!work_row || !compressed_row || !seed_row) {
    free_raster_rows();
    return;
  }
  std::memset(seed_row, 0, size + 1);
  raster_row_bytes = n;
}

void HPGL2_Driver::free_raster_rows() {
  std::free(work_row);
  std::free(compressed_row);
  std::free(seed_row);
  work_row = compressed_row = seed_row = nullptr;
  raster_row_bytes = 0;
}

void HPGL2_Driver::send_raster_row(const uint8_t* data, int32_t length, int32_t method) {
  const char* piece;
  switch (method) {
    case 2:
      piece = "1M";
      break;
    case 3:
      piece = "2M";
      break;
    case 4:
      piece = "3M";
      break;
    case 6:
      piece = "6M";
      break;
    case 7:
      piece = "7M";
      break;
    case 8:
      piece = "8M";
      break;
    default:
      piece = "0M";
      break;
  }
  char commands[32];
  write_job_bytes(commands, format_row_commands(commands, piece, length));
  if (length > 0 && data) write_job_bytes(data, length);
}

// A result of n or more only says "not shorter" and leaves compressed_row unspecified.
int32_t HPGL2_Driver::encode_delta_row(const uint8_t* row, int32_t n) {
  if (n <= 0) return 0;
  if (!row || !seed_row || !compressed_row || n > raster_row_bytes) return n;
  return delta_encode<false>(row, seed_row, compressed_row, n);
}

int32_t HPGL2_Driver::encode_rle_row(const uint8_t* row, int32_t n) {
  if (n <= 0) return 0;
  if (!row || !compressed_row || n > raster_row_bytes) return n;
  return rle_encode(row, compressed_row, n);
}

void HPGL2_Driver::compress_and_send_row(const uint8_t* row, int32_t n) {
  if (!row || n <= 0 || !seed_row) return;
  if (n > raster_row_bytes) n = raster_row_bytes;
  if (n <= 0) return;
  // Delta encoding keeps the seed, whichever encoding the row then goes out in: the seed holds
  // the row once delta_encode has compared them.
  const int32_t d = row != seed_row ? delta_encode<true>(row, seed_row, compressed_row, n)
                                    : delta_encode<false>(row, seed_row, compressed_row, n);
  if (d < n) {
    send_raster_row(compressed_row, d, 4);
    return;
  }
  const int32_t r = encode_rle_row(row, n);
  if (r < n)
    send_raster_row(compressed_row, r, 2);
  else
    send_raster_row(row, n, 0);
}

void HPGL2_Driver::send_index8_row(const uint8_t* row, int32_t length) { compress_and_send_row(row, length); }

void HPGL2_Driver::send_bitonal_row(const uint8_t* row, int32_t length) {
  compress_and_send_row(row, length);
}

void HPGL2_Driver::prepare_rgb_pixels(uint8_t* row, int32_t length) {
  const int32_t pixels = length / 3;
  const bool convert = !aborted && !output_suppressed;
  if (gamma > 1.0f) {
    for (int32_t i = 0; i < length; ++i) row[i] = gamma_table[row[i]];
    if (!color_output) gray_pixels(row, pixels);
  } else if (color_output) {
    if (convert) convert_raster_row(row, pixels);
  } else {
    gray_pixels(row, pixels);
    if (convert) convert_raster_row(row, pixels);
  }
}

void HPGL2_Driver::send_rgb24_row(uint8_t* row, int32_t length) {
  if (!work_row || !row) return;
  length = std::min(length, raster_row_bytes);
  if (length <= 0) return;
  const int32_t pixels = length / 3;
  if (!raster_see_through) {
    prepare_rgb_pixels(row, length);
  } else {
    // The printer sees through exact white, and only there. The streamers hand see-through
    // pixels over as white and opaque ones never, but the gamma table and the colour objects
    // move white away and may make white of an opaque colour: white goes back on the pixels
    // that came white, and an opaque pixel that became white is sent as (255, 255, 254).
    constexpr int32_t kPart = 256;
    bool clear[kPart];
    for (int32_t done = 0; done < pixels; done += kPart) {
      const int32_t count = std::min(kPart, pixels - done);
      uint8_t* part = row + 3 * static_cast<std::size_t>(done);
      for (int32_t i = 0; i < count; ++i)
        clear[i] = (part[3 * i] & part[3 * i + 1] & part[3 * i + 2]) == 255;
      prepare_rgb_pixels(part, 3 * count);
      for (int32_t i = 0; i < count; ++i) {
        uint8_t* p = part + 3 * i;
        if (clear[i])
          p[0] = p[1] = p[2] = 255;
        else if ((p[0] & p[1] & p[2]) == 255)
          p[2] = 254;
      }
    }
  }
  compress_and_send_row(row, length);
}

void HPGL2_Driver::send_rgb32_row(const uint32_t* pixels, int32_t count) {
  if (!work_row || !pixels || count <= 0) return;
  count = std::min(count, raster_row_bytes / 3);
  const uint8_t* in = reinterpret_cast<const uint8_t*>(pixels);
  uint8_t* out = work_row;
  const bool mapped = gamma > 1.0f;
  for (int32_t i = 0; i < count; ++i, in += 4, out += 3) {
    uint8_t r = in[2], g = in[1], b = in[0];
    if (mapped) r = gamma_table[r], g = gamma_table[g], b = gamma_table[b];
    if (!color_output && (r != g || g != b)) r = g = b = gray_of(r, g, b);
    out[0] = r, out[1] = g, out[2] = b;
  }
  if (!aborted && !output_suppressed) convert_raster_row(work_row, count);
  compress_and_send_row(work_row, 3 * count);
}

// ---- halftoning helpers ----

void HPGL2_Driver::build_threshold_table(uint16_t table[16][256]) {
  for (int j = 0; j < 16; ++j)
    for (int i = 0; i < 256; ++i) {
      uint16_t mask = 0;
      for (int k = 0; k < 16; ++k)
        if (i >= dither_cell(j, k)) mask = static_cast<uint16_t>(mask | (1u << (15 - k)));
      table[j][i] = mask;
    }
  for (int j = 0; j < 16; ++j) table[j][0] = 0, table[j][255] = 0xFFFF;
}

void HPGL2_Driver::rgb_row_to_gray(uint8_t* r, uint8_t* g, uint8_t* b, int32_t n) {
  for (int32_t i = 0; i < n; ++i) r[i] = g[i] = b[i] = gray_of(r[i], g[i], b[i]);
}

int32_t HPGL2_Driver::find_run(const uint8_t* data, int32_t n, int32_t start, int32_t limit) {
  if (!data || start < 0 || start >= n) return 0;
  const int32_t end = skip_value(data, data[start], start + 1, std::min<int64_t>(n, int64_t{start} + limit));
  return end - start;
}

void HPGL2_Driver::halftone_row(const uint16_t table[16][256], uint8_t* planes[3], uint16_t* bits[3],
                                int32_t row, int32_t n, bool already_gray) {
  if (n <= 0) return;
  if (!already_gray) rgb_row_to_gray(planes[0], planes[1], planes[2], n);
  const uint16_t* masks = table[row & 15];
  for (int p = 0; p < 3; ++p) {
    std::memset(bits[p], 0, static_cast<std::size_t>((n + 15) / 16) * sizeof(uint16_t));
    for (int32_t x = 0; x < n; ++x) {
      const uint16_t mask = masks[255 - tone_of(planes[p][x])];
      if (mask & (1u << (15 - (x & 15))))
        bits[p][x >> 4] = static_cast<uint16_t>(bits[p][x >> 4] | (1u << (15 - (x & 15))));
    }
  }
}

int32_t HPGL2_Driver::pack_row_runs(const uint8_t* row, int32_t n, uint8_t* out) {
  constexpr int32_t kGroup = 124;
  int32_t o = 0, j = 0;
  while (j < n) {
    const int32_t run = find_run(row, n, j, kGroup);
    if (run >= 2) {
      out[o++] = static_cast<uint8_t>(static_cast<int8_t>(1 - run));
      out[o++] = row[j];
      j += run;
      continue;
    }
    // A literal group runs up to the next repeat of two or more.
    int32_t end = j + 1;
    while (end < n && end - j < kGroup && find_run(row, n, end, 2) < 2) ++end;
    out[o++] = static_cast<uint8_t>(end - j - 1);
    std::memcpy(out + o, row + j, static_cast<std::size_t>(end - j));
    o += end - j;
    j = end;
  }
  return o;
}
