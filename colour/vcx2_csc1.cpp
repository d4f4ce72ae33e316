// Building the csc1 converter: header checks and sizing, unpacking axes and grid into the working
// precision, the per-channel cell and reciprocal tables, and the choice of kernels.
#include <cstdint>
#include <cstring>

#include "vcx2_internal.h"

namespace vcx2 {
namespace {

constexpr uint32_t kMaxVersion = tag("001z");

bool is_gridless(uint32_t kind) { return kind == tag("thrh") || kind == tag("gray") || kind == tag("blck"); }

// Bit window over a big-endian word stream [begin, end) of the table, as the encoding-7 samples
// are read: words are shifted in ahead of a read, and bits beyond the last whole word are refused
// instead of being taken from a word that was never loaded.
class DeltaStream {
 public:
  DeltaStream(const uint8_t* table, uint64_t begin, uint64_t end) : table_(table), next_(begin), end_(end) {
    pos_ = 32;
    valid_end_ = 32;
    if (next_ + 4 <= end_) {
      word_[1] = be32(table_ + next_);
      next_ += 4;
      valid_end_ = 64;
    }
  }
  void shift_if_needed() {
    if (pos_ < 32) return;
    word_[0] = word_[1];
    if (next_ + 4 <= end_) {
      word_[1] = be32(table_ + next_);
      next_ += 4;
      valid_end_ = 32 + 32;
    } else {
      valid_end_ = valid_end_ > 32 ? valid_end_ - 32 : 0;
    }
    pos_ -= 32;
  }
  // False when the bits asked for are not in the table.
  bool read(int k, uint32_t* v) {
    if (pos_ + k > valid_end_) return false;
    if (k == 0) {
      *v = 0;
      return true;
    }
    uint64_t window = (uint64_t{word_[0]} << 32) | word_[1];
    *v = static_cast<uint32_t>((window << pos_) >> (64 - k));
    pos_ += k;
    return true;
  }

