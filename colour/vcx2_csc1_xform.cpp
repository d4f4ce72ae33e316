// Converting pixels through a csc1 object: tetrahedral interpolation in the object's grid, the
// one-channel and pass-through routines, and the kernels the slots of an object name.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "vcx2_internal.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VCX2_X86 1
#endif

namespace vcx2 {
namespace {

// Component positions of input (and output) channels 0, 1, 2 by format.
constexpr int kComponents[4] = {3, 3, 4, 4};
constexpr int kChannelAt[4][3] = {{0, 1, 2}, {2, 1, 0}, {2, 1, 0}, {1, 2, 3}};

// Axes stepped in turn by each tetrahedron, indexed by the bit number of its identifier.
constexpr int kPath[6][3] = {{0, 1, 2}, {0, 2, 1}, {2, 0, 1}, {1, 0, 2}, {1, 2, 0}, {2, 1, 0}};

inline int tetra_bit(uint32_t id) { return __builtin_ctz(id); }

// The tetrahedron of the cell for weights ordered as the table of tetrahedra says.
template <typename T>
inline uint32_t choose_tetrahedron(T w0, T w1, T w2) {
  if (w0 >= w1) {
    if (w1 >= w2) return 1;
    return w0 >= w2 ? 2 : 4;
  }
  if (w0 >= w2) return 8;
  return w1 >= w2 ? 16 : 32;
}

template <bool Prec14>
inline uint16_t fetch_value(const uint8_t* p, bool in16) {
  if (in16) {
    uint16_t v = le16(p);
    return Prec14 ? static_cast<uint16_t>(v >> 2) : static_cast<uint16_t>(v >> 8);
  }
  uint16_t v = *p;
  return Prec14 ? static_cast<uint16_t>((v << 6) | (v >> 2)) : v;
}

// Working value to output depth.
template <bool Prec14, bool Out16>
inline uint16_t to_output(uint32_t r) {
  if constexpr (!Prec14 && !Out16) return static_cast<uint16_t>(r & 0xFF);
  if constexpr (Prec14 && !Out16) return static_cast<uint16_t>((r >> 6) & 0xFF);
  if constexpr (Prec14 && Out16) return static_cast<uint16_t>(((r << 2) | (r >> 12)) & 0xFFFF);
  return static_cast<uint16_t>((r * 257) & 0xFFFF);
}

template <bool Out16>
inline void put(uint8_t* p, uint16_t v) {
  if constexpr (Out16)
    put_le16(p, v);
  else
    *p = static_cast<uint8_t>(v);
}

template <bool Prec14>
inline uint16_t entry(const uint8_t* block, uint32_t index) {
  if constexpr (Prec14)
    return ld16(block + index * 2);
  else
    return block[index];
}

// ---- Kernels of the slots ---------------------------------------------------------------------

template <int Fmt, bool In16, bool Prec14>
void k_fetch(Csc1Call& c) {
  constexpr int b = In16 ? 2 : 1;
  for (int k = 0; k < 3; ++k) c.obj->input[k] = fetch_value<Prec14>(c.in + kChannelAt[Fmt][k] * b, In16);
  c.in += kComponents[Fmt] * b;
}

template <int Fmt, bool Out16>
void k_store(Csc1Call& c) {
  constexpr int b = Out16 ? 2 : 1;
  for (int k = 0; k < 3; ++k) c.dest[k] = c.out + kChannelAt[Fmt][k] * b;
  c.out += kComponents[Fmt] * b;
}

template <bool Out16>
void k_store1(Csc1Call& c) {
  c.dest[0] = c.dest[1] = c.dest[2] = c.out;
  c.out += Out16 ? 2 : 1;
}

template <bool Prec14>
void k_vertex(Csc1Call& c) {
  vcx2_csc1* o = c.obj;
  const uint8_t* grid = at(o, o->grid);
  const uint32_t n = o->grid_points;
  for (auto& v : o->vertex) {
    const uint32_t point = (v.pos[0] * n + v.pos[1]) * n + v.pos[2];
    for (int m = 0; m < 3; ++m) v.value[m] = entry<Prec14>(grid, point * 4 + m);
  }
}

template <bool Prec14>
void k_weights(Csc1Call& c) {
  vcx2_csc1* o = c.obj;
  constexpr int s = Prec14 ? 12 : 9;
  for (int k = 0; k < 3; ++k) {
    const uint32_t cell = o->last_cell[k];
    if (o->same_cell == 0) o->axis_entry[k] = entry<Prec14>(at(o, o->axis[k]), cell);
    const uint32_t r = ld32(at(o, o->reciprocal[k]) + 4 * cell);
    const uint32_t p = (uint32_t{o->input[k]} - o->axis_entry[k]) * r;
    o->fraction[k] = static_cast<uint16_t>(p >> s);
  }
}

template <bool Prec14>
void k_blend(Csc1Call& c) {
  vcx2_csc1* o = c.obj;
  constexpr int t = Prec14 ? 10 : 7;
  for (int m = 0; m < 3; ++m) {
    uint32_t sum = 0;
    for (int k = 0; k < 3; ++k)
      sum += static_cast<uint32_t>(int32_t{o->difference[k][m]} * int32_t{o->fraction[k]});
    o->result[m] =
        static_cast<uint16_t>(o->vertex[0].value[m] + static_cast<uint32_t>(static_cast<int32_t>(sum) >> t));
  }
}

template <bool Prec14, bool Invert>
void k_gray(Csc1Call& c) {
  vcx2_csc1* o = c.obj;
  const uint32_t c0 = o->input[0], c1 = o->input[1], c2 = o->input[2];
  uint32_t g;
  if constexpr (Prec14)
    g = (19661 * (c0 + 2 * c1) + 6553 * c2) >> 16;
  else
    g = (307 * c0 + 615 * c1 + 102 * c2) >> 10;
  if constexpr (Invert) g = ~g & (Prec14 ? 0xFFFFu : 0xFFu);
  o->result[0] = static_cast<uint16_t>(g);
}

template <bool Prec14, bool Invert>
void k_black(Csc1Call& c) {
  vcx2_csc1* o = c.obj;
  constexpr uint16_t top = Prec14 ? 16383 : 255;
  const bool white = o->input[0] == top && o->input[1] == top && o->input[2] == top;
  o->result[0] = (white != Invert) ? top : 0;
}

template <bool Prec14, bool Out16>
void k_write3(Csc1Call& c) {
  for (int m = 0; m < 3; ++m) put<Out16>(c.dest[m], to_output<Prec14, Out16>(c.obj->result[m]));
}

template <bool Prec14, bool Out16>
void k_write1(Csc1Call& c) {
  put<Out16>(c.dest[0], to_output<Prec14, Out16>(c.obj->result[0]));
}

template <bool Prec14, bool Out16>
void k_write_through(Csc1Call& c) {
  for (int m = 0; m < 3; ++m) put<Out16>(c.dest[m], to_output<Prec14, Out16>(c.obj->input[m]));
}

// ---- Shared per-call steps of the slot-driven routines ----------------------------------------

struct MaskBits {
  const uint8_t* p;
  uint8_t bit = 0x80;
  // Whether the next pixel is masked; a null mask masks nothing.
  bool next() {
    if (p == nullptr) return false;
    const bool set = (*p & bit) != 0;
    bit = static_cast<uint8_t>(bit >> 1);
    if (bit == 0) {
      bit = 0x80;
      ++p;
    }
    return set;
  }
};

void reset_caches(vcx2_csc1* o) {
  for (int k = 0; k < 3; ++k) {
    o->last_input[k] = 0xFFFF;
    o->last_cell[k] = 0xFFFFFFFFu;
  }
  o->tetrahedron = 0;
  o->same_cell = 0;
}

void tetra_setup(Csc1Call& c, uint32_t id) {
  vcx2_csc1* o = c.obj;
  const int* path = kPath[tetra_bit(id)];
  for (int k = 0; k < 3; ++k) {
    o->vertex[0].pos[k] = o->last_cell[k];
    o->vertex[3].pos[k] = (o->last_cell[k] + 1) & 0xFF;
  }
  for (int k = 0; k < 3; ++k) o->vertex[1].pos[k] = o->vertex[0].pos[k] + (path[0] == k ? 1 : 0);
  for (int k = 0; k < 3; ++k) o->vertex[2].pos[k] = o->vertex[1].pos[k] + (path[1] == k ? 1 : 0);
  kCsc1Vertex[(o->flags & VCX2_FLAG_PREC14) ? 1 : 0](c);
  for (int step = 0; step < 3; ++step)
    for (int m = 0; m < 3; ++m)
      o->difference[path[step]][m] =
          static_cast<int16_t>(o->vertex[step + 1].value[m] - o->vertex[step].value[m]);
}

int line_generic(vcx2_csc1* o, const void* in, const uint8_t* mask, uint32_t count, void* out) {
  Csc1Call c{o, static_cast<const uint8_t*>(in), static_cast<uint8_t*>(out), {}};
  const Csc1Kernel fetch = kCsc1Fetch[o->kernel[VCX2_SLOT_FETCH]],
                   store = kCsc1Store[o->kernel[VCX2_SLOT_STORE]],
                   weights = kCsc1Weights[o->kernel[VCX2_SLOT_WEIGHTS]],
                   blend = kCsc1Blend[o->kernel[VCX2_SLOT_BLEND]],
                   write = kCsc1Write[o->kernel[VCX2_SLOT_WRITE]];
  reset_caches(o);
  MaskBits mb{mask};
  const uint8_t* cells[3] = {at(o, o->cell_index[0]), at(o, o->cell_index[1]), at(o, o->cell_index[2])};
  for (uint32_t i = 0; i < count; ++i) {
    fetch(c);
    store(c);
    if (mb.next()) {
      uint16_t saved[3] = {o->result[0], o->result[1], o->result[2]};
      o->result[0] = o->result[1] = o->result[2] = 0;
      write(c);
      for (int m = 0; m < 3; ++m) o->result[m] = saved[m];
      continue;
    }
    if (o->input[0] == o->last_input[0] && o->input[1] == o->last_input[1] &&
        o->input[2] == o->last_input[2]) {
      write(c);
      continue;
    }
    uint32_t cell[3];
    for (int k = 0; k < 3; ++k) {
      o->last_input[k] = o->input[k];
      cell[k] = cells[k][o->input[k]];
    }
    if (cell[0] == o->last_cell[0] && cell[1] == o->last_cell[1] && cell[2] == o->last_cell[2]) {
      o->same_cell = 0x3F;
    } else {
      o->same_cell = 0;
      for (int k = 0; k < 3; ++k) o->last_cell[k] = cell[k];
    }
    weights(c);
    const uint32_t id = choose_tetrahedron(o->fraction[0], o->fraction[1], o->fraction[2]);
    if (!(o->same_cell && id == o->tetrahedron)) {
      o->tetrahedron = id;
      tetra_setup(c, id);
    }
    blend(c);
    write(c);
  }
  return 1;
}

// "gray" and "blck": one output component per pixel from the pixel rule.
int line_one_channel(vcx2_csc1* o, const void* in, const uint8_t* mask, uint32_t count, void* out) {
  Csc1Call c{o, static_cast<const uint8_t*>(in), static_cast<uint8_t*>(out), {}};
  const Csc1Kernel fetch = kCsc1Fetch[o->kernel[VCX2_SLOT_FETCH]],
                   store = kCsc1Store[o->kernel[VCX2_SLOT_STORE]],
                   rule = kCsc1Blend[o->kernel[VCX2_SLOT_BLEND]],
                   write = kCsc1Write[o->kernel[VCX2_SLOT_WRITE]];
  MaskBits mb{mask};
  for (uint32_t i = 0; i < count; ++i) {
    fetch(c);
    store(c);
    if (mb.next())
      o->result[0] = 0;
    else
      rule(c);
    write(c);
  }
  return 1;
}

int line_through(vcx2_csc1* o, const void* in, const uint8_t* mask, uint32_t count, void* out) {
  Csc1Call c{o, static_cast<const uint8_t*>(in), static_cast<uint8_t*>(out), {}};
  const Csc1Kernel fetch = kCsc1Fetch[o->kernel[VCX2_SLOT_FETCH]],
                   store = kCsc1Store[o->kernel[VCX2_SLOT_STORE]],
                   write = kCsc1Write[o->kernel[VCX2_SLOT_WRITE]];
  MaskBits mb{mask};
  for (uint32_t i = 0; i < count; ++i) {
    fetch(c);
    store(c);
    if (mb.next()) o->input[0] = o->input[1] = o->input[2] = 0;
    write(c);
  }
  return 1;
}

// ---- The specialised whole-row routines of gridded tables ------------------------------------
// Everything the per-pixel loop needs is held in locals: fetch, store and output conversion are
// fixed by the template arguments, so no pixel branches on format or depth.

// Tetrahedron by the three comparisons P0 >= P1 (bit 0), P1 >= P2 (bit 1) and P0 >= P2 (bit 2);
// combinations 3 and 4 cannot occur. The path steps along its axes in order of falling product.
constexpr uint8_t kTetraOfOrder[8] = {32, 4, 16, 1, 1, 2, 8, 1};

// The three values of a grid point (four entries from `entry`) as one little-endian word per
// entry size: byte entries in bits 0-7, 8-15, 16-23; u16 entries in bits 0-15, 16-31, 32-47.
template <bool Prec14>
inline uint64_t load_point(const uint8_t* grid, uint32_t entry) {
  if constexpr (Prec14) {
    uint64_t v;
    std::memcpy(&v, grid + 2 * entry, 8);
    return v;
  } else {
    return ld32(grid + entry);
  }
}
template <bool Prec14>
inline uint32_t channel(uint64_t point, int m) {
  return Prec14 ? static_cast<uint32_t>(point >> (16 * m)) & 0xFFFF
                : static_cast<uint32_t>(point >> (8 * m)) & 0xFF;
}

template <int Fmt, bool In16, bool Prec14, bool Out16>
int line_grid(vcx2_csc1* o, const void* in, const uint8_t* mask, uint32_t count, void* out) {
  constexpr int kInB = In16 ? 2 : 1, kOutB = Out16 ? 2 : 1;
  constexpr int kInStep = kComponents[Fmt] * kInB, kOutStep = kComponents[Fmt] * kOutB;
  constexpr int p0 = kChannelAt[Fmt][0], p1 = kChannelAt[Fmt][1], p2 = kChannelAt[Fmt][2];
  constexpr int s = Prec14 ? 12 : 9, t = Prec14 ? 10 : 7;
  constexpr uint32_t top = Prec14 ? 16383 : 255;
  using Key = std::conditional_t<Prec14, uint64_t, uint32_t>;
  constexpr int kKeyShift = Prec14 ? 14 : 8;
  constexpr Key kWhiteKey = Key{top} | (Key{top} << kKeyShift) | (Key{top} << (2 * kKeyShift));
  // Runs of equal pixels are copied a few pixels at a time where every output byte is written.
  constexpr bool kRuns = kComponents[Fmt] == 3;
  constexpr int kRun = 4;

  const uint8_t* ip = static_cast<const uint8_t*>(in);
  uint8_t* op = static_cast<uint8_t*>(out);
  const uint8_t* const in_end = ip + static_cast<size_t>(count) * kInStep;
  const uint8_t* ax[3] = {at(o, o->axis[0]), at(o, o->axis[1]), at(o, o->axis[2])};
  const uint8_t* cells[3] = {at(o, o->cell_index[0]), at(o, o->cell_index[1]), at(o, o->cell_index[2])};
  const uint8_t* rc[3] = {at(o, o->reciprocal[0]), at(o, o->reciprocal[1]), at(o, o->reciprocal[2])};
  const uint8_t* grid = at(o, o->grid);
  const uint32_t n = o->grid_points;
  const uint32_t stride[3] = {n * n * 4, n * 4, 4};  // in entries
  const uint32_t far = stride[0] + stride[1] + stride[2];
  // Entry offsets of corners B and C from A, by the order bits of kTetraOfOrder.
  uint32_t off_b[8], off_c[8];
  for (int i = 0; i < 8; ++i) {
    const int* path = kPath[tetra_bit(kTetraOfOrder[i])];
    off_b[i] = stride[path[0]];
    off_c[i] = stride[path[0]] + stride[path[1]];
  }
  const uint16_t white[3] = {o->white[0], o->white[1], o->white[2]};

  Key last_key = ~Key{0};  // no pixel matches it
  uint16_t res[3] = {0, 0, 0};
  MaskBits mb{mask};

  while (ip < in_end) {
    const uint32_t c0 = fetch_value<Prec14>(ip + p0 * kInB, In16);
    const uint32_t c1 = fetch_value<Prec14>(ip + p1 * kInB, In16);
    const uint32_t c2 = fetch_value<Prec14>(ip + p2 * kInB, In16);
    uint8_t* d0 = op + p0 * kOutB;
    uint8_t* d1 = op + p1 * kOutB;
    uint8_t* d2 = op + p2 * kOutB;
    if (mask != nullptr && mb.next()) {
      put<Out16>(d0, 0);
      put<Out16>(d1, 0);
      put<Out16>(d2, 0);
      ip += kInStep;
      op += kOutStep;
      continue;
    }
    const Key key = Key{c0} | (Key{c1} << kKeyShift) | (Key{c2} << (2 * kKeyShift));
    const uint16_t* value = res;
    if (key == kWhiteKey) {
      value = white;
    } else if (key != last_key) {
      // Cell, fractions, tetrahedron and corners are formed afresh for every new colour, without
      // a branch: on photographs the cell and tetrahedron change from pixel to pixel too often
      // for a test that skips reloading the corners to pay for its mispredictions.
      last_key = key;
      const uint32_t i0 = cells[0][c0], i1 = cells[1][c1], i2 = cells[2][c2];
      const uint32_t P0 = (c0 - entry<Prec14>(ax[0], i0)) * ld32(rc[0] + 4 * i0);
      const uint32_t P1 = (c1 - entry<Prec14>(ax[1], i1)) * ld32(rc[1] + 4 * i1);
      const uint32_t P2 = (c2 - entry<Prec14>(ax[2], i2)) * ld32(rc[2] + 4 * i2);
      const uint32_t order = uint32_t{P0 >= P1} | (uint32_t{P1 >= P2} << 1) | (uint32_t{P0 >= P2} << 2);
      // Fractions along the path: the first axis stepped has the largest product, the last the
      // smallest (equal products give equal fractions, so ties need no care).
      const uint32_t hi = std::max(P0, std::max(P1, P2)), lo = std::min(P0, std::min(P1, P2));
      const uint32_t mid = P0 + P1 + P2 - hi - lo;
      const int32_t fa = static_cast<int32_t>((hi >> s) & 0xFFFF),
                    fb = static_cast<int32_t>((mid >> s) & 0xFFFF),
                    fc = static_cast<int32_t>((lo >> s) & 0xFFFF);
      const uint32_t base = i0 * stride[0] + i1 * stride[1] + i2 * stride[2];
      const uint64_t A = load_point<Prec14>(grid, base), B = load_point<Prec14>(grid, base + off_b[order]),
                     C = load_point<Prec14>(grid, base + off_c[order]),
                     D = load_point<Prec14>(grid, base + far);
#pragma GCC unroll 3
      for (int m = 0; m < 3; ++m) {
        const uint32_t va = channel<Prec14>(A, m), vb = channel<Prec14>(B, m), vc = channel<Prec14>(C, m),
                       vd = channel<Prec14>(D, m);
        // Differences along the path are signed 16-bit; the weighted sum wraps in 32 bits and
        // is shifted arithmetically; the addition to corner A keeps 16 bits.
        const int32_t dab = static_cast<int16_t>(vb - va), dbc = static_cast<int16_t>(vc - vb),
                      dcd = static_cast<int16_t>(vd - vc);
        const uint32_t sum = static_cast<uint32_t>(dab * fa) + static_cast<uint32_t>(dbc * fb) +
                             static_cast<uint32_t>(dcd * fc);
        res[m] = to_output<Prec14, Out16>(
            static_cast<uint16_t>(va + static_cast<uint32_t>(static_cast<int32_t>(sum) >> t)));
      }
    }
    if constexpr (kRuns) {
      // The pixels that follow and equal this one get the same output. The pattern is taken
      // from the input before anything is written, so a row converted in place stays right.
      if (mask == nullptr && in_end - ip >= (1 + kRun) * kInStep &&
          std::memcmp(ip + kInStep, ip, kInStep) == 0) {
        uint8_t in_run[kRun * kInStep], out_run[kRun * kOutStep];
        for (int k = 0; k < kRun; ++k) std::memcpy(in_run + k * kInStep, ip, kInStep);
        put<Out16>(d0, value[0]);
        put<Out16>(d1, value[1]);
        put<Out16>(d2, value[2]);
        for (int k = 0; k < kRun; ++k) std::memcpy(out_run + k * kOutStep, op, kOutStep);
        ip += kInStep;
        op += kOutStep;
        while (in_end - ip >= kRun * kInStep && std::memcmp(ip, in_run, sizeof in_run) == 0) {
          std::memcpy(op, out_run, sizeof out_run);
          ip += kRun * kInStep;
          op += kRun * kOutStep;
        }
        continue;
      }
    }
    put<Out16>(d0, value[0]);
    put<Out16>(d1, value[1]);
    put<Out16>(d2, value[2]);
    ip += kInStep;
    op += kOutStep;
  }
  return 1;
}

template <int Fmt>
constexpr Csc1Line kGridLines[5] = {line_grid<Fmt, false, false, false>, line_grid<Fmt, false, true, false>,
                                    line_grid<Fmt, false, true, true>, line_grid<Fmt, true, true, true>,
                                    line_grid<Fmt, true, true, false>};

#ifdef VCX2_X86
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

// One 8-bit pixel through an 8-bit-precision grid as the scalar routine computes it, for the
// blocks of the eight-pixel routine that hold only a few colours. Answers 0x00BBGGRR.
struct Grid888 {
  const uint8_t *cells[3], *ax[3], *rc[3], *grid;
  uint32_t stride[3], off_b[8], off_c[8];
  uint32_t white;
};
inline uint32_t pixel_888(const Grid888& g, uint32_t c0, uint32_t c1, uint32_t c2) {
  if ((c0 & c1 & c2) == 0xFF) return g.white;
  const uint32_t i0 = g.cells[0][c0], i1 = g.cells[1][c1], i2 = g.cells[2][c2];
  const uint32_t P0 = (c0 - g.ax[0][i0]) * ld32(g.rc[0] + 4 * i0);
  const uint32_t P1 = (c1 - g.ax[1][i1]) * ld32(g.rc[1] + 4 * i1);
  const uint32_t P2 = (c2 - g.ax[2][i2]) * ld32(g.rc[2] + 4 * i2);
  const uint32_t order = uint32_t{P0 >= P1} | (uint32_t{P1 >= P2} << 1) | (uint32_t{P0 >= P2} << 2);
  const uint32_t hi = std::max(P0, std::max(P1, P2)), lo = std::min(P0, std::min(P1, P2));
  const uint32_t mid = P0 + P1 + P2 - hi - lo;
  const int32_t fa = static_cast<int32_t>((hi >> 9) & 0xFFFF), fb = static_cast<int32_t>((mid >> 9) & 0xFFFF),
                fc = static_cast<int32_t>((lo >> 9) & 0xFFFF);
  const uint32_t base = i0 * g.stride[0] + i1 * g.stride[1] + i2 * g.stride[2];
  const uint32_t A = ld32(g.grid + base), B = ld32(g.grid + base + g.off_b[order]),
                 C = ld32(g.grid + base + g.off_c[order]),
                 D = ld32(g.grid + base + g.stride[0] + g.stride[1] + g.stride[2]);
  uint32_t out = 0;
#pragma GCC unroll 3
  for (int m = 0; m < 3; ++m) {
    const int32_t va = (A >> (8 * m)) & 0xFF, vb = (B >> (8 * m)) & 0xFF, vc = (C >> (8 * m)) & 0xFF,
                  vd = (D >> (8 * m)) & 0xFF;
    const uint32_t sum = static_cast<uint32_t>((vb - va) * fa) + static_cast<uint32_t>((vc - vb) * fb) +
                         static_cast<uint32_t>((vd - vc) * fc);
    out |= ((static_cast<uint32_t>(va) + static_cast<uint32_t>(static_cast<int32_t>(sum) >> 7)) & 0xFF)
           << (8 * m);
  }
  return out;
}

// Unsigned comparison of eight products: a >= b exactly when max(a, b) == a.
inline __m256i ge_u32(__m256i a, __m256i b) { return _mm256_cmpeq_epi32(_mm256_max_epu32(a, b), a); }

// The first 24 bytes of v.
inline void store24(uint8_t* p, __m256i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm256_castsi256_si128(v));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p + 16), _mm256_extracti128_si256(v, 1));
}

