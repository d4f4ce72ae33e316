// Netpbm reading and the host's hand-over of images to the device.
#include "netpbm.h"

#include <algorithm>
#include <fstream>
#include <unordered_map>

#include "ht_image.h"

namespace {

constexpr std::size_t kMaxFileBytes = std::size_t{256} << 20;

bool is_space(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Header reading over [p, end): blanks and comments, then a decimal number.
class HeaderReader {
 public:
  HeaderReader(const uint8_t* data, std::size_t size) : m_p(data), m_end(data + size) {}
  bool number(int64_t limit, int64_t& out) {
    while (m_p < m_end && (is_space(*m_p) || *m_p == '#')) {
      if (*m_p == '#')
        while (m_p < m_end && *m_p != '\n' && *m_p != '\r') ++m_p;
      else
        ++m_p;
    }
    if (m_p == m_end || *m_p < '0' || *m_p > '9') return false;
    int64_t v = 0;
    while (m_p < m_end && *m_p >= '0' && *m_p <= '9') {
      v = v * 10 + (*m_p++ - '0');
      if (v > limit) return false;
    }
    out = v;
    return true;
  }
  // Exactly one blank ends the header.
  bool end_of_header() {
    if (m_p == m_end || !is_space(*m_p)) return false;
    ++m_p;
    return true;
  }
  const uint8_t* position() const { return m_p; }
  std::size_t left() const { return static_cast<std::size_t>(m_end - m_p); }

 private:
  const uint8_t* m_p;
  const uint8_t* m_end;
};

uint32_t pixel32(uint8_t r, uint8_t g, uint8_t b) {
  // Bytes in memory: blue, green, red, unused.
  const uint8_t bytes[4] = {b, g, r, 0};
  uint32_t v;
  std::copy(bytes, bytes + 4, reinterpret_cast<uint8_t*>(&v));
  return v;
}

// Colour of pixel (column, row) of the image, top row first.
void pixel_of(const NetpbmImage& image, int32_t column, int32_t row, uint8_t& r, uint8_t& g, uint8_t& b) {
  const uint8_t* line = image.pixels.data() + static_cast<std::size_t>(row) * image.row_bytes();
  if (image.kind == 4) {
    const bool black = (line[column / 8] >> (7 - column % 8)) & 1;
    r = g = b = black ? 0 : 255;
  } else if (image.kind == 5) {
    r = g = b = line[column];
  } else {
    r = line[3 * column], g = line[3 * column + 1], b = line[3 * column + 2];
  }
}

template <class F>
F action_of(HT_Renderer_Data& device, int index) {
  const HT_Renderer_Action& a = device.action(index);
  return a.enabled ? reinterpret_cast<F>(a.function) : nullptr;
}

}  // namespace

std::size_t NetpbmImage::row_bytes() const {
  const std::size_t w = static_cast<std::size_t>(width);
  return kind == 4 ? (w + 7) / 8 : kind == 5 ? w : 3 * w;
}

bool read_netpbm(const uint8_t* data, std::size_t size, NetpbmImage& image, std::string& error) {
  image = NetpbmImage{};
  if (!data || size < 2 || data[0] != 'P' || (data[1] != '4' && data[1] != '5' && data[1] != '6')) {
    error = "not a binary netpbm image (P4, P5 or P6)";
    return false;
  }
  const int kind = data[1] - '0';
  HeaderReader in(data + 2, size - 2);
  int64_t width = 0, height = 0, maxval = 1;
  if (!in.number(INT32_MAX, width) || !in.number(INT32_MAX, height)) {
    error = "bad image size";
    return false;
  }
  if (width < 1 || height < 1 || width > kNetpbmMaxSide || height > kNetpbmMaxSide) {
    error = "image size out of range (1 to 32767 pixels a side)";
    return false;
  }
  if (kind != 4 && (!in.number(65535, maxval) || maxval < 1 || maxval > 255)) {
    error = "only 8-bit samples (maxval 1 to 255) are read";
    return false;
  }
  if (!in.end_of_header()) {
    error = "bad image header";
    return false;
  }
  image.kind = kind;
  image.width = static_cast<int32_t>(width);
  image.height = static_cast<int32_t>(height);
  // At most 3 x 32767 x 32767 bytes: well inside 64 bits.
  const uint64_t need = static_cast<uint64_t>(image.row_bytes()) * static_cast<uint64_t>(height);
  if (in.left() < need) {
    error = "the file holds fewer pixels than its header says";
    image = NetpbmImage{};
    return false;
  }
  image.pixels.assign(in.position(), in.position() + need);
  if (maxval != 255 && kind != 4)
    for (uint8_t& v : image.pixels) v = static_cast<uint8_t>(std::min<int64_t>(v, maxval) * 255 / maxval);
  return true;
}

bool read_netpbm_file(const std::string& path, NetpbmImage& image, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read the image \"" + path + "\"";
    return false;
  }
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < 0 || static_cast<uint64_t>(size) > kMaxFileBytes) {
    error = "the image \"" + path + "\" is too large";
    return false;
  }
  in.seekg(0);
  std::vector<uint8_t> bytes(static_cast<std::size_t>(size));
  if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) {
    error = "cannot read the image \"" + path + "\"";
    return false;
  }
  return read_netpbm(bytes.data(), bytes.size(), image, error);
}

