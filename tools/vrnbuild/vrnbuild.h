// Builder of media-information files and base files, from a model built in code (tests) or from
// a readable text description (samples). Writes the file layout the vorn3 loader reads.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vrnbuild {

// ---- LZ encoder of compressed items ----

// How many tokens of each kind an encoding used.
struct LzStats {
  size_t literals = 0;
  size_t short_near = 0;     // two-byte match, offset 1 to 255
  size_t short_far = 0;      // two-byte match, offset 256 to 2303
  size_t long_near = 0;      // match of 3 or more, offset 1 to 255
  size_t long_far = 0;       // match of 3 or more, offset 256 to 8447
  size_t long_extended = 0;  // matches of 9 or more, which carry a length byte
  size_t end_markers = 0;
};

// Encodes `data` as an LZ stream ending with the end marker.
std::vector<uint8_t> lz_encode(const uint8_t* data, size_t n, LzStats* stats = nullptr);
inline std::vector<uint8_t> lz_encode(const std::vector<uint8_t>& data, LzStats* stats = nullptr) {
  return lz_encode(data.data(), data.size(), stats);
}

// ---- The model ----

// An item of an item section; stored compressed when asked.
struct Item {
  std::vector<uint8_t> bytes;
  bool compressed = false;
  uint16_t word = 0;  // the u16 after the decoded length of a compressed item
};

struct ParamEntry {
  uint32_t values[5] = {};
  uint8_t byte = 0;
};

// Sections 1 and 3 to 27 of a file or of an extra block. A section with items or parameter
// entries is written as its 4-byte prefix and them; any other as its raw bytes.
struct Body {
  std::map<int, std::vector<uint8_t>> raw;
  std::map<int, std::vector<Item>> items;
  std::map<int, std::vector<ParamEntry>> params;
  std::map<int, uint32_t> prefix;
  std::map<int, uint32_t> count;  // count word of a raw section (default 1 when not empty)
  std::map<int, std::map<std::string, uint16_t>> labels;  // item names per section, for descriptions

  // Appends an item and answers its number (from 1).
  uint16_t add_item(int section, Item item);
  // Section 19: the prefix and 20 two-character codes, unused ones zero.
  void set_languages(const std::vector<std::string>& codes);
  // Section 13: 12 bytes, `value` at offset 8.
  void set_database_value(uint32_t value);
  // Slot of a language code in section 19, or -1.
  int language_slot(const std::string& code) const;
  // The section's bytes and count as written.
  std::vector<uint8_t> section_bytes(int n) const;
  uint32_t section_count(int n) const;
};

struct PrintMode {
  uint16_t value6 = 0;
  uint16_t resolution = 0;  // field 8: 1 = 300 dpi, 2 = 600 dpi
  uint16_t values[5] = {};  // fields 10 to 18
  uint16_t flags = 0;       // field 20
  uint16_t value22 = 0;
  uint16_t reso_item = 0;  // section 8
  uint16_t ed_item = 0;    // section 9
  uint16_t item10 = 0;     // section 10
  uint32_t preproc_hint = 0;
  uint32_t csc1_hint = 0;
  uint32_t hints[5] = {};  // fields 38 to 54
};

struct TableSet {
  uint16_t id = 0;
  uint16_t value6 = 0;
  uint16_t param15 = 0, param16 = 0;
  uint16_t csc1 = 0, csc2 = 0;
  uint16_t value_a = 0, value_b = 0;
  uint16_t outgamma = 0, index = 0;
  uint16_t item12 = 0;
};

// Method block; modes and sets are indexed by r for resolution code 2^r.
struct MethodBlock {
  uint16_t resolution_mask = 0;
  std::array<PrintMode, 4> modes{};
  std::array<TableSet, 4> sets{};
};

// Priority entry; per-method arrays are indexed 0, 1, 2 for print methods 1, 2, 4.
struct PriorityEntry {
  uint32_t id = 0;
  uint32_t flags = 0;
  uint16_t method_mask = 0;
  uint16_t values[3] = {};
  uint16_t method_value[3] = {};
  uint16_t section7[3] = {};
  std::array<MethodBlock, 3> blocks{};
};

struct Media {
  uint16_t id = 0;
  uint8_t visibility = 0;
  uint8_t code_a = 0;
  uint16_t code_b = 0;
  uint32_t flags = 0;
  uint32_t filter_mask = 0;
  uint16_t category_a = 0, category_b = 0;
  uint16_t value18 = 0, value20 = 0, value22 = 0;
  uint16_t item11 = 0;
  uint32_t group = 0;
  uint16_t value30 = 0;
  std::optional<uint16_t> entry_count;    // field 32; default the number of entries
  std::optional<uint32_t> priority_mask;  // field 34; default the OR of the entry ids
  uint32_t second_mask = 0;               // field 38
  std::optional<uint32_t> selected;       // field 42; default the first entry's id
  std::array<std::string, 20> names;      // name slots, 8-bit text
  std::vector<PriorityEntry> entries;
  std::optional<uint32_t> size;  // record size S: cuts or zero-pads the written record
};

struct Block {
  uint16_t media_id = 0;
  Body body;
  // A block has no section 2; bytes here are written as one anyway, to make a faulty file.
  std::vector<uint8_t> section2;
};

struct Header {
  std::string magic = "vorn";
  std::string format = "3.0";
  std::string version = "1.0";
  std::string text8;
  std::string text2;
  std::string text3;
  uint16_t value = 0;
  uint16_t tail = 0;  // bytes 30 and 31
};

struct Database {
  Header header;
  Body body;
  uint32_t section2_prefix = 0;
  std::vector<Media> media;
  std::vector<Block> blocks;  // written in this order after the sections
};

struct BaseFile {
  std::string version = "2.00";  // the 4-byte text at 39
  uint32_t offset = 128;         // B, where the database starts
  Database db;
};

// ---- Writing ----

std::vector<uint8_t> write_media_record(const Media& m);
std::vector<uint8_t> write_database(const Database& db);
std::vector<uint8_t> write_base(const BaseFile& base);
// "baseZ54A.med" for "QDWZ54AM.VRN"; "" for a name that is not 12 characters.
std::string base_file_name(const std::string& main_name);
void write_file(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

// ---- Descriptions ----

struct Description {
  Database main;
  std::optional<BaseFile> base;
};

// Parses a description; item files are read relative to `dir` and listed in `deps` when given.
// ${NAME} in a statement stands for vars[NAME]. Throws std::runtime_error naming the line of a
// fault.
Description parse_description(const std::string& text, const std::filesystem::path& dir,
                              std::vector<std::filesystem::path>* deps = nullptr,
                              const std::map<std::string, std::string>* vars = nullptr);

// Converts UTF-8 text to the 8-bit code page of a language code (1252 for the Western languages,
// 1251 RU, 932 JA, 949 KO, 936 SC). Throws when the text cannot be converted.
std::string to_code_page(const std::string& utf8, const std::string& language_code);

}  // namespace vrnbuild