// 8-bit RGB through an 8-bit-precision grid, eight pixels at a time: cells, fractions, the
// tetrahedron and its corners for all eight in vector lanes, the corners gathered from the grid.
// Each pixel's result depends on that pixel alone (the scalar routine's caches only save work),
// so the lanes give the same bytes. Blocks that repeat the previous pixel, as drawings' fills and
// paper do, are written from the previous result without any lookup. A mask, and the last pixels
// of a row, go to the scalar routine.
int line_888_vector(vcx2_csc1* o, const void* in, const uint8_t* mask, uint32_t count, void* out) {
  constexpr uint32_t kBlock = 8;
  // A block reads 35 bytes for its 24; the pixels that leave fewer go to the scalar routine.
  if (mask != nullptr || count < kBlock + 4)
    return line_grid<0, false, false, false>(o, in, mask, count, out);
  const uint8_t* ip = static_cast<const uint8_t*>(in);
  uint8_t* op = static_cast<uint8_t*>(out);
  Grid888 g;
  for (int k = 0; k < 3; ++k) {
    g.cells[k] = at(o, o->cell_index[k]);
    g.ax[k] = at(o, o->axis[k]);
    g.rc[k] = at(o, o->reciprocal[k]);
  }
  g.grid = at(o, o->grid);
  const uint32_t n = o->grid_points;
  g.stride[0] = n * n * 4, g.stride[1] = n * 4, g.stride[2] = 4;
  for (int i = 0; i < 8; ++i) {
    const int* path = kPath[tetra_bit(kTetraOfOrder[i])];
    g.off_b[i] = g.stride[path[0]];
    g.off_c[i] = g.stride[path[0]] + g.stride[path[1]];
  }
  g.white = uint32_t{o->white[0]} | uint32_t{o->white[1]} << 8 | uint32_t{o->white[2]} << 16;
  // Byte entries are gathered as 32-bit words and masked: the up to three bytes read past a cell
  // table or an axis belong to the next block of the object, never outside it.
  auto table = [](const uint8_t* p) { return reinterpret_cast<const int*>(p); };
  const int* cells[3] = {table(g.cells[0]), table(g.cells[1]), table(g.cells[2])};
  const int* ax[3] = {table(g.ax[0]), table(g.ax[1]), table(g.ax[2])};
  const int* rc[3] = {table(g.rc[0]), table(g.rc[1]), table(g.rc[2])};
  const int* grid = table(g.grid);
  const int32_t stride[3] = {static_cast<int32_t>(g.stride[0]), static_cast<int32_t>(g.stride[1]), 4};
  const __m256i v_off_b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(g.off_b));
  const __m256i v_off_c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(g.off_c));
  const __m256i v_stride0 = _mm256_set1_epi32(stride[0]), v_stride1 = _mm256_set1_epi32(stride[1]);
  const __m256i v_far = _mm256_set1_epi32(stride[0] + stride[1] + stride[2]);
  const __m256i v_white = _mm256_set1_epi32(static_cast<int>(g.white));
  const __m256i ff = _mm256_set1_epi32(0xFF), ffff = _mm256_set1_epi32(0xFFFF);
  // Bytes 0-11 of the block in the low lane, 12-23 in the high lane; then channel k of pixel
  // 4 * lane + p to the low byte of 32-bit element p.
  const __m256i spread = _mm256_setr_epi32(0, 1, 2, 2, 3, 4, 5, 5);
  const __m256i pick[3] = {_mm256_setr_epi8(0, -1, -1, -1, 3, -1, -1, -1, 6, -1, -1, -1, 9, -1, -1, -1, 0, -1,
                                            -1, -1, 3, -1, -1, -1, 6, -1, -1, -1, 9, -1, -1, -1),
                           _mm256_setr_epi8(1, -1, -1, -1, 4, -1, -1, -1, 7, -1, -1, -1, 10, -1, -1, -1, 1,
                                            -1, -1, -1, 4, -1, -1, -1, 7, -1, -1, -1, 10, -1, -1, -1),
                           _mm256_setr_epi8(2, -1, -1, -1, 5, -1, -1, -1, 8, -1, -1, -1, 11, -1, -1, -1, 2,
                                            -1, -1, -1, 5, -1, -1, -1, 8, -1, -1, -1, 11, -1, -1, -1)};
  // Back from 0x00BBGGRR elements to 24 packed bytes: 12 per lane, then the lanes joined.
  const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0, 1, 2, 4, 5,
                                        6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  const __m256i join = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7);
  // One pixel's three bytes repeated over 24 bytes, from its value broadcast to every element.
  const __m256i repeat = _mm256_setr_epi8(0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1,
                                          2, 0, 1, 2, 0, 1, 2, 0, 1);

  // The previous pixel's input and result, also repeated over 24 bytes.
  // They start as the first pixel's, so no pattern stands for "none".
  uint32_t cur_in = uint32_t{ip[0]} | uint32_t{ip[1]} << 8 | uint32_t{ip[2]} << 16;
  uint32_t cur_out = pixel_888(g, ip[0], ip[1], ip[2]);
  uint32_t other_in = cur_in, other_out = cur_out;
  __m256i last_in, last_out;
  auto remember = [&] {
    last_in = _mm256_shuffle_epi8(_mm256_set1_epi32(static_cast<int>(cur_in)), repeat);
    last_out = _mm256_shuffle_epi8(_mm256_set1_epi32(static_cast<int>(cur_out)), repeat);
  };
  remember();
  uint32_t i = 0;
  for (; i + kBlock + 4 <= count; i += kBlock, ip += 3 * kBlock, op += 3 * kBlock) {
    const __m256i raw = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ip));
    const uint32_t same_as_last =
        static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(raw, last_in)));
    if ((same_as_last & 0xFFFFFF) == 0xFFFFFF) {
      store24(op, last_out);
      continue;
    }
    // Pixels 1..7 against their left neighbours, and pixel 0 against the last: a block of few
    // colour changes goes pixel by pixel, each new colour computed once.
    const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ip + 3));
    uint32_t d = ~static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(next, raw))) & 0x1FFFFF;
    d = (d | d >> 1 | d >> 2) & 0x49249;  // bit 3k: pixel k + 1 differs from pixel k
    const int changes = __builtin_popcount(d) + ((same_as_last & 7) != 7);
    if (changes <= 3) {
      for (uint32_t k = 0; k < kBlock; ++k) {
        uint32_t px;
        std::memcpy(&px, ip + 3 * k, 4);  // read before this pixel's output is written
        px &= 0xFFFFFF;
        if (px != cur_in) {
          // Lines and hatching on paper alternate between two colours: the one before the
          // current is kept too.
          std::swap(cur_in, other_in);
          std::swap(cur_out, other_out);
          if (px != cur_in) {
            cur_in = px;
            cur_out = pixel_888(g, px & 0xFF, (px >> 8) & 0xFF, px >> 16);
          }
        }
        std::memcpy(op + 3 * k, &cur_out, 3);
      }
      remember();
      continue;
    }
    uint32_t last_pixel;
    std::memcpy(&last_pixel, ip + 21, 4);
    const __m256i lanes = _mm256_permutevar8x32_epi32(raw, spread);
    __m256i c[3], cell[3], p[3];
