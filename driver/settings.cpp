// Reading the device switches and the user's settings from the custom items of the private
// definition, and the media values of a picture.
#include "hpgl2.h"

namespace {

struct SettingKey {
  const char16_t* key;
  int32_t HPGL2_Job_Settings::*field;
  bool has_default;
  int32_t default_value;
};

// In the order they are read; a key without a default leaves its field as it was.
const SettingKey kSettingKeys[] = {
    {u"Device_ID", &HPGL2_Job_Settings::device_id, false, 0},
    {u"Paper_Kind", &HPGL2_Job_Settings::paper_kind, false, 0},
    {u"VornID", &HPGL2_Job_Settings::vorn_id, false, 0},
    {u"VornOptMode", &HPGL2_Job_Settings::vorn_opt_mode, true, 2},
    {u"PrintQuality", &HPGL2_Job_Settings::print_quality, true, 1},
    {u"VornPrintMethod", &HPGL2_Job_Settings::vorn_print_method, true, 2},
    {u"VornRes", &HPGL2_Job_Settings::vorn_res, true, 2},
    {u"SelectedColor", &HPGL2_Job_Settings::selected_color, true, 1},
    {u"SelectedMono", &HPGL2_Job_Settings::selected_mono, true, 1},
    {u"StrongColor", &HPGL2_Job_Settings::strong_color, true, 0},
    {u"PrintEco", &HPGL2_Job_Settings::print_eco, true, 0},
    {u"Profile", &HPGL2_Job_Settings::profile, true, 0},
    {u"StrongCAD", &HPGL2_Job_Settings::strong_cad, true, 0},
    {u"ColorMatch", &HPGL2_Job_Settings::color_match, true, 1},
    {u"BrightColor", &HPGL2_Job_Settings::bright_color, true, 2},
    {u"BrightCAD", &HPGL2_Job_Settings::bright_cad, true, 2},
    {u"BrightMono", &HPGL2_Job_Settings::bright_mono, true, 2},
    {u"BrightBkink", &HPGL2_Job_Settings::bright_bkink, true, 2},
    {u"BoxMode", &HPGL2_Job_Settings::box_mode, true, 0},
    {u"BoxID", &HPGL2_Job_Settings::box_id, true, 0},
    {u"SavePrint", &HPGL2_Job_Settings::save_print, true, 0},
    {u"PaperHeadEdge", &HPGL2_Job_Settings::paper_head_edge, false, 0},
    {u"DryScan", &HPGL2_Job_Settings::dry_scan, false, 0},
    {u"DryPage", &HPGL2_Job_Settings::dry_page, false, 0},
    {u"SaftyLead", &HPGL2_Job_Settings::safty_lead, false, 0},
    {u"CutSpeed", &HPGL2_Job_Settings::cut_speed, false, 0},
};

// The item's data when the key is present (looked up once to test, once to read, as the
// host's protocol has it).
HT_Custom_Data* find_data(HT_Custom_Items* items, const char16_t* key) {
  if (!items || !items->lookup(key)) return nullptr;
  HT_Smart_Pointer<HT_Custom_Item> item = items->lookup(key);
  return item ? item->data() : nullptr;
}

}  // namespace

void HPGL2_Driver::read_custom_settings() {
  HT_Plotter_Capabilities* caps = m_plotter_def ? m_plotter_def->get_plotter_capabilities() : nullptr;
  HT_Plotter_Configuration* config = m_plotter_def ? m_plotter_def->get_plotter_configuration() : nullptr;
  HT_Custom_Items* cap_items = caps ? caps->get_custom_capabilities() : nullptr;
  HT_Custom_Items* cfg_items = config ? config->get_custom_configuration() : nullptr;

  HT_Custom_Data* d = find_data(cap_items, u"Optional_HPGL2_Cmds_Supported");
  optional_hpgl2_cmds = d ? static_cast<uint32_t>(d->long_value()) : 0;
  d = find_data(cap_items, u"Optional_RTL_Cmds_Supported");
  optional_rtl_cmds = d ? static_cast<uint32_t>(d->long_value()) : 0;
  d = find_data(cap_items, u"Old_HPGL2_Printer");
  old_hpgl2_printer = d ? d->bool_value() : false;

  if ((d = find_data(cfg_items, u"Gamma_Correction"))) {
    // Never below 1.0; a NaN is taken as 1.0 too.
    float g = static_cast<float>(d->double_value());
    gamma = g >= 1.0f ? g : 1.0f;
  }
  if ((d = find_data(cfg_items, u"Fill_Mode"))) fill_mode = d->long_value();
  if ((d = find_data(cfg_items, u"Line_Mode"))) line_mode = d->long_value();
  if ((d = find_data(cfg_items, u"Emulation"))) emulation = d->long_value();

  for (const SettingKey& s : kSettingKeys) {
    if (s.has_default) g_job_settings.*s.field = s.default_value;
    if ((d = find_data(cfg_items, s.key))) g_job_settings.*s.field = d->long_value();
  }
}

void HPGL2_Driver::read_media_source() {
  g_job_settings.media_source_kind = 0;
  HT_Plotter_Configuration* config = m_plotter_def ? m_plotter_def->get_plotter_configuration() : nullptr;
  HT_Media_Configuration* media = config ? config->get_media_configuration() : nullptr;
  if (!media) return;
  const std::u16string& name = media->media_source_name().text();
  if (name.size() == 2 && name[0] == u'P' && name[1] >= u'0' && name[1] <= u'3')
    g_job_settings.media_source_kind = name[1] - u'0';
}
