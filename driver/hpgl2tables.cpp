// The printer's colour tables: each of the seven colour-table items of the checked print mode is
// saved to "<stem>.dat" in the temporary folder, the table the colour settings call for is picked
// out of it into "<stem>.tbl", and six of those files are downloaded at the head of the job.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <memory>

#include "hpgl2.h"
#include "hpgl2check.h"
#include "vcx2.h"
#include "win.h"
#include "ztx_build.h"

int write_bytes_to_file(std::FILE* file, const void* data, int length) {
  if (!file || length < 0) return 0;
  return static_cast<int>(std::fwrite(data, static_cast<std::size_t>(length), 1, file));
}

int write_text_to_file(std::FILE* file, const char* text) {
  return text ? write_bytes_to_file(file, text, count_narrow_chars(text)) : 0;
}

File_Bytes read_whole_file(const std::string& path) {
  File_Bytes result;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file || std::fseek(file.get(), 0, SEEK_END) != 0) return result;
  const long size = std::ftell(file.get());
  if (size < 0 || static_cast<unsigned long>(size) > UINT32_MAX || std::fseek(file.get(), 0, SEEK_SET) != 0)
    return result;
  try {
    result.bytes.assign(static_cast<std::size_t>(size), '\0');
  } catch (const std::bad_alloc&) {
    return result;
  }
  if (size > 0 && std::fread(result.bytes.data(), result.bytes.size(), 1, file.get()) != 1) {
    result.bytes.clear();
    return result;
  }
  result.ok = true;
  return result;
}

namespace {

using Reader = uint32_t (*)(const Vorn_Image*, uint16_t, const Vorn_Mode_Key*, void*, uint32_t);

uint32_t read_ingamma(const Vorn_Image* image, uint16_t, const Vorn_Mode_Key*, void* out, uint32_t size) {
  return vorn3ReadInGammaData(image, out, size);
}

struct Table_Item {
  const char* stem;
  Reader read;
  // Of the database's items: tells a mode without the item, or with an empty one, from damage.
  uint16_t section;
};

// In the order of unpacking; bit n of `tables_without_data` stands for table n.
constexpr Table_Item kTables[7] = {
    {"csc1", vorn3ReadCsc1Data, 3},   {"ingamma", read_ingamma, 14},
    {"csc2", vorn3ReadCsc2Data, 4},   {"outgamma", vorn3ReadOutGammaData, 5},
    {"ed", vorn3ReadEdData, 9},       {"resoparam", vorn3ReadResoParamData, 8},
    {"index", vorn3ReadIndexData, 6},
};

// ColorMatch rows: Perceptual, Colorimetric, Saturation, None, with their matching codes.
constexpr int32_t kColorMatchingCodes[4] = {1, 3, 2, 0};

const char* csc1_table_name(const HPGL2_Job_Settings& job, bool colour) {
  if (!colour) return job.selected_mono != 0 ? "h_mono" : "h_black";
  if (job.selected_color != 0) {
    static constexpr const char* kProfiles[6] = {"h_cad", "h_cad2", "h_cad3", "h_cad4", "h_cad5", "h_cad6"};
    return job.profile >= 1 && job.profile <= 5 ? kProfiles[job.profile] : kProfiles[0];
  }
  // An out-of-range ColorMatch falls back to its default row, Colorimetric.
  const int32_t row = job.color_match >= 0 && job.color_match < 4 ? job.color_match : 1;
  switch (kColorMatchingCodes[row]) {
    case 1:
      return "h_srgb_per";
    case 3:
      return "h_srgb_col";
    case 2:
      return "h_srgb_sat";
    default:
      return "h_through";
  }
}

}  // namespace

