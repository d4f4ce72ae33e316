// The module-wide state of the job being printed: the user's settings read from the custom
// items, the media values of the picture, paths and the spool, the values the settings check
// works out and the job's colour objects. One record per loaded driver, zero at load.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

struct vcx2_preproc;
struct vcx2_preproc_mono;
struct vcx2_csc1;

struct HPGL2_Job_Settings {
  // Settings from the custom items.
  int32_t device_id, paper_kind, vorn_id, vorn_opt_mode, print_quality, vorn_print_method, vorn_res;
  int32_t selected_color, selected_mono, strong_color, print_eco, profile, strong_cad, color_match;
  int32_t bright_color, bright_cad, bright_mono, bright_bkink, box_mode, box_id, save_print;
  int32_t paper_head_edge, dry_scan, dry_page, safty_lead, cut_speed;

  // Media values of the picture.
  int32_t media_source_kind, media_flag, paper_code;

  // Job values of the picture.
  std::string job_name;  // printer text of the build, at most 255 bytes
  // The same base name as UTF-16, for the builds with wide job names.
  std::u16string job_name_wide;
  std::u16string temp_dir;      // the user's temporary folder, with its trailing separator
  std::string temp_dir_narrow;  // the same as a file-system path
  std::string spool_path;       // temp_dir_narrow + "Tamo.dat"
  std::FILE* spool_file;        // null when not open
  bool spool_failed;            // a write to the spool fell short: the job is not sent
  int spool_error;              // errno of the spool's open or first failed write; 0 none
  int32_t copies;

  // Values of the settings check and the colour tables.
  int32_t resolution, brightness_index, strong_active;
  std::string media_file_path;
  uint16_t db_header_value;
  int32_t media_value_a, media_value_b;
  int32_t table_color_output;
  uint32_t tables_without_data;  // bit n: the print mode has no table n of the unpacking order
  // A table file the unpacking could not make (its .tbl, also for a .dat not made), with the
  // errno of the failed write: its download then says why it is missing.
  std::map<std::string, int> unwritten_tables;
  int32_t print_mode;
  vcx2_csc1* csc1_converter;
  vcx2_preproc_mono* mono_preproc;
  vcx2_preproc* color_preproc;
  int32_t paper_width_mm, paper_height_mm;
};

// The one record of the loaded driver.
extern HPGL2_Job_Settings g_job_settings;

// A document name without folder and extension, as the host gave it.
std::u16string document_base_name(const std::u16string& document);

// Back to the state at load (all zero, no spool). Closes a spool left open. For tests.
void reset_job_settings();
