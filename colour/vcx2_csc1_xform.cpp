// Converting pixels through a csc1 object: tetrahedral interpolation in the object's grid, the
// one-channel and pass-through routines, and the kernels the slots of an object name.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "vcx2_internal.h"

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

}  // namespace

const Csc1Line kCsc1Lines[kLineCount] = {
    kGridLines<0>[0], kGridLines<0>[1], kGridLines<0>[2], kGridLines<0>[3], kGridLines<0>[4],
    kGridLines<1>[0], kGridLines<1>[1], kGridLines<1>[2], kGridLines<1>[3], kGridLines<1>[4],
    kGridLines<2>[0], kGridLines<2>[1], kGridLines<2>[2], kGridLines<2>[3], kGridLines<2>[4],
    kGridLines<3>[0], kGridLines<3>[1], kGridLines<3>[2], kGridLines<3>[3], kGridLines<3>[4],
    line_generic,     line_one_channel, line_one_channel, line_through};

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
