// Host images, stand-in: the shared image's bands, made in the device's raster order.
#include "ht_image_source.h"

#include <algorithm>

namespace {

// A band larger than this is refused: the device sizes its bands to a few megabytes.
constexpr uint64_t kMaxBandBytes = uint64_t{256} << 20;

bool dark(const uint8_t* p) { return (30 * p[0] + 59 * p[1] + 11 * p[2]) / 100 < 128; }

bool white(const uint8_t* p) { return p[0] == 255 && p[1] == 255 && p[2] == 255; }

// Level 0..5 of the six-level colour cube an own palette of a colour image holds.
int cube_level(uint8_t v) { return (v * 5 + 127) / 255; }

}  // namespace

HT_Image_Source::HT_Image_Source(Format format, int32_t width, int32_t height, Row_Reader reader,
                                 bool transparent)
    : m_format(format),
      m_width(std::max(width, 0)),
      m_height(std::max(height, 0)),
      m_reader(std::move(reader)),
      m_transparent(transparent) {
  HT_Shared_Image& r = m_record;
  r.area[0] = 0, r.area[1] = 0, r.area[2] = m_width - 1, r.area[3] = m_height - 1;
  r.fetch = &fetch;
  r.release = &release;
  r.user_data = this;
  // A pixel (column c, row k) of a band, in the order the device sends it, is image pixel
  // (width - 1 - c, height - 1 - k) counted from the top left: the device mirrors x on the page
  // and sends the bottom row first.
  const double m[3][3] = {{-1, 0, double(m_width) - 1}, {0, -1, double(m_height) - 1}, {0, 0, 1}};
  std::copy(&m[0][0], &m[0][0] + 9, &r.transform[0][0]);
  // The colour a band of bits prints its set bits in: the host thresholds its images to black.
  r.background[0] = r.background[1] = r.background[2] = 0;
  r.transparent = transparent ? 1 : 0;
  r.data_kind = format == Format::Bits ? 0 : format == Format::Grey ? 1 : 3;
  r.color_count = format == Format::Bits ? 2 : format == Format::Grey ? 256 : 0;
  m_raw.resize(row_bytes());
  m_rgb.resize(3 * static_cast<std::size_t>(m_width));
}

std::size_t HT_Image_Source::row_bytes() const {
  const std::size_t w = static_cast<std::size_t>(m_width);
  return m_format == Format::Bits ? (w + 7) / 8 : m_format == Format::Grey ? w : 3 * w;
}

HT_Image HT_Image_Source::body(bool shared) {
  HT_Image image;
  image.width = m_width, image.height = m_height;
  if (shared) {
    image.kind = HT_IMAGE_SHARED;
    image.stream = &m_record;
  } else {
    image.kind = HT_IMAGE_PLAIN;
    image.pixels = this;
  }
  return image;
}

const uint8_t* HT_Image_Source::rgb_row(int32_t row) {
  if (m_failed || row < 0 || row >= m_height || !m_reader || !m_reader(row, m_raw.data())) {
    m_failed = true;
    return nullptr;
  }
  uint8_t* out = m_rgb.data();
  for (int32_t x = 0; x < m_width; ++x, out += 3) {
    switch (m_format) {
      case Format::Bits:
        out[0] = out[1] = out[2] = (m_raw[x / 8] >> (7 - x % 8)) & 1 ? 0 : 255;
        break;
      case Format::Grey:
        out[0] = out[1] = out[2] = m_raw[x];
        break;
      case Format::Rgb:
        std::copy_n(&m_raw[3 * static_cast<std::size_t>(x)], 3, out);
        break;
    }
  }
  return m_rgb.data();
}

const HT_Image_Band* HT_Image_Source::fetch(HT_Image_Band_Request* request, void* user, void**) {
  auto* self = static_cast<HT_Image_Source*>(user);
  return self && request ? self->fill_band(*request) : nullptr;
}

void HT_Image_Source::release(const HT_Image_Band*, void*, void*) {}

