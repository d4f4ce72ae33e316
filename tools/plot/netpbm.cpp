// Netpbm reading and the host's hand-over of images to the device.
#include "netpbm.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "ht_image_source.h"

namespace {

constexpr std::size_t kMaxFileBytes = std::size_t{256} << 20;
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

// Hands the image, its rows read with `read_row`(row, buffer) top first, to the device as the
// host does: through the image action at the image's top left corner, as a shared image the
// device streams in bands, or as a plain image the host's standard routine converts into the
// form of the device's colour system.
template <class ReadRow>
bool draw_rows(HT_Renderer_Data& device, const HT_Rendition& rendition, int32_t x, int32_t y,
               const NetpbmHeader& header, const NetpbmDrawing& how, ReadRow read_row, std::string& error,
               std::string& not_drawn) {
  const int32_t w = header.width, h = header.height;
  const int64_t top = static_cast<int64_t>(y) + h - 1, right = static_cast<int64_t>(x) + w - 1;
  if (w < 1 || h < 1 || top > INT32_MAX || right > INT32_MAX) {
    error =
        "the image does not fit the device's coordinates at " + std::to_string(x) + " " + std::to_string(y);
    return false;
  }
  const HT_Renderer_Action& action = device.action(HT_ACTION_DCI_IMAGE);
  if (!action.enabled || !action.function) {
    error = "the device has no image action";
    return false;
  }
  const auto format = header.kind == 4   ? HT_Image_Source::Format::Bits
                      : header.kind == 5 ? HT_Image_Source::Format::Grey
                                         : HT_Image_Source::Format::Rgb;
  uint8_t scale[256];
  for (int v = 0; v < 256; ++v)
    scale[v] = static_cast<uint8_t>(std::min(v, header.maxval) * 255 / std::max(header.maxval, 1));
  const bool scaled = header.kind != 4 && header.maxval != 255;
  const std::size_t n = header.row_bytes();
  HT_Image_Source source(
      format, w, h,
      [&](int32_t row, uint8_t* out) {
        if (!read_row(row, out)) return false;
        if (scaled)
          for (std::size_t i = 0; i < n; ++i) out[i] = scale[out[i]];
        return true;
      },
      how.transparent);
  const HT_Image image = source.body(how.shared);
  const HT_DCI_Point corner{x, static_cast<int32_t>(top), 0};
  reinterpret_cast<HT_DCI_Image_Action>(action.function)(&device, &rendition, &corner, &image);
  if (source.failed()) {
    error = "cannot read the image's rows";
    return false;
  }
  if (how.shared && source.bands_fetched() == 0)
    not_drawn =
        "an image (the device took none of its rows, as it does when the configuration's image kind, "
        "rcm.image, is 0: that kind draws no image)";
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

// The message for an image file that is no longer the one its drawing's check read.
std::string changed(const std::string& path) {
  return "the image \"" + path + "\" changed since the drawing was checked";
}

// Opens the image and reads its header. `identity`, when given, is set to the open file's;
// with `checked`, a file that is not that one, unchanged, is refused before its header is read.
bool open_image(const std::string& path, ImageFile& f, NetpbmHeader& header, std::string& error,
                FileIdentity* identity = nullptr, const FileIdentity* checked = nullptr) {
  struct stat st {};
  if (!open_regular(path, f, st, error)) return false;
  if (identity) *identity = identity_of(st);
  if (checked && !identity_of(st).unchanged(*checked)) {
    error = changed(path);
    return false;
  }
  // Comments may make a header long, but not longer than this.
  std::vector<uint8_t> head(static_cast<std::size_t>(std::min<off_t>(st.st_size, kMaxHeaderBytes)));
  if (std::fread(head.data(), 1, head.size(), f.file) != head.size()) {
    error = "cannot read the image \"" + path + "\"";
    return false;
  }
  return parse_header(head.data(), head.size(), static_cast<uint64_t>(st.st_size), header, error);
}

}  // namespace

bool read_netpbm_header_file(const std::string& path, NetpbmHeader& header, std::string& error,
                             FileIdentity* identity) {
  ImageFile f;
  return open_image(path, f, header, error, identity);
}

bool draw_netpbm_file(HT_Renderer_Data& device, const HT_Rendition& rendition, int32_t x, int32_t y,
                      const std::string& path, const NetpbmDrawing& how, std::string& error,
                      std::string& not_drawn, const FileIdentity* checked) {
  ImageFile f;
  NetpbmHeader header;
  FileIdentity opened;
  if (!open_image(path, f, header, error, &opened, checked)) return false;
  const std::size_t n = header.row_bytes();
  const int fd = ::fileno(f.file);
  const bool drawn = draw_rows(
      device, rendition, x, y, header, how,
      [&](int32_t row, uint8_t* buffer) {
        const off_t at = static_cast<off_t>(header.offset + static_cast<std::size_t>(row) * n);
        std::size_t done = 0;
        while (done < n) {
          const ssize_t got = ::pread(fd, buffer + done, n - done, at + static_cast<off_t>(done));
          if (got <= 0) return false;
          done += static_cast<std::size_t>(got);
        }
        return true;
      },
      error, not_drawn);
  // Rows written to the file while they were read may mix two images.
  struct stat st {};
  if (checked && (::fstat(fd, &st) != 0 || !identity_of(st).unchanged(opened))) {
    error = changed(path);
    return false;
  }
  return drawn;
}

bool draw_netpbm_image(HT_Renderer_Data& device, const HT_Rendition& rendition, int32_t x, int32_t y,
                       const NetpbmImage& image, const NetpbmDrawing& how, std::string& error,
                       std::string& not_drawn) {
  NetpbmHeader header;
  header.kind = image.kind, header.width = image.width, header.height = image.height, header.maxval = 255;
  const std::size_t n = image.row_bytes();
  if (image.width < 1 || image.height < 1 ||
      image.pixels.size() < n * static_cast<std::size_t>(image.height)) {
    error = "the image holds fewer pixels than its size says";
    return false;
  }
  return draw_rows(
      device, rendition, x, y, header, how,
      [&](int32_t row, uint8_t* buffer) {
        std::copy_n(image.pixels.data() + static_cast<std::size_t>(row) * n, n, buffer);
        return true;
      },
      error, not_drawn);
}