#pragma GCC unroll 3
    for (int k = 0; k < 3; ++k) {
      c[k] = _mm256_shuffle_epi8(lanes, pick[k]);
      cell[k] = _mm256_and_si256(_mm256_i32gather_epi32(cells[k], c[k], 1), ff);
      const __m256i lower = _mm256_and_si256(_mm256_i32gather_epi32(ax[k], cell[k], 1), ff);
      p[k] = _mm256_mullo_epi32(_mm256_sub_epi32(c[k], lower), _mm256_i32gather_epi32(rc[k], cell[k], 4));
    }
    const __m256i order =
        _mm256_or_si256(_mm256_or_si256(_mm256_and_si256(ge_u32(p[0], p[1]), _mm256_set1_epi32(1)),
                                        _mm256_and_si256(ge_u32(p[1], p[2]), _mm256_set1_epi32(2))),
                        _mm256_and_si256(ge_u32(p[0], p[2]), _mm256_set1_epi32(4)));
    const __m256i hi = _mm256_max_epu32(p[0], _mm256_max_epu32(p[1], p[2]));
    const __m256i lo = _mm256_min_epu32(p[0], _mm256_min_epu32(p[1], p[2]));
    const __m256i mid =
        _mm256_sub_epi32(_mm256_add_epi32(p[0], _mm256_add_epi32(p[1], p[2])), _mm256_add_epi32(hi, lo));
    const __m256i fa = _mm256_and_si256(_mm256_srli_epi32(hi, 9), ffff);
    const __m256i fb = _mm256_and_si256(_mm256_srli_epi32(mid, 9), ffff);
    const __m256i fc = _mm256_and_si256(_mm256_srli_epi32(lo, 9), ffff);
    const __m256i base = _mm256_add_epi32(
        _mm256_add_epi32(_mm256_mullo_epi32(cell[0], v_stride0), _mm256_mullo_epi32(cell[1], v_stride1)),
        _mm256_slli_epi32(cell[2], 2));
    const __m256i A = _mm256_i32gather_epi32(grid, base, 1);
    const __m256i B =
        _mm256_i32gather_epi32(grid, _mm256_add_epi32(base, _mm256_permutevar8x32_epi32(v_off_b, order)), 1);
    const __m256i C =
        _mm256_i32gather_epi32(grid, _mm256_add_epi32(base, _mm256_permutevar8x32_epi32(v_off_c, order)), 1);
    const __m256i D = _mm256_i32gather_epi32(grid, _mm256_add_epi32(base, v_far), 1);
    __m256i res = _mm256_setzero_si256();
