// Fuzzes the loader, and every query and item reader on every medium it loads, on arbitrary
// database files. Input: u32 length N of the main file, its N bytes, then the base file's bytes
// (none: no base file).
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "vorn3.h"
#include "vorn_codec.h"
#include "vorn_internal.h"

namespace {

// A private folder for the files of one input, removed when the process ends. Plain arrays, so
// the exit handler does not outlive what it reads.
char g_dir[32];
char g_main[64];
char g_base[64];

void remove_files() {
  unlink(g_main);
  unlink(g_base);
  rmdir(g_dir);
}

void make_folder() {
  if (g_dir[0]) return;
  std::strcpy(g_dir, "/tmp/vorn3fuzzXXXXXX");
  if (!mkdtemp(g_dir)) abort();
  std::snprintf(g_main, sizeof g_main, "%s/QDWZ54AM.VRN", g_dir);
  std::snprintf(g_base, sizeof g_base, "%s/baseZ54A.med", g_dir);
  std::atexit(remove_files);
}

void put(const char* path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path, "wb");
  if (!f) abort();
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
}

using Reader = uint32_t (*)(const Vorn_Image*, uint16_t, const Vorn_Mode_Key*, void*, uint32_t);

// Bytes of the two files of the input: the readers refuse any item claiming more than 132 times
// their sum, the most that matches could make of its stream.
size_t g_files_size;

// Sizes an item, then reads it into a zero-filled buffer of that size, as every caller does.
template <typename F>
void read_item(F f) {
  uint32_t n = f(nullptr, 0);
  if (uint64_t{n} > 132 * uint64_t{g_files_size}) abort();  // a claim above the bound was sized
  if (n == 0 || n > (1u << 24)) return;
  std::vector<uint8_t> out(n);
  uint32_t got = f(out.data(), n);
  if (got != 0 && got != n) abort();  // a read answers the size it announced or fails
}

void read_all(Vorn_Image* im, uint16_t id, const Vorn_Mode_Key& key) {
  static const struct {
    Reader f;
    uint16_t section;
  } kReaders[] = {{vorn3ReadCsc1Data, 3},       {vorn3ReadCsc2Data, 4},       {vorn3ReadOutGammaData, 5},
                  {vorn3ReadIndexData, 6},      {vorn3ReadSection12Item, 12}, {vorn3ReadEdData, 9},
                  {vorn3ReadSection10Item, 10}, {vorn3ReadResoParamData, 8}};
  for (const auto& r : kReaders) {
    // The error-diffusion and section-10 readers answer only for their own table-set ids.
    Vorn_Mode_Key k = key;
    if (r.f == vorn3ReadEdData) k.table_set = 1;
    if (r.f == vorn3ReadSection10Item) k.table_set = 16;
    // An item that can be read is one the mode names.
    const uint32_t sized = r.f(im, id, &k, nullptr, 0);
    if (sized != 0 && vorn3GetItemNumber(im, id, &k, r.section) == 0) abort();
    // The length query answers what the reader sizes whenever it answers at all, and always for
    // an item the reader sizes.
    uint32_t length = 0;
    const uint16_t known = vorn3GetItemLength(im, id, &k, r.section, &length);
    if ((known == 1 && length != sized) || (sized != 0 && known != 1)) abort();
    read_item([&](void* out, uint32_t size) { return r.f(im, id, &k, out, size); });
  }
}

// The queries find the image's sections through its tables: every section they locate, in the
// image's own part and in each extra block, must lie inside that part, and the path must follow
// the last block. A wrong place is caught here even when reading it would stay in the buffer.
void check_layout(const Vorn_Image* im, uint32_t size) {
  vorn::KeptSections own = vorn::kept_sections(vorn::image_table(im), vorn::kHeaderSize + vorn::kTableSize);
  uint64_t pos = own.end;
  uint32_t blocks = vorn::count_blocks(im);
  for (uint32_t i = 0; i < blocks; ++i) {
    if (pos > size || size - pos < vorn::kBlockHead + vorn::kTableSize) abort();
    vorn::Table t;
    t.parse(vorn::bytes(im) + pos + vorn::kBlockHead);
    uint64_t start = pos + vorn::kBlockHead + vorn::kTableSize, end = start;
    for (int n : vorn::kBlockSections) end += t.size[n];
    if (vorn::kept_sections(t, start).end != end) abort();
    pos = end;
  }
  if (pos != vorn::source_path_offset(im) || pos + std::strlen(g_main) + 1 != size ||
      std::strcmp(reinterpret_cast<const char*>(vorn::bytes(im) + pos), g_main) != 0)
    abort();
}

// Names in every language the system asks for and in codes no table holds.
void ask_names(const Vorn_Image* im, uint16_t id) {
  static const char* const kCodes[] = {"EN", "FR", "DE", "IT", "JA",  "KO", "RU",
                                       "ES", "SC", "XX", "E",  "ENG", ""};
  for (const char* code : kCodes) {
    char name[64];
    int16_t len = vorn3GetMediaName(im, id, code, name);
    if (len < -1 || len > 64) abort();
  }
}

