// Writes the model as a media-information file or base file, little-endian field by field.
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "vrnbuild.h"

namespace vrnbuild {
namespace {

// Stores the low 16 bits of `v`, low byte first; higher bits are dropped. The buffer must already
// reach `at + 1`, as nothing here grows it.
void put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}
// Grows the buffer by four bytes first, since put32 writes only into bytes that exist.
void append32(std::vector<uint8_t>& b, uint32_t v) {
  b.resize(b.size() + 4);
  put32(b, b.size() - 4, v);
}
// A text field: its text, cut to the field, zero-filled behind.
void put_text(std::vector<uint8_t>& b, size_t at, const std::string& s, size_t width) {
  // Writes no zeros itself: the fill behind a short text is there because callers pass freshly
  // zeroed buffers. A text as long as its field gets no terminator.
  std::memcpy(&b[at], s.data(), std::min(width, s.size()));
}

// Fills bytes 6 to 57 of a 60-byte slot. For the first mode, `mode` equals the start of the method
// block, whose resolution mask occupies bytes 4 and 5, just before the first field written here.
void write_print_mode(std::vector<uint8_t>& b, size_t mode, const PrintMode& m) {
  // `mode` is where field id 0 would be.
  put16(b, mode + 6, m.value6);
  put16(b, mode + 8, m.resolution);
  for (int i = 0; i < 5; ++i) put16(b, mode + 10 + 2 * i, m.values[i]);
  put16(b, mode + 20, m.flags);
  put16(b, mode + 22, m.value22);
  put16(b, mode + 24, m.reso_item);
  put16(b, mode + 26, m.ed_item);
  put16(b, mode + 28, m.item10);
  put32(b, mode + 30, m.preproc_hint);
  put32(b, mode + 34, m.csc1_hint);
  for (int i = 0; i < 5; ++i) put32(b, mode + 38 + 4 * i, m.hints[i]);
}

// Fills bytes 4 to 25 of a 96-byte slot; the rest stays zero.
void write_table_set(std::vector<uint8_t>& b, size_t set, const TableSet& t) {
  put16(b, set + 4, t.id);
  put16(b, set + 6, t.value6);
  put16(b, set + 8, t.param15);
  put16(b, set + 10, t.param16);
  put16(b, set + 12, t.csc1);
  put16(b, set + 14, t.csc2);
  put16(b, set + 16, t.value_a);
  put16(b, set + 18, t.value_b);
  put16(b, set + 20, t.outgamma);
  put16(b, set + 22, t.index);
  put16(b, set + 24, t.item12);
}

void write_entry(std::vector<uint8_t>& b, size_t e, const PriorityEntry& p) {
  put32(b, e + 0, p.id);
  put32(b, e + 4, p.flags);
  put16(b, e + 8, p.method_mask);
  for (int i = 0; i < 3; ++i) put16(b, e + 10 + 2 * i, p.values[i]);
  for (int m = 0; m < 3; ++m) {
    put16(b, e + 16 + 12 * m, p.method_value[m]);
    put16(b, e + 18 + 12 * m, p.section7[m]);
    // Each method block takes 690 bytes: table sets start at 306, and four of 96 bytes end at 306
    // + 384 = 690. The third block therefore ends at 64 + 3 * 690 = 2134, inside the 2138 bytes
    // write_media_record allots to an entry.
    size_t block = e + 64 + 690 * m;
    const MethodBlock& mb = p.blocks[m];
    put16(b, block + 4, mb.resolution_mask);
    for (int r = 0; r < 4; ++r) {
      write_print_mode(b, block + 60 * r, mb.modes[r]);
      write_table_set(b, block + 306 + 96 * r, mb.sets[r]);
    }
  }
}

// Section table of a body with section 2 of `section2_size`/`count2`, and the sections behind.
std::vector<uint8_t> write_body(const Body& body, const std::vector<uint8_t>* section2, uint32_t count2) {
  // The table has room for 28 pairs of count and size, but only 27 are filled, so its last 8 bytes
  // stay zero. No offsets are stored: a section's place follows from the sizes before it, so data
  // must be appended in table order.
  std::vector<uint8_t> table(224), data;
  for (int n = 1; n <= 27; ++n) {
    std::vector<uint8_t> s;
    uint32_t count;
    if (n == 2) {
      s = section2 ? *section2 : std::vector<uint8_t>{};
      count = section2 ? count2 : 0;
    } else {
      s = body.section_bytes(n);
      count = body.section_count(n);
    }
    put32(table, 8 * (n - 1), count);
    put32(table, 8 * (n - 1) + 4, uint32_t(s.size()));
    data.insert(data.end(), s.begin(), s.end());
  }
  table.insert(table.end(), data.begin(), data.end());
  return table;
}

}  // namespace

