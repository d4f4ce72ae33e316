// The media queries on a loaded image: visibility and filters, the fixed part of a medium,
// its priority entries and print modes, the header and the names.
#include <cstring>

#include "vorn_internal.h"

using namespace vorn;

namespace {

// One bit per filter, gathered in the byte at offset 2 of a record. A record counts as visible
// only while that whole byte is 0, so filters stack: one hidden by two of them needs both bits
// cleared to show again. The flags and priority filters clear their own bit before judging; the
// group filter only adds its bit.
constexpr uint8_t kHiddenByGroup = 0x01, kHiddenByFlags = 0x02, kHiddenByPriority = 0x04;

// Gives 0 when the field cannot be read, which a caller cannot tell from a stored 0. The ids match
// byte offsets in the record: field 2 is the byte read as fixed[2], and field 6 is the flags word
// the loader reads at offset 6.
uint32_t fixed(const Record& r, unsigned id) {
  uint32_t v = 0;
  get_field(r, id, v);
  return v;
}

// A fixed-part field of the first visible record with the media id; false when there is none.
bool media_field(const Vorn_Image* image, uint16_t id, unsigned field, uint32_t& value) {
  Record r;
  return find_media(image, id, r) && get_field(r, field, value);
}

// Keeps the low 16 bits; 0 stands both for a medium that was not found and for a stored 0.
uint16_t media_field16(const Vorn_Image* image, uint16_t id, unsigned field) {
  uint32_t v = 0;
  return media_field(image, id, field, v) ? uint16_t(v) : 0;
}

// Reads a record's selected priority entry field.
bool selected_priority_field(const Vorn_Image* image, uint16_t id, unsigned field, uint32_t& value) {
  Record r;
  if (!find_media(image, id, r)) return false;
  // The image holds the fixed part as it is but the rest run-length encoded, so priority entries
  // can only be read from an unpacked copy, sized by the record's decoded length.
  Unpacked u(r.size);
  uint64_t entry;
  // The order matters: `entry` has no value until selected_entry succeeds, and the && chain keeps
  // priority_field from running before that.
  return u.buf && unpack(image, r, u.buf.get()) && selected_entry(u.buf.get(), u.size, entry) &&
         priority_field(u.buf.get(), u.size, entry, field, value);
}

// Reads one field of the print mode that the key's method and resolution pick; the 0 passed to
// mode_field asks for the print mode, where 1 asks for the table set. `*out` is written only on
// success, so a caller's default survives a failed query.
uint16_t hint(const Vorn_Image* image, uint16_t id, const Vorn_Mode_Key* key, unsigned field, uint32_t* out) {
  if (image == nullptr || key == nullptr || out == nullptr) return 0;
  uint32_t v;
  if (!mode_field(image, id, key->method, key->resolution, 0, field, v)) return 0;
  *out = v;
  return 1;
}

// Walks every record in order with write access to its fixed part.
template <typename F>
void for_each_record(Vorn_Image* image, F f) {
  // The callback may change fields of the record it is given, but not its length, as the walk
  // steps from record to record through the same image.
  RecordWalk walk(image);
  Record r;
  while (walk.next(r)) f(r);
}

// The section table of a medium's kept sections and where they lie in the image: those of its
// extra block when its flags have 0x08, the image's own otherwise; false when the block is missing.
bool media_sections(const Vorn_Image* image, uint16_t id, uint32_t flags, Table& t, KeptSections& k) {
  uint64_t start;
  if (flags & kFlagExtraBlock) {
    uint64_t block;
    if (!find_block(image, id, block)) return false;
    t.parse(bytes(image) + block + kBlockHead);
    // A block is laid out as head, table, sections, so its first section begins right after the
    // table. The image itself has the same shape with the file header in place of the block head.
    start = block + kBlockHead + kTableSize;
  } else {
    t = image_table(image);
    start = kHeaderSize + kTableSize;
  }
  // Positions follow from adding up section sizes. This works for the image's own table because
  // the loader rewrote the size of section 2 to its packed length.
  k = kept_sections(t, start);
  return true;
}

#if ZTX_VORN_UNCALLED_OPERATIONS  // only the section-entry queries use it
// Looks up a fixed-size entry of a section kept in the image: the medium's table set names the
// entry by number, and the section is taken from the medium's extra block or from the image
// itself. Returns the entry's first word, or 0 on failure, in which case `second` and `rest` are
// left untouched.
uint32_t param_entry(const Vorn_Image* image, uint16_t id, const Vorn_Mode_Key* key, int section,
                     unsigned table_field, uint32_t* second, Vorn_Param_Record* rest) {
  if (image == nullptr || key == nullptr || second == nullptr || rest == nullptr) return 0;
  uint32_t number;
  // Entry numbers start at 1; 0 means the table set names none.
  if (!mode_field(image, id, key->method, key->resolution, 1, table_field, number) || number == 0) return 0;
  Record r;
  uint32_t flags;
  Table t;
  KeptSections k;
  if (!find_media(image, id, r) || !get_field(r, 6, flags) || !media_sections(image, id, flags, t, k))
    return 0;
  if (t.count16(section) == 0 || number > t.count16(section)) return 0;
  // Four bytes come before the entries, so number 1 lies at offset 4 and number 2 at 4 +
  // kParamEntrySize.
  uint64_t at = 4 + kParamEntrySize * (number - 1);
  // The count and the size are separate numbers in the table, so a number within the count can
  // still point past the section's end.
  if (at + kParamEntrySize > t.size[section]) return 0;
  const uint8_t* e = bytes(image) + k.pos[section] + at;
  *second = vornGetU32(e + 4);
  // The three values lie at offsets 8, 12 and 16, which puts the single byte at 20.
  for (int i = 0; i < 3; ++i) rest->values[i] = vornGetU32(e + 8 + 4 * i);
  rest->byte = e[20];
  return vornGetU32(e);
}
#endif

// `dst` must have room for n + 1 bytes: the source field has a fixed width and need not end in a
// zero itself.
void copy_text(char* dst, const uint8_t* src, size_t n) {
  std::memcpy(dst, src, n);
  dst[n] = 0;
}

}  // namespace

