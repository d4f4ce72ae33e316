// The colour-table item readers: find the item a medium's print mode names, open the database
// file again by the path stored in the image, and copy the item out, LZ-decoding it if needed.
#include <cstring>

#include "vorn_internal.h"

using namespace vorn;

namespace {

// Where an item lies in its file and what it decodes to.
struct Item_Place {
  uint64_t pos;      // of its length word
  uint64_t length;   // stored bytes after the length word
  uint64_t decoded;  // bytes it decodes to
  bool compressed;
};

// Finds item `number` of section `section` of the source; false when it cannot be had.
bool find_item(const Source& s, int section, uint32_t number, Item_Place& item) {
  uint32_t count = s.table.count16(section);
  if (!s.file.is_open() || count == 0 || number == 0 || number > count) return false;
  uint64_t end = s.section_offset(section) + s.table.size[section];
  // The section lies in the file and, for an extra block, inside the block.
  if (!s.file.holds(0, end) || end > s.next_block) return false;
  uint64_t pos = s.section_offset(section) + 4;
  for (uint32_t i = 1; i <= number; ++i) {
    uint8_t word[4];
    if (pos > end || end - pos < 4 || !s.file.read(pos, word, 4)) return false;
    uint32_t w = vornGetU32(word);
    uint64_t length = w & 0x7FFFFFFFu;
    if (i < number) {
      pos += 4 + length;
      continue;
    }
    // The wanted item lies wholly in its section.
    if (end - pos - 4 < length) return false;
    item = {pos, length, length, (w & 0x80000000u) != 0};
    if (item.compressed) {
      // A compressed item holds at least its decoded length and the word after it. A decoded
      // length above the most that matches can make of the stream is taken for a damaged header
      // and refused before anything is allocated for it. Within that bound the stream is not
      // checked here: an end marker zero-fills whatever rest of the claimed length it leaves.
      uint8_t d[4];
      if (length < 6 || !s.file.read(pos + 4, d, 4)) return false;
      item.decoded = vornGetU32(d);
      if (item.decoded > vornLzMaxDecoded(length - 6)) return false;
    }
    return item.decoded <= UINT32_MAX;
  }
  return false;
}

// Copies item `number` of section `section` of the source into `out` (or only sizes it).
uint32_t read_item(const Source& s, int section, uint32_t number, uint8_t* out, uint32_t out_size) {
  Item_Place item;
  if (!find_item(s, section, number, item)) return 0;
  const uint32_t decoded = uint32_t(item.decoded);
  if (out == nullptr) return decoded;
  if (decoded > out_size) return 0;
  if (!item.compressed) return s.file.read(item.pos + 4, out, decoded) ? decoded : 0;
  // The stream is followed by one zero byte, which is all a stream may read past its end.
  uint64_t stream = item.length - 6;
  HeapBytes tmp(stream + 1);
  if (!tmp || !s.file.read(item.pos + 10, tmp.get(), stream)) return 0;
  if (!vornLzDecode(tmp.get(), stream + 1, out, decoded)) return 0;
  return decoded;
}

const char* stored_path(const Vorn_Image* image) {
  return reinterpret_cast<const char*>(bytes(image) + source_path_offset(image));
}

// Opens the file a medium's items come from: its extra block (in the base file when one is
// usable, else in the main file) when it is flagged 0x08, the main file otherwise.
bool open_for_media(const Vorn_Image* image, uint32_t flags, uint16_t id, Source& s) {
  const char* path = stored_path(image);
  if ((flags & kFlagExtraBlock) == 0) return open_main(path, s);
  // The same base file the loader would have used, header test included, so the blocks read
  // here are the ones whose names the image shows.
  if (!open_base(path, s, true) && !open_main(path, s)) return false;
  return seek_block(s, id);
}

enum class From { kTableSet, kPrintMode, kPriority, kRecord };

// The number of the item a medium's field names (0: none); false when the field cannot be read.
bool item_number(const Vorn_Image* image, uint16_t id, uint16_t method, uint16_t resolution, From from,
                 unsigned field, Record& r, uint32_t& number) {
  if (!find_media(image, id, r)) return false;
  switch (from) {
    case From::kTableSet:
      return mode_field(image, id, method, resolution, 1, field, number);
    case From::kPrintMode:
      return mode_field(image, id, method, resolution, 0, field, number);
    case From::kPriority: {
      Unpacked u(r.size);
      uint64_t entry;
      return u.buf && unpack(image, r, u.buf.get()) && selected_entry(u.buf.get(), u.size, entry) &&
             priority_field(u.buf.get(), u.size, entry, field, number);
    }
    case From::kRecord:
      return get_field(r, field, number);
  }
  return false;
}

uint32_t read_media_item_unguarded(const Vorn_Image* image, uint16_t id, uint16_t method, uint16_t resolution,
                                   From from, unsigned field, int section, void* out, uint32_t out_size) {
  Record r;
  uint32_t number = 0;
  if (!item_number(image, id, method, resolution, from, field, r, number) || number == 0) return 0;
  uint32_t flags = 0;
  get_field(r, 6, flags);
  Source s;
  if (!open_for_media(image, flags, id, s)) return 0;
  return read_item(s, section, number, static_cast<uint8_t*>(out), out_size);
}

uint32_t read_media_item(const Vorn_Image* image, uint16_t id, uint16_t method, uint16_t resolution,
                         From from, unsigned field, int section, void* out, uint32_t out_size) {
  try {
    return read_media_item_unguarded(image, id, method, resolution, from, field, section, out, out_size);
  } catch (...) {
    // Only the base file's path can throw (an allocation); the read fails like any other.
    return 0;
  }
}

// The field of the section-7 item for print method 1, 2 or 4; 0 for any other method.
unsigned section7_field(uint16_t method) {
  return method == 1 ? 22 : method == 2 ? 34 : method == 4 ? 46 : 0;
}

uint32_t table_set_item(const Vorn_Image* image, uint16_t id, const Vorn_Mode_Key* key, unsigned field,
                        int section, void* out, uint32_t out_size) {
  if (image == nullptr || key == nullptr) return 0;
  return read_media_item(image, id, key->method, key->resolution, From::kTableSet, field, section, out,
                         out_size);
}

// Where the reader of item section `section` takes its item number for `key`: `field` 0 when it
// takes none for that key (sections 9 and 10 for another table set, section 7 for another
// method). False for a section no reader takes items from, and for section 14, which is always
// item 1.
bool reader_field(uint16_t section, const Vorn_Mode_Key& key, From& from, unsigned& field) {
  static constexpr struct {
    uint16_t section;
    From from;
    unsigned field;
  } kFields[] = {{3, From::kTableSet, 12},  {4, From::kTableSet, 14},   {5, From::kTableSet, 20},
                 {6, From::kTableSet, 22},  {12, From::kTableSet, 24},  {8, From::kPrintMode, 24},
                 {9, From::kPrintMode, 26}, {10, From::kPrintMode, 28}, {11, From::kRecord, 24},
                 {7, From::kPriority, 0}};
  for (const auto& f : kFields) {
    if (f.section != section) continue;
    from = f.from;
    field = section == 7 ? section7_field(key.method) : f.field;
    if ((section == 9 && key.table_set != 1) || (section == 10 && key.table_set != 16)) field = 0;
    return true;
  }
  return false;
}

// The decoded length of the item the reader of `section` takes, 0 when it takes none; false
// when the item it names cannot be had.
bool item_length(const Vorn_Image* image, uint16_t id, const Vorn_Mode_Key* key, uint16_t section,
                 uint32_t& length) {
  Source s;
  uint32_t number = 1;
  if (section == 14) {
    if (!open_main(stored_path(image), s)) return false;
  } else {
    From from;
    unsigned field;
    if (key == nullptr || !reader_field(section, *key, from, field)) return false;
    Record r;
    if (field != 0 && !item_number(image, id, key->method, key->resolution, from, field, r, number))
      return false;
    if (field == 0 || number == 0) {
      length = 0;
      return true;
    }
    uint32_t flags = 0;
    get_field(r, 6, flags);
    if (!open_for_media(image, flags, id, s)) return false;
  }
  Item_Place item;
  if (!find_item(s, section, number, item)) return false;
  length = uint32_t(item.decoded);
  return true;
}

}  // namespace

