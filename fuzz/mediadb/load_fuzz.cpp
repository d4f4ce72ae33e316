// Fuzzes the loader, the queries and the item readers on arbitrary database files. Input: u32
// length N of the main file, its N bytes, then the base file's bytes (none: no base file).
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "vorn3.h"
#include "vorn_codec.h"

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

void read_all(Vorn_Image* im, uint16_t id, const Vorn_Mode_Key& key) {
  static const Reader kReaders[] = {vorn3ReadCsc1Data,      vorn3ReadCsc2Data,      vorn3ReadOutGammaData,
                                    vorn3ReadIndexData,     vorn3ReadSection12Item, vorn3ReadEdData,
                                    vorn3ReadSection10Item, vorn3ReadResoParamData};
  for (Reader f : kReaders) {
    uint32_t n = f(im, id, &key, nullptr, 0);
    if (n == 0 || n > (1u << 24)) continue;
    std::vector<uint8_t> out(n);
    f(im, id, &key, out.data(), n);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  size_t main_len = vornGetU32(data);
  data += 4;
  size -= 4;
  if (main_len > size) main_len = size;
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

  Vorn_Header_Info info;
  vorn3GetHeaderInfo(im, &info);
  uint32_t v;
#if ZTX_VORN_UNCALLED_OPERATIONS
  vorn3GetDatabaseValue(im, &v);
  vorn3GetAllPriorities(im, &v);
  uint32_t codes[20];
  vorn3ListGroupCodes(im, codes);
#endif
  uint16_t count = vorn3CountMedia(im);
  for (uint16_t n = 1; n <= count && n <= 64; ++n) {
    uint16_t id;
    if (!vorn3GetMediaId(im, n, &id)) continue;
    char name[64];
    for (const char* code : {"EN", "JA", "SC"}) vorn3GetMediaName(im, id, code, name);
    uint16_t c2[2], vals[6];
    vorn3GetMediaCodes(im, id, c2);
    vorn3GetPriorityMask(im, id, 1, &v);
    vorn3SelectPriority(im, id, v & (0u - v));
    vorn3GetPriorityFlags(im, id, &v);
    vorn3GetPriorityValues(im, id, 2, vals);
    uint16_t methods = vorn3GetMethodMask(im, id);
    for (uint16_t m : {1, 2, 4}) {
      if (!(methods & m)) continue;
      uint16_t res = vorn3GetResolutionMask(im, id, m);
      vorn3ReadSection7Item(im, id, &m, nullptr, 0);
      for (uint16_t r : {1, 2, 4, 8}) {
        if (!(res & r)) continue;
        vorn3GetPrintModeValues(im, id, m, r, vals);
        Vorn_Mode_Key key{m, r, vorn3GetTableSetId(im, id, m, r)};
        vorn3PreprocHint(im, id, &key, &v);
#if ZTX_VORN_UNCALLED_OPERATIONS
        Vorn_Param_Record rec;
        vorn3GetSection15Entry(im, id, &key, &v, &rec);
        vorn3GetSection16Entry(im, id, &key, &v, &rec);
#endif
        read_all(im, id, key);
      }
    }
    vorn3ReadSection11Item(im, id, nullptr, 0);
  }
  vorn3FilterByFlags(im, 0x10, 1);
#if ZTX_VORN_UNCALLED_OPERATIONS
  vorn3FilterByGroupCode(im, 1, 2);
  vorn3FilterByPriority(im, 2);
#endif
  uint32_t n = vorn3ReadInGammaData(im, nullptr, 0);
  if (n > 0 && n < (1u << 24)) {
    std::vector<uint8_t> out(n);
    vorn3ReadInGammaData(im, out.data(), n);
  }
  return 0;
}