#pragma GCC unroll 3
    for (int m = 0; m < 3; ++m) {
      const __m256i va = _mm256_and_si256(_mm256_srli_epi32(A, 8 * m), ff);
      const __m256i vb = _mm256_and_si256(_mm256_srli_epi32(B, 8 * m), ff);
      const __m256i vc = _mm256_and_si256(_mm256_srli_epi32(C, 8 * m), ff);
      const __m256i vd = _mm256_and_si256(_mm256_srli_epi32(D, 8 * m), ff);
      // Grid values are bytes, so the 16-bit differences need no wrapping; the sum wraps in 32
      // bits and is shifted arithmetically, and the output keeps the low byte.
      const __m256i sum = _mm256_add_epi32(_mm256_add_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(vb, va), fa),
                                                            _mm256_mullo_epi32(_mm256_sub_epi32(vc, vb), fb)),
                                           _mm256_mullo_epi32(_mm256_sub_epi32(vd, vc), fc));
      const __m256i r = _mm256_and_si256(_mm256_add_epi32(va, _mm256_srai_epi32(sum, 7)), ff);
      res = _mm256_or_si256(res, _mm256_slli_epi32(r, 8 * m));
    }
    // (255, 255, 255) takes the last grid point.
    const __m256i white = _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_and_si256(c[0], c[1]), c[2]), ff);
    res = _mm256_blendv_epi8(res, v_white, white);
    store24(op, _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(res, pack), join));
    cur_in = last_pixel & 0xFFFFFF;
    cur_out = static_cast<uint32_t>(_mm256_extract_epi32(res, 7));
    remember();
  }
  if (i < count) line_grid<0, false, false, false>(o, ip, nullptr, count - i, op);
  return 1;
}

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif  // VCX2_X86

}  // namespace