uint16_t Body::add_item(int section, Item item) {
  // The number is taken after the append, so the first item of a section is 1 and not 0.
  auto& list = items[section];
  list.push_back(std::move(item));
  return uint16_t(list.size());
}

void Body::set_languages(const std::vector<std::string>& codes) {
  // 44 bytes are a 4-byte prefix, left zero here, and 20 codes of 2 bytes. Codes past the
  // twentieth are ignored. language_slot accepts only this exact size.
  std::vector<uint8_t> s(44);
  for (size_t k = 0; k < codes.size() && k < 20; ++k) put_text(s, 4 + 2 * k, codes[k], 2);
  raw[19] = s;
}

void Body::set_database_value(uint32_t value) {
  std::vector<uint8_t> s(12);
  put32(s, 8, value);
  raw[13] = s;
}

int Body::language_slot(const std::string& code) const {
  auto it = raw.find(19);
  if (it == raw.end() || it->second.size() != 44) return -1;
  for (int k = 0; k < 20; ++k) {
    std::string c(reinterpret_cast<const char*>(&it->second[4 + 2 * k]), 2);
    // Cuts a one-character code at its zero padding so that it compares equal to the plain string.
    // An unused slot becomes empty and is skipped, so asking for an empty code gives -1. With
    // duplicates the lowest slot wins.
    c = c.substr(0, c.find('\0'));
    if (!c.empty() && c == code) return k;
  }
  return -1;
}

// Looks for items first, then parameter entries, then raw bytes, and uses just the first kind
// found. The `prefix` map applies to the first two kinds; raw bytes must already hold their own
// prefix. An item list that exists but is empty still yields the 4-byte prefix.
std::vector<uint8_t> Body::section_bytes(int n) const {
  std::vector<uint8_t> s;
  auto pre = prefix.find(n);
  if (auto it = items.find(n); it != items.end()) {
    append32(s, pre == prefix.end() ? 0 : pre->second);
    for (const Item& item : it->second) {
      if (!item.compressed) {
        append32(s, uint32_t(item.bytes.size()));
        s.insert(s.end(), item.bytes.begin(), item.bytes.end());
      } else {
        std::vector<uint8_t> stream = lz_encode(item.bytes);
        // The top bit marks a compressed item, and the length counts the 6 bytes of decoded length
        // and word as well as the stream. An item of 100 bytes packed into 40 is written as
        // 0x8000002E (46), then 100, the word and the stream.
        append32(s, 0x80000000u | uint32_t(6 + stream.size()));
        append32(s, uint32_t(item.bytes.size()));
        s.push_back(uint8_t(item.word));
        s.push_back(uint8_t(item.word >> 8));
        s.insert(s.end(), stream.begin(), stream.end());
      }
    }
  } else if (auto pit = params.find(n); pit != params.end()) {
    append32(s, pre == prefix.end() ? 0 : pre->second);
    for (const ParamEntry& e : pit->second) {
      // An entry is packed without padding: five 4-byte values and one byte make 21 bytes.
      for (uint32_t v : e.values) append32(s, v);
      s.push_back(e.byte);
    }
  } else if (auto rit = raw.find(n); rit != raw.end()) {
    s = rit->second;
  }
  return s;
}

uint32_t Body::section_count(int n) const {
  // An explicit count wins even when it disagrees with the contents. After that the order of kinds
  // must match section_bytes, so that count and bytes describe the same data.
  if (auto it = count.find(n); it != count.end()) return it->second;
  if (auto it = items.find(n); it != items.end()) return uint32_t(it->second.size());
  if (auto it = params.find(n); it != params.end()) return uint32_t(it->second.size());
  if (auto it = raw.find(n); it != raw.end()) return it->second.empty() ? 0 : 1;
  return 0;
}