 private:
  const uint8_t* table_;
  uint64_t next_, end_;
  uint32_t word_[2] = {0, 0};
  int pos_, valid_end_;
};

// One difference of the encoding-7 code, or false when the stream ends first.
bool read_delta7(DeltaStream& s, int32_t* d) {
  uint32_t bit = 0, v = 0;
  int cls = 3;
  for (int i = 0; i < 3; ++i) {
    if (!s.read(1, &bit)) return false;
    if (bit) {
      cls = i;
      break;
    }
  }
  switch (cls) {
    case 0:
      if (!s.read(5, &v)) return false;
      *d = static_cast<int32_t>(v) - 16;
      return true;
    case 1:
      if (!s.read(6, &v)) return false;
      *d = v < 48 ? static_cast<int32_t>(v) - 64 : static_cast<int32_t>(v) - 32;
      return true;
    case 2:
      if (!s.read(9, &v)) return false;
      *d = static_cast<int32_t>(v) - 256;
      return true;
    default:
      *d = 0;
      return true;
  }
}

// Walks the encoding-7 stream. store(channel, point, running value) is called per sample unless
// null (the size check only validates). The running value is kept unreduced, in 32-bit wrapping
// arithmetic; an 8-bit consumer takes its low byte.
template <typename Store>
bool walk_delta7(const uint8_t* table, uint64_t begin, uint64_t end, uint64_t points, Store&& store) {
  DeltaStream s(table, begin, end);
  for (int c = 0; c < 3; ++c) {
    s.shift_if_needed();
    uint32_t v = 0;
    if (!s.read(8, &v)) return false;
    store(c, uint64_t{0}, v);
    for (uint64_t p = 1; p < points; ++p) {
      s.shift_if_needed();
      int32_t d = 0;
      if (!read_delta7(s, &d)) return false;
      v -= static_cast<uint32_t>(d);
      store(c, p, v);
    }
  }
  return true;
}

uint64_t packed_bytes(uint64_t bits) { return (bits + 7) / 8; }

uint64_t sample_bytes(uint8_t encoding, uint64_t points) {
  switch (encoding) {
    case 0:
      return points * 6;
    case 1:
      return packed_bytes(points * 36);
    case 2:
      return packed_bytes(points * 30);
    case 3:
      return points * 3;
    default:
      return 4;  // encoding 7: at least its first word; the stream itself is walked
  }
}

// The value of `bits` bits at bit offset `bit` of a most-significant-first packed stream.
uint32_t packed_value(const uint8_t* p, uint64_t bit, int bits) {
  uint32_t v = 0;
  for (int i = 0; i < bits; ++i, ++bit) v = (v << 1) | ((p[bit >> 3] >> (7 - (bit & 7))) & 1u);
  return v;
}

uint64_t object_size(uint32_t n, bool prec14) {
  const uint64_t d = prec14 ? 2 : 1, L = prec14 ? 16384 : 256;
  return 634 + 3 * d * n + 4 * d * uint64_t{n} * n * n + 3 * L + 12 * (uint64_t{n} - 1);
}

}  // namespace

// Header check and size (vcx2_csc1_size). Answers the size or a negative internal result.
int64_t csc1_size(const uint8_t* table, uint64_t size, uint32_t flags) {
  if (table == nullptr || size < 4) return VCX2_E_TRUNCATED;
  if (be32(table) != tag("csc1")) return VCX2_E_FORMAT;
  if (size < 8) return VCX2_E_TRUNCATED;
  const uint32_t kind = be32(table + 4);
  if (is_gridless(kind)) return kCsc1HeadSize;
  if (kind > kMaxVersion) return VCX2_E_VERSION;
  if (size < 13) return VCX2_E_TRUNCATED;
  const uint8_t enc = table[11];
  if (table[8] != 3 || table[9] != 3 || !(enc <= 3 || enc == 7)) return VCX2_E_TRUNCATED;
  const uint32_t n = table[10];
  if (n < 2) return VCX2_E_TRUNCATED;
  const uint64_t points = uint64_t{n} * n * n;
  const uint64_t samples = 12 + 6 * uint64_t{n};
  if (samples + sample_bytes(enc, points) > size) return VCX2_E_TRUNCATED;
  if (enc == 7 && !walk_delta7(table, samples, size, points, [](int, uint64_t, uint32_t) {}))
    return VCX2_E_TRUNCATED;
  return static_cast<int64_t>(object_size(n, (flags & VCX2_FLAG_PREC14) != 0));
}

namespace {

template <typename W>
W* table_at(vcx2_csc1* obj, uint32_t offset) {
  return reinterpret_cast<W*>(reinterpret_cast<uint8_t*>(obj) + offset);
}

// Gives out the data area block by block, each on an address that is a multiple of 32.
struct Placer {
  uint8_t* base;
  uint64_t pos;
  uint32_t place(uint64_t bytes) {
    uintptr_t addr = reinterpret_cast<uintptr_t>(base) + pos;
    uint64_t start = pos + ((32 - (addr & 31)) & 31);
    pos = start + bytes;
    return static_cast<uint32_t>(start);
  }
};

// Converts one sample of the table into the working precision.
uint16_t convert_sample(uint8_t enc, uint32_t v, bool prec14) {
  switch (enc) {
    case 0:
      return prec14 ? static_cast<uint16_t>(v >> 2) : static_cast<uint16_t>(v >> 8);
    case 1:
      return prec14 ? static_cast<uint16_t>(((v << 2) | (v >> 10)) & 0xFFFF) : static_cast<uint16_t>(v >> 4);
    case 2:
      return prec14 ? static_cast<uint16_t>(((v << 4) | (v >> 6)) & 0xFFFF) : static_cast<uint16_t>(v >> 2);
    default:
      return prec14 ? static_cast<uint16_t>(((v << 6) | (v >> 2)) & 0xFFFF) : static_cast<uint16_t>(v & 0xFF);
  }
}

void put_entry(uint8_t* block, uint64_t index, uint16_t v, bool prec14) {
  if (prec14)
    st16(block + index * 2, v);
  else
    block[index] = static_cast<uint8_t>(v);
}
uint16_t get_entry(const uint8_t* block, uint64_t index, bool prec14) {
  return prec14 ? ld16(block + index * 2) : block[index];
}

// Unpacks the axes and the grid (vcx2_csc1_unpack_8 / _14). False when the samples run out.
bool unpack(vcx2_csc1* obj, Placer& pl, const uint8_t* table, uint64_t size, bool prec14) {
  const uint32_t n = obj->grid_points;
  const uint64_t d = prec14 ? 2 : 1;
  for (int k = 0; k < 3; ++k) {
    obj->axis[k] = pl.place(d * n);
    uint8_t* ax = table_at<uint8_t>(obj, obj->axis[k]);
    for (uint32_t i = 0; i < n; ++i) {
      uint16_t v = be16(table + 12 + (static_cast<uint64_t>(k) * n + i) * 2);
      put_entry(ax, i, prec14 ? static_cast<uint16_t>(v >> 2) : static_cast<uint16_t>(v >> 8), prec14);
    }
  }
  const uint64_t points = uint64_t{n} * n * n;
  obj->grid = pl.place(4 * d * points);
  uint8_t* grid = table_at<uint8_t>(obj, obj->grid);
  const uint8_t* s = table + 12 + 6 * uint64_t{n};
  const uint8_t enc = obj->encoding;
  switch (enc) {
    case 0:
      for (uint64_t q = 0; q < points * 3; ++q)
        put_entry(grid, q / 3 * 4 + q % 3, convert_sample(0, be16(s + q * 2), prec14), prec14);
      return true;
    case 1:
    case 2: {
      const int bits = enc == 1 ? 12 : 10;
      for (uint64_t q = 0; q < points * 3; ++q)
        put_entry(grid, q / 3 * 4 + q % 3, convert_sample(enc, packed_value(s, q * bits, bits), prec14),
                  prec14);
      return true;
    }
    case 3:
      for (uint64_t q = 0; q < points * 3; ++q)
        put_entry(grid, q / 3 * 4 + q % 3, convert_sample(3, s[q], prec14), prec14);
      return true;
    default:
      return walk_delta7(table, 12 + 6 * uint64_t{n}, size, points, [&](int c, uint64_t p, uint32_t v) {
        uint16_t w = prec14 ? static_cast<uint16_t>(((v << 6) | ((v & 0xFFFF) >> 2)) & 0xFFFF)
                            : static_cast<uint16_t>(v & 0xFF);
        put_entry(grid, p * 4 + c, w, prec14);
      });
  }
}

}  // namespace

namespace {

uint32_t build_csc1(const uint8_t* table, uint64_t size, uint32_t flags, vcx2_csc1* obj, uint64_t room) {
  obj->flags = flags;
  obj->magic = tag("csc1");
  const uint32_t kind = be32(table + 4);
  const bool prec14 = (flags & VCX2_FLAG_PREC14) != 0;
  if (is_gridless(kind)) {
    obj->inputs = 3;
    obj->outputs = kind == tag("thrh") ? 3 : 1;
    obj->kind = kind == tag("thrh") ? 3 : kKindOneChannel;
    obj->kernel[VCX2_SLOT_LINE] = kind == tag("thrh")   ? kLineThrough
                                  : kind == tag("gray") ? kLineGray
                                                        : kLineBlack;
    select_csc1_kernels(obj);
    return kCsc1HeadSize;
  }
  obj->version = kind;
  obj->inputs = 3;
  obj->outputs = 3;
  obj->kind = kKindGridded;
  obj->grid_points = table[10];
  obj->encoding = table[11];
  const uint32_t n = obj->grid_points;
  Placer pl{reinterpret_cast<uint8_t*>(obj), kCsc1HeadSize};
  if (!unpack(obj, pl, table, size, prec14)) return 0;

  // Cell-index tables.
  const uint32_t L = prec14 ? 16384 : 256;
  for (int k = 0; k < 3; ++k) {
    obj->cell_index[k] = pl.place(L);
    uint8_t* cells = table_at<uint8_t>(obj, obj->cell_index[k]);
    const uint8_t* ax = at(obj, obj->axis[k]);
    uint32_t i = 0;
    for (uint32_t v = 0; v < L; ++v) {
      if (i != n - 2 && v >= get_entry(ax, i + 1, prec14)) ++i;
      cells[v] = static_cast<uint8_t>(i);
    }
  }
  // Every axis must rise strictly in its converted form.
  for (int k = 0; k < 3; ++k) {
    const uint8_t* ax = at(obj, obj->axis[k]);
    for (uint32_t i = 0; i + 1 < n; ++i)
      if (get_entry(ax, i + 1, prec14) <= get_entry(ax, i, prec14)) return 0;
  }
  // Reciprocal cell widths.
  const uint32_t unit = prec14 ? 4194304u : 65536u;
  for (int k = 0; k < 3; ++k) {
    obj->reciprocal[k] = pl.place(4 * (uint64_t{n} - 1));
    uint8_t* rc = table_at<uint8_t>(obj, obj->reciprocal[k]);
    const uint8_t* ax = at(obj, obj->axis[k]);
    for (uint32_t i = 0; i + 1 < n; ++i)
      st32(rc + 4 * i, unit / (get_entry(ax, i + 1, prec14) - get_entry(ax, i, prec14)));
  }
  // The last grid point in output depth, for the white shortcut.
  const uint8_t* grid = at(obj, obj->grid);
  const uint64_t last = (uint64_t{n} * n * n - 1) * 4;
  for (int m = 0; m < 3; ++m) {
    uint32_t v = get_entry(grid, last + m, prec14);
    if (!prec14)
      obj->white[m] = static_cast<uint16_t>(v);
    else if (flags & VCX2_FLAG_OUT16)
      obj->white[m] = static_cast<uint16_t>(((v << 2) | (v >> 12)) & 0xFFFF);
    else
      obj->white[m] = static_cast<uint16_t>((v >> 6) & 0xFF);
  }
  obj->kernel[VCX2_SLOT_LINE] = kLineGeneric;
  select_csc1_kernels(obj);
  if (pl.pos > room) return 0;
  return static_cast<uint32_t>(pl.pos);
}

}  // namespace
}  // namespace vcx2

