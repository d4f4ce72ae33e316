// Database fixtures built in code: every field of every medium holds its own value, so a read
// at a wrong offset shows as a wrong value. Items carry their section and number in their bytes.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "vorn3.h"
#include "vrnbuild.h"

namespace fixture {

using Bytes = std::vector<uint8_t>;

inline const char* const kCodes[] = {"EN", "FR", "DE", "IT", "JA", "KO", "RU", "ES", "SC"};
// Item sections and how many items each fixture section holds.
inline const int kItemSections[] = {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14};
inline constexpr int kItemsPerSection = 3;

// A private folder removed with everything in it at the end of the test.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "vorn3testXXXXXX").string();
    path_ = mkdtemp(tmpl.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Hands out distinct values; 32-bit ones have high bits set so a 16-bit read shows.
struct Counter {
  uint32_t next = 0x0101;
  uint16_t u16() { return uint16_t(next++); }
  uint8_t u8() { return uint8_t(next++ & 0x7F) | 0x80; }
  uint32_t u32() { return 0xA5000000u | next++; }
};

// The bytes of item `number` of `section`: long, repetitive ones compress well.
inline Bytes item_bytes(int section, int number, const std::string& tag = "") {
  std::string s;
  size_t n = 40 + 700 * number + 13 * section;
  while (s.size() < n) s += "sec" + std::to_string(section) + "/item" + std::to_string(number) + tag + ";";
  s.resize(n);
  return Bytes(s.begin(), s.end());
}

// Sections 3 to 12 and 14 with three items each, item 2 compressed; plus sections 1, 13, 15 to 19.
inline void fill_body(vrnbuild::Body& body, Counter& c, const std::string& tag = "") {
  for (int s : kItemSections) {
    body.prefix[s] = c.u32();
    for (int i = 1; i <= kItemsPerSection; ++i) {
      vrnbuild::Item item;
      item.bytes = item_bytes(s, i, tag);
      item.compressed = i == 2;
      item.word = c.u16();
      body.add_item(s, item);
    }
  }
  std::string one = "section one" + tag;
  body.raw[1] = Bytes(one.begin(), one.end());
  body.raw[17] = Bytes{0x17, 0x71, c.u8()};
  body.raw[18] = Bytes{0x18, 0x81, c.u8(), 0x18};
  body.set_database_value(c.u32());
  for (int s : {15, 16}) {
    body.prefix[s] = c.u32();
    for (int i = 0; i < 3; ++i) {
      vrnbuild::ParamEntry e;
      for (auto& v : e.values) v = c.u32();
      e.byte = c.u8();
      body.params[s].push_back(e);
    }
  }
  std::vector<std::string> codes(std::begin(kCodes), std::end(kCodes));
  body.set_languages(codes);
  // Sections that are never read still count in the position of the extra blocks.
  body.raw[22] = Bytes(37, 0x22);
}

inline vrnbuild::Media make_media(uint16_t id, Counter& c, int entries = 2) {
  vrnbuild::Media m;
  m.id = id;
  m.code_a = c.u8();
  m.code_b = c.u16();
  m.flags = c.u32() & ~0x18u;
  m.filter_mask = c.u32();
  m.category_a = c.u16();
  m.category_b = c.u16();
  m.value18 = c.u16();
  m.value20 = c.u16();
  m.value22 = c.u16();
  m.item11 = uint16_t(1 + id % kItemsPerSection);
  m.group = c.u32();
  m.value30 = c.u16();
  m.second_mask = c.u32();
  for (int k = 0; k < 9; ++k) m.names[k] = "m" + std::to_string(id) + " " + kCodes[k];
  for (int k = 0; k < entries; ++k) {
    vrnbuild::PriorityEntry e;
    e.id = k == 0 ? 2 : 4 << (k - 1);
    e.flags = c.u32();
    e.method_mask = 1 | 2 | 4;
    for (auto& v : e.values) v = c.u16();
    for (int mi = 0; mi < 3; ++mi) {
      e.method_value[mi] = c.u16();
      e.section7[mi] = uint16_t(1 + (mi + k) % kItemsPerSection);
      vrnbuild::MethodBlock& b = e.blocks[mi];
      b.resolution_mask = 1 | 2 | 4 | 8;
      for (int r = 0; r < 4; ++r) {
        auto item = [&](int salt) { return uint16_t(1 + (id + k + mi + r + salt) % kItemsPerSection); };
        vrnbuild::PrintMode& p = b.modes[r];
        p.value6 = c.u16();
        p.resolution = c.u16();
        for (auto& v : p.values) v = c.u16();
        p.flags = c.u16();
        p.value22 = c.u16();
        p.reso_item = item(0);
        p.ed_item = item(1);
        p.item10 = item(2);
        p.preproc_hint = c.u32();
        p.csc1_hint = c.u32();
        for (auto& v : p.hints) v = c.u32();
        vrnbuild::TableSet& t = b.sets[r];
        t.id = c.u16();
        t.value6 = c.u16();
        t.param15 = uint16_t(1 + (k + r) % 3);
        t.param16 = uint16_t(1 + (k + r + 1) % 3);
        t.csc1 = item(0);
        t.csc2 = item(1);
        t.value_a = c.u16();
        t.value_b = c.u16();
        t.outgamma = item(2);
        t.index = item(0);
        t.item12 = item(1);
      }
    }
    m.entries.push_back(e);
  }
  m.selected = m.entries.empty() ? 0 : m.entries.back().id;
  return m;
}

// A database of media with the given ids.
inline vrnbuild::Database make_db(const std::vector<uint16_t>& ids, Counter& c) {
  vrnbuild::Database db;
  db.header.version = "1.7";
  db.header.text8 = "ABCDEFGH";
  db.header.text2 = "XY";
  db.header.text3 = "Q12";
  db.header.value = 0x4321;
  db.header.tail = 0x9999;
  db.section2_prefix = c.u32();
  fill_body(db.body, c);
  for (uint16_t id : ids) db.media.push_back(make_media(id, c));
  return db;
}

// An extra block for a flagged medium, with its own languages and sections.
inline vrnbuild::Block make_block(uint16_t id, Counter& c, const std::vector<std::string>& codes,
                                  const std::string& tag) {
  vrnbuild::Block b;
  b.media_id = id;
  fill_body(b.body, c, tag);
  b.body.set_languages(codes);
  return b;
}

inline void write(const std::filesystem::path& p, const Bytes& b) { vrnbuild::write_file(p, b); }

// The two calls of a load; an empty image on failure.
inline Bytes load(const std::filesystem::path& p) {
  uint32_t size = vorn3Load(p.c_str(), nullptr, 0);
  if (size == 0) return {};
  Bytes image(size, 0);
  uint32_t got = vorn3Load(p.c_str(), reinterpret_cast<Vorn_Image*>(image.data()), size);
  if (got != size) return {};
  return image;
}

inline Vorn_Image* img(Bytes& b) { return reinterpret_cast<Vorn_Image*>(b.data()); }

// A test on the loaded database of the media `ids`, written as QDWZ54AM.VRN in a folder of its own.
class LoadedDatabase : public ::testing::Test {
 protected:
  explicit LoadedDatabase(std::vector<uint16_t> ids) : ids_(std::move(ids)) {}
  void SetUp() override {
    db = make_db(ids_, c);
    path = dir / "QDWZ54AM.VRN";
    write(path, vrnbuild::write_database(db));
    image = load(path);
    ASSERT_FALSE(image.empty());
  }
  Vorn_Image* im() { return img(image); }

  TempDir dir;
  Counter c;
  vrnbuild::Database db;
  std::filesystem::path path;
  Bytes image;

 private:
  std::vector<uint16_t> ids_;
};

}  // namespace fixture