std::vector<uint8_t> write_media_record(const Media& m) {
  // The fixed part is 1346 bytes: 20 names of 64 bytes from offset 46 end at 1326, and the 20
  // bytes after them stay zero. One entry makes 1346 + 2138 = 3484 bytes.
  size_t natural = 1346 + 2138 * m.entries.size();
  std::vector<uint8_t> b(natural);
  put16(b, 0, m.id);
  b[2] = m.visibility;
  b[3] = m.code_a;
  put16(b, 4, m.code_b);
  put32(b, 6, m.flags);
  put32(b, 10, m.filter_mask);
  put16(b, 14, m.category_a);
  put16(b, 16, m.category_b);
  put16(b, 18, m.value18);
  put16(b, 20, m.value20);
  put16(b, 22, m.value22);
  put16(b, 24, m.item11);
  put32(b, 26, m.group);
  put16(b, 30, m.value30);
  // Default for the priority mask: entries with ids 1 and 4 give 5.
  uint32_t all = 0;
  for (const auto& e : m.entries) all |= e.id;
  put16(b, 32, m.entry_count.value_or(uint16_t(m.entries.size())));
  put32(b, 34, m.priority_mask.value_or(all));
  put32(b, 38, m.second_mask);
  put32(b, 42, m.selected.value_or(m.entries.empty() ? 0 : m.entries[0].id));
  for (int k = 0; k < 20; ++k) put_text(b, 46 + 64 * k, m.names[k], 64);
  for (size_t k = 0; k < m.entries.size(); ++k) write_entry(b, 1346 + 2138 * k, m.entries[k]);
  // Must come last, because the writes above rely on the full natural size.
  if (m.size) b.resize(*m.size);
  return b;
}

std::vector<uint8_t> write_database(const Database& db) {
  std::vector<uint8_t> out(32);
  const Header& h = db.header;
  // The text fields lie back to back, from 0 to 27, so a text that fills its field runs straight
  // into the next one.
  put_text(out, 0, h.magic, 9);
  put_text(out, 9, h.format, 3);
  put_text(out, 12, h.version, 3);
  put_text(out, 15, h.text8, 8);
  put_text(out, 23, h.text2, 2);
  put_text(out, 25, h.text3, 3);
  put16(out, 28, h.value);
  put16(out, 30, h.tail);

  std::vector<uint8_t> section2;
  append32(section2, db.section2_prefix);
  for (const Media& m : db.media) {
    std::vector<uint8_t> rec = write_media_record(m);
    // Each record carries its own length, taken after any cut or padding by `size`.
    append32(section2, uint32_t(rec.size()));
    section2.insert(section2.end(), rec.begin(), rec.end());
  }
  std::vector<uint8_t> body = write_body(db.body, &section2, uint32_t(db.media.size()));
  out.insert(out.end(), body.begin(), body.end());
  for (const Block& blk : db.blocks) {
    std::vector<uint8_t> bb = write_body(blk.body, blk.section2.empty() ? nullptr : &blk.section2, 1);
    std::vector<uint8_t> head(6);
    // A block's head is the medium id and the length of what follows, not counting these 6 bytes.
    put16(head, 0, blk.media_id);
    put32(head, 2, uint32_t(bb.size()));
    out.insert(out.end(), head.begin(), head.end());
    out.insert(out.end(), bb.begin(), bb.end());
  }
  return out;
}

std::vector<uint8_t> write_base(const BaseFile& base) {
  // The offset field at 65 is the last one and ends at byte 69, so a smaller buffer could not hold
  // it.
  if (base.offset < 69) throw std::runtime_error("base file offset must leave room for its first 69 bytes");
  std::vector<uint8_t> out(base.offset);
  const char kTitle[] = "media base";
  // Copies the ten letters without the terminating zero.
  std::memcpy(out.data(), kTitle, sizeof kTitle - 1);
  put_text(out, 39, base.version, 4);
  put32(out, 65, base.offset);
  std::vector<uint8_t> db = write_database(base.db);
  out.insert(out.end(), db.begin(), db.end());
  return out;
}

std::string base_file_name(const std::string& main_name) {
  // Only the length is checked, not the extension; it also guarantees that characters 3 to 6
  // exist.
  if (main_name.size() != 12) return {};
  return "base" + main_name.substr(3, 4) + ".med";
}

void write_file(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  // A failed open leaves the stream in a failed state and the write then does nothing, so this one
  // check covers both.
  if (!f) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace vrnbuild