extern "C" {

uint32_t vorn3ReadCsc1Data(const Vorn_Image* image, uint16_t id, const Vorn_Mode_Key* key, void* out,
                           uint32_t out_size) {
  return table_set_item(image, id, key, 12, 3, out, out_size);
}

uint32_t vorn3ReadCsc2Data(const Vorn_Image* image, uint16_t id, const Vorn_Mode_Key* key, void* out,
                           uint32_t out_size) {
  return table_set_item(image, id, key, 14, 4, out, out_size);
}

uint32_t vorn3ReadOutGammaData(const Vorn_Image* image, uint16_t id, const Vorn_Mode_Key* key, void* out,
                               uint32_t out_size) {
  return table_set_item(image, id, key, 20, 5, out, out_size);
}

uint32_t vorn3ReadIndexData(const Vorn_Image* image, uint16_t id, const Vorn_Mode_Key* key, void* out,
                            uint32_t out_size) {
  return table_set_item(image, id, key, 22, 6, out, out_size);
}

uint32_t vorn3ReadSection12Item(const Vorn_Image* image, uint16_t id, const Vorn_Mode_Key* key, void* out,
                                uint32_t out_size) {
  return table_set_item(image, id, key, 24, 12, out, out_size);
}

uint32_t vorn3ReadEdData(const Vorn_Image* image, uint16_t id, const Vorn_Mode_Key* key, void* out,
                         uint32_t out_size) {
  if (image == nullptr || key == nullptr || key->table_set != 1) return 0;
  return read_media_item(image, id, key->method, key->resolution, From::kPrintMode, 26, 9, out, out_size);
}

uint32_t vorn3ReadSection10Item(const Vorn_Image* image, uint16_t id, const Vorn_Mode_Key* key, void* out,
                                uint32_t out_size) {
  if (image == nullptr || key == nullptr || key->table_set != 16) return 0;
  return read_media_item(image, id, key->method, key->resolution, From::kPrintMode, 28, 10, out, out_size);
}

uint32_t vorn3ReadResoParamData(const Vorn_Image* image, uint16_t id, const Vorn_Mode_Key* key, void* out,
                                uint32_t out_size) {
  if (image == nullptr || key == nullptr) return 0;
  return read_media_item(image, id, key->method, key->resolution, From::kPrintMode, 24, 8, out, out_size);
}

uint32_t vorn3ReadSection7Item(const Vorn_Image* image, uint16_t id, const uint16_t* method, void* out,
                               uint32_t out_size) {
  if (image == nullptr || method == nullptr || section7_field(*method) == 0) return 0;
  return read_media_item(image, id, 0, 0, From::kPriority, section7_field(*method), 7, out, out_size);
}

uint32_t vorn3ReadSection11Item(const Vorn_Image* image, uint16_t id, void* out, uint32_t out_size) {
  if (image == nullptr) return 0;
  return read_media_item(image, id, 0, 0, From::kRecord, 24, 11, out, out_size);
}

uint32_t vorn3ReadInGammaData(const Vorn_Image* image, void* out, uint32_t out_size) {
  if (image == nullptr) return 0;
  Source s;
  if (!open_main(stored_path(image), s)) return 0;
  return read_item(s, 14, 1, static_cast<uint8_t*>(out), out_size);
}

uint16_t vorn3GetItemNumber(const Vorn_Image* image, uint16_t id, const Vorn_Mode_Key* key,
                            uint16_t section) {
  if (image == nullptr) return 0;
  if (section == 14) return 1;
  if (key == nullptr) return 0;
  From from;
  unsigned field;
  Record r;
  uint32_t number = 0;
  if (!reader_field(section, *key, from, field) || field == 0 ||
      !item_number(image, id, key->method, key->resolution, from, field, r, number))
    return 0;
  return uint16_t(number);
}

uint16_t vorn3GetItemLength(const Vorn_Image* image, uint16_t id, const Vorn_Mode_Key* key, uint16_t section,
                            uint32_t* length) {
  if (image == nullptr || length == nullptr) return 0;
  try {
    return item_length(image, id, key, section, *length) ? 1 : 0;
  } catch (...) {
    // Only the base file's path can throw (an allocation); the query fails like a read would.
    return 0;
  }
}

}  // extern "C"
