// Converting an mpht tone table into a layout-3 printer table for one point of the tone plane:
// per channel, ten control factors interpolated over a triangle of the plane scale a 16-sample
// curve written onto the grey diagonal of the grid.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "vcx2_internal.h"

namespace vcx2 {
namespace {

constexpr uint32_t kHeadSize = 16;
constexpr uint32_t kBlock3 = 65760;
constexpr uint32_t kGridStart = 96;

// Layout-3 model codes only; any other code yields 0.
constexpr uint8_t kMphtCodes[] = {0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x50, 0x51, 0x52,
                                  0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x5D, 0x5E};

struct Triangle {
  double x0, y0, x1, y1;
  int i0, i1, i2;
};
constexpr Triangle kTriangles[16] = {
    {-100, 0, -36, 40, 3, 8, 0},   {-100, 40, -36, 0, 0, 10, 8}, {-36, 40, 0, 0, 10, 1, 8},
    {-36, 0, 0, 40, 8, 14, 1},     {0, 0, 36, 40, 14, 9, 1},     {0, 40, 36, 0, 1, 11, 9},
    {36, 40, 100, 0, 11, 2, 9},    {36, 0, 100, 40, 9, 4, 2},    {-100, 0, -36, -40, 3, 8, 5},
    {-100, -40, -36, 0, 5, 12, 8}, {-36, -40, 0, 0, 12, 6, 8},   {-36, 0, 0, -40, 8, 14, 6},
    {0, 0, 36, -40, 14, 9, 6},     {0, -40, 36, 0, 6, 13, 9},    {36, -40, 100, 0, 13, 7, 9},
    {36, 0, 100, -40, 9, 4, 7},
};

}  // namespace

uint8_t mpht_lookup_layout(uint8_t model_code) {
  for (uint8_t c : kMphtCodes)
    if (c == model_code) return 3;
  return 0;
}

int mpht_parse_header(const uint8_t* table, uint64_t size, MphtHeader* h) {
  if (size < 4) return VCX2_E_TRUNCATED;
  if (std::memcmp(table, "mpht", 4) != 0) return VCX2_E_FORMAT;
  // Each field is read only when all of it lies inside the table.
  if (size < 8) return VCX2_E_TRUNCATED;
  h->version = be32(table + 4);
  if (h->version > tag("0020")) return VCX2_E_VERSION;
  const bool v20 = h->version == tag("0020");
  if (size < 11) return VCX2_E_TRUNCATED;
  h->outputs = table[8];
  const uint8_t grid = table[9];
  h->encoding = table[10];
  if (h->outputs < 1 || h->outputs > 12 || grid != 16) return VCX2_E_TRUNCATED;
  h->blocks = static_cast<uint8_t>((h->outputs - 1) / 6 + 1);
  if (v20) {
    if (h->encoding != 16 && h->encoding != 17 && h->encoding != 18 && h->encoding != 20)
      return VCX2_E_TRUNCATED;
    if (size < 24) return VCX2_E_TRUNCATED;
    h->model_code = be16(table + 16);
    h->layout = table[18];
    h->table_tag = be32(table + 20);
    h->axis = 32;
    h->samples = 32 + 32;
  } else {
    if (h->encoding > 3) return VCX2_E_TRUNCATED;
    if (size < 20) return VCX2_E_TRUNCATED;
    h->model_code = table[15];
    h->layout = mpht_lookup_layout(table[15]);
    if (h->layout == 0) return VCX2_E_TRUNCATED;
    h->table_tag = be32(table + 16);
    h->axis = 20;
    h->samples = 20 + 96;
  }
  if (size <= h->axis) return VCX2_E_TRUNCATED;
  return 0;
}

int mpht_find_triangle(double x, double y) {
  constexpr double k = 10.0 / 9;
  if (y > 0) {
    if (x < -36) return y - (40 - (x + 100) * 0.625) >= 0 ? 1 : 0;
    if (x < 0) return y - (x + 36) * k >= 0 ? 2 : 3;
    if (x < 36) return y - (40 - x * k) >= 0 ? 5 : 4;
    return y - (x - 36) * 0.625 >= 0 ? 6 : 7;
  }
  if (x < -36) return y - ((x + 100) * 0.625 - 40) >= 0 ? 8 : 9;
  if (x < 0) return y + (x + 36) * k >= 0 ? 11 : 10;
  if (x < 36) return y - (x * k - 40) >= 0 ? 12 : 13;
  return y + (x - 36) * 0.625 >= 0 ? 15 : 14;
}

double mpht_interpolate(int triangle, const double factors[15], double x, double y) {
  const Triangle& t = kTriangles[triangle];
  const double V0 = factors[t.i0], V1 = factors[t.i1], V2 = factors[t.i2];
  const bool even = triangle % 2 == 0;
  const double s = (x - t.x0) / (t.x1 - t.x0);
  const double P = V0 + s * (V1 - V0);
  const double Q = even ? V2 + s * (V1 - V2) : V0 + s * (V2 - V0);
  const double H = even ? t.y1 + s * (t.y0 - t.y1) : t.y0 + s * (t.y1 - t.y0);
  if (H == t.y0) return even ? V1 : V0;
  return P + (y - t.y0) / (H - t.y0) * (Q - P);
}

namespace {

uint32_t mpht_size(const MphtHeader& h) { return kHeadSize + kBlock3 * h.blocks; }

// The factor of each output channel at the tone point (mpht_blend).
int mpht_blend(const uint8_t* table, uint64_t size, const MphtHeader& h, double x, double y, double* factor) {
  const uint64_t control = uint64_t{h.samples} + 2 * uint64_t{h.outputs} * 16;
  if (control + 40 * uint64_t{h.outputs} > size) return VCX2_E_TRUNCATED;
  const int triangle = mpht_find_triangle(x, y);
  for (uint32_t c = 0; c < h.outputs; ++c) {
    double f[15];
    for (uint32_t p = 0; p < 10; ++p) f[p] = be32(table + control + 4 * (p * h.outputs + c)) / 1048576.0;
    f[10] = f[0] + (f[1] - f[0]) / 100 * 64;
    f[11] = f[1] + (f[2] - f[1]) / 100 * 36;
    f[12] = f[5] + (f[6] - f[5]) / 100 * 64;
    f[13] = f[6] + (f[7] - f[6]) / 100 * 36;
    f[14] = 1.0;
    factor[c] = mpht_interpolate(triangle, f, x, y);
  }
  return 0;
}

uint32_t read_sample(uint8_t encoding, const uint8_t* p) {
  const uint32_t w = be16(p);
  switch (encoding) {
    case 0:
    case 20:
      return w >> 4;
    case 1:
    case 18:
      return w;
    case 2:
    case 17:
      return ((w << 2) | (w >> 8)) & 0xFFFF;
    default:
      return (uint32_t{p[0]} << 4) | (p[0] >> 4);
  }
}

int mpht_convert(const uint8_t* table, uint64_t size, uint8_t* out, uint32_t out_size, double x, double y) {
  MphtHeader h;
  if (int rc = mpht_parse_header(table, size, &h)) return rc;
  // The caller's buffer is cleared before anything can fail, so a refused table never leaves
  // stale bytes behind that look like a converted one.
  std::memset(out, 0, out_size);
  if (h.layout != 3) return VCX2_E_UNSUPPORTED;
  if (out_size != mpht_size(h)) return VCX2_E_TRUNCATED;
  Csc2Reader r;
  r.model_code = h.model_code;
  r.blocks = h.blocks;
  r.table_tag = h.table_tag;
  r.plane_flag = 0;
  if (int rc = csc2_init_layout3(r, out, out_size)) return rc;

  // The breakpoints, and more than 32 bytes of table after them.
  if (uint64_t{h.axis} + 32 + 32 >= size) return VCX2_E_TRUNCATED;
  uint16_t a[16];
  for (int i = 0; i < 16; ++i) a[i] = be16(table + h.axis + 2 * i);
  // A zero last breakpoint leaves nothing to scale against.
  if (a[15] == 0) return VCX2_E_FORMAT;
  // A breakpoint above the last one scales far beyond 4095 (up to 65535 x 4095), so the scaled
  // axis is kept wide until its steps are known to lie in 65..1024; only then does every value
  // fit the u16 the layout writer takes. Narrowing first would wrap a bad axis into a good-looking
  // one.
  int64_t wide[16];
  for (int i = 0; i < 16; ++i)
    wide[i] = static_cast<int64_t>(std::floor(static_cast<double>(a[i]) / a[15] * 4095));
  for (int i = 0; i < 15; ++i) {
    const int64_t step = wide[i + 1] - wide[i];
    if (step < 65 || step > 1024) return VCX2_E_FORMAT;
  }
  uint16_t s[16];
  for (int i = 0; i < 16; ++i) s[i] = static_cast<uint16_t>(wide[i]);
  if (int rc = csc2_axis_layout3(r, out, s)) return rc;

  double factor[12];
  if (int rc = mpht_blend(table, size, h, x, y, factor)) return rc;
  const uint32_t width = (h.encoding == 3 || h.encoding == 16) ? 1 : 2;
  for (uint32_t c = 0; c < h.outputs; ++c) {
    for (uint32_t j = 0; j < 16; ++j) {
      const uint64_t at = h.samples + uint64_t{width} * (c * 16 + j);
      // Two bytes must remain even where one is read.
      if (at + 2 > size) return VCX2_E_TRUNCATED;
      const double p = read_sample(h.encoding, table + at) * factor[c];
      const uint16_t v = p >= 4095 ? 4095 : static_cast<uint16_t>(p < 0 ? 0 : p);
      const uint32_t ch = c % 6;
      const uint64_t pos = kHeadSize + uint64_t{c / 6} * kBlock3 + kGridStart + (ch / 2) * 16384 +
                           (273 * j) * 4 + (ch % 2) * 2;
      if (pos + 2 > out_size) return VCX2_E_TRUNCATED;
      put_be16(out + pos, v);
    }
  }
  return 0;
}

}  // namespace
}  // namespace vcx2

using namespace vcx2;

extern "C" int vcx2_convert_mpht(const vcx2_buffer* table, vcx2_buffer* out, signed char x, signed char y) {
  if (table == nullptr || table->bytes == nullptr || table->size == 0 || out == nullptr) return 0;
  if (static_cast<uint8_t>(x + 100) > 200 || static_cast<uint8_t>(y + 40) > 80) return 0;
  MphtHeader h;
  if (mpht_parse_header(table->bytes, table->size, &h) != 0) return 0;
  if (h.layout != 3) return 0;
  if (out->bytes == nullptr) {
    out->size = mpht_size(h);
    return 1;
  }
  return mpht_convert(table->bytes, table->size, out->bytes, out->size, x, y) == 0 ? 1 : 0;
}
