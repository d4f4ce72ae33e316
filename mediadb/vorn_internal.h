// What the loader, the queries and the item readers share inside the library: the file layer,
// section tables of files and of the image, and the walks over the image's records and blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "vorn3.h"
#include "vorn_codec.h"

namespace vorn {

// Layout constants of the file and the image.
inline constexpr int kSections = 28;  // entries of a section table
inline constexpr uint64_t kHeaderSize = 32;
inline constexpr uint64_t kTableSize = 224;
inline constexpr uint64_t kBlockHead = 6;   // u16 media id, u32 size Z
inline constexpr uint64_t kFixedPart = 46;  // fields 0 to 42 of a media record
inline constexpr uint64_t kNameSlot = 64;
inline constexpr uint64_t kNamesEnd = 1326;  // name slots end here
inline constexpr uint64_t kEntriesStart = 1346;
inline constexpr uint64_t kEntrySize = 2138;
inline constexpr uint64_t kParamEntrySize = 21;
inline constexpr uint32_t kFlagExtraBlock = 0x08;
// Sections kept in the image after section 2, in image order.
inline constexpr int kKeptAfter2[] = {17, 18, 13, 15, 16, 19};
// Sections an image block keeps, in image order.
inline constexpr int kBlockSections[] = {1, 17, 18, 13, 15, 16, 19};

// A read-only regular file, closed when it goes out of scope. Reads are exact and bounded by
// the size fstat gave at open.
class File {
 public:
  File() = default;
  ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  bool open(const char* path);
  void close();
  bool is_open() const { return fd_ >= 0; }
  uint64_t size() const { return size_; }
  // True when [off, off + n) lies in the file.
  bool holds(uint64_t off, uint64_t n) const { return off <= size_ && n <= size_ - off; }
  bool read(uint64_t off, void* buf, uint64_t n) const;

 private:
  int fd_ = -1;
  uint64_t size_ = 0;
};

// A section table: counts and sizes of sections 1 to 28 (index 0 unused).
struct Table {
  uint32_t count[kSections + 1] = {};
  uint32_t size[kSections + 1] = {};
  void parse(const uint8_t* bytes);  // 224 bytes
  uint16_t count16(int n) const { return uint16_t(count[n]); }
};

// An open database file: the main file, the base file, or the main or base file positioned on
// an extra block.
struct Source {
  File file;
  Table table;
  uint64_t image_offset = 0;  // where its header is (0, B, or the block's start)
  uint64_t data_offset = 0;   // where its section 1 starts
  uint64_t next_block = 0;    // where the next extra block starts
  // Offset of section n in the file; sums in 64 bits so it cannot wrap.
  uint64_t section_offset(int n) const;
  // True when section n lies wholly in the file (and, for a block, inside the block's end).
  bool section_fits(int n, uint64_t end) const { return section_offset(n) + table.size[n] <= end; }
};

bool open_main(const char* path, Source& s);
// The base file's path for a main path, or "" when the main file's name is not 12 characters.
std::string base_path(const char* main_path);
// Opens and checks the base file: name, version text and size; `check_header` adds the header test.
bool open_base(const char* main_path, Source& s, bool check_header);
// Checks the 32-byte header at the source's image offset; copies it to `copy` when not null.
bool read_header(const Source& s, uint8_t* copy);
// Finds the extra block of `media_id` among the file's blocks and positions the source on it.
bool seek_block(Source& s, uint16_t media_id);

// Heap bytes from calloc, freed when they go out of scope; no exception can come from them.
class HeapBytes {
 public:
  explicit HeapBytes(uint64_t n)
      : p_(n <= SIZE_MAX - 1 ? static_cast<uint8_t*>(std::calloc(n + 1, 1)) : nullptr) {}
  ~HeapBytes() { std::free(p_); }
  HeapBytes(const HeapBytes&) = delete;
  HeapBytes& operator=(const HeapBytes&) = delete;
  uint8_t* get() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  uint8_t* p_;
};

// ---- The image ----

inline const uint8_t* bytes(const Vorn_Image* image) { return reinterpret_cast<const uint8_t*>(image); }
inline uint8_t* bytes(Vorn_Image* image) { return reinterpret_cast<uint8_t*>(image); }

// Positions inside the image of the sections a table (the image's or a block's) keeps.
struct KeptSections {
  uint64_t pos[kSections + 1] = {};  // of 1, 2 (image only), 17, 18, 13, 15, 16, 19
  uint64_t end = 0;                  // after section 19
};
KeptSections kept_sections(const Table& t, uint64_t start);

// The image's table.
Table image_table(const Vorn_Image* image);

// One packed record of the image.
struct Record {
  uint64_t offset = 0;  // of its P word in the image
  uint32_t stored = 0;  // P
  uint32_t size = 0;    // S
  const uint8_t* fixed = nullptr;
};

// Walks the packed records in order, within section 2's size.
class RecordWalk {
 public:
  explicit RecordWalk(const Vorn_Image* image);
  uint16_t count() const { return count_; }
  // The next record; false at the end or on a record that does not fit.
  bool next(Record& r);

 private:
  const uint8_t* image_;
  uint64_t pos_ = 0, end_ = 0;
  uint16_t count_ = 0, seen_ = 0;
};

// Record n (from 1); false when missing.
bool record_at(const Vorn_Image* image, uint16_t n, Record& r);
// The first visible record with the media id.
bool find_media(const Vorn_Image* image, uint16_t id, Record& r);
// Unpacks a record into `out` (r.size bytes).
bool unpack(const Vorn_Image* image, const Record& r, uint8_t* out);

// Field access on the fixed part by field id; false for ids that are not fields.
bool get_field(const Record& r, unsigned id, uint32_t& value);
bool set_field(Vorn_Image* image, const Record& r, unsigned id, uint32_t value);

// Number of extra blocks in the image, and the image position of the block of a media id.
uint32_t count_blocks(const Vorn_Image* image);
bool find_block(const Vorn_Image* image, uint16_t media_id, uint64_t& block);
// Position of the stored main path.
uint64_t source_path_offset(const Vorn_Image* image);

// Reads of an unpacked record's priority entry, method block, print mode and table set.
struct Unpacked {
  HeapBytes buf;
  uint32_t size;
  explicit Unpacked(uint32_t s) : buf(s), size(s) {}
};
// Offset of the selected priority entry in an unpacked record.
bool selected_entry(const uint8_t* rec, uint32_t size, uint64_t& entry);
bool priority_field(const uint8_t* rec, uint32_t size, uint64_t entry, unsigned id, uint32_t& value);
bool method_block(const uint8_t* rec, uint32_t size, uint64_t entry, uint16_t method, uint64_t& block);
bool print_mode_field(const uint8_t* rec, uint32_t size, uint64_t block, uint16_t resolution, unsigned id,
                      uint32_t& value);
bool table_set_field(const uint8_t* rec, uint32_t size, uint64_t block, uint16_t resolution, unsigned id,
                     uint32_t& value);

// What the mode-dependent reads need: a located record, unpacked, with its selected entry.
// `which` picks print-mode (0) or table-set (1) fields.
bool mode_field(const Vorn_Image* image, uint16_t id, uint16_t method, uint16_t resolution, int which,
                unsigned field, uint32_t& value);

}  // namespace vorn