void draw_netpbm_image(HT_Renderer_Data& device, const HT_Rendition& rendition, int32_t x, int32_t y,
                       const NetpbmImage& image) {
  const int32_t w = image.width, h = image.height;
  if (w < 1 || h < 1) return;
  // First corner top left, second bottom right; y grows upward.
  const int64_t top = static_cast<int64_t>(y) + h - 1, right = static_cast<int64_t>(x) + w - 1;
  if (top > INT32_MAX || right > INT32_MAX) return;
  const HT_DCI_Point first{x, static_cast<int32_t>(top), 0};
  const HT_DCI_Point second{static_cast<int32_t>(right), y, 0};
  const std::size_t width = static_cast<std::size_t>(w);

  switch (device.color_system()) {
    case HT_Color_Direct: {
      auto action = action_of<HT_DCI_Block_Image_Action>(device, HT_ACTION_DCI_RGB32_IMAGE);
      if (!action) return;
      std::vector<uint32_t> rows(width * static_cast<std::size_t>(h));
      for (int32_t row = 0; row < h; ++row)
        for (int32_t column = 0; column < w; ++column) {
          uint8_t r, g, b;
          pixel_of(image, column, row, r, g, b);
          rows[static_cast<std::size_t>(h - 1 - row) * width + static_cast<std::size_t>(column)] =
              pixel32(r, g, b);
        }
      action(&device, &rendition, &first, &second, static_cast<int>(4 * width), rows.data());
      break;
    }
    case HT_Color_Mapped: {
      auto action = action_of<HT_DCI_Block_Image_Action>(device, HT_ACTION_DCI_INDEX8_IMAGE);
      if (!action) return;
      const HT_Palette* palette = device.renderer_options().palette();
      std::unordered_map<uint32_t, uint8_t> nearest;
      std::vector<uint8_t> rows(width * static_cast<std::size_t>(h));
      for (int32_t row = 0; row < h; ++row)
        for (int32_t column = 0; column < w; ++column) {
          uint8_t r, g, b;
          pixel_of(image, column, row, r, g, b);
          const uint32_t key = (uint32_t{r} << 16) | (uint32_t{g} << 8) | b;
          auto it = nearest.find(key);
          if (it == nearest.end()) {
            const int match = palette ? palette->closest_match(HT_RGB32{b, g, r, 255}, false) : -1;
            it = nearest.emplace(key, static_cast<uint8_t>(match > 0 ? match : 0)).first;
          }
          rows[static_cast<std::size_t>(h - 1 - row) * width + static_cast<std::size_t>(column)] = it->second;
        }
      action(&device, &rendition, &first, &second, static_cast<int>(width), rows.data());
      break;
    }
    case HT_Color_Bitonal: {
      auto action = action_of<HT_DCI_Bitonal_Image_Action>(device, HT_ACTION_DCI_BITONAL_IMAGE);
      if (!action) return;
      const std::size_t row_bytes = (width + 7) / 8;
      std::vector<uint8_t> rows(row_bytes * static_cast<std::size_t>(h));
      for (int32_t row = 0; row < h; ++row) {
        uint8_t* out = rows.data() + static_cast<std::size_t>(h - 1 - row) * row_bytes;
        for (int32_t column = 0; column < w; ++column) {
          uint8_t r, g, b;
          pixel_of(image, column, row, r, g, b);
          if ((30 * r + 59 * g + 11 * b) / 100 < 128)
            out[column / 8] |= static_cast<uint8_t>(0x80 >> (column % 8));
        }
      }
      action(&device, &rendition, &first, &second, static_cast<int>(row_bytes), rows.data(),
             device.current_options().bitonal_format());
      break;
    }
  }
}
