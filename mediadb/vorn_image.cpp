// Walks over a built image: its table, packed records, kept sections, extra blocks and the
// stored path, and the reads of an unpacked record's priority entries and print modes.
#include <cstring>

#include "vorn_internal.h"

namespace vorn {

Table image_table(const Vorn_Image* image) {
  Table t;
  t.parse(bytes(image) + kHeaderSize);
  return t;
}

KeptSections kept_sections(const Table& t, uint64_t start) {
  KeptSections k;
  k.pos[1] = start;
  k.pos[2] = start + t.size[1];
  uint64_t pos = k.pos[2] + t.size[2];
  // Sections that are not kept stay at position 0. With start 256 and sections 1 and 2 of 100 and
  // 50 bytes, section 2 is at 356 and section 17 at 406.
  for (int n : kKeptAfter2) {
    k.pos[n] = pos;
    pos += t.size[n];
  }
  k.end = pos;
  return k;
}

RecordWalk::RecordWalk(const Vorn_Image* image) : image_(bytes(image)) {
  Table t = image_table(image);
  count_ = t.count16(2);
  // The records start 8 bytes into section 2. If the section is shorter, pos_ begins beyond end_;
  // next tests that before subtracting, as the unsigned difference would wrap.
  pos_ = kHeaderSize + kTableSize + t.size[1] + 8;
  end_ = kHeaderSize + kTableSize + t.size[1] + t.size[2];
}

bool RecordWalk::next(Record& r) {
  if (seen_ >= count_ || pos_ > end_ || end_ - pos_ < 8 + kFixedPart) return false;
  uint32_t p = vornGetU32(image_ + pos_);
  if (p < kFixedPart || p > end_ - pos_ - 8) return false;
  r.offset = pos_;
  r.stored = p;
  // The unpacked size, fixed part included. With P = 48, two packed bytes follow the fixed part,
  // so S may be at most 46 + 2 * 85 = 216.
  r.size = vornGetU32(image_ + pos_ + 4);
  r.fixed = image_ + pos_ + 8;
  // The full size must be one the packed bytes can produce, or every unpack would allocate for
  // a record that is not there.
  if (r.size < kFixedPart || r.size - kFixedPart > vornRleMaxDecoded(p - kFixedPart)) return false;
  pos_ += 8 + uint64_t(p);
  ++seen_;
  return true;
}

// Records differ in length, so record n is reached by walking over those before it, and a
// malformed one among them makes the call fail.
bool record_at(const Vorn_Image* image, uint16_t n, Record& r) {
  if (image == nullptr || n < 1) return false;
  RecordWalk walk(image);
  if (n > walk.count()) return false;
  for (uint16_t i = 1; i <= n; ++i) {
    if (!walk.next(r)) return false;
  }
  return true;
}

bool find_media(const Vorn_Image* image, uint16_t id, Record& r) {
  if (image == nullptr) return false;
  RecordWalk walk(image);
  while (walk.next(r)) {
    // A nonzero byte 2 hides a record; it is passed over so that a later one with the same id can
    // answer.
    if (vornGetU16(r.fixed) == id && r.fixed[2] == 0) return true;
  }
  return false;
}

// The first 46 bytes are stored plain and the rest is run-length coded. A decode shorter than S
// still succeeds and leaves the tail of out untouched, which is zero in an Unpacked buffer.
bool unpack(const Vorn_Image*, const Record& r, uint8_t* out) {
  std::memcpy(out, r.fixed, kFixedPart);
  return vornRleDecode(r.fixed + kFixedPart, r.stored - kFixedPart, out + kFixedPart, r.size - kFixedPart,
                       nullptr) != 0;
}

namespace {

// Width of a fixed-part field by id: 1, 2 or 4 bytes, 0 for no field.
int field_width(unsigned id) {
  switch (id) {
    case 2:
    case 3:
      return 1;
    case 0:
    case 4:
    case 14:
    case 16:
    case 18:
    case 20:
    case 22:
    case 24:
    case 30:
    case 32:
      return 2;
    case 6:
    case 10:
    case 26:
    case 34:
    case 38:
    case 42:
      return 4;
    default:
      return 0;
  }
}

}  // namespace

bool get_field(const Record& r, unsigned id, uint32_t& value) {
  switch (field_width(id)) {
    case 1:
      value = r.fixed[id];
      return true;
    case 2:
      value = vornGetU16(r.fixed + id);
      return true;
    case 4:
      value = vornGetU32(r.fixed + id);
      return true;
    default:
      return false;
  }
}

// Writing in place works because the fixed part is stored unpacked, so the record keeps its
// length. Bits above the field's width are dropped; an unknown id writes nothing and answers
// false.
bool set_field(Vorn_Image* image, const Record& r, unsigned id, uint32_t value) {
  uint8_t* p = bytes(image) + r.offset + 8 + id;
  int width = field_width(id);
  for (int i = 0; i < width; ++i) p[i] = uint8_t(value >> (8 * i));
  return width != 0;
}

uint32_t count_blocks(const Vorn_Image* image) {
  RecordWalk walk(image);
  Record r;
  uint32_t blocks = 0;
  uint16_t previous = 0;
  for (uint16_t i = 0; i < walk.count(); ++i) {
    if (!walk.next(r)) return 0;
    uint16_t id = uint16_t(vornGetU16(r.fixed));
    // Neighbouring records with one id share a block: flagged ids 5, 5, 7 count 2, while 5, 7, 5
    // count 3. Hidden records count too, so changing byte 2 does not alter the result.
    if ((vornGetU32(r.fixed + 6) & kFlagExtraBlock) && id != previous) ++blocks;
    previous = id;
  }
  return blocks;
}

namespace {

// Image length of the block at `block`: its head, table and seven kept sections.
uint64_t block_length(const uint8_t* image, uint64_t block) {
  Table t;
  t.parse(image + block + kBlockHead);
  uint64_t length = kBlockHead + kTableSize;
  for (int n : kBlockSections) length += t.size[n];
  return length;
}

uint64_t first_block(const Vorn_Image* image) {
  // Section 19 at its real size, the same the loader copied.
  return kept_sections(image_table(image), kHeaderSize + kTableSize).end;
}

}  // namespace

// Blocks have no index, so the search steps over each by the length its own table gives, starting
// right behind section 19.
bool find_block(const Vorn_Image* image, uint16_t media_id, uint64_t& block) {
  uint32_t blocks = count_blocks(image);
  uint64_t pos = first_block(image);
  for (uint32_t i = 0; i < blocks; ++i) {
    if (vornGetU16(bytes(image) + pos) == media_id) {
      block = pos;
      return true;
    }
    pos += block_length(bytes(image), pos);
  }
  return false;
}

uint64_t source_path_offset(const Vorn_Image* image) {
  uint32_t blocks = count_blocks(image);
  uint64_t pos = first_block(image);
  for (uint32_t i = 0; i < blocks; ++i) pos += block_length(bytes(image), pos);
  return pos;
}

bool selected_entry(const uint8_t* rec, uint32_t size, uint64_t& entry) {
  uint32_t count = vornGetU16(rec + 32);
  // A record without entries has none to select.
  if (count == 0) return false;
  for (uint32_t k = 0; k < count; ++k) {
    uint64_t at = kEntriesStart + kEntrySize * k;
    if (at + kEntrySize > size) return false;
    // A lone entry is taken whatever field 42 holds; otherwise the first entry whose leading u32
    // equals field 42 wins. The test above has shown the whole entry to lie in the record, so the
    // field readers below need no size check of their own.
    if (count < 2 || vornGetU32(rec + at) == vornGetU32(rec + 42)) {
      entry = at;
      return true;
    }
  }
  return false;
}

// Field ids run 4 ahead of the byte offset in the entry: id 12 is read at entry + 8, the word
// method_block tests as its mask.
bool priority_field(const uint8_t* rec, uint32_t, uint64_t entry, unsigned id, uint32_t& value) {
  switch (id) {
    case 4:
    case 8:
      value = vornGetU32(rec + entry + id - 4);
      return true;
    case 12:
    case 14:
    case 16:
    case 18:
    case 20:
    case 22:
    case 32:
    case 34:
    case 44:
    case 46:
      value = vornGetU16(rec + entry + id - 4);
      return true;
    default:
      return false;
  }
}

bool method_block(const uint8_t* rec, uint32_t, uint64_t entry, uint16_t method, uint64_t& block) {
  uint64_t offset;
  switch (method) {
    case 1:
      offset = 64;
      break;
    case 2:
      offset = 754;
      break;
    case 4:
      offset = 1444;
      break;
    default:
      return false;
  }
  // The entry must also offer the method: with a mask of 3, methods 1 and 2 pass and 4 fails here,
  // while 3 itself was refused by the switch.
  if ((vornGetU16(rec + entry + 8) & method) == 0) return false;
  block = entry + offset;
  return true;
}

namespace {

int resolution_index(const uint8_t* rec, uint64_t block, uint16_t resolution) {
  int r;
  switch (resolution) {
    case 1:
      r = 0;
      break;
    case 2:
      r = 1;
      break;
    case 4:
      r = 2;
      break;
    case 8:
      r = 3;
      break;
    default:
      return -1;
  }
  if ((vornGetU16(rec + block + 4) & resolution) == 0) return -1;
  return r;
}

}  // namespace

bool print_mode_field(const uint8_t* rec, uint32_t, uint64_t block, uint16_t resolution, unsigned id,
                      uint32_t& value) {
  int r = resolution_index(rec, block, resolution);
  if (r < 0) return false;
  // Resolutions are 60 bytes apart and ids count from the block's start: resolution 4 has index 2,
  // so id 30 is read at block + 120 + 30 = block + 150.
  const uint8_t* p = rec + block + 60 * r + id;
  if (id >= 6 && id <= 28 && id % 2 == 0) {
    value = vornGetU16(p);
  } else if (id >= 30 && id <= 54 && (id - 30) % 4 == 0) {
    value = vornGetU32(p);
  } else {
    return false;
  }
  return true;
}

bool table_set_field(const uint8_t* rec, uint32_t, uint64_t block, uint16_t resolution, unsigned id,
                     uint32_t& value) {
  int r = resolution_index(rec, block, resolution);
  if (r < 0 || id < 4 || id > 24 || id % 2 != 0) return false;
  // Table sets are 96 bytes apart: resolution 2 has index 1, so id 4 is read at block + 306 + 96 +
  // 4 = block + 406.
  value = vornGetU16(rec + block + 306 + 96 * r + id);
  return true;
}

bool mode_field(const Vorn_Image* image, uint16_t id, uint16_t method, uint16_t resolution, int which,
                unsigned field, uint32_t& value) {
  Record r;
  if (!find_media(image, id, r)) return false;
  Unpacked u(r.size);
  // Each call unpacks the whole record into a buffer that is freed on return. The value is written
  // only when every step succeeds.
  if (!u.buf || !unpack(image, r, u.buf.get())) return false;
  uint64_t entry, block;
  if (!selected_entry(u.buf.get(), u.size, entry)) return false;
  if (!method_block(u.buf.get(), u.size, entry, method, block)) return false;
  return which == 0 ? print_mode_field(u.buf.get(), u.size, block, resolution, field, value)
                    : table_set_field(u.buf.get(), u.size, block, resolution, field, value);
}

}  // namespace vorn
