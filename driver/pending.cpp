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

// PLACEHOLDER (application object): no resource library is loaded yet.
HT_Module GetResourceDllHandle() { return nullptr; }

// PLACEHOLDER (custom-properties sheet): there is no sheet yet, so none is shown and the
// definition's custom items stay as they are; 0 is no modal result, so CustomConfigure
// answers false.
int run_custom_properties_sheet(HT_HPGL2_Plotter_Definition&, void*) { return 0; }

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

// PLACEHOLDER (raster rows): with no colour objects yet a row passes unconverted; the colour
// objects run it through the csc1 converter, then the colour or monochrome preprocessing.
void HPGL2_Driver::convert_raster_row(uint8_t*, int32_t) {}

// PLACEHOLDER (palette entries): with no colour objects yet an entry passes unconverted; the
// colour objects convert it like a pen colour and repeat the first channel of the result.
void HPGL2_Driver::convert_palette_entry(uint8_t&, uint8_t&, uint8_t&) {}

// PLACEHOLDER (colour-table download): sends no table and answers success. The header's own
// return to HP-GL/2 follows it, so the real download adds none of its own.
int HPGL2_Driver::download_color_tables(std::FILE*) { return 1; }