// Every query on one print mode of the medium's selected priority entry.
void ask_mode(Vorn_Image* im, uint16_t id, uint16_t m, uint16_t r) {
  uint16_t vals[6], flags16;
  uint32_t v;
  vorn3GetPrintModeValues(im, id, m, r, vals);
  vorn3GetPrintModeFlags(im, id, m, r, &flags16);
  Vorn_Mode_Key key{m, r, vorn3GetTableSetId(im, id, m, r)};
  vorn3PreprocHint(im, id, &key, &v);
  vorn3Csc1Hint(im, id, &key, &v);
#if ZTX_VORN_UNCALLED_OPERATIONS
  vorn3GetPrintModeValue22(im, id, m, r);
  using Hint = uint16_t (*)(const Vorn_Image*, uint16_t, const Vorn_Mode_Key*, uint32_t*);
  for (Hint h : {vorn3GetHint38, vorn3GetHint42, vorn3GetHint46, vorn3GetHint50, vorn3GetHint54}) {
    h(im, id, &key, &v);
  }
  for (uint16_t type : {1, 2, 3}) vorn3GetTableSetValue(im, id, type, &key);
  Vorn_Param_Record rec;
  vorn3GetSection15Entry(im, id, &key, &v, &rec);
  vorn3GetSection16Entry(im, id, &key, &v, &rec);
#endif
  read_all(im, id, key);
}

// Every query the library answers about one medium, for each of its priority entries.
void ask_medium(Vorn_Image* im, uint16_t id) {
  ask_names(im, id);
  uint16_t c2[2], vals[3];
  uint32_t v, mask = 0;
  vorn3GetMediaCodes(im, id, c2);
  vorn3GetMediaFlags(im, id, &v);
  for (uint16_t sel : {0, 1, 2}) {
    vorn3GetCategoryFlags(im, id, sel);
#if ZTX_VORN_UNCALLED_OPERATIONS
    vorn3GetMediaValue18(im, id, sel);
#endif
  }
#if ZTX_VORN_UNCALLED_OPERATIONS
  vorn3GetMediaValue22(im, id);
  vorn3GetGroupCode(im, id);
  vorn3GetMediaValue30(im, id, &v);
#endif
  vorn3GetPriorityMask(im, id, 0, &v);
  vorn3GetPriorityMask(im, id, 1, &mask);
  read_item([&](void* out, uint32_t size) { return vorn3ReadSection11Item(im, id, out, size); });
  // The selection as loaded (normally the first entry), then the highest priority bit offered.
  uint32_t bits[2] = {0, mask ? 0x80000000u >> __builtin_clz(mask) : 0};
  int n_bits = mask ? 2 : 1;
  for (int b = 0; b < n_bits; ++b) {
    if (bits[b] != 0) vorn3SelectPriority(im, id, bits[b]);
    vorn3GetPriorityValues(im, id, bits[b] ? bits[b] : 2, vals);
    vorn3GetPriorityFlags(im, id, &v);
    uint16_t methods = vorn3GetMethodMask(im, id);
    for (uint16_t m : {1, 2, 4, 8}) {
      uint16_t res = vorn3GetResolutionMask(im, id, m);
      read_item([&](void* out, uint32_t size) { return vorn3ReadSection7Item(im, id, &m, out, size); });
      // The lowest and highest resolution of each method the medium offers under the loaded
      // selection, and the first mode under the other; a mode it lacks only fails, so one of
      // those is enough. Each query unpacks the record, so asking more costs the fuzzer speed.
      if ((methods & m) == 0 || res == 0) continue;
      uint16_t low = uint16_t(res & (0u - res)), high = uint16_t(0x8000u >> (__builtin_clz(res) - 16));
      ask_mode(im, id, m, low);
      if (b > 0) break;
      if (high != low) ask_mode(im, id, m, high);
    }
    if (b == 0) ask_mode(im, id, 8, 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  size_t main_len = vornGetU32(data);
  data += 4;
  size -= 4;
  if (main_len > size) main_len = size;
  g_files_size = size;
  make_folder();
  put(g_main, data, main_len);
  if (size > main_len) {
    put(g_base, data + main_len, size - main_len);
  } else {
    unlink(g_base);
  }

  uint32_t need = vorn3Load(g_main, nullptr, 0);
  if (need == 0 || need > (1u << 26)) return 0;
  std::vector<uint8_t> buf(need, 0);
  Vorn_Image* im = reinterpret_cast<Vorn_Image*>(buf.data());
  if (vorn3Load(g_main, im, need) != need) abort();  // same file, same image

  check_layout(im, need);
  Vorn_Header_Info info;
  vorn3GetHeaderInfo(im, &info);
  uint32_t v;
#if ZTX_VORN_UNCALLED_OPERATIONS
  vorn3GetDatabaseValue(im, &v);
  vorn3GetAllPriorities(im, &v);
  uint32_t codes[20];
  vorn3ListGroupCodes(im, codes);
#endif
  // Every medium the image lists (distinct ids; queries by id answer from the first record).
  uint16_t count = vorn3CountMedia(im);
  std::vector<uint16_t> asked;
  for (uint16_t n = 1; n <= count && asked.size() < 128; ++n) {
    uint16_t id;
    if (!vorn3GetMediaId(im, n, &id)) abort();  // n is within the visible count
    if (std::find(asked.begin(), asked.end(), id) != asked.end()) continue;
    asked.push_back(id);
    ask_medium(im, id);
  }
  // The filters hide records, so queries by id may then answer from a later record.
  vorn3FilterByFlags(im, 0x10, 1);
#if ZTX_VORN_UNCALLED_OPERATIONS
  vorn3FilterByGroupCode(im, 1, 2);
  vorn3FilterByPriority(im, 2);
#endif
  for (uint16_t id : asked) ask_names(im, id);
  uint32_t n = vorn3ReadInGammaData(im, nullptr, 0);
  if (uint64_t{n} > 132 * uint64_t{g_files_size}) abort();
  if (n > 0 && n < (1u << 24)) {
    std::vector<uint8_t> out(n);
    vorn3ReadInGammaData(im, out.data(), n);
  }
  return 0;
}
