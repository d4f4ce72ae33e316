// The framing every job starts with: the PJL header with the colour-table download, the
// HP-GL/2 page set-up that maps the printable area to plotter units, the line defaults and
// the merge and transparency setting. Header, page set-up and merge/transparency are written
// whatever the Emulation switch says; the line defaults go through the command writers.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "hpgl2.h"
#include "ztx_build.h"

namespace {

// Truncation toward zero into the printer's integer range; a value that is not a number gives 0.
int32_t trunc_to_int32(double v) { return saturate_to_int32(v); }

// Whole millimetres of the media size, held so that the job record's tenths of a millimetre
// still fit 32 bits.
int32_t paper_mm(float mm) { return std::clamp(trunc_to_int32(mm), INT32_MIN / 10, INT32_MAX / 10); }

// Each build keeps its own generation's formula.
int32_t plotter_units(double mm) {
#if ZTX_HOST_CODE == ZTX_HOST_6_0
  return plotter_units_host60(mm);
#else
  return plotter_units_host10(mm);
#endif
}

HT_Media_Configuration* media_configuration(HT_Plotter_Definition* definition) {
  HT_Plotter_Configuration* config = definition ? definition->get_plotter_configuration() : nullptr;
  return config ? config->get_media_configuration() : nullptr;
}

}  // namespace

int32_t plotter_units_host10(double mm) {
  return trunc_to_int32((mm - 1) / static_cast<double>(25.4f) * 1016 + 0.5);
}

int32_t plotter_units_host60(double mm) { return trunc_to_int32((mm - 1) * (1 / 25.4) * 1016 + 0.5); }

void HPGL2_Driver::write_pjl_header() {
  write_command("%c%s", 27, "%-12345X");
  write_command("@PJL JOB\r\n");
  write_command("@PJL SET RESOLUTIONEX=%d\r\n", resolution_x);
  write_command("@PJL ENTER LANGUAGE=HPGL2\r\n");
  // Its result is not looked at: a table that cannot be sent has been reported, and the job
  // goes on without it.
  download_color_tables(g_job_settings.spool_file);
  read_media_flag();
  read_media_size();
  // Also the return to HP-GL/2 after the tables' data escapes.
  write_command("%c%s", 27, "%0B;BP;IN;");
}

void HPGL2_Driver::write_page_setup() {
  HPGL2_Job_Settings& job = g_job_settings;
  HT_Media_Configuration* media = media_configuration(m_plotter_def);
  const HT_Float_Rectangle area = media ? media->printable_area() : HT_Float_Rectangle{};
  const double w = area.x1 - area.x0 + 1.0;
  const double h = area.y1 - area.y0 + 1.0;

  // A size the media capabilities do not know leaves the printable area as the media size.
  media_width_mm = static_cast<float>(w);
  media_height_mm = static_cast<float>(h);
  HT_Plotter_Capabilities* caps = m_plotter_def ? m_plotter_def->get_plotter_capabilities() : nullptr;
  HT_Media_Capabilities* media_caps = caps ? caps->get_media_capabilities() : nullptr;
  if (media && media_caps) {
    if (const HT_Media_Size_Capability* size = media_caps->size_by_name(media->media_size_name())) {
      media_width_mm = size->width_mm;
      media_height_mm = size->height_mm;
    }
  }

  HT_Media_Flag_Holder* switches = media ? media->media_flag_holder() : nullptr;
  const bool orientation = switches && switches->orientation();
  rotated = (orientation && h < w) ? 0 : 1;

  const float step_x = resolution_x != 0 ? 1016.0f / static_cast<float>(resolution_x) : 0.0f;
  const float step_y = resolution_y != 0 ? 1016.0f / static_cast<float>(resolution_y) : 0.0f;
  const int32_t pw = plotter_units(w);
  const int32_t ph = plotter_units(h);
  job.paper_width_mm = paper_mm(media_width_mm);
  job.paper_height_mm = paper_mm(media_height_mm);
  // The user units are device pixels; the quotient is single precision, as the host's.
  const int32_t sc_x = step_x != 0 ? trunc_to_int32(static_cast<float>(pw) / step_x) : 0;
  const int32_t sc_y = step_y != 0 ? trunc_to_int32(static_cast<float>(ph) / step_y) : 0;

  const long lpw = pw, lph = ph;
  write_command("PS%ld,%ld", lph, lpw);  // length first
  if (rotated)
    write_command("IP0,%ld,%ld,0", lph, lpw);
  else
    write_command("IP%ld,0,0,%ld", lpw, lph);
  write_command("SC0,%ld,0,%ld", static_cast<long>(sc_x), static_cast<long>(sc_y));
  write_command("IW;");
  write_command("PUPA0,0PR");
#if !ZTX_DEVICE_HAS_MERGE_TRANSPARENCY
  // Host 6.0 has no separate merge and transparency step: its page set-up sets both off.
  write_command("%s", kMergeTransparencyOff);
#endif
  if (rotated) write_command("%s90", "RO");
}

void HPGL2_Driver::write_default_line_attributes() {
  if (virtual_pens) return;
  emit_LA(4, 4);  // round ends and joins
  pen_cache.line_cap = 2;
  pen_cache.line_join = 2;
  emit_UL(8);
  pen_cache.pattern_type = 0;
}

#if ZTX_DEVICE_HAS_MERGE_TRANSPARENCY
void HPGL2_Driver::write_merge_transparency() {
  if (!(optional_hpgl2_cmds & 0x80)) return;
  HT_Plotter_Configuration* config = m_plotter_def ? m_plotter_def->get_plotter_configuration() : nullptr;
  HT_Res_Color_Mem_Configuration* rcm = config ? config->get_res_color_mem_configuration() : nullptr;
  const bool merge = rcm && rcm->merge();
  const int d = merge ? 0 : 1;
  write_command("%s%s", "MC", d ? "1" : "0");
  pen_cache.merge_on = d != 0;
  write_command("%s%s", "TR", d ? "1" : "0");
  pen_cache.transparency_on = d != 0;
}
#endif
