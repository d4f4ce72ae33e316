// Writes the seed corpus of the job-attribute fuzz target into the folder given: a few records
// as the driver and the first form fill them, each followed by some text.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "jtra_fuzz_input.h"

namespace {

template <typename Record>
bool write_seed(const std::filesystem::path& dir, const char* name, uint8_t flags, const Record& r,
                const std::string& text) {
  std::vector<uint8_t> bytes(jtra_fuzz::kTextAt, 0);
  bytes[0] = flags;
  std::memcpy(bytes.data() + jtra_fuzz::kRecordAt, &r, sizeof r);
  bytes.insert(bytes.end(), text.begin(), text.end());
  std::FILE* f = std::fopen((dir / name).c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::filesystem::path dir = argv[1];
  std::filesystem::create_directories(dir);
  bool ok = true;

  JTRA_Job_Record r{};
  JTRALib_Open(&r);
  std::strcpy(reinterpret_cast<char*>(r.job_name), "plan");
  ok &= write_seed(dir, "default", 1 | (0 << 2), r, "AB caf\xE9");

  // As the driver fills it, with a date in mode 3 and Japanese text.
  r.ext_4011 = 0x12345678, r.ext_4017 = 96, r.info_00f0 = 2, r.box_kind = 3, r.box_count = 1;
  std::strcpy(reinterpret_cast<char*>(r.job_owner), "anna");
  std::strcpy(reinterpret_cast<char*>(r.document_name), "plan");
  r.info_0118_on = 1, r.info_000d = 7, r.attr_2007 = 2, r.attr_2158 = 201, r.attr_2214 = 7;
  r.attr_2042 = 3, r.attr_2343 = 2, r.attr_2217 = 1, r.trailer_mode = 2, r.ext_4014 = 2;
  r.attr_46 = 132, r.ext_401d = 5, r.attr_2029_a = 5, r.attr_2029_b = 254, r.attr_2029_c = 19;
  r.ext_4006[0] = 33, r.ext_4006[4] = 21;
  r.time_mode = 3, r.time_year = 2008, r.time_month = 3, r.time_day = 14, r.time_hour = 9;
  ok &= write_seed(dir, "driver", 1 | (2 << 2), r, "\x93\xFA\x96\x7B");

  // UCS-2 names, Korean text.
  JTRALib_Open(&r);
  r.name_charset = r.doc_charset = JTRA_CHARSET_UCS2;
  const uint8_t ab[4] = {0, 'A', 0, 'B'};
  std::memcpy(r.job_name, ab, 4);
  std::memcpy(r.document_name, ab, 4);
  ok &= write_seed(dir, "ucs2", 1 | (3 << 2), r, "\xB0\xA1");

#if ZTX_JTRA_FIRST_FORM
  JTRA_Job_Record_V1 v1{};
  JTRALib_OpenV1(&v1);
  std::strcpy(reinterpret_cast<char*>(v1.v1_text3), "third");
  v1.v1_trailer_mode = 1, v1.v1_attr_2218 = 6, v1.v1_time_mode = 2, v1.v1_time_year = 2000;
  ok &= write_seed(dir, "first_form", 2 | (4 << 2), v1, "\xD6\xD0");
#endif
  return ok ? 0 : 1;
}
