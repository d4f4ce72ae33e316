// The settings check at the start of every picture: the user's medium, colour mode and print
// mode are checked against the media-information database before anything is written, and the
// print mode of the job is settled. The colour tables are unpacked afterwards (hpgl2tables.cpp).
#include "hpgl2check.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "driverdir.h"
#include "hpgl2.h"
#include "resource.h"
#include "settings_rules.h"
#include "win.h"
#include "ztx_build.h"

Print_Quality_Row g_print_quality_sets[2][3];
Print_Quality_Row g_quality_line_table[3];

const char16_t kMediaNotSpecifiedText[] =
    u"Media Type is not specified. Open Custom Properties and specify the Media type.";
const char16_t kIllegalSelectionText[] =
    u"Printing cannot be performed on the specified paper with the current selections for resolution and the "
    u"number of colors. Change the resolution or the number of colors. ";
const char16_t kIllegalSettingCaption[] = u"Illegal print setting";

// A null model gives the same text with nothing in the place of the name.
std::u16string driver_error_text(const char16_t* model) {
  std::u16string text =
      u"A printer driver error has occurred. Perform the print job again. If the error occurs again, "
      u"uninstall the "
      u"Vastaline Printer Driver for ";
  text += model ? model : u"";
  text += u", then install the printer driver again.";
  return text;
}

void show_error_box(const std::u16string& text, const char16_t* caption) {
  win::MessageBoxW(nullptr, text.c_str(), caption, win::MB_ICONERROR);
}

// A Device_ID without a model has empty names; the check refuses it before they are used.
const char16_t* job_model_name() {
  const int32_t id = g_job_settings.device_id;
  return id >= 0 && id < 4 ? kModelNameTable[id] : u"";
}

const char16_t* job_media_file_name() {
  const int32_t id = g_job_settings.device_id;
  return id >= 0 && id < 4 ? kMediaInfoFileTable[id] : u"";
}

bool refresh_temp_dir() {
  char16_t buffer[2048];
  const uint32_t n = win::GetTempPathW(2048, buffer);
  // GetTempPathW answers the length without the terminator, or the size it needs when the buffer
  // is too small. A count of 2048 or more therefore means the buffer holds no path. On failure the
  // job keeps its former temp_dir.
  if (n == 0 || n >= 2048) return false;
  g_job_settings.temp_dir.assign(buffer, n);
  return true;
}

namespace {

// The brightness row and pale-colour flag of the active colour mode.
void choose_brightness(int32_t color_output) {
  // create_color_objects reads both results later: brightness_index picks one of five values from
  // -10 to 10, and strong_active passes -15 instead of 0 to the colour preprocessing object.
  // Monochrome output has no pale variant, so its flag is cleared here rather than left from an
  // earlier picture.
  HPGL2_Job_Settings& job = g_job_settings;
  if (color_output > 0) {
    const bool cad = job.selected_color != 0;
    job.brightness_index = cad ? job.bright_cad : job.bright_color;
    job.strong_active = cad ? job.strong_cad : job.strong_color;
  } else {
    job.brightness_index = job.selected_mono != 0 ? job.bright_mono : job.bright_bkink;
    job.strong_active = 0;
  }
}

using Image_Block = std::unique_ptr<void, decltype(&std::free)>;

// The database in two calls; an empty block when the file gives no image.
Image_Block load_image(const std::string& path) {
  Image_Block image(nullptr, &std::free);
  // The call without a buffer answers the size, the second one fills the block. A failure of
  // either, or of the allocation, leaves the block empty, so callers need only test the pointer.
  const uint32_t size = vorn3Load(path.c_str(), nullptr, 0);
  if (size == 0) return image;
  image.reset(std::calloc(size, 1));
  if (image && vorn3Load(path.c_str(), static_cast<Vorn_Image*>(image.get()), size) == 0) image.reset();
  return image;
}

}  // namespace

