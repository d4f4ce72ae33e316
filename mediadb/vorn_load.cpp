// vorn3Load: builds the memory image from the main file and its optional base file. Every
// number read from a file is checked against the file before it is used, and every write into
// the caller's buffer against the buffer's size.
#include <cstring>
#include <new>
#include <vector>

#include "vorn_internal.h"

namespace vorn {
namespace {

// The image being written; without a buffer it only counts.
struct Out {
  uint8_t* buf;
  uint64_t cap;
  uint64_t pos = 0;
  bool ok = true;

  uint8_t* reserve(uint64_t n) {
    uint64_t at = pos;
    pos += n;
    if (buf == nullptr) return nullptr;
    if (at > cap || n > cap - at) {
      ok = false;
      return nullptr;
    }
    return buf + at;
  }
  void put(const void* p, uint64_t n) {
    if (uint8_t* d = reserve(n)) std::memcpy(d, p, n);
  }
  void put_u32(uint32_t v) {
    uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    put(b, 4);
  }
};

void set_u32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

// Copies section n of a source (a file's own table or a block's) that must end by `end`.
bool copy_section(const Source& s, int n, uint64_t end, Out& out) {
  uint64_t size = s.table.size[n];
  if (!s.section_fits(n, end)) return false;
  if (size == 0) return true;
  uint8_t* dst = out.reserve(size);
  if (dst == nullptr) return out.buf == nullptr;
  return s.file.read(s.section_offset(n), dst, size);
}

// A media record of section 2 as read into memory.
struct Entry {
  const uint8_t* rec;  // its S bytes
  uint32_t size;       // S
  uint16_t id;
  uint32_t flags;
  const Entry* link = nullptr;  // the base record whose flags and names it shows
};

// Section 2 of a source read whole, and its records.
struct Directory {
  std::vector<uint8_t> bytes;
  std::vector<Entry> entries;
};

bool read_directory(const Source& s, Directory& d) {
  uint16_t count = s.table.count16(2);
  uint64_t size = s.table.size[2];
  if (count == 0 || size < 4 || !s.section_fits(2, s.file.size())) return false;
  d.bytes.resize(size);
  if (!s.file.read(s.section_offset(2), d.bytes.data(), size)) return false;
  d.entries.reserve(count);
  uint64_t pos = 4;
  for (uint16_t i = 0; i < count; ++i) {
    if (size - pos < 4) return false;
    uint64_t s_len = vornGetU32(&d.bytes[pos]);
    // Every record holds at least its fixed part; a shorter one cannot give its id and flags.
    if (s_len < kFixedPart || s_len > size - pos - 4) return false;
    const uint8_t* rec = &d.bytes[pos + 4];
    d.entries.push_back(Entry{rec, uint32_t(s_len), uint16_t(vornGetU16(rec)), vornGetU32(rec + 6)});
    pos += 4 + s_len;
  }
  return true;
}

// Builds the record list of a merged image: the base file's order and flags and names, the
// main file's parameters. Main-only media are dropped. Pairing a base record with a main record
// swaps the two directory entries, so the main directory's slot then describes the base record:
// a later unflagged base record of the same id pairs with that one, not the main record again.
std::vector<Entry> merge(const Directory& main, const Directory& base) {
  std::vector<const Entry*> slots;  // what each main directory entry describes now
  slots.reserve(main.entries.size());
  for (const Entry& m : main.entries) slots.push_back(&m);
  std::vector<Entry> list;
  for (const Entry& b : base.entries) {
    if (b.flags & kFlagExtraBlock) {
      list.push_back(b);
      continue;
    }
    for (const Entry*& slot : slots) {
      if (slot->id == b.id) {
        Entry e = *slot;
        e.link = &b;
        list.push_back(e);
        slot = &b;
        break;
      }
    }
  }
  return list;
}

// Writes section 2 packed and counts the extra blocks its records need.
bool pack_records(const Source& main, const std::vector<Entry>& list, bool merged, Out& out, uint8_t* table,
                  uint32_t& blocks) {
  uint64_t file_form = 4;
  for (const Entry& e : list) file_form += 4 + uint64_t(e.size);
  if (!merged) file_form = main.table.size[2];
  if (file_form > UINT32_MAX) return false;
  uint64_t start = out.pos;
  out.put_u32(uint32_t(file_form));
  uint8_t prefix[4];
  if (!main.file.read(main.section_offset(2), prefix, 4)) return false;
  out.put(prefix, 4);

  std::vector<uint8_t> rec, enc;
  uint16_t previous_id = 0;
  blocks = 0;
  for (const Entry& e : list) {
    if (e.size < kFixedPart) return false;
    rec.assign(e.rec, e.rec + e.size);
    if (e.link) {
      // A kept main record shows its base record's flags and names.
      if (e.size <= 1341) return false;
      std::memcpy(&rec[6], e.link->rec + 6, 4);
      if (e.link->size >= kNamesEnd) {
        std::memcpy(&rec[kFixedPart], e.link->rec + kFixedPart, kNamesEnd - kFixedPart);
      } else {
        std::memset(&rec[kFixedPart], 0, kNamesEnd - kFixedPart);
      }
    }
    enc.resize(3 * (uint64_t(e.size) - kFixedPart) + 1);
    size_t encoded = vornRleEncode(enc.data(), rec.data() + kFixedPart, e.size - kFixedPart);
    uint64_t p = kFixedPart + encoded;
    if (p > UINT32_MAX) return false;
    out.put_u32(uint32_t(p));
    out.put_u32(e.size);
    out.put(rec.data(), kFixedPart);
    out.put(enc.data(), encoded);
    // The same rule as the queries' block walk: flags as stored in the image, and a change of
    // media id from the record just before.
    uint16_t id = uint16_t(vornGetU16(rec.data()));
    if ((vornGetU32(rec.data() + 6) & kFlagExtraBlock) && id != previous_id) ++blocks;
    previous_id = id;
  }
  uint64_t packed = out.pos - start;
  if (packed > UINT32_MAX) return false;
  if (table) {
    // Entry 2: the low 16 bits of its count hold the records, its size the packed bytes.
    uint32_t count = (vornGetU32(table + 8) & 0xFFFF0000u) | uint32_t(list.size() & 0xFFFF);
    set_u32(table + 8, count);
    set_u32(table + 12, uint32_t(packed));
  }
  return true;
}

bool build_image(Source& main, Source* base, Out& out) {
  // The main table, rewritten in place later for section 2.
  uint8_t* table = out.reserve(kTableSize);
  if (table && !main.file.read(kHeaderSize, table, kTableSize)) return false;
  if (!copy_section(main, 1, main.file.size(), out)) return false;

  Directory main_dir, base_dir;
  if (!read_directory(main, main_dir)) return false;
  std::vector<Entry> list;
  if (base) {
    if (!read_directory(*base, base_dir)) return false;
    list = merge(main_dir, base_dir);
  } else {
    list = main_dir.entries;
  }
  if (list.size() > 0xFFFF) return false;
  uint32_t blocks = 0;
  if (!pack_records(main, list, base != nullptr, out, table, blocks) || !out.ok) return false;

  for (int n : kKeptAfter2) {
    if (!copy_section(main, n, main.file.size(), out)) return false;
  }

  Source& src = base ? *base : main;
  for (uint32_t i = 0; i < blocks; ++i) {
    uint64_t at = src.next_block;
    uint8_t head[kBlockHead];
    if (!src.file.read(at, head, kBlockHead)) return false;
    uint64_t z = vornGetU32(head + 2);
    if (z < kTableSize || !src.file.holds(at + kBlockHead, z)) return false;
    uint64_t end = at + kBlockHead + z;
    uint8_t raw[kTableSize];
    if (!src.file.read(at + kBlockHead, raw, kTableSize)) return false;
    src.table.parse(raw);
    // A block has no section 2, and the image keeps none for it; the queries locate the block's
    // sections by its table, so a size there would send them past the block.
    if (src.table.size[2] != 0) return false;
    src.image_offset = at;
    src.data_offset = at + kBlockHead + kTableSize;
    src.next_block = end;
    out.put(head, kBlockHead);
    out.put(raw, kTableSize);
    for (int n : kBlockSections) {
      if (!copy_section(src, n, end, out)) return false;
    }
  }
  return out.ok;
}

uint32_t load(const char* path, Vorn_Image* image, uint32_t image_size) {
  if (path == nullptr) return 0;
  Out out{bytes(image), image ? image_size : 0};
  Source main;
  if (!open_main(path, main)) return 0;
  Source base_source;
  Source* base = open_base(path, base_source, false) ? &base_source : nullptr;

  uint8_t* header = out.reserve(kHeaderSize);
  if (!out.ok) return 0;
  uint8_t header_bytes[kHeaderSize];
  if (!read_header(main, header_bytes)) return 0;
  if (header) std::memcpy(header, header_bytes, kHeaderSize);
  if (base && !read_header(*base, nullptr)) {
    base->file.close();
    base = nullptr;
  }
  if (!build_image(main, base, out)) return 0;
  out.put(path, std::strlen(path));
  const uint8_t zero = 0;
  out.put(&zero, 1);
  if (!out.ok || out.pos > UINT32_MAX) return 0;
  return uint32_t(out.pos);
}

}  // namespace
}  // namespace vorn

extern "C" uint32_t vorn3Load(const char* path, Vorn_Image* image, uint32_t image_size) {
  try {
    return vorn::load(path, image, image_size);
  } catch (...) {
    // Only an allocation can throw here; the load fails like any other.
    return 0;
  }
}
