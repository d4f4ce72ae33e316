// Picking a named table out of a colour-table container, and converting csc2 tables (grid tables
// of three inputs and 4 to 12 outputs, samples delta-coded) into the printer's layouts 2 and 3.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "vcx2_internal.h"

namespace vcx2 {

namespace {

constexpr uint32_t kHeadSize = 16;
constexpr uint32_t kBlock2 = 32988, kBlock3 = 65760;
constexpr uint32_t kGridStart = 96;
constexpr uint32_t kAxis2 = 32864, kAxis3 = 65632;
constexpr uint32_t kAxisBytes = 16 * 4 + 15 * 4;
constexpr uint32_t kSamples = 16 * 16 * 16;

struct LayoutRow {
  uint8_t model;
  uint8_t layout;
  uint32_t present;
};
// Model code to printer layout; a code not listed yields 0.
constexpr LayoutRow kLayoutTable[] = {{0x25, 2, 1}, {0x26, 2, 1}, {0x30, 3, 1}, {0x31, 3, 1}, {0x32, 3, 1},
                                      {0x33, 3, 1}, {0x34, 3, 1}, {0x35, 3, 1}, {0x36, 3, 1}, {0x48, 2, 1},
                                      {0x49, 2, 1}, {0x50, 3, 1}, {0x51, 3, 1}, {0x52, 3, 1}, {0x53, 3, 1},
                                      {0x54, 3, 1}, {0x55, 3, 1}, {0x56, 3, 1}, {0x57, 3, 1}, {0x58, 3, 1},
                                      {0x59, 3, 1}, {0x5A, 3, 1}, {0x5D, 3, 1}, {0x5E, 3, 1}, {0, 0, 0}};

}  // namespace

uint8_t lookup_layout(uint8_t model_code) {
  for (const LayoutRow* r = kLayoutTable; r->present != 0; ++r)
    if (r->model == model_code) return r->layout;
  return 0;
}

int container_check(const uint8_t* data, uint64_t size) {
  if (size < 32) return VCX2_E_TRUNCATED;
  if (std::memcmp(data, "KVBX", 4) != 0 || std::memcmp(data + 4, "VCX2", 4) != 0) return VCX2_E_FORMAT;
  const uint32_t version = be32(data + 8);
  if (version < tag("0030") || version > tag("003z")) return VCX2_E_FORMAT;
  if (data[31] != 0x1A) return VCX2_E_FORMAT;
  return 0;
}

int container_find(const uint8_t* data, uint64_t size, const char* name, uint32_t* offset, uint32_t* length) {
  // The entry count itself lies in the head's last eight bytes, which every directory includes.
  if (size < 40) return VCX2_E_TRUNCATED;
  const uint64_t count = be16(data + 32);
  if (40 * count + 40 > size) return VCX2_E_TRUNCATED;
  for (uint64_t i = 0; i < count; ++i) {
    const uint8_t* e = data + 40 + 40 * i;
    if (std::strncmp(reinterpret_cast<const char*>(e), name, 31) != 0) continue;
    const uint64_t off = be32(e + 32), len = be32(e + 36);
    if (off + len > size) return VCX2_E_FORMAT;
    *offset = static_cast<uint32_t>(off);
    *length = static_cast<uint32_t>(len);
    return 0;
  }
  return VCX2_E_FORMAT;
}

// ---- csc2 header --------------------------------------------------------------------------------

namespace {

// A one-byte header field, present only when it lies inside the table.
bool byte_at(const Csc2Reader& r, uint32_t offset, uint8_t* v) {
  if (offset >= r.entry_size) return false;
  *v = r.entry[offset];
  return true;
}

int read_counts(Csc2Reader& r) {
  if (!byte_at(r, 8, &r.inputs) || !byte_at(r, 9, &r.outputs) || !byte_at(r, 10, &r.grid_points) ||
      !byte_at(r, 11, &r.encoding))
    return VCX2_E_TRUNCATED;
  if (r.inputs != 3 || r.outputs < 4 || r.outputs > 12 || r.grid_points != 16) return VCX2_E_UNSUPPORTED;
  r.blocks = static_cast<uint8_t>((r.outputs - 1) / 6 + 1);
  return 0;
}

}  // namespace

int csc2_trailer_tag(Csc2Reader& r, bool v12) {
  // "0011": model code, then the tag, as the last five bytes; "0012": tag, model code, plane flag.
  const uint32_t need = v12 ? 6 : 5;
  if (r.entry_size < need) return VCX2_E_TRUNCATED;
  r.table_tag = be32(r.entry + r.entry_size - (v12 ? 6 : 4));
  return 0;
}

int csc2_trailer_model(Csc2Reader& r, bool v12) {
  const uint32_t need = v12 ? 6 : 5;
  if (r.entry_size < need) return VCX2_E_TRUNCATED;
  r.model_code = r.entry[r.entry_size - (v12 ? 2 : 5)];
  const uint8_t layout = lookup_layout(static_cast<uint8_t>(r.model_code));
  if (layout != 2 && layout != 3) return VCX2_E_UNSUPPORTED;
  return 0;
}

int csc2_trailer_flag(Csc2Reader& r, bool v12) {
  r.plane_flag = v12 ? r.entry[r.entry_size - 1] : 0;
  return 0;
}

int csc2_parse_header(Csc2Reader& r, const uint8_t* table, uint32_t size) {
  r.entry = table;
  r.entry_size = size;
  r.layout = 0;
  r.is_csc2 = false;
  if (size < 4 || std::memcmp(table, "csc2", 4) != 0) return 0;
  r.is_csc2 = true;
  if (size < 8) return VCX2_E_TRUNCATED;
  const uint32_t version = be32(table + 4);
  int rc;
  if (version < tag("0020")) {
    if (version != tag("0011") && version != tag("0012")) return VCX2_E_UNSUPPORTED;
    const bool v12 = version == tag("0012");
    r.old_version = true;
    if ((rc = read_counts(r)) != 0) return rc;
    if (r.encoding != (v12 ? 8 : 6)) return VCX2_E_UNSUPPORTED;
    if (size < 13) return VCX2_E_TRUNCATED;
    if ((rc = csc2_trailer_tag(r, v12)) != 0 || (rc = csc2_trailer_model(r, v12)) != 0 ||
        (rc = csc2_trailer_flag(r, v12)) != 0)
      return rc;
    r.converted_size = kHeadSize + r.blocks * (v12 ? kBlock3 : kBlock2);
    r.axis = 12;
    // The stream is read in whole words counted from its first byte, and the words that hold its
    // last bits may reach over the trailer when the stream is not padded to a word. Those words
    // still lie inside the table, so only the table's end limits the loads.
    r.stream_end = size;
  } else {
    r.old_version = false;
    if ((rc = read_counts(r)) != 0) return rc;
    if (r.encoding < 21 || r.encoding > 25) return VCX2_E_UNSUPPORTED;
    if (size < 24) return VCX2_E_TRUNCATED;
    r.model_code = be16(table + 16);
    r.layout = table[18];
    if (r.layout < 2 || r.layout > 3) return VCX2_E_UNSUPPORTED;
    r.converted_size = kHeadSize + r.blocks * (r.layout == 3 ? kBlock3 : kBlock2);
    r.plane_flag = table[19];
    r.table_tag = be32(table + 20);
    if (size < 33) return VCX2_E_TRUNCATED;
    r.axis = 32;
    r.stream_end = size;
  }
  r.cursor = r.axis + uint32_t{r.inputs} * r.grid_points * 2;
  r.bit_pos = 0;
  r.previous = -1;
  return 0;
}

// ---- Sample decoders ----------------------------------------------------------------------------

namespace {

// Whether n more bits lie in data that was actually loaded from the stream.
inline bool bits_ready(const Csc2Reader& r, int n) { return r.bit_pos + n <= r.valid_end; }

}  // namespace

uint32_t get_bits(Csc2Reader& r, int n) {
  if (n == 0) return 0;
  const uint64_t window = (uint64_t{r.word[0]} << 32) | r.word[1];
  const uint32_t v = static_cast<uint32_t>((window << r.bit_pos) >> (64 - n));
  r.bit_pos += n;
  return v;
}

namespace {

// Moves the window on by a word once the first word is used up. A word that is not wholly inside
// the stream is not loaded, and the bits it would have held are marked as not there.
void refill(Csc2Reader& r) {
  if (r.bit_pos < 32) return;
  r.word[0] = r.word[1];
  if (uint64_t{r.cursor} + 4 <= r.stream_end) {
    r.word[1] = be32(r.entry + r.cursor);
    r.cursor += 4;
    r.valid_end = 64;
  } else {
    r.valid_end = r.valid_end > 32 ? r.valid_end - 32 : 0;
  }
  r.bit_pos -= 32;
}

// Prefix class of a delta sample: 1 -> 0, 01 -> 1, 001 -> 2, 000 -> 3.
bool read_class(Csc2Reader& r, int* cls) {
  for (int i = 0; i < 3; ++i) {
    if (!bits_ready(r, 1)) return false;
    if (get_bits(r, 1)) {
      *cls = i;
      return true;
    }
  }
  *cls = 3;
  return true;
}

}  // namespace

int32_t csc2_diff10(int cls, uint32_t v) {
  switch (cls) {
    case 0:
      return static_cast<int32_t>(v) - 32;
    case 1:
      return 0;
    case 2:
      return v < 160 ? static_cast<int32_t>(v) - 192 : static_cast<int32_t>(v) - 64;
    default:
      return static_cast<int32_t>(v) - 1024;
  }
}

int32_t csc2_diff12(int cls, uint32_t v) {
  switch (cls) {
    case 0:
      return 0;
    case 1:
      return static_cast<int32_t>(v) - 128;
    case 2:
      return v < 256 ? static_cast<int32_t>(v) - 384 : static_cast<int32_t>(v) - 128;
    default:
      return static_cast<int32_t>(v) - 4096;
  }
}

template <bool Twelve>
int csc2_decode_delta(Csc2Reader& r, uint16_t* sample) {
  constexpr int kRaw = Twelve ? 12 : 10;
  constexpr int kBits10[4] = {7, 0, 8, 11};
  constexpr int kBits12[4] = {0, 8, 9, 13};
  if (r.previous == -1) {
    if (!bits_ready(r, kRaw)) return VCX2_E_TRUNCATED;
    r.previous = static_cast<int>(get_bits(r, kRaw));
    *sample = static_cast<uint16_t>(r.previous);
    return 0;
  }
  int cls = 0;
  if (!read_class(r, &cls)) return VCX2_E_TRUNCATED;
  const int n = Twelve ? kBits12[cls] : kBits10[cls];
  if (!bits_ready(r, n)) return VCX2_E_TRUNCATED;
  const uint32_t v = get_bits(r, n);
  const uint32_t prev = static_cast<uint32_t>(r.previous);
  const uint16_t next = Twelve ? static_cast<uint16_t>(prev + static_cast<uint32_t>(csc2_diff12(cls, v)))
                               : static_cast<uint16_t>(prev - static_cast<uint32_t>(csc2_diff10(cls, v)));
  r.previous = next;
  *sample = next;
  refill(r);
  return 0;
}

int csc2_decode10(Csc2Reader& r, uint16_t* sample) { return csc2_decode_delta<false>(r, sample); }
int csc2_decode12(Csc2Reader& r, uint16_t* sample) { return csc2_decode_delta<true>(r, sample); }

int csc2_decode16(Csc2Reader& r, uint16_t* sample) {
  if (uint64_t{r.cursor} + 2 > r.stream_end) return VCX2_E_TRUNCATED;
  *sample = be16(r.entry + r.cursor);
  r.cursor += 2;
  return 0;
}

int csc2_select_decoder(Csc2Reader& r) {
  switch (r.encoding) {
    case 4:
      r.decoder = csc2_decode16;
      return 0;
    case 6:
    case 22:
      r.decoder = csc2_decode10;
      break;
    case 8:
    case 23:
      r.decoder = csc2_decode12;
      break;
    default:
      return VCX2_E_UNSUPPORTED;
  }
  // Preload two words; after each at least one more byte must follow inside the table.
  for (int i = 0; i < 2; ++i) {
    if (uint64_t{r.cursor} + 4 >= r.entry_size) return VCX2_E_TRUNCATED;
    r.word[i] = be32(r.entry + r.cursor);
    r.cursor += 4;
  }
  r.bit_pos = 0;
  r.valid_end = 64;
  return 0;
}

int csc2_read_axis(const Csc2Reader& r, uint32_t max, uint16_t scaled[16]) {
  if (uint64_t{r.axis} + 32 > r.entry_size) return VCX2_E_TRUNCATED;
  uint16_t a[16];
  for (int i = 0; i < 16; ++i) a[i] = be16(r.entry + r.axis + 2 * i);
  // A zero last breakpoint leaves nothing to scale against.
  if (a[15] == 0) return VCX2_E_FORMAT;
  for (int i = 0; i < 16; ++i) {
    const double s = std::floor(static_cast<double>(a[i]) / a[15] * max + 0.5);
    scaled[i] = static_cast<uint16_t>(static_cast<int64_t>(s));
  }
  return 0;
}

// ---- Printer layouts ----------------------------------------------------------------------------

namespace {

void write_head(const Csc2Reader& r, uint8_t* out, uint32_t out_size) {
  out[1] = static_cast<uint8_t>(r.model_code & 0xFF);
  put_be32(out + 4, out_size);
  put_be32(out + 8, r.blocks);
}

// Bytes up to and including the last write into the last block.
uint64_t bytes_written(uint32_t blocks, uint32_t block_size, uint32_t block_end) {
  return uint64_t{kHeadSize} + uint64_t{blocks - 1} * block_size + block_end;
}

}  // namespace

int csc2_init_layout2(const Csc2Reader& r, uint8_t* out, uint32_t out_size) {
  if (uint64_t{kHeadSize} + static_cast<uint64_t>(r.blocks - 1) * kBlock2 + 96 > out_size)
    return VCX2_E_TRUNCATED;
  write_head(r, out, out_size);
  for (uint32_t b = 0; b < r.blocks; ++b) {
    uint8_t* h = out + kHeadSize + b * kBlock2;
    put_be32(h + 0, 18);
    put_be32(h + 4, r.table_tag);
    put_be32(h + 8, kBlock2);
    put_be32(h + 16, 1);
    put_be32(h + 20, b + 1);
    put_be32(h + 24, 0xE0000000u);
  }
  return 0;
}

int csc2_axis_layout2(const Csc2Reader& r, uint8_t* out, const uint16_t s[16]) {
  uint32_t recip[15];
  for (int i = 0; i < 15; ++i) {
    const int32_t step = int32_t{s[i + 1]} - int32_t{s[i]};
    if (step == 0) return VCX2_E_FORMAT;
    const int32_t q = 655360 / step;
    recip[i] = (static_cast<uint32_t>(q) + 5u) / 10u;
  }
  for (uint32_t b = 0; b < r.blocks; ++b) {
    uint8_t* a = out + kHeadSize + b * kBlock2 + kAxis2;
    for (int i = 0; i < 16; ++i) put_be32(a + 4 * i, s[i]);
    for (int i = 0; i < 15; ++i) put_be32(a + 64 + 4 * i, recip[i]);
  }
  return 0;
}

// Decodes every output channel into its block; layout 2 packs three 10-bit channels in a word.
// A wider value (an old 12-bit table of a layout-2 model) is ORed in as it stands, reaching into
// the neighbouring channel's field; bits past the word's top are lost.
int csc2_fill_layout2(Csc2Reader& r, uint8_t* out) {
  for (uint32_t c = 0; c < r.outputs; ++c) {
    r.previous = -1;
    const uint32_t ch = c % 6;
    uint8_t* group = out + kHeadSize + (c / 6) * kBlock2 + kGridStart + (ch / 3) * kSamples * 4;
    const int shift = ch % 3 == 0 ? 20 : ch % 3 == 1 ? 10 : 0;
    for (uint32_t g = 0; g < kSamples; ++g) {
      uint16_t v = 0;
      if (int rc = r.decoder(r, &v)) return rc;
      uint8_t* w = group + 4 * g;
      put_be32(w, be32(w) | (uint32_t{v} << shift));
    }
  }
  return 0;
}

int csc2_to_layout2(Csc2Reader& r, uint8_t* out, uint32_t out_size) {
  if (out_size < kHeadSize || bytes_written(r.blocks, kBlock2, kBlock2) > out_size) return VCX2_E_TRUNCATED;
  std::memset(out, 0, out_size);
  int rc;
  if ((rc = csc2_init_layout2(r, out, out_size)) != 0) return rc;
  uint16_t s[16];
  if ((rc = csc2_read_axis(r, 1023, s)) != 0) return rc;
  if ((rc = csc2_axis_layout2(r, out, s)) != 0) return rc;
  if ((rc = csc2_select_decoder(r)) != 0) return rc;
  return csc2_fill_layout2(r, out);
}

int csc2_init_layout3(const Csc2Reader& r, uint8_t* out, uint32_t out_size) {
  if (uint64_t{kHeadSize} + static_cast<uint64_t>(r.blocks - 1) * kBlock3 + 96 > out_size)
    return VCX2_E_TRUNCATED;
  write_head(r, out, out_size);
  for (uint32_t b = 0; b < r.blocks; ++b) {
    uint8_t* h = out + kHeadSize + b * kBlock3;
    put_be32(h + 0, 18);
    put_be32(h + 4, r.table_tag);
    put_be32(h + 8, kBlock3);
    put_be32(h + 16, 1);
    put_be32(h + 20, b + 1);
    put_be32(h + 24, 0xC8000000u);
    put_be32(h + 28, r.plane_flag ? 0x27000002u : 0x05A00000u);
    put_be32(h + 32, 0x8000FFFFu);
    put_be32(h + 36, 0x8000FFFFu);
    put_be32(h + 52, 0x8000FFFFu);
  }
  return 0;
}

int csc2_axis_layout3(const Csc2Reader& r, uint8_t* out, const uint16_t s[16]) {
  uint32_t recip[15];
  for (int i = 0; i < 15; ++i) {
    const int32_t step = int32_t{s[i + 1]} - int32_t{s[i]};
    auto rounded = [&](double num) { return static_cast<uint32_t>(std::floor(num / step + 0.5)); };
    if (step >= 65 && step <= 128)
      recip[i] = rounded(524288.0) | 0x30000u;
    else if (step >= 129 && step <= 256)
      recip[i] = rounded(1048576.0) | 0x20000u;
    else if (step >= 257 && step <= 512)
      recip[i] = rounded(2097152.0) | 0x10000u;
    else if (step >= 513 && step <= 1024)
      recip[i] = rounded(4194304.0);
    else
      return VCX2_E_FORMAT;
  }
  for (uint32_t b = 0; b < r.blocks; ++b) {
    uint8_t* a = out + kHeadSize + b * kBlock3 + kAxis3;
    for (int i = 0; i < 16; ++i) put_be32(a + 4 * i, s[i]);
    for (int i = 0; i < 15; ++i) put_be32(a + 64 + 4 * i, recip[i]);
  }
  return 0;
}

namespace {

// Decodes one channel (or plane) of 4096 samples into group `group`, half `half` of a block.
int fill_group3(Csc2Reader& r, uint8_t* block, uint32_t group, uint32_t half) {
  r.previous = -1;
  uint8_t* base = block + kGridStart + group * kSamples * 4 + half * 2;
  for (uint32_t g = 0; g < kSamples; ++g) {
    uint16_t v = 0;
    if (int rc = r.decoder(r, &v)) return rc;
    put_be16(base + 4 * g, v);
  }
  return 0;
}

}  // namespace

int csc2_fill_layout3(Csc2Reader& r, uint8_t* out) {
  for (uint32_t c = 0; c < r.outputs; ++c) {
    const uint32_t ch = c % 6;
    if (int rc = fill_group3(r, out + kHeadSize + (c / 6) * kBlock3, ch / 2, ch % 2)) return rc;
  }
  return 0;
}

// Eight planes into the first block, whatever the output count.
int csc2_fill_layout3_alt(Csc2Reader& r, uint8_t* out) {
  for (uint32_t p = 0; p < 8; ++p)
    if (int rc = fill_group3(r, out + kHeadSize, p / 2, p % 2)) return rc;
  return 0;
}

int csc2_to_layout3(Csc2Reader& r, uint8_t* out, uint32_t out_size) {
  if (out_size < kHeadSize || bytes_written(r.blocks, kBlock3, kAxis3 + kAxisBytes) > out_size)
    return VCX2_E_TRUNCATED;
  std::memset(out, 0, out_size);
  int rc;
  if ((rc = csc2_init_layout3(r, out, out_size)) != 0) return rc;
  uint16_t s[16];
  if ((rc = csc2_read_axis(r, 4095, s)) != 0) return rc;
  if ((rc = csc2_axis_layout3(r, out, s)) != 0) return rc;
  if ((rc = csc2_select_decoder(r)) != 0) return rc;
  return r.plane_flag ? csc2_fill_layout3_alt(r, out) : csc2_fill_layout3(r, out);
}

}  // namespace vcx2