extern "C" {

// Counted afresh on each call, so the result follows whatever the filters have hidden or shown
// since.
uint16_t vorn3CountMedia(const Vorn_Image* image) {
  if (image == nullptr) return 0;
  RecordWalk walk(image);
  Record r;
  uint16_t visible = 0;
  while (walk.next(r)) visible += r.fixed[2] == 0;
  return visible;
}

// `n` starts at 1 and counts visible records only, in image order. A filter call can therefore
// change which medium a given `n` names. Records that share a media id are counted separately.
uint16_t vorn3GetMediaId(const Vorn_Image* image, uint16_t n, uint16_t* id) {
  if (image == nullptr || id == nullptr || n < 1) return 0;
  RecordWalk walk(image);
  if (n > walk.count()) return 0;
  Record r;
  uint16_t visible = 0;
  while (walk.next(r)) {
    // The short circuit keeps hidden records from advancing the count: with the first of three
    // records hidden, n = 1 gives the second.
    if (r.fixed[2] == 0 && ++visible == n) {
      *id = uint16_t(vornGetU16(r.fixed));
      return 1;
    }
  }
  return 0;
}

// Type 2 keeps the records whose flags share a bit with `mask`, type 1 those that share none. With
// mask 0x0C and flags 0x04, type 2 keeps the record and type 1 hides it. Another type only undoes
// an earlier call, clearing this filter's bit and field 10, and returns 0.
uint16_t vorn3FilterByFlags(Vorn_Image* image, uint32_t mask, uint16_t type) {
  if (image == nullptr) return 0;
  uint16_t kept = 0;
  for_each_record(image, [&](const Record& r) {
    set_field(image, r, 10, 0);
    set_field(image, r, 2, r.fixed[2] & ~kHiddenByFlags);
    // With this filter's own bit just cleared, what remains was set by another filter. Such a
    // record is neither judged nor counted.
    if (r.fixed[2] != 0) return;
    bool shares = (fixed(r, 6) & mask) != 0;
    if (type != 1 && type != 2) return;
    if (shares == (type == 2)) {
      ++kept;
    } else {
      // Field 10 holds the mask that hid the record; it stays 0 for the kept ones.
      set_field(image, r, 10, mask);
      set_field(image, r, 2, r.fixed[2] | kHiddenByFlags);
    }
  });
  return kept;
}

#if ZTX_VORN_UNCALLED_OPERATIONS
// Keeps the visible records whose priority mask, field 34, shares a bit with `mask`. A mask of 0
// therefore hides each record that was still visible.
uint16_t vorn3FilterByPriority(Vorn_Image* image, uint32_t mask) {
  if (image == nullptr) return 0;
  uint16_t kept = 0;
  for_each_record(image, [&](const Record& r) {
    set_field(image, r, 2, r.fixed[2] & ~kHiddenByPriority);
    if (r.fixed[2] != 0) return;
    if (fixed(r, 34) & mask) {
      // This is the field vorn3SelectPriority writes, so filtering replaces an earlier selection
      // in the kept records. The mask goes in whole, not cut down to the bits the record has.
      set_field(image, r, 42, mask);
      ++kept;
    } else {
      set_field(image, r, 2, r.fixed[2] | kHiddenByPriority);
    }
  });
  return kept;
}

// Type 1 hides the visible records whose group code differs from `value`. Type 2 leaves one
// visible record per media id, so its result is also the number of distinct visible ids. The type
// is checked before the image is touched.
uint16_t vorn3FilterByGroupCode(Vorn_Image* image, uint32_t value, uint16_t type) {
  if (image == nullptr || (type != 1 && type != 2)) return 0;
  RecordWalk walk(image);
  uint16_t kept = 0;
  Record d;
  while (walk.next(d)) {
    if (d.fixed[2] != 0) continue;
    bool matches = fixed(d, 26) == value;
    if (type == 1) {
      if (matches) {
        ++kept;
      } else {
        set_field(image, d, 2, d.fixed[2] | kHiddenByGroup);
      }
      continue;
    }
    // Type 2: of the visible records of one media id, the first with the value stays.
    uint16_t media = uint16_t(vornGetU16(d.fixed));
    // The copy starts just behind `d` and moves on alone, leaving the outer walk in place. Records
    // hidden here are skipped when the outer walk reaches them, as it tests the same byte.
    RecordWalk later = walk;
    Record e;
    bool hide_d = false;
    while (later.next(e)) {
      if (e.fixed[2] != 0 || vornGetU16(e.fixed) != media) continue;
      if (matches) {
        set_field(image, e, 2, e.fixed[2] | kHiddenByGroup);
      } else if (fixed(e, 26) != value) {
        // Neither record has the value, so the earlier one is preferred for now. With codes 5, 6,
        // 7 and value 7, the 5 hides the 6, then meets the 7 and is hidden itself; without the 7,
        // the 5 would stay.
        set_field(image, e, 2, e.fixed[2] | kHiddenByGroup);
      } else {
        hide_d = true;
        break;
      }
    }
    if (hide_d) {
      set_field(image, d, 2, d.fixed[2] | kHiddenByGroup);
    } else {
      ++kept;
    }
  }
  return kept;
}

// Lists the distinct group codes of the visible records in the order they first appear, 20 at the
// most. `codes` may be null to get just the count; otherwise it needs room for 20. A result of 20
// does not tell whether further codes exist.
uint16_t vorn3ListGroupCodes(const Vorn_Image* image, uint32_t* codes) {
  if (image == nullptr) return 0;
  uint32_t seen[20];
  uint16_t n = 0;
  RecordWalk walk(image);
  Record r;
  // Testing `n` first ends the walk once `seen` is full, so the store below stays inside it.
  while (n < 20 && walk.next(r)) {
    if (r.fixed[2] != 0) continue;
    uint32_t code = fixed(r, 26);
    bool known = false;
    for (uint16_t i = 0; i < n && !known; ++i) known = seen[i] == code;
    if (!known) seen[n++] = code;
  }
  if (codes) std::memcpy(codes, seen, n * sizeof(uint32_t));
  return n;
}

uint16_t vorn3GetAllPriorities(const Vorn_Image* image, uint32_t* mask) {
  if (image == nullptr || mask == nullptr) return 0;
  uint32_t all = 0;
  RecordWalk walk(image);
  Record r;
  while (walk.next(r)) {
    if (r.fixed[2] == 0) all |= fixed(r, 34);
  }
  *mask = all;
  // The result is the number of distinct bits: masks 0x1 and 0x5 combine to 0x5 and give 2.
  return uint16_t(__builtin_popcount(all));
}
#endif

uint16_t vorn3GetMediaCodes(const Vorn_Image* image, uint16_t id, uint16_t codes[2]) {
  Record r;
  if (codes == nullptr || !find_media(image, id, r)) return 0;
  codes[0] = uint16_t(fixed(r, 3));
  codes[1] = uint16_t(fixed(r, 4));
  return 1;
}

uint16_t vorn3GetMediaFlags(const Vorn_Image* image, uint16_t id, uint32_t* flags) {
  uint32_t v;
  if (flags == nullptr || !media_field(image, id, 6, v)) return 0;
  *flags = v;
  return 1;
}

uint16_t vorn3GetCategoryFlags(const Vorn_Image* image, uint16_t id, uint16_t selector) {
  if (selector > 1) return 0;
  // A result of 0 means a bad selector, an unknown medium or a stored 0 alike.
  return media_field16(image, id, selector == 0 ? 14 : 16);
}

// Returns field 32, the number of priority entries, and not a success flag. `*mask` is zeroed
// before the selector and the medium are checked, so it reads 0 after those failures.
uint16_t vorn3GetPriorityMask(const Vorn_Image* image, uint16_t id, uint16_t selector, uint32_t* mask) {
  if (image == nullptr || mask == nullptr) return 0;
  *mask = 0;
  if (selector > 1) return 0;
  Record r;
  if (!find_media(image, id, r)) return 0;
  *mask = fixed(r, selector == 1 ? 34 : 38);
  return uint16_t(fixed(r, 32));
}

uint16_t vorn3SelectPriority(Vorn_Image* image, uint16_t id, uint32_t priority) {
  Record r;
  // One shared bit is enough to accept the priority, yet the full value passed in is what gets
  // stored.
  if (!find_media(image, id, r) || (fixed(r, 34) & priority) == 0) return 0;
  set_field(image, r, 42, priority);
  return 1;
}

#if ZTX_VORN_UNCALLED_OPERATIONS
uint16_t vorn3GetMediaValue18(const Vorn_Image* image, uint16_t id, uint16_t selector) {
  if (selector > 1) return 0;
  return media_field16(image, id, selector == 0 ? 18 : 20);
}

uint16_t vorn3GetMediaValue22(const Vorn_Image* image, uint16_t id) { return media_field16(image, id, 22); }

uint32_t vorn3GetGroupCode(const Vorn_Image* image, uint16_t id) {
  uint32_t v = 0;
  return media_field(image, id, 26, v) ? v : 0;
}

uint16_t vorn3GetMediaValue30(const Vorn_Image* image, uint16_t id, uint32_t* value) {
  uint32_t v;
  if (value == nullptr || !media_field(image, id, 30, v)) return 0;
  *value = (*value & 0xFFFF0000u) | v;
  // Only the low half is replaced: 0x12345678 with a stored 0x9A becomes 0x1234009A. The caller's
  // upper 16 bits are kept.
  return 1;
}
#endif

// Finds the entry by its own id, whichever priority is selected, and leaves `values` alone when no
// entry has that id.
uint16_t vorn3GetPriorityValues(const Vorn_Image* image, uint16_t id, uint32_t entry_id, uint16_t values[3]) {
  Record r;
  if (values == nullptr || !find_media(image, id, r)) return 0;
  Unpacked u(r.size);
  if (!u.buf || !unpack(image, r, u.buf.get())) return 0;
  const uint8_t* rec = u.buf.get();
  uint32_t count = vornGetU16(rec + 32);
  for (uint32_t k = 0; k < count; ++k) {
    uint64_t at = kEntriesStart + kEntrySize * k;
    // The count comes from the record itself and may claim more entries than its length holds.
    if (at + kEntrySize > u.size) return 0;
    if (vornGetU32(rec + at) == entry_id) {
      // The three 16-bit values lie at offsets 10, 12 and 14 of the entry.
      for (int i = 0; i < 3; ++i) values[i] = uint16_t(vornGetU16(rec + at + 10 + 2 * i));
      return 1;
    }
  }
  return 0;
}

uint16_t vorn3GetPriorityFlags(const Vorn_Image* image, uint16_t id, uint32_t* flags) {
  uint32_t v;
  if (flags == nullptr || !selected_priority_field(image, id, 8, v)) return 0;
  *flags = v;
  return 1;
}

uint16_t vorn3GetMethodMask(const Vorn_Image* image, uint16_t id) {
  uint32_t v = 0;
  return selected_priority_field(image, id, 12, v) ? uint16_t(v) : 0;
}

uint16_t vorn3GetResolutionMask(const Vorn_Image* image, uint16_t id, uint16_t method) {
  Record r;
  if (!find_media(image, id, r)) return 0;
  Unpacked u(r.size);
  uint64_t entry, block;
  // `block` is found within the selected entry, so the mask returned depends on the medium's
  // selected priority as well as on `method`.
  if (!u.buf || !unpack(image, r, u.buf.get()) || !selected_entry(u.buf.get(), u.size, entry) ||
      !method_block(u.buf.get(), u.size, entry, method, block))
    return 0;
  return uint16_t(vornGetU16(u.buf.get() + block + 4));
}

uint16_t vorn3GetTableSetId(const Vorn_Image* image, uint16_t id, uint16_t method, uint16_t resolution) {
  uint32_t v = 0;
  return mode_field(image, id, method, resolution, 1, 4, v) ? uint16_t(v) : 0;
}

uint16_t vorn3GetPrintModeValues(const Vorn_Image* image, uint16_t id, uint16_t method, uint16_t resolution,
                                 uint16_t values[6]) {
  if (values == nullptr) return 0;
  uint16_t got[6];
  // Reads fields 8, 10, 12, 14, 16 and 18 into a local array first, so that a failure partway
  // leaves the caller's array unchanged.
  for (int i = 0; i < 6; ++i) {
    uint32_t v;
    if (!mode_field(image, id, method, resolution, 0, 8 + 2 * i, v)) return 0;
    got[i] = uint16_t(v);
  }
  std::memcpy(values, got, sizeof got);
  return 1;
}

uint16_t vorn3GetPrintModeFlags(const Vorn_Image* image, uint16_t id, uint16_t method, uint16_t resolution,
                                uint16_t* flags) {
  uint32_t v;
  if (flags == nullptr || !mode_field(image, id, method, resolution, 0, 20, v)) return 0;
  *flags = uint16_t(v);
  return 1;
}

#if ZTX_VORN_UNCALLED_OPERATIONS
uint16_t vorn3GetPrintModeValue22(const Vorn_Image* image, uint16_t id, uint16_t method,
                                  uint16_t resolution) {
  uint32_t v = 0;
  return mode_field(image, id, method, resolution, 0, 22, v) ? uint16_t(v) : 0;
}
#endif

// The hint queries differ only in the field they name; the fields are 32 bits wide and lie four
// apart, from 30 here up to 54.
uint16_t vorn3PreprocHint(const Vorn_Image* image, uint16_t id, const Vorn_Mode_Key* key, uint32_t* out) {
  return hint(image, id, key, 30, out);
}
uint16_t vorn3Csc1Hint(const Vorn_Image* image, uint16_t id, const Vorn_Mode_Key* key, uint32_t* out) {
  return hint(image, id, key, 34, out);
}
#if ZTX_VORN_UNCALLED_OPERATIONS
uint16_t vorn3GetHint38(const Vorn_Image* image, uint16_t id, const Vorn_Mode_Key* key, uint32_t* out) {
  return hint(image, id, key, 38, out);
}
uint16_t vorn3GetHint42(const Vorn_Image* image, uint16_t id, const Vorn_Mode_Key* key, uint32_t* out) {
  return hint(image, id, key, 42, out);
}
uint16_t vorn3GetHint46(const Vorn_Image* image, uint16_t id, const Vorn_Mode_Key* key, uint32_t* out) {
  return hint(image, id, key, 46, out);
}
uint16_t vorn3GetHint50(const Vorn_Image* image, uint16_t id, const Vorn_Mode_Key* key, uint32_t* out) {
  return hint(image, id, key, 50, out);
}
uint16_t vorn3GetHint54(const Vorn_Image* image, uint16_t id, const Vorn_Mode_Key* key, uint32_t* out) {
  return hint(image, id, key, 54, out);
}

uint16_t vorn3GetTableSetValue(const Vorn_Image* image, uint16_t id, uint16_t type,
                               const Vorn_Mode_Key* key) {
  if (key == nullptr || (type != 1 && type != 2)) return 0;
  uint32_t v = 0;
  // Type 1 reads field 16 of the table set and type 2 field 18; 0 also stands for a failed lookup.
  return mode_field(image, id, key->method, key->resolution, 1, type == 1 ? 16 : 18, v) ? uint16_t(v) : 0;
}

uint32_t vorn3GetSection15Entry(const Vorn_Image* image, uint16_t id, const Vorn_Mode_Key* key,
                                uint32_t* second, Vorn_Param_Record* rest) {
  // Field 8 of the table set holds the entry number for section 15, as field 10 does for section
  // 16.
  return param_entry(image, id, key, 15, 8, second, rest);
}

uint32_t vorn3GetSection16Entry(const Vorn_Image* image, uint16_t id, const Vorn_Mode_Key* key,
                                uint32_t* second, Vorn_Param_Record* rest) {
  return param_entry(image, id, key, 16, 10, second, rest);
}
#endif

// The texts lie back to back with fixed widths of 9, 3, 3, 8, 2 and 3 bytes, 28 in all, which is
// where the 16-bit value starts. `h` must hold at least 30 bytes.
static void fill_header_info(const uint8_t* h, Vorn_Header_Info* info) {
  copy_text(info->magic, h, 9);
  copy_text(info->format_version, h + 9, 3);
  copy_text(info->database_version, h + 12, 3);
  copy_text(info->text8, h + 15, 8);
  copy_text(info->text2, h + 23, 2);
  copy_text(info->text3, h + 25, 3);
  info->value = uint16_t(vornGetU16(h + 28));
}

uint16_t vorn3GetHeaderInfo(const Vorn_Image* image, Vorn_Header_Info* info) {
  if (image == nullptr || info == nullptr) return 0;
  std::memset(info, 0, sizeof *info);
  fill_header_info(bytes(image), info);
  return 1;
}

#if ZTX_VORN_UNCALLED_OPERATIONS
// Reads the header straight from a file, without loading an image. `info` is filled before the
// magic is compared, so a result of 0 can still come with the texts of some other file.
uint16_t vorn3ReadHeaderInfo(const char* path, Vorn_Header_Info* info) {
  if (path == nullptr || info == nullptr) return 0;
  File f;
  uint8_t h[kHeaderSize];
  if (!f.open(path) || !f.read(0, h, kHeaderSize)) return 0;
  fill_header_info(h, info);
  // The length test makes the magic end after four letters: a field starting with "vornx" has
  // length 5 and is refused, though its first four bytes match.
  return strnlen(reinterpret_cast<const char*>(h), 9) == 4 && std::memcmp(h, "vorn", 4) == 0;
}

uint16_t vorn3GetDatabaseValue(const Vorn_Image* image, uint32_t* value) {
  if (image == nullptr || value == nullptr) return 0;
  Table t = image_table(image);
  // The section must be exactly 12 bytes, since the value is taken from its last four, at offset
  // 8.
  if (t.count16(13) == 0 || t.size[13] != 12) return 0;
  KeptSections k = kept_sections(t, kHeaderSize + kTableSize);
  *value = vornGetU32(bytes(image) + k.pos[13] + 8);
  return 1;
}
#endif

// Returns the name's length, -1 when the language code is not in the table, and 0 for other
// failures or an empty name. `name` must have room for kNameSlot bytes, and a name that fills its
// slot comes without a closing zero.
int16_t vorn3GetMediaName(const Vorn_Image* image, uint16_t id, const char* code, char* name) {
  if (image == nullptr || code == nullptr || name == nullptr) return 0;
  Record r;
  if (!find_media(image, id, r)) return 0;
  Table t;
  KeptSections k;
  // The codes must come from the same source as the names, so a medium with an extra block uses
  // that block's section 19.
  if (!media_sections(image, id, fixed(r, 6), t, k)) return 0;
  // 44 bytes are the four leading ones and 20 codes of two bytes each.
  if (t.count16(19) == 0 || t.size[19] != 44) return 0;
  const uint8_t* codes = bytes(image) + k.pos[19] + 4;
  // Looking at three characters is enough to tell a code that is too long: "eng" gives 3, which
  // equals no slot's length.
  size_t code_len = strnlen(code, 3);
  int slot = -1;
  for (int k = 0; k < 20 && slot < 0; ++k) {
    const uint8_t* c = codes + 2 * k;
    // A one-letter code is stored with a zero behind it, so "e" matches only such a slot and never
    // the start of "en".
    size_t len = c[0] == 0 ? 0 : c[1] == 0 ? 1 : 2;
    // A slot without a code names no language.
    if (len > 0 && len == code_len && std::memcmp(c, code, len) == 0) slot = k;
  }
  if (slot < 0) return -1;
  Unpacked u(r.size);
  // A record that ends before kNamesEnd lacks part of the name area, and the copy below could then
  // run past the unpacked bytes.
  if (r.size < kNamesEnd || !u.buf || !unpack(image, r, u.buf.get())) return 0;
  std::memcpy(name, u.buf.get() + kFixedPart + kNameSlot * slot, kNameSlot);
  return int16_t(strnlen(name, kNameSlot));
}

}  // extern "C"