using namespace vcx2;

extern "C" uint32_t vcx2_fix_csc1_flags(uint32_t* flags) {
  if (flags == nullptr) return 0;
  uint32_t f = *flags & ~VCX2_FLAG_COMBINE;
  if (f & (VCX2_FLAG_IN16 | VCX2_FLAG_OUT16)) f |= VCX2_FLAG_PREC14;
  *flags = f;
  return f;
}

extern "C" uint32_t vcx2_create_csc1(uint32_t table_size, const uint8_t* table, uint32_t flags, void* out) {
  vcx2_fix_csc1_flags(&flags);
  const int64_t size = csc1_size(table, table_size, flags);
  if (size <= 0) return 0;
  if (out == nullptr) return static_cast<uint32_t>(size);
  // The head is read and written as a structure of 32-bit fields.
  if (reinterpret_cast<uintptr_t>(out) % alignof(vcx2_csc1) != 0) return 0;
  std::memset(out, 0, static_cast<size_t>(size));
  auto* obj = static_cast<vcx2_csc1*>(out);
  const uint32_t used = build_csc1(table, table_size, flags, obj, static_cast<uint64_t>(size));
  return used == 0 ? 0 : static_cast<uint32_t>(size);
}

extern "C" void vcx2_destroy_csc1(vcx2_csc1*) {}

extern "C" uint32_t vcx2_get_csc1_flags(vcx2_csc1* obj) { return obj == nullptr ? 0 : obj->flags; }

extern "C" void vcx2_set_csc1_format(vcx2_csc1* obj, int format) {
  if (obj == nullptr) return;
  obj->format = static_cast<uint32_t>(format);
  select_csc1_kernels(obj);
}
