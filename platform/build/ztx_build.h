// What differs between the driver's deliverables (host generation x language). Everything that
// depends on the build asks here instead of testing a macro of its own.
#pragma once

namespace ztx {

struct BuildInfo {
  int host;                   // host interface generation in tenths: 60, 70, 71, 80, 81, 90, 91, 100
  char language;              // 'E' 'F' 'G' 'I' 'J' 'K' 'R' 'S' 'C'
  const char* language_code;  // media-name language code of the database: "EN", "FR", ...
  const char* deliverable;    // "gldrvE10": the driver library's name
  // Host 9.0 and later pass UTF-16 strings, older hosts 8-bit text. The code of each kind is
  // compiled only into its own generation (ZTX_WIDE_HOST_TEXT); this says which one the build has.
  bool wide_host_text;
  bool resource_library;      // host 8.0 and later load "<driver>Res" at start-up
  unsigned ansi_code_page;    // the thread's "ANSI" code page of this language's Windows
  // Printer text: host 10 converts with 1252, 9.x with the ANSI code page, older hosts form bytes.
  unsigned printer_text_code_page;
  // The job name and owner go to the job-attribute packets as UTF-16 (simplified Chinese on
  // host 10; simplified Chinese, Korean and Russian on the older hosts), else as 8-bit text.
  bool wide_job_names;
  // The Windows language id of the build, the translation its version resource carries with
  // code page 1200 (English 0x0409, Spanish 0x0C0A, ...).
  unsigned language_id;
  // The printer-driver folder as 8-bit text: host 10 converts with 1252, 9.x with the ANSI code
  // page, older hosts call the 8-bit Windows functions (the ANSI code page as well).
  unsigned driver_folder_code_page;
  // Help file of the driver hints: "drv_kv16" + language letter + ".chm" (host 9.1 and 10) or
  // ".HLP" (older hosts).
  const char* hints_help_file;
  // Tag line after the version: " by Ostrel Inc." (host 9.0 and later) or " - by Ostrel Inc.".
  const char* tag_line;
  // How the definition's errors name their source file: ".\name" (host 9.0 and later), "name"
  // (8.x) or the file's build path (6.0 and 7.x).
  enum class SourceText { DotBackslash, Bare, BuildPath } source_text;
  // Caption of the not-installed and driver-error message boxes.
  const char16_t* warning_caption;
  // Help of the custom-properties dialogs: HTML help (host 9.1 and 10) with the topic
  // "html/QDT010000100", else WinHelp with "QDT010000100"; the file is hints_help_file.
  bool html_help;
  const char16_t* ui_help_topic;
  // The Support page's web-page request: language number and the two Alt mnemonic keys
  // (virtual-key codes) of its buttons.
  int web_language_id;
  int mnemonic_key1, mnemonic_key2;
  // Text of the box shown when the resource library is missing (null: the build loads none).
  const char16_t* resource_missing_text;
};

const BuildInfo& build();

}  // namespace ztx