const Csc1Line kCsc1Lines[kLineCount] = {
    kGridLines<0>[0], kGridLines<0>[1], kGridLines<0>[2], kGridLines<0>[3], kGridLines<0>[4],
    kGridLines<1>[0], kGridLines<1>[1], kGridLines<1>[2], kGridLines<1>[3], kGridLines<1>[4],
    kGridLines<2>[0], kGridLines<2>[1], kGridLines<2>[2], kGridLines<2>[3], kGridLines<2>[4],
    kGridLines<3>[0], kGridLines<3>[1], kGridLines<3>[2], kGridLines<3>[3], kGridLines<3>[4],
    line_generic,     line_one_channel, line_one_channel, line_through,
#ifdef VCX2_X86
    line_888_vector,
#else
    kGridLines<0>[0],
#endif
};

#define VCX2_FETCH(F) \
  k_fetch<F, false, false>, k_fetch<F, false, true>, k_fetch<F, true, false>, k_fetch<F, true, true>
const Csc1Kernel kCsc1Fetch[16] = {VCX2_FETCH(0), VCX2_FETCH(1), VCX2_FETCH(2), VCX2_FETCH(3)};
#undef VCX2_FETCH
const Csc1Kernel kCsc1Store[10] = {k_store<0, false>, k_store<0, true>, k_store<1, false>, k_store<1, true>,
                                   k_store<2, false>, k_store<2, true>, k_store<3, false>, k_store<3, true>,
                                   k_store1<false>,   k_store1<true>};