// Answers 0 after a message box when a check fails, otherwise the result of unpack_color_tables.
// Only a missing driver directory throws. The filter and priority choice act on this call's copy
// of the database; create_color_objects loads the file again and repeats both, so a change to
// either belongs in both places.
int HPGL2_Driver::prepare_color_tables() {
  HPGL2_Job_Settings& job = g_job_settings;
  job.resolution = resolution_x;
  read_color_mode();
  choose_brightness(color_output);

  const char16_t* warning = ztx::build().warning_caption;
  if (!settings_rules::model_known(job.device_id)) {
    show_error_box(settings_rules::unknown_model_text(job.device_id), warning);
    return 0;
  }
  const char16_t* model = job_model_name();
  const std::u16string m1 = not_installed_text(model);

  std::string narrow_dir;
  std::u16string wide_dir;
  if (!find_driver_directory(narrow_dir, wide_dir)) {
    show_error_box(m1, warning);
    throw HT_Severe_Error(GetResourceDllHandle(), 102, "HPGL2_Driver::begin_picture", "", kHpgl2Revision);
  }
  const std::u16string wide_path = wide_dir + job_media_file_name();
  if (!file_exists(wide_path.c_str())) {
    show_error_box(m1, warning);
    return 0;
  }
  // The file system takes the path in its own form, whatever the build's code page.
  job.media_file_path = win::utf16_to_utf8(wide_path);
  const std::u16string m2 = driver_error_text(model);

  Image_Block block = load_image(job.media_file_path);
  Vorn_Image* image = static_cast<Vorn_Image*>(block.get());
  Vorn_Header_Info header{};
  // The order matters: the header is compared only once an image exists and the call has filled
  // it. The version must be exactly "3.0".
  if (!image || !vorn3GetHeaderInfo(image, &header) || std::strcmp(header.format_version, "3.0") != 0) {
    show_error_box(m1, warning);
    return 0;
  }
  job.db_header_value = header.value;

  const uint16_t id = static_cast<uint16_t>(job.vorn_id);
  uint16_t codes[2] = {};
  uint32_t media_flags = 0;
  // A medium flagged 0x10 is refused with the same message as one the database does not know.
  if (!vorn3GetMediaCodes(image, id, codes) || !vorn3GetMediaFlags(image, id, &media_flags) ||
      (media_flags & 0x10) != 0) {
    show_error_box(kMediaNotSpecifiedText, kIllegalSettingCaption);
    return 0;
  }
  vorn3FilterByFlags(image, 0x10, 1);

  uint32_t priority_mask = 0;
  if (vorn3GetPriorityMask(image, id, 1, &priority_mask) == 0) {
    show_error_box(m2, warning);
    return 0;
  }
  bool selected = true;
  // Bit 2 takes precedence: a mode of 6 selects priority 2, and 4 is not tried. With neither bit
  // set no selection is made and the check goes on.
  if (job.vorn_opt_mode & 2)
    selected = vorn3SelectPriority(image, id, 2) != 0;
  else if (job.vorn_opt_mode & 4)
    selected = vorn3SelectPriority(image, id, 4) != 0;
  if (!selected) {
    show_error_box(m2, warning);
    return 0;
  }

  // Both tables are global and build_print_mode_table writes only the rows that match, so rows of
  // the previous picture would otherwise survive into this one.
  std::memset(g_print_quality_sets, 0, sizeof g_print_quality_sets);
  std::memset(g_quality_line_table, 0, sizeof g_quality_line_table);
  uint32_t priority_flags = 0;
  if (build_print_mode_table(image) != 1 || !vorn3GetPriorityFlags(image, id, &priority_flags)) {
    show_error_box(m2, warning);
    return 0;
  }

  const Print_Quality_Row* set = g_print_quality_sets[(priority_flags & 0x100) ? 1 : 0];
  int lines = 0;
  // Packing keeps the order of methods 4, 2, 1. A set with methods 4, 0, 1 becomes 4, 1 and one
  // empty row.
  for (int row = 0; row < 3; ++row)
    if (set[row].method != 0) g_quality_line_table[lines++] = set[row];
  if (lines == 0) {
    show_error_box(kIllegalSelectionText, kIllegalSettingCaption);
    return 0;
  }

  const int16_t wanted = job.resolution == 300 ? 1 : 2;
  const Print_Quality_Row* found = nullptr;
  // Unused rows hold res 0 while wanted is 1 or 2, so an empty row cannot match even when the
  // job's print method is 0.
  for (const Print_Quality_Row& line : g_quality_line_table)
    if (line.method == job.vorn_print_method && line.res == wanted) {
      found = &line;
      break;
    }
  if (!found) {
    show_error_box(kIllegalSelectionText, kIllegalSettingCaption);
    return 0;
  }
  // The settled method and resolution code stay in the job, where create_color_objects takes them
  // for its own lookups.
  job.vorn_print_method = found->method;
  job.vorn_res = found->res;
  const uint16_t method = static_cast<uint16_t>(job.vorn_print_method);
  const uint16_t res = static_cast<uint16_t>(job.vorn_res);

  // The values themselves are not used here; the call only confirms that the database has this
  // print mode.
  uint16_t mode_values[6];
  if (vorn3GetPrintModeValues(image, id, method, res, mode_values) != 1 ||
      vorn3GetMediaCodes(image, id, codes) != 1) {
    show_error_box(m2, warning);
    return 0;
  }
  job.media_value_a = codes[0];
  job.media_value_b = codes[1];
  job.table_color_output = color_output;

  const uint16_t table_set = vorn3GetTableSetId(image, id, method, res);
  if (table_set == 0) {
    show_error_box(m2, warning);
    return 0;
  }
  const Vorn_Mode_Key key{method, res, table_set};
  // The image is owned by this function's block and is freed on return, so the unpacking must not
  // keep pointers into it.
  return unpack_color_tables(image, key);
}

