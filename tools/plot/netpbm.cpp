// Netpbm reading and the host's hand-over of images to the device.
#include "netpbm.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "ht_image.h"

namespace {

constexpr std::size_t kMaxFileBytes = std::size_t{256} << 20;
constexpr uint64_t kMaxDeviceImageBytes = uint64_t{1} << 30;
constexpr std::size_t kMaxHeaderBytes = 64 * 1024;

bool is_space(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Header reading over [p, end): blanks and comments, then a decimal number.
class HeaderReader {
 public:
  HeaderReader(const uint8_t* data, std::size_t size) : m_p(data), m_end(data + size) {}
  bool number(int64_t limit, int64_t& out) {
    while (m_p < m_end && (is_space(*m_p) || *m_p == '#')) {
      if (*m_p == '#') {
        while (m_p < m_end && *m_p != '\n' && *m_p != '\r') ++m_p;
        m_comment_cut = m_p == m_end;
      } else {
        ++m_p;
      }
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
  // Whether the reading reached the end of the bytes, and did so inside a comment.
  bool exhausted() const { return m_p == m_end; }
  bool comment_cut() const { return m_comment_cut; }

 private:
  const uint8_t* m_p;
  const uint8_t* m_end;
  bool m_comment_cut = false;
};

// A header read from only the first `size` bytes of a longer file that ran out of those bytes
// is too long, whatever it looked like where it was cut.
bool header_too_long(const HeaderReader& in, std::size_t size, uint64_t file_size, std::string& error) {
  if (size >= file_size || !in.exhausted()) return false;
  error = in.comment_cut() ? "a comment in the image's header runs past its first 64 KiB"
                           : "the image's header is longer than 64 KiB";
  return true;
}

// The header at the start of `size` bytes of a file of `file_size` bytes in all.
bool parse_header(const uint8_t* data, std::size_t size, uint64_t file_size, NetpbmHeader& header,
                  std::string& error) {
  header = NetpbmHeader{};
  if (!data || size < 2 || data[0] != 'P' || (data[1] != '4' && data[1] != '5' && data[1] != '6')) {
    error = "not a binary netpbm image (P4, P5 or P6)";
    return false;
  }
  const int kind = data[1] - '0';
  HeaderReader in(data + 2, size - 2);
  int64_t width = 0, height = 0, maxval = 1;
  if (!in.number(INT32_MAX, width) || !in.number(INT32_MAX, height)) {
    if (!header_too_long(in, size, file_size, error)) error = "bad image size";
    return false;
  }
  if (width < 1 || height < 1 || width > kNetpbmMaxSide || height > kNetpbmMaxSide) {
    error = "image size out of range (1 to 32767 pixels a side)";
    return false;
  }
  if (kind != 4 && (!in.number(65535, maxval) || maxval < 1 || maxval > 255)) {
    if (!header_too_long(in, size, file_size, error)) error = "only 8-bit samples (maxval 1 to 255) are read";
    return false;
  }
  if (!in.end_of_header()) {
    if (!header_too_long(in, size, file_size, error)) error = "bad image header";
    return false;
  }
  header.kind = kind;
  header.width = static_cast<int32_t>(width);
  header.height = static_cast<int32_t>(height);
  header.maxval = static_cast<int32_t>(maxval);
  header.offset = static_cast<std::size_t>(in.position() - data);
  // At most 3 x 32767 x 32767 bytes: well inside 64 bits.
  const uint64_t need = static_cast<uint64_t>(header.row_bytes()) * static_cast<uint64_t>(height);
  if (file_size - header.offset < need) {
    error = "the file holds fewer pixels than its header says";
    header = NetpbmHeader{};
    return false;
  }
  return true;
}

// One row of the file (top first) into row `out_row` of the device's form.
class RowConverter {
 public:
  RowConverter(HT_Renderer_Data& device, const NetpbmHeader& header) : m_header(header) {
    const std::size_t w = static_cast<std::size_t>(header.width);
    switch (device.color_system()) {
      case HT_Color_Direct:
        m_out_row_bytes = 4 * w;
        break;
      case HT_Color_Mapped:
        m_out_row_bytes = w, m_palette = device.renderer_options().palette();
        break;
      case HT_Color_Bitonal:
        m_out_row_bytes = (w + 7) / 8;
        break;
    }
    m_system = device.color_system();
    for (int v = 0; v < 256; ++v)
      m_scale[v] = static_cast<uint8_t>(std::min(v, header.maxval) * 255 / header.maxval);
  }
  std::size_t out_row_bytes() const { return m_out_row_bytes; }

  void convert(const uint8_t* in, uint8_t* out) {
    const int32_t w = m_header.width;
    if (m_header.kind == 4 && m_system == HT_Color_Bitonal) {
      std::copy(in, in + m_out_row_bytes, out);  // both: 1 black, first pixel in the high bit
      return;
    }
    if (m_system == HT_Color_Bitonal) std::fill(out, out + m_out_row_bytes, uint8_t{0});
    for (int32_t column = 0; column < w; ++column) {
      uint8_t r, g, b;
      if (m_header.kind == 4) {
        const bool black = (in[column / 8] >> (7 - column % 8)) & 1;
        r = g = b = black ? 0 : 255;
      } else if (m_header.kind == 5) {
        r = g = b = m_scale[in[column]];
      } else {
        r = m_scale[in[3 * column]], g = m_scale[in[3 * column + 1]], b = m_scale[in[3 * column + 2]];
      }
      if (m_system == HT_Color_Direct) {
        // Bytes in memory: blue, green, red, unused.
        uint8_t* q = out + 4 * static_cast<std::size_t>(column);
        q[0] = b, q[1] = g, q[2] = r, q[3] = 0;
      } else if (m_system == HT_Color_Mapped) {
        out[column] = nearest(r, g, b);
      } else if ((30 * r + 59 * g + 11 * b) / 100 < 128) {
        out[column / 8] |= static_cast<uint8_t>(0x80 >> (column % 8));
      }
    }
  }

 private:
  uint8_t nearest(uint8_t r, uint8_t g, uint8_t b) {
    const uint32_t key = (uint32_t{r} << 16) | (uint32_t{g} << 8) | b;
    auto it = m_nearest.find(key);
    if (it == m_nearest.end()) {
      const int match = m_palette ? m_palette->closest_match(HT_RGB32{b, g, r, 255}, false) : -1;
      it = m_nearest.emplace(key, static_cast<uint8_t>(match > 0 ? match : 0)).first;
    }
    return it->second;
  }

  NetpbmHeader m_header;
  HT_Color_System m_system = HT_Color_Direct;
  std::size_t m_out_row_bytes = 0;
  const HT_Palette* m_palette = nullptr;
  std::unordered_map<uint32_t, uint8_t> m_nearest;
  uint8_t m_scale[256];
};

// Reads the rows with `read_row`(row, bytes) top first, converts each into the device's form,
// bottom row first, and hands the image to the action of the device's colour system.
template <class ReadRow>
bool draw_rows(HT_Renderer_Data& device, const HT_Rendition& rendition, int32_t x, int32_t y,
               const NetpbmHeader& header, ReadRow read_row, std::string& error) {
  const int32_t w = header.width, h = header.height;
  // First corner top left, second bottom right; y grows upward.
  const int64_t top = static_cast<int64_t>(y) + h - 1, right = static_cast<int64_t>(x) + w - 1;
  if (w < 1 || h < 1 || top > INT32_MAX || right > INT32_MAX) {
    error =
        "the image does not fit the device's coordinates at " + std::to_string(x) + " " + std::to_string(y);
    return false;
  }
  const HT_DCI_Point first{x, static_cast<int32_t>(top), 0};
  const HT_DCI_Point second{static_cast<int32_t>(right), y, 0};
  const int index = device.color_system() == HT_Color_Direct   ? HT_ACTION_DCI_RGB32_IMAGE
                    : device.color_system() == HT_Color_Mapped ? HT_ACTION_DCI_INDEX8_IMAGE
                                                               : HT_ACTION_DCI_BITONAL_IMAGE;
  const HT_Renderer_Action& action = device.action(index);
  if (!action.enabled || !action.function) {
    error = "the device has no image action for its colour system";
    return false;
  }
  RowConverter converter(device, header);
  const std::size_t out_row = converter.out_row_bytes();
  if (static_cast<uint64_t>(out_row) * static_cast<uint64_t>(h) > kMaxDeviceImageBytes) {
    error = "the image is too large for the host program (over 1 GiB in the device's form)";
    return false;
  }
  std::vector<uint8_t> rows(out_row * static_cast<std::size_t>(h));
  std::vector<uint8_t> in(header.row_bytes());
  for (int32_t row = 0; row < h; ++row) {
    const uint8_t* source = read_row(row, in.data());
    if (!source) {
      error = "cannot read the image's rows";
      return false;
    }
    converter.convert(source, rows.data() + static_cast<std::size_t>(h - 1 - row) * out_row);
  }
  if (index == HT_ACTION_DCI_BITONAL_IMAGE)
    reinterpret_cast<HT_DCI_Bitonal_Image_Action>(action.function)(&device, &rendition, &first, &second,
                                                                   static_cast<int>(out_row), rows.data(),
                                                                   device.current_options().bitonal_format());
  else
    reinterpret_cast<HT_DCI_Block_Image_Action>(action.function)(&device, &rendition, &first, &second,
                                                                 static_cast<int>(out_row), rows.data());
  return true;
}

}  // namespace

std::size_t NetpbmImage::row_bytes() const {
  const std::size_t w = static_cast<std::size_t>(width);
  return kind == 4 ? (w + 7) / 8 : kind == 5 ? w : 3 * w;
}

std::size_t NetpbmHeader::row_bytes() const { return NetpbmImage{kind, width, height, {}}.row_bytes(); }

bool read_netpbm(const uint8_t* data, std::size_t size, NetpbmImage& image, std::string& error) {
  image = NetpbmImage{};
  NetpbmHeader header;
  if (!parse_header(data, size, size, header, error)) return false;
  image.kind = header.kind;
  image.width = header.width;
  image.height = header.height;
  const std::size_t need = image.row_bytes() * static_cast<std::size_t>(header.height);
  image.pixels.assign(data + header.offset, data + header.offset + need);
  if (header.maxval != 255 && header.kind != 4)
    for (uint8_t& v : image.pixels)
      v = static_cast<uint8_t>(std::min<int32_t>(v, header.maxval) * 255 / header.maxval);
  return true;
}

namespace {

// An open image file, closed when done with.
struct ImageFile {
  std::FILE* file = nullptr;
  ~ImageFile() {
    if (file) std::fclose(file);
  }
};

// What a path that is no regular file names instead, for the message.
const char* kind_of(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "not a regular file";
}

// Opens the image for reading only when it is a regular file: opening a named pipe would wait
// for a writer, so the path is looked at first and opened without waiting.
bool open_regular(const std::string& path, ImageFile& f, struct stat& st, std::string& error) {
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    error = "the image \"" + path + "\" is " + kind_of(st.st_mode) + ", not an image file";
    return false;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = "cannot read the image \"" + path + "\": " + std::strerror(errno);
    return false;
  }
  // The path may have changed since it was looked at.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = "the image \"" + path + "\" is " + kind_of(st.st_mode) + ", not an image file";
    ::close(fd);
    return false;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  f.file = ::fdopen(fd, "rb");
  if (!f.file) {
    ::close(fd);
    error = "cannot read the image \"" + path + "\"";
    return false;
  }
  return true;
}

}  // namespace

bool read_netpbm_file(const std::string& path, NetpbmImage& image, std::string& error) {
  ImageFile f;
  struct stat st {};
  if (!open_regular(path, f, st, error)) return false;
  if (static_cast<uint64_t>(st.st_size) > kMaxFileBytes) {
    error = "the image \"" + path + "\" is too large";
    return false;
  }
  std::vector<uint8_t> bytes(static_cast<std::size_t>(st.st_size));
  if (std::fread(bytes.data(), 1, bytes.size(), f.file) != bytes.size()) {
    error = "cannot read the image \"" + path + "\"";
    return false;
  }
  return read_netpbm(bytes.data(), bytes.size(), image, error);
}

namespace {

bool open_image(const std::string& path, ImageFile& f, NetpbmHeader& header, std::string& error) {
  struct stat st {};
  if (!open_regular(path, f, st, error)) return false;
  // Comments may make a header long, but not longer than this.
  std::vector<uint8_t> head(static_cast<std::size_t>(std::min<off_t>(st.st_size, kMaxHeaderBytes)));
  if (std::fread(head.data(), 1, head.size(), f.file) != head.size()) {
    error = "cannot read the image \"" + path + "\"";
    return false;
  }
  return parse_header(head.data(), head.size(), static_cast<uint64_t>(st.st_size), header, error);
}

}  // namespace

bool read_netpbm_header_file(const std::string& path, NetpbmHeader& header, std::string& error) {
  ImageFile f;
  return open_image(path, f, header, error);
}

bool draw_netpbm_file(HT_Renderer_Data& device, const HT_Rendition& rendition, int32_t x, int32_t y,
                      const std::string& path, std::string& error) {
  ImageFile f;
  NetpbmHeader header;
  if (!open_image(path, f, header, error)) return false;
  if (std::fseek(f.file, static_cast<long>(header.offset), SEEK_SET) != 0) {
    error = "cannot read the image \"" + path + "\"";
    return false;
  }
  const std::size_t n = header.row_bytes();
  return draw_rows(
      device, rendition, x, y, header,
      [&](int32_t, uint8_t* buffer) -> const uint8_t* {
        return std::fread(buffer, 1, n, f.file) == n ? buffer : nullptr;
      },
      error);
}

void draw_netpbm_image(HT_Renderer_Data& device, const HT_Rendition& rendition, int32_t x, int32_t y,
                       const NetpbmImage& image) {
  if (image.width < 1 || image.height < 1) return;
  NetpbmHeader header;
  header.kind = image.kind, header.width = image.width, header.height = image.height, header.maxval = 255;
  const std::size_t n = image.row_bytes();
  std::string error;
  draw_rows(
      device, rendition, x, y, header,
      [&](int32_t row, uint8_t*) -> const uint8_t* {
        return image.pixels.data() + static_cast<std::size_t>(row) * n;
      },
      error);
}
