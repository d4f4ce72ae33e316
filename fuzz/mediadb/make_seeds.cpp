// Writes the seed corpora of the database fuzz targets with the builder: small databases with
// and without a base file, flagged media and their extra blocks, LZ streams with every token
// kind, RLE streams.
//   mediadb_make_seeds OUTPUT_DIR
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "vorn_codec.h"
#include "vrnbuild.h"

namespace {

using Bytes = std::vector<uint8_t>;

vrnbuild::Media medium(uint16_t id, uint32_t flags) {
  vrnbuild::Media m;
  m.id = id;
  m.flags = flags;
  m.code_b = uint16_t(id * 3);
  m.names[0] = "seed medium " + std::to_string(id);
  m.names[4] = "JA name";
  for (uint32_t p : {2u, 4u}) {
    vrnbuild::PriorityEntry e;
    e.id = p;
    e.method_mask = 1 | 4;
    for (int mi : {0, 2}) {
      vrnbuild::MethodBlock& b = e.blocks[mi];
      b.resolution_mask = 1 | 2;
      for (int r = 0; r < 2; ++r) {
        b.modes[r].resolution = uint16_t(r + 1);
        b.modes[r].reso_item = 1;
        b.modes[r].ed_item = 1;
        b.sets[r] = {uint16_t(r + 1), 0, 1, 1, 1, 1, 7, 8, 1, 1, 1};
      }
      e.section7[mi] = 1;
    }
    m.entries.push_back(e);
  }
  m.item11 = 1;
  return m;
}

void fill(vrnbuild::Body& body, uint8_t seed) {
  body.set_languages({"EN", "FR", "DE", "IT", "JA", "KO", "RU", "ES", "SC"});
  body.set_database_value(seed);
  body.raw[1] = {seed, 1, 2};
  body.params[15].push_back({{1, 2, 3, 4, 5}, seed});
  body.params[16].push_back({{6, 7, 8, 9, 10}, seed});
  for (int s : {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14}) {
    Bytes data(200 + 10 * s);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t((i / 5) * seed + s);
    body.add_item(s, {data, s % 2 == 1, 0});
  }
  // Bytes in a section that is never read leave slack at the end of a block, so one mutation of
  // a section size can move the kept sections without pushing them out of the block.
  body.raw[22] = Bytes(160, 0x22);
}

vrnbuild::Database database(uint8_t seed, bool with_block) {
  vrnbuild::Database db;
  db.header.text8 = "SEEDDB00";
  fill(db.body, seed);
  db.media.push_back(medium(1, 0));
  if (with_block) {
    db.media.push_back(medium(2, 0x08));
    vrnbuild::Block b{2, {}, {}};
    fill(b.body, uint8_t(seed + 1));
    db.blocks.push_back(b);
  }
  db.media.push_back(medium(3, 0x10));
  return db;
}

// A medium that offers every method and resolution, names in every language the system asks
// for, and parameter entry numbers 1 to 3.
vrnbuild::Media full_medium(uint16_t id, uint32_t flags, int entries) {
  static const char* const kCodes[] = {"EN", "FR", "DE", "IT", "JA", "KO", "RU", "ES", "SC"};
  vrnbuild::Media m;
  m.id = id;
  m.flags = flags;
  m.code_a = uint8_t(id);
  m.item11 = 2;
  m.group = id % 3;
  for (int k = 0; k < 9; ++k) m.names[k] = std::string(kCodes[k]) + " name of " + std::to_string(id);
  m.names[7] = std::string(64, 'x');  // a name that fills its slot
  for (int k = 0; k < entries; ++k) {
    vrnbuild::PriorityEntry e;
    e.id = 2u << k;
    e.method_mask = 1 | 2 | 4;
    for (int mi = 0; mi < 3; ++mi) {
      vrnbuild::MethodBlock& b = e.blocks[mi];
      b.resolution_mask = 1 | 2 | 4 | 8;
      for (int r = 0; r < 4; ++r) {
        uint16_t item = uint16_t(1 + (k + mi + r) % 3);
        b.modes[r].resolution = uint16_t(r + 1);
        b.modes[r].reso_item = item;
        b.modes[r].ed_item = item;
        b.modes[r].item10 = item;
        b.sets[r] = {
            uint16_t(r == 0 ? 1 : 16), 0, item, uint16_t(4 - item), item, item, 7, 8, item, item, item};
      }
      e.section7[mi] = uint16_t(1 + mi);
    }
    m.entries.push_back(e);
  }
  return m;
}

// A body with three items per item section and three parameter entries in 15 and 16, its kept
// sections sized by `seed` so that a block's sections lie elsewhere than the file's.
void fill_full(vrnbuild::Body& body, uint8_t seed, const std::vector<std::string>& codes) {
  fill(body, seed);
  body.set_languages(codes);
  body.raw[1] = Bytes(size_t(seed % 7 + 1), seed);
  body.raw[17] = Bytes(size_t(seed % 5), 0x17);
  body.raw[18] = Bytes(size_t(seed % 3 + 2), 0x18);
  for (int s : {15, 16}) {
    for (uint8_t i = 0; i < 2; ++i) body.params[s].push_back({{seed, i, 3u, 4u, 5u}, uint8_t(seed + i)});
  }
  for (int s : {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14}) {
    for (int i = 0; i < 2; ++i) {
      Bytes data(20 + 10 * i, uint8_t(s + i));
      body.add_item(s, {data, i == 0, 0});
    }
  }
}

// Flagged media with blocks of their own languages and entries: two adjacent records of one
// flagged id, a flagged medium with one priority entry, and one with none.
vrnbuild::Database database_with_blocks(uint8_t seed) {
  vrnbuild::Database db;
  db.header.text8 = "SEEDDB01";
  fill_full(db.body, seed, {"EN", "FR", "DE", "IT", "JA", "KO", "RU", "ES", "SC"});
  db.media.push_back(full_medium(1, 0, 1));
  db.media.push_back(full_medium(2, 0x08, 2));
  db.media.push_back(full_medium(2, 0x08, 1));
  db.media.push_back(full_medium(5, 0x08, 1));
  db.media.push_back(full_medium(6, 0x08, 0));
  db.media.push_back(full_medium(3, 0x10, 1));
  const std::vector<std::string> languages[] = {{"FR", "EN", "KO"}, {"SC", "JA", "RU", "ES", "EN"}, {"DE"}};
  uint16_t ids[] = {2, 5, 6};
  for (int i = 0; i < 3; ++i) {
    vrnbuild::Block b{ids[i], {}, {}};
    fill_full(b.body, uint8_t(seed + 3 * i + 1), languages[i]);
    db.blocks.push_back(b);
  }
  return db;
}

// A small file that mutations cover quickly: two media cut after their names, the second
// flagged, and its block with names, parameter entries and slack but no items.
vrnbuild::Database small_database() {
  vrnbuild::Database db;
  db.body.set_languages({"EN", "FR"});
  db.body.params[15].push_back({{1, 2, 3, 4, 5}, 6});
  for (uint16_t id : {1, 2}) {
    vrnbuild::Media m;
    m.id = id;
    m.flags = id == 2 ? 0x08 : 0;
    m.names[0] = "small " + std::to_string(id);
    m.names[1] = "petit";
    m.size = 1326;
    db.media.push_back(m);
  }
  vrnbuild::Block b{2, {}, {}};
  b.body.set_languages({"FR", "EN", "JA"});
  b.body.params[15].push_back({{7, 8, 9, 10, 11}, 12});
  b.body.raw[22] = Bytes(100, 0x22);
  db.blocks.push_back(b);
  return db;
}

void save(const std::string& path, const Bytes& b) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) throw std::runtime_error("cannot write " + path);
  std::fwrite(b.data(), 1, b.size(), f);
  std::fclose(f);
}