// Expects cleared sets and answers 0 as soon as a lookup fails, possibly with rows already
// written. Example at 600 for a method whose codes 2 and 4 both report value 2: the first set
// scans 4, then 2, and keeps 2; the second scans 2, then 4, and keeps 4.
int HPGL2_Driver::build_print_mode_table(Vorn_Image* image) {
  const HPGL2_Job_Settings& job = g_job_settings;
  const uint16_t id = static_cast<uint16_t>(job.vorn_id);
  const uint16_t methods = vorn3GetMethodMask(image, id);
  // Rows 0, 1, 2 of a set belong to methods 4, 2, 1. A later match of a scan overwrites an
  // earlier one, so each set keeps the last matching code of its order.
  static constexpr uint16_t kMethods[3] = {1, 2, 4};
  static constexpr uint16_t kScan[2][4] = {{4, 2, 1, 8}, {8, 1, 2, 4}};
  for (uint16_t m : kMethods) {
    if ((methods & m) == 0) continue;
    const int row = m == 4 ? 0 : m == 2 ? 1 : 2;
    const uint16_t codes = vorn3GetResolutionMask(image, id, m);
    for (int s = 0; s < 2; ++s) {
      for (uint16_t c : kScan[s]) {
        if ((codes & c) == 0) continue;
        uint16_t values[6];
        if (vorn3GetPrintModeValues(image, id, m, c, values) != 1) return 0;
        // Only 300 and 600 can match. Any other resolution leaves every row empty, which the
        // caller reports as an illegal selection.
        if ((values[0] == 1 && job.resolution == 300) || (values[0] == 2 && job.resolution == 600))
          g_print_quality_sets[s][row] = {static_cast<int16_t>(m), static_cast<int16_t>(c)};
      }
    }
  }
  return 1;
}

int HPGL2_Driver::file_exists(const char16_t* path) {
  // With the error code passed in, a failed file-system query answers 0 instead of throwing. A
  // null path also answers 0, and a directory counts as existing.
  std::error_code ec;
  return path && std::filesystem::exists(std::filesystem::path(win::utf16_to_utf8(path)), ec) ? 1 : 0;
}