// The table of item `stem` that the job's colour settings pick.
const char* color_table_name(const char* stem) {
  const HPGL2_Job_Settings& job = g_job_settings;
  const std::string s = stem;
  const bool colour = job.table_color_output == 1;
  const bool eco = job.print_eco != 0;
  const bool cad = job.selected_color != 0;
  const bool mono = job.selected_mono != 0;
  if (s == "csc1") return csc1_table_name(job, colour);
  if (s == "ingamma") return "x_08";
  if (s == "csc2") return colour ? (cad ? "x_cad" : "x_std") : (mono ? "x_mono" : "x_black");
  if (s == "outgamma") {
    if (colour && cad) return eco ? "x_cad_eprn" : "x_cad";
    if (!colour && !mono) return eco ? "x_black_eprn" : "x_black";
    return eco ? "x_std_eprn" : "x_std";
  }
  if (s == "resoparam") return "x_std";
  return eco ? "x_std_eprn" : "x_std";  // ed, index
}

namespace {

// A file that could not be written whole is removed: a later step sees no file rather than a
// truncated one.
// Writes the file whole or removes it; answers 0, or the errno of the failure.
int write_file(const std::string& path, const void* data, uint32_t size) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return errno;
  const bool written = write_bytes_to_file(file, data, static_cast<int>(size)) == 1;
  int error = written ? 0 : errno;
  if (std::fclose(file) != 0 && written) error = errno;
  if (!written || error) {
    std::remove(path.c_str());
    return error ? error : EIO;
  }
  return 0;
}

// Removes what an earlier job left at `path`, so that no job reads a table it did not write
// itself; false when something is still there.
bool remove_left_over(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove(path, ec);
  return !std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

enum class Saved { kWritten, kNoItem, kFailed };

// Saves the item to "<stem>.dat". A print mode that names no item, or names an empty one, writes
// nothing; an item that is named but cannot be had whole (a damaged length, a bad compressed
// stream, no memory for it) is a failure.
Saved save_item(const Table_Item& item, const Vorn_Image* image, const Vorn_Mode_Key& key,
                const std::string& dat, const std::string& tbl) {
  const uint16_t id = static_cast<uint16_t>(g_job_settings.vorn_id);
  const uint32_t size = item.read(image, id, &key, nullptr, 0);
  if (size == 0) {
    uint32_t length = 0;
    const bool nothing = vorn3GetItemLength(image, id, &key, item.section, &length) == 1 && length == 0;
    return nothing ? Saved::kNoItem : Saved::kFailed;
  }
  if (size > INT_MAX) return Saved::kFailed;
  std::unique_ptr<uint8_t, decltype(&std::free)> bytes(static_cast<uint8_t*>(std::calloc(size, 1)),
                                                       &std::free);
  if (!bytes) return Saved::kFailed;
  const uint32_t got = item.read(image, id, &key, bytes.get(), size);
  if (got == 0 || got > size) return Saved::kFailed;
  // A .dat that cannot be created is passed over: the table is then not picked, and its download
  // says why.
  if (const int error = write_file(dat, bytes.get(), got)) g_job_settings.unwritten_tables[tbl] = error;
  return Saved::kWritten;
}

}  // namespace

