// PLACEHOLDERS for steps of the job that are not written yet. Each function below keeps the
// name and contract its caller relies on and does the least that lets a job run end to end;
// each is replaced, and removed from this file, when its part of the driver is written.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "hpgl2.h"
#include "hpgl2pldef.h"
#include "resource.h"
#include "win.h"

// PLACEHOLDER (settings check and colour-table unpacking): checks nothing and unpacks nothing;
// it only finds the temporary folder, and fails (with the driver-error box) without one.
int HPGL2_Driver::prepare_color_tables() {
  char16_t buffer[2048];
  uint32_t n = win::GetTempPathW(2048, buffer);
  if (n == 0 || n >= 2048) {
    win::MessageBoxW(nullptr, u"The temporary folder cannot be used.", u"Warning", win::MB_ICONERROR);
    return 0;
  }
  g_job_settings.temp_dir.assign(buffer, n);
  return 1;
}

// PLACEHOLDER (colour objects): the job runs without colour objects.
int HPGL2_Driver::create_color_objects() {
  g_job_settings.csc1_converter = nullptr;
  g_job_settings.mono_preproc = nullptr;
  g_job_settings.color_preproc = nullptr;
  return 1;
}

void HPGL2_Driver::release_color_objects() {
  HPGL2_Job_Settings& job = g_job_settings;
  std::free(job.csc1_converter);
  std::free(job.mono_preproc);
  std::free(job.color_preproc);
  job.csc1_converter = nullptr;
  job.mono_preproc = nullptr;
  job.color_preproc = nullptr;
}

// PLACEHOLDER (pen colours): with no colour objects yet a pen colour passes unconverted; the
// colour objects run it through the csc1 converter, then the colour or monochrome
// preprocessing.
void HPGL2_Driver::convert_pen_color(uint8_t&, uint8_t&, uint8_t&) {}

// PLACEHOLDER (gamma table): nothing is written yet.
void HPGL2_Driver::build_gamma_table() {
  for (int i = 0; i < 256; ++i) gamma_table[i] = static_cast<uint8_t>(i);
}

// PLACEHOLDER (colour-table download): sends no table and answers success. The header's own
// return to HP-GL/2 follows it, so the real download adds none of its own.
int HPGL2_Driver::download_color_tables(std::FILE*) { return 1; }

// PLACEHOLDER (raster rows): rows are not allocated yet; freeing is already final.
void HPGL2_Driver::free_raster_rows() {
  std::free(work_row);
  std::free(compressed_row);
  std::free(seed_row);
  work_row = compressed_row = seed_row = nullptr;
}