// The load target's input: u32 main length, main file, base file.
Bytes load_input(const Bytes& main, const Bytes& base) {
  Bytes b = {uint8_t(main.size()), uint8_t(main.size() >> 8), uint8_t(main.size() >> 16),
             uint8_t(main.size() >> 24)};
  b.insert(b.end(), main.begin(), main.end());
  b.insert(b.end(), base.begin(), base.end());
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: mediadb_make_seeds OUTPUT_DIR\n");
    return 2;
  }
  try {
    std::filesystem::path out = argv[1];
    for (const char* d : {"load", "lz", "rle"}) std::filesystem::create_directories(out / d);

    save(out / "load/main_only", load_input(vrnbuild::write_database(database(3, false)), {}));
    save(out / "load/main_block", load_input(vrnbuild::write_database(database(5, true)), {}));
    vrnbuild::BaseFile base;
    base.db = database(7, true);
    base.db.media.erase(base.db.media.begin());
    save(out / "load/with_base",
         load_input(vrnbuild::write_database(database(9, false)), vrnbuild::write_base(base)));

    // Extra blocks in the main file, and in the base file with merged records: two unflagged
    // base records of one id share a main record, a flagged one brings its block.
    vrnbuild::Database with_blocks = database_with_blocks(11);
    save(out / "load/main_blocks", load_input(vrnbuild::write_database(with_blocks), {}));
    vrnbuild::BaseFile blocks_base;
    blocks_base.db = database_with_blocks(13);
    blocks_base.db.media.insert(blocks_base.db.media.begin(), full_medium(1, 0x10, 1));
    blocks_base.db.media.push_back(full_medium(7, 0, 1));  // not in the main file: dropped
    save(out / "load/base_blocks",
         load_input(vrnbuild::write_database(database_with_blocks(17)), vrnbuild::write_base(blocks_base)));
    save(out / "load/small_block", load_input(vrnbuild::write_database(small_database()), {}));
    // A block that claims a section 2, which the loader refuses: one mutation from a good file.
    vrnbuild::Database section2 = database_with_blocks(19);
    section2.blocks[2].section2 = Bytes(64, 0x22);
    save(out / "load/block_section2", load_input(vrnbuild::write_database(section2), {}));
    vrnbuild::Database small_section2 = small_database();
    small_section2.blocks[0].section2 = Bytes(8, 0);
    save(out / "load/small_block_section2", load_input(vrnbuild::write_database(small_section2), {}));

    Bytes text;
    for (int i = 0; i < 3000; ++i) text.push_back(uint8_t("the quick brown fox "[i % 20] + (i / 700)));
    Bytes runs;
    for (int i = 0; i < 400; ++i) runs.insert(runs.end(), size_t(i % 13 + 1), uint8_t(i * 7));
    int k = 0;
    for (const Bytes& data : {text, runs, Bytes{'a', 'b', 'c', 'a', 'b', 'c'}}) {
      Bytes stream = vrnbuild::lz_encode(data);
      Bytes seed = {uint8_t(data.size()), uint8_t(data.size() >> 8)};
      seed.insert(seed.end(), stream.begin(), stream.end());
      save(out / ("lz/stream" + std::to_string(k)), seed);
      Bytes enc(3 * data.size() + 1);
      enc.resize(vornRleEncode(enc.data(), data.data(), data.size()));
      enc.insert(enc.begin(), uint8_t(data.size() / 8 + 1));
      save(out / ("rle/stream" + std::to_string(k)), enc);
      ++k;
    }
    // "ab" and the end marker's bits with one byte still wanted (3 bytes in all).
    save(out / "lz/marker_one_wanted", Bytes{3, 0, 0x03, 0x00, 'a', 'b', 0x00});
    // Empty runs into an output with no room, which may then be a null pointer.
    save(out / "rle/empty_runs_no_room", Bytes{0, 0xFF, 0x00, 0x41, 0xFF, 0x00, 0x42, 0});
  } catch (const std::exception& e) {
    std::fprintf(stderr, "mediadb_make_seeds: %s\n", e.what());
    return 1;
  }
  return 0;
}
