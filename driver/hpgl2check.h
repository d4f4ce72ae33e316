// What the settings check, the colour-table unpacking and the colour objects share: the job's
// messages, the print-quality tables the check fills, and the small file helpers.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "vorn3.h"

// The job path's messages, with the model name where they carry one.
std::u16string driver_error_text(const char16_t* model);  // "A printer driver error has occurred. ..."
extern const char16_t kMediaNotSpecifiedText[];           // "Media Type is not specified. ..."
extern const char16_t kIllegalSelectionText[];            // "Printing cannot be performed ..."
extern const char16_t kIllegalSettingCaption[];           // "Illegal print setting"

// A message box without owner and with the error icon.
void show_error_box(const std::u16string& text, const char16_t* caption);
// The model name of the job's Device_ID; empty for a model the driver does not know.
const char16_t* job_model_name();
// The media-information file name of the job's Device_ID, leading separator included; empty for
// a model the driver does not know.
const char16_t* job_media_file_name();

// One row of a print-quality set: a print method (1, 2, 4; 0 marks an empty row) and a
// resolution code (1, 2, 4, 8).
struct Print_Quality_Row {
  int16_t method;
  int16_t res;
};
// Two sets of three rows, for methods 4, 2 and 1 in that order; set 2 applies when the selected
// priority entry's flags have 0x100.
extern Print_Quality_Row g_print_quality_sets[2][3];
// The non-empty rows of the chosen set, packed from entry 0.
extern Print_Quality_Row g_quality_line_table[3];

// The user's temporary folder, asked again of the system; false when there is none.
bool refresh_temp_dir();

// Unpacks the seven colour tables of the checked print mode into the temporary folder; 0 (after
// the driver-error box) when a container lacks the table the settings call for.
int unpack_color_tables(const Vorn_Image* image, const Vorn_Mode_Key& key);

// The name of the table of colour-table item `stem` ("csc1", "ingamma", "csc2", "outgamma", "ed",
// "resoparam", "index") that the job's colour settings pick.
const char* color_table_name(const char* stem);

// One fwrite of `length` bytes as a single element; answers the element count (1 or 0).
int write_bytes_to_file(std::FILE* file, const void* data, int length);
// The same for a zero-terminated text, without its terminator.
int write_text_to_file(std::FILE* file, const char* text);

// A whole file read into memory; `ok` is false when it cannot be opened or read, or does not fit
// the colour library's 32-bit sizes.
struct File_Bytes {
  bool ok = false;
  std::string bytes;
};
File_Bytes read_whole_file(const std::string& path);