using namespace vcx2;

extern "C" int vcx2_extract_table(const vcx2_buffer* container, vcx2_buffer* out, const char* name) {
  if (container == nullptr || container->bytes == nullptr || out == nullptr || name == nullptr ||
      container->size == 0)
    return 0;
  const uint8_t* data = container->bytes;
  const uint64_t size = container->size;
  if (container_check(data, size) != 0) return 0;
  uint32_t offset = 0, length = 0;
  if (container_find(data, size, name, &offset, &length) != 0) return 0;
  Csc2Reader r;
  if (csc2_parse_header(r, data + offset, length) != 0) return 0;
  const uint32_t need = r.is_csc2 ? r.converted_size : length;
  if (out->bytes == nullptr) {
    out->size = need;
    return 1;
  }
  // Copy or convert by the table's kind, never by a size that happens to match.
  if (!r.is_csc2) {
    if (out->size < length) return 0;
    if (length != 0) std::memcpy(out->bytes, data + offset, length);
    out->size = length;
    return 1;
  }
  // out->size reports the converted size on success, so the buffer must hold all of it even
  // where the layout leaves its last bytes unwritten.
  if (out->size < r.converted_size) return 0;
  uint8_t layout = r.old_version ? lookup_layout(static_cast<uint8_t>(r.model_code)) : r.layout;
  int rc;
  if (layout == 2)
    rc = csc2_to_layout2(r, out->bytes, out->size);
  else if (layout == 3)
    rc = csc2_to_layout3(r, out->bytes, out->size);
  else
    rc = VCX2_E_UNSUPPORTED;
  if (rc != 0) return 0;
  out->size = r.converted_size;
  return 1;
}
