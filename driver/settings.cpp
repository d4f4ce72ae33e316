// Reading the device switches and the user's settings from the custom items of the private
// definition, and the media values of a picture.
#include <algorithm>
#include <cfloat>
#include <iterator>
#include <string_view>

#include "hpgl2.h"
#include "settings_keys.h"
#include "settings_rules.h"
#include "ztx_build.h"

namespace {

// Keys by their index in CustomKeyTable, the table the settings sheet shares.
struct SettingKey {
  int key;
  int32_t HPGL2_Job_Settings::*field;
  bool has_default;
  int32_t default_value;
};

// In the order they are read; a key without a default leaves its field as it was.
const SettingKey kSettingKeys[] = {
    {kKeyDeviceId, &HPGL2_Job_Settings::device_id, false, 0},
    {kKeyPaperKind, &HPGL2_Job_Settings::paper_kind, false, 0},
    {kKeyVornId, &HPGL2_Job_Settings::vorn_id, false, 0},
    {kKeyVornOptMode, &HPGL2_Job_Settings::vorn_opt_mode, true, 2},
    {kKeyPrintQuality, &HPGL2_Job_Settings::print_quality, true, 1},
    {kKeyVornPrintMethod, &HPGL2_Job_Settings::vorn_print_method, true, 2},
    {kKeyVornRes, &HPGL2_Job_Settings::vorn_res, true, 2},
    {kKeySelectedColor, &HPGL2_Job_Settings::selected_color, true, 1},
    {kKeySelectedMono, &HPGL2_Job_Settings::selected_mono, true, 1},
    {kKeyStrongColor, &HPGL2_Job_Settings::strong_color, true, 0},
    {kKeyPrintEco, &HPGL2_Job_Settings::print_eco, true, 0},
    {kKeyProfile, &HPGL2_Job_Settings::profile, true, 0},
    {kKeyStrongCad, &HPGL2_Job_Settings::strong_cad, true, 0},
    {kKeyColorMatch, &HPGL2_Job_Settings::color_match, true, 1},
    {kKeyBrightColor, &HPGL2_Job_Settings::bright_color, true, 2},
    {kKeyBrightCad, &HPGL2_Job_Settings::bright_cad, true, 2},
    {kKeyBrightMono, &HPGL2_Job_Settings::bright_mono, true, 2},
    {kKeyBrightBkink, &HPGL2_Job_Settings::bright_bkink, true, 2},
    {kKeyBoxMode, &HPGL2_Job_Settings::box_mode, true, 0},
    {kKeyBoxId, &HPGL2_Job_Settings::box_id, true, 0},
    {kKeySavePrint, &HPGL2_Job_Settings::save_print, true, 0},
    {kKeyPaperHeadEdge, &HPGL2_Job_Settings::paper_head_edge, false, 0},
    {kKeyDryScan, &HPGL2_Job_Settings::dry_scan, false, 0},
    {kKeyDryPage, &HPGL2_Job_Settings::dry_page, false, 0},
    {kKeySaftyLead, &HPGL2_Job_Settings::safty_lead, false, 0},
    {kKeyCutSpeed, &HPGL2_Job_Settings::cut_speed, false, 0},
};

// The item's data when the key is present (looked up once to test, once to read, as the
// host's protocol has it).
HT_Custom_Data* find_data(HT_Custom_Items* items, const char16_t* key) {
  if (!items || !items->lookup(key)) return nullptr;
  HT_Smart_Pointer<HT_Custom_Item> item = items->lookup(key);
  return item ? item->data() : nullptr;
}

// Media size names and the paper code the job-attribute record carries for each. A name is
// matched by its beginning, first row first: "ISO_A2+" must stand before "ISO_A2".
struct PaperCode {
  const char16_t* name;  // compared with the configured media size name
  const char16_t* key;   // not used by the device
  int32_t code;
  const char16_t* spanish_name;  // the poster and photo rows' name in the Spanish build
};

const PaperCode kPaperCodeTable[] = {
    {u"ISO_A0", u"ISO_A0", 30, nullptr},
    {u"ISO_A1", u"ISO_A1", 31, nullptr},
    {u"ISO_A2+", u"INCH_17X24", 135, nullptr},
    {u"ISO_A2", u"ISO_A2", 32, nullptr},
    {u"ISO_A3+", u"ISO_A3_PLUS", 71, nullptr},
    {u"ISO_A3", u"ISO_A3", 1, nullptr},
    {u"ISO_A4", u"ISO_A4", 2, nullptr},
    {u"ISO_B0", u"ISO_B0", 33, nullptr},
    {u"ISO_B1", u"ISO_B1", 34, nullptr},
    {u"ISO_B2", u"ISO_B2", 35, nullptr},
    {u"ISO_B3", u"ISO_B3", 36, nullptr},
    {u"ISO_B4", u"ISO_B4", 37, nullptr},
    {u"JIS_B0", u"JIS_B0", 49, nullptr},
    {u"JIS_B1", u"JIS_B1", 50, nullptr},
    {u"JIS_B2", u"JIS_B2", 51, nullptr},
    {u"JIS_B3", u"JIS_B3", 52, nullptr},
    {u"JIS_B4", u"JIS_B4", 6, nullptr},
    {u"34''x44''(ANSI_E)", u"ANSI_E", 113, nullptr},
    {u"28''x40''(ANSI_F)", u"ANSI_F", 114, nullptr},
    {u"22''x34''(ANSI_D)", u"ANSI_D", 112, nullptr},
    {u"17''x22''(ANSI_C)", u"ANSI_C", 103, nullptr},
    {u"13''x19''(Super_B)", u"SUPER_B", 111, nullptr},
    {u"11''x17''(Ledger)", u"LEDGER", 11, nullptr},
    {u"Letter(8.5''x11'')", u"LETTER", 13, nullptr},
    {u"Legal(8.5''x14'')", u"LEGAL", 12, nullptr},
    {u"30''x42''(ARCH_E1)", u"ARCH_E1", 107, nullptr},
    {u"26''x38''(ARCH_E2)", u"ARCH_E2", 108, nullptr},
    {u"27''x39''(ARCH_E3)", u"ARCH_E3", 109, nullptr},
    {u"36''x48''(ARCH_E)", u"ARCH_E", 110, nullptr},
    {u"24''x36''(ARCH_D)", u"ARCH_D", 106, nullptr},
    {u"18''x24''(ARCH_C)", u"ARCH_C", 104, nullptr},
    {u"12''x18''(ARCH_B)", u"ARCH_B", 102, nullptr},
    {u"9''x12''(ARCH_A)", u"ARCH_A", 105, nullptr},
    {u"DIN_C0", u"DIN_C0", 41, nullptr},
    {u"DIN_C1", u"DIN_C1", 42, nullptr},
    {u"DIN_C2", u"DIN_C2", 43, nullptr},
    {u"DIN_C3", u"DIN_C3", 44, nullptr},
    {u"DIN_C4", u"DIN_C4", 45, nullptr},
    {u"20''x24''", u"INCH_20X24", 126, nullptr},
    {u"18''x22''", u"INCH_18X22", 125, nullptr},
    {u"14''x17''", u"INCH_14X17", 122, nullptr},
    {u"10''x15''", u"INCH_10X15", 128, nullptr},
    {u"10''x12''", u"INCH_10X12", 123, nullptr},
    {u"8''x10''", u"PHOTO_8X10", 101, nullptr},
    {u"Poster_300x900", u"MM_300X900", 134, u"P\u00f3ster_300x900"},
    {u"Poster_20", u"POSTER_20X30", 115, u"P\u00f3ster_20"},
    {u"Poster_30", u"POSTER_30X40", 116, u"P\u00f3ster_30"},
    {u"Poster_42", u"INCH_42X60", 118, u"P\u00f3ster_42"},
    {u"Poster_44", u"INCH_44X62", 119, u"P\u00f3ster_44"},
    {u"US_Photo", u"INCH_16x20", 127, u"Foto_US"},
    {u"13''x22''", u"A3_PLUSPLUS", 117, nullptr},
    {u"12''x16''", u"INCH_12X16", 130, nullptr},
};

static_assert(std::size(kPaperCodeTable) == 52);

bool starts_with(std::u16string_view text, std::u16string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// The code of the first row whose name begins `name`, with the build's own variants of the
// table; -1 for none.
int32_t paper_code_for(const std::u16string& name) {
  const ztx::BuildInfo& build = ztx::build();
  for (const PaperCode& row : kPaperCodeTable) {
    const std::u16string_view compared = row.name;
    if (build.host == 90 && compared.substr(0, 4) == u"DIN_") continue;  // host 9.0 lists no DIN C sizes
    const char16_t* text = build.language == 'S' && row.spanish_name ? row.spanish_name : row.name;
    if (!starts_with(name, text)) continue;
    if (build.host < 100 && compared == u"JIS_B4") return 54;
    return row.code;
  }
  return -1;
}

HT_Media_Configuration* media_configuration(HT_Plotter_Definition* definition) {
  HT_Plotter_Configuration* config = definition ? definition->get_plotter_configuration() : nullptr;
  return config ? config->get_media_configuration() : nullptr;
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
    // Never below 1.0; a NaN is taken as 1.0 too. A double beyond the float range (infinity
    // included) has no float value: it is held at the largest.
    const double g = d->double_value();
    gamma = g >= 1.0 ? static_cast<float>(std::min(g, static_cast<double>(FLT_MAX))) : 1.0f;
  }
  if ((d = find_data(cfg_items, u"Fill_Mode"))) fill_mode = d->long_value();
  if ((d = find_data(cfg_items, u"Line_Mode"))) line_mode = d->long_value();
  if ((d = find_data(cfg_items, u"Emulation"))) emulation = d->long_value();

  for (const SettingKey& s : kSettingKeys) {
    if (s.has_default) g_job_settings.*s.field = s.default_value;
    if ((d = find_data(cfg_items, CustomKeyTable[s.key])))
      g_job_settings.*s.field = settings_rules::hold(s.key, d->long_value());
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

void HPGL2_Driver::read_media_flag() {
  g_job_settings.media_flag = 1;
  HT_Media_Configuration* media = media_configuration(m_plotter_def);
  HT_Media_Flag_Holder* holder = media ? media->media_flag_holder() : nullptr;
  if (holder && !holder->flag()) g_job_settings.media_flag = 0;
}

void HPGL2_Driver::read_media_size() {
  g_job_settings.paper_code = -1;
  if (HT_Media_Configuration* media = media_configuration(m_plotter_def))
    g_job_settings.paper_code = paper_code_for(media->media_size_name().text());
}

void HPGL2_Driver::read_media_type() {
  roll_media = 0;
  HT_Plotter_Configuration* config = m_plotter_def ? m_plotter_def->get_plotter_configuration() : nullptr;
  HT_Media_Configuration* media = config ? config->get_media_configuration() : nullptr;
  if (g_job_settings.device_id == 0 && media && media->media_type_name() == HT_String("Roll_Standard1"))
    roll_media = 1;
}

void HPGL2_Driver::read_color_mode() {
  HT_Plotter_Capabilities* caps = m_plotter_def ? m_plotter_def->get_plotter_capabilities() : nullptr;
  HT_Plotter_Configuration* config = m_plotter_def ? m_plotter_def->get_plotter_configuration() : nullptr;
  HT_Res_Color_Mem_Configuration* rcm = config ? config->get_res_color_mem_configuration() : nullptr;
  color_output = rcm && rcm->current_entry() && rcm->current_entry()->color_code() == 4 ? 1 : 0;
  raster_bit_a = 0;
  raster_bit_b = 0;

  // The configured dithering: the capability entry the configuration names, its element the
  // configuration's value selects, and the dithering that element names.
  HT_Res_Color_Mem_Capabilities* rcm_caps = caps ? caps->get_res_color_mem_capabilities() : nullptr;
  HT_Res_Color_Mem_Cap_Entry* entry = rcm_caps && rcm ? rcm_caps->find_entry(rcm->name()) : nullptr;
  const HT_String* name = entry ? entry->element_dithering(rcm->value()) : nullptr;
  HT_Dithering* dithering = name ? rcm_caps->find_dithering(*name) : nullptr;
  if (!dithering || dithering->flag() != 0) return;
  switch (dithering->code()) {
    case -1:
    case 3:
      raster_bit_a = 2;
      break;
    case 2:
    case 8:
      break;
    default:
      raster_bit_b = 1;
      break;
  }
}