const Csc1Kernel kCsc1Vertex[2] = {k_vertex<false>, k_vertex<true>};
const Csc1Kernel kCsc1Weights[2] = {k_weights<false>, k_weights<true>};
const Csc1Kernel kCsc1Blend[10] = {k_blend<false>,        k_blend<true>,        k_gray<false, false>,
                                   k_gray<false, true>,   k_gray<true, false>,  k_gray<true, true>,
                                   k_black<false, false>, k_black<false, true>, k_black<true, false>,
                                   k_black<true, true>};
const Csc1Kernel kCsc1Write[12] = {
    k_write3<false, false>,       k_write3<false, true>,        k_write3<true, false>,
    k_write3<true, true>,         k_write1<false, false>,       k_write1<false, true>,
    k_write1<true, false>,        k_write1<true, true>,         k_write_through<false, false>,
    k_write_through<false, true>, k_write_through<true, false>, k_write_through<true, true>};

namespace {
// The best level this processor runs: 1 with the vector units of the eight-pixel routine.
int best_vector_level() {
#ifdef VCX2_X86
  static const int best = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? 1 : 0;
  }();
  return best;
#else
  return 0;
#endif
}

// The level objects are built for; tests may ask for a lesser one. Below 0: not asked yet.
int g_vector_level = -1;