void HT_Image_Source::fill_own_palette(HT_RGB_Triple* list) const {
  auto set = [&](int i, int r, int g, int b) {
    list[i] = {static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b)};
  };
  if (m_format == Format::Grey && !m_transparent) {
    for (int i = 0; i < 256; ++i) set(i, i, i, i);
    return;
  }
  // Entry 0 stays for see-through pixels; the colours take 1..255.
  set(0, 255, 255, 255);
  if (m_format == Format::Grey) {
    for (int i = 1; i < 256; ++i) {
      const int v = ((i - 1) * 255 + 127) / 254;
      set(i, v, v, v);
    }
    return;
  }
  for (int i = 1; i < 256; ++i) set(i, 0, 0, 0);
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b) set(1 + 36 * r + 6 * g + b, 51 * r, 51 * g, 51 * b);
}

uint8_t HT_Image_Source::index_of(const uint8_t* p, const HT_Image_Band_Request& q, bool see_through) {
  if (see_through) return 0;
  if (m_own_palette) {
    if (m_format == Format::Grey)
      return static_cast<uint8_t>(m_transparent ? 1 + (p[0] * 254 + 127) / 255 : p[0]);
    return static_cast<uint8_t>(1 + 36 * cube_level(p[0]) + 6 * cube_level(p[1]) + cube_level(p[2]));
  }
  if (!q.color_list) return 0;
  // The nearest of entries 1 on, the lowest index on a tie. Two bits a pixel: only the list's
  // first four entries are colours.
  if (!m_nearest) m_nearest.emplace(q.color_list, 1, q.bits_per_pixel == 2 ? 3 : 255);
  return static_cast<uint8_t>(std::max(m_nearest->closest(p[0], p[1], p[2]), 1));
}

const HT_Image_Band* HT_Image_Source::fill_band(HT_Image_Band_Request& q) {
  ++m_bands;
  m_band = HT_Image_Band{};
  auto refuse = [&] {
    m_failed = true;
    m_band.end_b = 1;
    return &m_band;
  };
  if (m_failed) return refuse();
  if (q.band_number <= 1) {
    m_nearest.reset();
    m_own_palette = q.layout == 1 && q.late_palette && q.color_list;
    if (m_own_palette) fill_own_palette(q.color_list);
  }
  const int64_t base = m_record.area[1];
  const int64_t k0 = std::clamp<int64_t>(int64_t{q.area[1]} - base, 0, m_height);
  const int64_t k1 = std::clamp<int64_t>(int64_t{q.area[3]} - base, k0, m_height);
  // The host samples every step-th pixel and row when the device asks for fewer.
  const int64_t step = q.step >= 1 && q.step < 1e9 ? static_cast<int64_t>(q.step) : 1;
  const int64_t rows = (k1 - k0 + step - 1) / step;
  const int64_t columns = (int64_t{m_width} + step - 1) / step;
  const bool mirror_x = q.transform[0][0] < 0, flip_y = q.transform[1][1] < 0;
  int64_t stride;
  if (q.layout == 0)
    stride = (columns + 31) / 32 * 4;  // whole 32-bit words of bits
  else if (q.layout == 1)
    stride = (columns + 3) & ~int64_t{3};  // an index a byte, also for two bits a pixel
  else
    stride = 4 * columns;  // R, G, B and 0 for a see-through pixel, else 255
  if (static_cast<uint64_t>(rows) * static_cast<uint64_t>(stride) > kMaxBandBytes) return refuse();
  m_band_rows.assign(static_cast<std::size_t>(rows * stride), 0);
  for (int64_t j = 0; j < rows; ++j) {
    const int64_t k = k0 + j * step;
    const uint8_t* source = rgb_row(static_cast<int32_t>(flip_y ? m_height - 1 - k : k));
    if (!source) return refuse();
    uint8_t* out = &m_band_rows[static_cast<std::size_t>(j * stride)];
    for (int64_t i = 0; i < columns; ++i) {
      const int64_t c = i * step;
      const uint8_t* p = source + 3 * (mirror_x ? m_width - 1 - c : c);
      const bool see_through = m_transparent && white(p);
      if (q.layout == 0) {
        if (dark(p)) out[i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
      } else if (q.layout == 1) {
        out[i] = index_of(p, q, see_through);
      } else {
        uint8_t* o = out + 4 * i;
        o[0] = p[0], o[1] = p[1], o[2] = p[2], o[3] = see_through ? 0 : 255;
      }
    }
  }
  m_band.first_row = rows > 0 ? m_band_rows.data() : nullptr;
  m_band.stride = static_cast<int32_t>(stride);
  return &m_band;
}
