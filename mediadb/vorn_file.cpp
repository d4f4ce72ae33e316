// The library's file layer: regular files only, exact reads by position, and the opening of the
// main file, the base file and extra blocks with every offset checked against the file's size.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "vorn_internal.h"

namespace vorn {

File::~File() { close(); }

bool File::open(const char* path) {
  // Releases a descriptor still held from an earlier open. The members are set only after every
  // check has passed, so a failed open leaves the object closed with size 0.
  close();
  if (path == nullptr) return false;
  // O_NONBLOCK keeps a FIFO from blocking the open; it is refused right after by fstat.
  int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  size_ = uint64_t(st.st_size);
  return true;
}

void File::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  size_ = 0;
}

bool File::read(uint64_t off, void* buf, uint64_t n) const {
  // The whole range must lie within the size taken at open. If the file has shrunk since, pread
  // answers 0 early and the read fails, with part of the data possibly already in buf.
  if (fd_ < 0 || !holds(off, n)) return false;
  auto* p = static_cast<uint8_t*>(buf);
  while (n > 0) {
    size_t chunk = n > (1u << 30) ? (1u << 30) : size_t(n);
    ssize_t got = pread(fd_, p, chunk, off_t(off));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    p += got;
    off += uint64_t(got);
    n -= uint64_t(got);
  }
  return true;
}

void Table::parse(const uint8_t* bytes) {
  for (int n = 1; n <= kSections; ++n) {
    count[n] = vornGetU32(bytes + 8 * (n - 1));
    size[n] = vornGetU32(bytes + 8 * (n - 1) + 4);
  }
}

uint64_t Source::section_offset(int n) const {
  uint64_t off = data_offset;
  for (int k = 1; k < n; ++k) off += table.size[k];
  return off;
}

namespace {

// Reads the table at `table_at` and sets the section and block positions behind it.
bool read_table(Source& s, uint64_t table_at) {
  uint8_t raw[kTableSize];
  if (!s.file.read(table_at, raw, kTableSize)) return false;
  s.table.parse(raw);
  s.data_offset = table_at + kTableSize;
  // Extra blocks begin where section 28 would, so its size is not added: with a table at 32 and
  // sections 1 to 27 summing to 1000 bytes, the first block is at 32 + 224 + 1000 = 1256.
  s.next_block = s.section_offset(kSections);
  return true;
}

}  // namespace

bool open_main(const char* path, Source& s) {
  if (!s.file.open(path)) return false;
  if (s.file.size() < kHeaderSize + kTableSize || !read_table(s, kHeaderSize)) {
    s.file.close();
    return false;
  }
  s.image_offset = 0;
  return true;
}

std::string base_path(const char* main_path) {
  std::string path(main_path);
  size_t slash = path.find_last_of("\\/");
  size_t name_at = slash == std::string::npos ? 0 : slash + 1;
  // With 12 characters, the fourth to seventh carry over: "dir/abc1234x.med" gives
  // "dir/base1234.med". Any other length answers an empty path, which open_base refuses.
  if (path.size() - name_at != 12) return {};
  std::string name = path.substr(name_at);
  return path.substr(0, name_at) + "base" + name.substr(3, 4) + ".med";
}

bool open_base(const char* main_path, Source& s, bool check_header) {
  std::string path = base_path(main_path);
  if (path.empty() || !s.file.open(path.c_str())) return false;
  uint8_t version[4], offset[4];
  bool ok = s.file.read(39, version, 4) && s.file.read(65, offset, 4);
  if (ok) {
    // The version is a text of at most 4 characters compared byte by byte with "2.00".
    static const uint8_t kMax[4] = {'2', '.', '0', '0'};
    // The first differing byte decides and a zero byte ends the text: "1.90" and "2.0" pass,
    // "2.01" fails on its last character.
    int cmp = 0;
    for (int i = 0; i < 4 && cmp == 0; ++i) {
      cmp = int(version[i]) - int(kMax[i]);
      if (version[i] == 0) break;
    }
    uint64_t b = vornGetU32(offset);
    ok = cmp <= 0 && s.file.holds(b, kHeaderSize + kTableSize) && read_table(s, b + kHeaderSize);
    s.image_offset = b;
  }
  // Has to come after image_offset is set, because read_header reads at that position.
  if (ok && check_header) ok = read_header(s, nullptr);
  if (!ok) s.file.close();
  return ok;
}

bool read_header(const Source& s, uint8_t* copy) {
  uint8_t h[kHeaderSize];
  if (!s.file.read(s.image_offset, h, kHeaderSize)) return false;
  // The length test demands a zero byte right after "vorn". The version test looks at three bytes
  // only, so whatever follows "3.0" is not examined.
  if (strnlen(reinterpret_cast<const char*>(h), 9) != 4 || std::memcmp(h, "vorn", 4) != 0) return false;
  if (strnlen(reinterpret_cast<const char*>(h + 9), 3) != 3 || std::memcmp(h + 9, "3.0", 3) != 0)
    return false;
  if (copy) std::memcpy(copy, h, kHeaderSize);
  return true;
}

bool seek_block(Source& s, uint16_t media_id) {
  // The search only runs forward, from behind the last block found, so several ids must be asked
  // for in file order. A failed search leaves the source unchanged.
  uint64_t pos = s.next_block;
  while (pos < s.file.size()) {
    uint8_t head[kBlockHead];
    if (!s.file.read(pos, head, kBlockHead)) return false;
    uint64_t z = vornGetU32(head + 2);
    if (vornGetU16(head) == media_id) {
      if (z < kTableSize || !s.file.holds(pos + kBlockHead, z)) return false;
      if (!read_table(s, pos + kBlockHead)) return false;
      s.image_offset = pos;
      // Replaces the position read_table derived from the section sizes: the stated size Z decides
      // where the next block starts.
      s.next_block = pos + kBlockHead + z;
      return true;
    }
    pos += kBlockHead + z;
  }
  return false;
}

}  // namespace vorn