int vector_level() {
  if (g_vector_level < 0) g_vector_level = best_vector_level();
  return g_vector_level;
}
}  // namespace

int csc1_vector_level(int level) {
  const int best = best_vector_level();
  g_vector_level = level < 0 ? best : std::min(level, best);
  return g_vector_level;
}

void select_csc1_kernels(vcx2_csc1* o) {
  const uint32_t f = o->flags;
  const int fmt = o->format <= 3 ? static_cast<int>(o->format) : 0;
  const int in16 = (f & VCX2_FLAG_IN16) ? 1 : 0, out16 = (f & VCX2_FLAG_OUT16) ? 1 : 0;
  const int prec = (f & VCX2_FLAG_PREC14) ? 1 : 0, inv = (f & VCX2_FLAG_INVERT) ? 1 : 0;
  uint8_t* k = o->kernel;
  k[VCX2_SLOT_FETCH] = static_cast<uint8_t>(fmt * 4 + in16 * 2 + prec);
  const uint8_t line = k[VCX2_SLOT_LINE];
  if (o->kind == kKindGridded && o->grid_points != 0) {
    k[VCX2_SLOT_STORE] = static_cast<uint8_t>(fmt * 2 + out16);
    k[VCX2_SLOT_VERTEX] = static_cast<uint8_t>(prec);
    k[VCX2_SLOT_WEIGHTS] = static_cast<uint8_t>(prec);
    k[VCX2_SLOT_BLEND] = static_cast<uint8_t>(prec);
    k[VCX2_SLOT_WRITE] = static_cast<uint8_t>(prec * 2 + out16);
    // Depth combination by bits 2, 1, 0; creation lets no other combination through.
    int combo = -1;
    switch (f & 7) {
      case 0:
        combo = kLine888;
        break;
      case 4:
        combo = kLine8_14_8;
        break;
      case 6:
        combo = kLine8_14_16;
        break;
      case 7:
        combo = kLine16_14_16;
        break;
      case 5:
        combo = kLine16_14_8;
        break;
    }
    k[VCX2_SLOT_LINE] = static_cast<uint8_t>(combo < 0 ? kLineGeneric : combo + 5 * fmt);
    if (k[VCX2_SLOT_LINE] == kLine888 && vector_level() >= 1) k[VCX2_SLOT_LINE] = kLine888Vector;
  } else if (line == kLineGray || line == kLineBlack) {
    k[VCX2_SLOT_STORE] = static_cast<uint8_t>(8 + out16);
    k[VCX2_SLOT_BLEND] = static_cast<uint8_t>((line == kLineGray ? 2 : 6) + prec * 2 + inv);
    k[VCX2_SLOT_WRITE] = static_cast<uint8_t>(4 + prec * 2 + out16);
  } else {
    k[VCX2_SLOT_STORE] = static_cast<uint8_t>(fmt * 2 + out16);
    k[VCX2_SLOT_WRITE] = static_cast<uint8_t>(8 + prec * 2 + out16);
  }
}

}  // namespace vcx2

extern "C" int vcx2_xform_csc1(vcx2_csc1* object, const void* in, const uint8_t* mask, uint32_t count,
                               void* out) {
  if (object == nullptr) return 0;
  if (count == 0) return 1;
  if (in == nullptr || out == nullptr) return 0;
  const uint8_t line = object->kernel[VCX2_SLOT_LINE];
  if (object->magic != vcx2::tag("csc1") || line >= vcx2::kLineCount) return 0;
  return vcx2::kCsc1Lines[line](object, in, mask, count, out);
}