int unpack_color_tables(const Vorn_Image* image, const Vorn_Mode_Key& key) {
  HPGL2_Job_Settings& job = g_job_settings;
  job.tables_without_data = 0;
  job.unwritten_tables.clear();
  if (!refresh_temp_dir()) {
    show_error_box(driver_error_text(job_model_name()), ztx::build().warning_caption);
    return 0;
  }
  const std::string folder = win::utf16_to_utf8(job.temp_dir);
  for (std::size_t n = 0; n < std::size(kTables); ++n) {
    const Table_Item& item = kTables[n];
    const std::string dat = folder + item.stem + ".dat";
    const std::string tbl = folder + item.stem + ".tbl";
    // Either file may be an earlier job's, of another medium or mode; a job that picked or
    // downloaded it would print with the wrong tables and no word said.
    const Saved saved = remove_left_over(dat) && remove_left_over(tbl) ? save_item(item, image, key, dat, tbl)
                                                                       : Saved::kFailed;
    if (saved == Saved::kFailed) {
      show_error_box(driver_error_text(job_model_name()), ztx::build().warning_caption);
      return 0;
    }
    // The mode has no such table (none named, as for error diffusion outside table set 1, or an
    // empty one): the download passes over it rather than report it missing.
    if (saved == Saved::kNoItem) job.tables_without_data |= 1u << n;
    const char* name = color_table_name(item.stem);

    const std::u16string wide_dat = job.temp_dir + win::utf8_to_utf16(std::string(item.stem) + ".dat");
    if (!HPGL2_Driver::file_exists(wide_dat.c_str())) continue;
    File_Bytes file = read_whole_file(dat);
    if (!file.ok) continue;

    vcx2_buffer container{static_cast<uint32_t>(file.bytes.size()),
                          reinterpret_cast<uint8_t*>(file.bytes.data())};
    vcx2_buffer table{0, nullptr};
    if (vcx2_extract_table(&container, &table, name) != 1) {
      show_error_box(driver_error_text(job_model_name()), ztx::build().warning_caption);
      return 0;
    }
    if (table.size == 0) job.tables_without_data |= 1u << n;  // a table of length 0 is none either
    if (table.size == 0 || table.size > INT_MAX) continue;
    std::unique_ptr<uint8_t, decltype(&std::free)> out(static_cast<uint8_t*>(std::calloc(table.size, 1)),
                                                       &std::free);
    if (!out) continue;
    table.bytes = out.get();
    if (vcx2_extract_table(&container, &table, name) == 1)
      if (const int error = write_file(tbl, out.get(), table.size)) job.unwritten_tables[tbl] = error;
  }
  return 1;
}

int HPGL2_Driver::download_color_tables(std::FILE* spool) {
  // ingamma, csc2, outgamma, resoparam, ed, index: the printer's order, not the unpacking's.
  static constexpr std::size_t kDownloadOrder[6] = {1, 2, 3, 5, 4, 6};
  // Nothing would reach the job, and after a failed check there is no folder to read from.
  if (output_suppressed) return 0;
  write_command("%c%s", 27, "%0A");
  for (const std::size_t n : kDownloadOrder) {
    if (g_job_settings.tables_without_data & (1u << n)) continue;
    const std::string path = g_job_settings.temp_dir_narrow + kTables[n].stem + ".tbl";
    if (send_table_file(spool, path.c_str()) == -1) return 0;
  }
  return 1;
}

int HPGL2_Driver::send_table_file(std::FILE*, const char* path) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path, "rb"), &std::fclose);
  if (!file) {
    const int error = errno;
    const auto unwritten = g_job_settings.unwritten_tables.find(path);
    const bool never_made = error == ENOENT && unwritten != g_job_settings.unwritten_tables.end();
    win::report_file_error("open", path, never_made ? unwritten->second : error);
    return -1;
  }
  if (std::fseek(file.get(), 0, SEEK_END) != 0) return 0;
  const long size = std::ftell(file.get());
  if (size < 0 || std::fseek(file.get(), 0, SEEK_SET) != 0) return 0;
  // The count of the data escape is a 32-bit number that covers the 18 zero bytes as well.
  if (size > INT_MAX - 18) return -1;
  std::unique_ptr<char, decltype(&std::free)> buffer(static_cast<char*>(std::malloc(size > 0 ? size : 1)),
                                                     &std::free);
  if (!buffer) return -1;
  // An empty file, or one that cannot be read whole, sends nothing.
  if (size == 0 || std::fread(buffer.get(), static_cast<std::size_t>(size), 1, file.get()) != 1) return 0;
  static constexpr char kZeros[18] = {};
  write_command("%c*v%dW", 27, static_cast<int>(size) + 18);
  write_job_bytes(kZeros, sizeof kZeros);
  write_job_bytes(buffer.get(), static_cast<int>(size));
  return 0;
}
