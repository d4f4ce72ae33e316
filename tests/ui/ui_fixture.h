// The user-interface tests' world: a private printer-driver folder holding a media-information
// file built in the test, the build's resource library loaded through the application object,
// a definition whose configuration holds the driver's custom items, and every message box
// recorded.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app.h"
#include "fixture.h"  // the media-database tests' builders
#include "pages.h"
#include "settings_model.h"
#include "vrnbuild.h"
#include "win.h"
#include "win_dialog.h"
#include "ztx_build.h"

namespace ui_test {

// One priority entry of a medium: every method in `methods` offers the resolution codes of
// `resolutions`, each mode with the resolution value `dpi` (1: 300 dpi, 2: 600 dpi) and the
// print-mode flags `mode_flags`.
struct Priority {
  uint32_t id;     // 2 Line Drawing/Text, 4 Image
  uint32_t flags;  // colour modes (1, 8, 2, 0x10) and 0x100 for the second quality names
  uint16_t default_method;
  uint16_t methods;
  uint16_t resolutions;
  uint16_t dpi;
  uint16_t mode_flags;
};

struct Medium {
  uint16_t id;
  uint8_t code;   // media-type code: the category
  uint16_t bits;  // category flags (selector 1)
  uint32_t flags;
  std::string name;  // name in every language; empty for none
  std::vector<Priority> priorities;
};

inline vrnbuild::Database make_database(const std::vector<Medium>& media, const std::string& format = "3.0") {
  fixture::Counter counter;
  vrnbuild::Database db;
  db.header.format = format;
  fixture::fill_body(db.body, counter);
  for (const Medium& m : media) {
    vrnbuild::Media r;
    r.id = m.id;
    r.code_a = m.code;
    r.category_b = m.bits;
    r.flags = m.flags;
    for (int k = 0; k < 9; ++k) r.names[k] = m.name;  // the same name in every language
    for (const Priority& p : m.priorities) {
      vrnbuild::PriorityEntry e;
      e.id = p.id;
      e.flags = p.flags;
      e.method_mask = p.methods;
      e.values[0] = p.default_method;
      for (vrnbuild::MethodBlock& b : e.blocks) {
        b.resolution_mask = p.resolutions;
        for (vrnbuild::PrintMode& mode : b.modes) {
          mode.resolution = p.dpi;
          mode.flags = p.mode_flags;
        }
      }
      r.entries.push_back(e);
    }
    db.media.push_back(r);
  }
  return db;
}

constexpr Priority kLine600{2, 0x1 | 0x8 | 0x2 | 0x10, 2, 1 | 2 | 4, 1 | 2, 2, 0x100};
constexpr Priority kImage600{4, 0x100 | 0x1 | 0x8 | 0x2, 4, 2 | 4, 2, 2, 0};
constexpr Priority kLine300Cad{2, 0x8, 4, 4, 4, 1, 0};

// Alpha offers both priorities at 600 dpi, Beta only Line Drawing/Text at 300 dpi and only
// "Color (CAD)"; the others are never listed for media source 0 (hidden, no category bits, no
// name anywhere, paper-source bits only).
inline std::vector<Medium> standard_media() {
  return {{1, 3, 0x100, 0, "Alpha", {kLine600, kImage600}},
          {2, 36, 0x200, 0, "Beta", {kLine300Cad}},
          {3, 3, 0x100, 0x10, "Hidden", {kLine600}},
          {4, 3, 0, 0, "NoBits", {kLine600}},
          {200, 3, 0x100, 0, "", {kLine600}},
          {5, 38, 0x80, 0, "Roll", {kLine600}}};
}

// The values each ranged settings key allows, as the sheet offers them, and the default a stored
// value outside them falls back to; the other keys take any value.
struct KeyRange {
  int key;
  std::vector<int32_t> allowed;
  int32_t fallback;
};
inline const std::vector<KeyRange>& key_ranges() {
  static const std::vector<KeyRange> ranges = {
      {kKeySelectedColor, {0, 1}, 1},
      {kKeySelectedMono, {0, 1}, 1},
      {kKeyStrongColor, {0, 1}, 0},
      {kKeyStrongCad, {0, 1}, 0},
      {kKeyPrintEco, {0, 1}, 0},
      {kKeyProfile, {0, 1, 2, 3, 4, 5}, 0},
      {kKeyColorMatch, {0, 1, 2, 3}, 1},
      {kKeyBrightColor, {0, 1, 2, 3, 4}, 2},
      {kKeyBrightCad, {0, 1, 2, 3, 4}, 2},
      {kKeyBrightMono, {0, 1, 2, 3, 4}, 2},
      {kKeyBrightBkink, {0, 1, 2, 3, 4}, 2},
      {kKeyPaperHeadEdge, {0, 1}, 0},
      {kKeyDryScan, {0, 1, 2, 3, 4, 5, 6}, 0},
      {kKeyDryPage, {0, 1, 2, 3, 4, 5, 6, 7, 8}, 0},
      {kKeySaftyLead, {0, 1, 2}, 0},
      {kKeyCutSpeed, {0, 1, 2, 3}, 0},
      {kKeyBoxMode, {0, 2}, 0},
      {kKeyBoxId, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 0},
      {kKeySavePrint, {0, 1}, 0},
  };
  return ranges;
}
// The value a stored `value` of `key` is read as.
inline int32_t held(int key, int32_t value) {
  for (const KeyRange& r : key_ranges())
    if (r.key == key)
      return std::find(r.allowed.begin(), r.allowed.end(), value) != r.allowed.end() ? value : r.fallback;
  return value;
}

inline std::filesystem::path build_bin() { return std::filesystem::path(ZTX_BINARY_DIR) / "bin"; }

// A shared library that is neither the driver nor a library it looks for.
inline const std::filesystem::path kPlainLibrary = ZTX_PLAIN_LIBRARY;

// The sheet's caption in each language build.
inline const std::map<char, std::u16string> kSheetCaptions = {{'E', u"Custom Properties"},
                                                              {'F', u"Propriétés personnalisées"},
                                                              {'G', u"Benutzerspezifische Eigenschaften"},
                                                              {'I', u"Personalizza proprietà"},
                                                              {'S', u"Propiedades personalizadas"},
                                                              {'R', u"Дополнительные свойства"},
                                                              {'J', u"カスタムプロパティ"},
                                                              {'K', u"사용자 특성"},
                                                              {'C', u"自定义特性"}};

class UiFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir.path() / "drivers" / "3");
    win::set_printer_driver_directory(dir.path() / "drivers");
    win::reset_os_version();
    win::set_message_box_recorder([this](const win::MessageBoxRecord& box) { boxes.push_back(box); });
    win::set_module_file_name(build_bin() / ("lib" + std::string(ztx::build().deliverable) + ".so"));
    ASSERT_TRUE(theApp.InitInstance());
    win::set_module_file_name(std::nullopt);
    win::clear_user_scripts();
    win::clear_help_calls();
    win::clear_keyboard();
    write_database(standard_media());
    definition = new HT_Plotter_Definition;
    definition->set_plotter_capabilities(new HT_Plotter_Capabilities);
    definition->set_plotter_configuration(new HT_Plotter_Configuration);
    set_host(4, 600, u"P0");
  }

  void TearDown() override {
    win::clear_user_scripts();
    theApp.ExitInstance();
    win::set_message_box_recorder(nullptr);
    win::set_printer_driver_directory(std::nullopt);
    win::set_main_program_file_name(std::nullopt);
    LoadCustomSettings(nullptr);
  }

  std::filesystem::path media_file() const { return dir.path() / "drivers" / "3" / "QDWZ54AM.VRN"; }

  void write_database(const std::vector<Medium>& media, const std::string& format = "3.0") {
    fixture::write(media_file(), vrnbuild::write_database(make_database(media, format)));
  }

  void set_host(int colour, float resolution, const char16_t* source) {
    HT_Plotter_Configuration* config = definition->get_plotter_configuration();
    // The colour value of the current setting, which the device reads too; the configuration's
    // own value (a dithering choice) is left alone.
    config->get_res_color_mem_configuration()->current_entry()->set_color_code(colour);
    config->get_res_color_mem_configuration()->current_entry()->set_resolution(resolution, resolution);
    config->get_media_configuration()->set_media_source_name(source);
  }

  // Gives the definition a capability entry and a configuration item of `value` for every key.
  void add_all_items(int32_t value_base = 0) {
    for (int k = 1; k < kCustomKeyCount; ++k) {
      definition->get_plotter_capabilities()->get_custom_capabilities()->set_long(CustomKeyTable[k], 0);
      definition->get_plotter_configuration()->get_custom_configuration()->set_long(CustomKeyTable[k],
                                                                                    value_base + k);
    }
  }

  int32_t configured(int key) const {
    auto item =
        definition->get_plotter_configuration()->get_custom_configuration()->lookup(CustomKeyTable[key]);
    return item && item->data() ? item->data()->long_value() : -12345;
  }

  fixture::TempDir dir;
  std::vector<win::MessageBoxRecord> boxes;
  HT_Smart_Pointer<HT_Plotter_Definition> definition;
};

// A snapshot of the fields the Main page's cascades change.
struct Fields {
  int32_t Paper_Kind, VornID, PriorityPicture, VornOptMode, PrintQuality, VornPrintMethod, VornRes, ColorMode,
      SelectedColor;
  bool operator==(const Fields&) const = default;
};

inline Fields fields() {
  const CustomSettingsState& s = g_custom_settings;
  return {s.Paper_Kind,      s.VornID,  s.PriorityPicture, s.VornOptMode,  s.PrintQuality,
          s.VornPrintMethod, s.VornRes, s.ColorMode,       s.SelectedColor};
}

inline std::ostream& operator<<(std::ostream& os, const Fields& f) {
  return os << "{kind " << f.Paper_Kind << " id " << f.VornID << " prio " << f.PriorityPicture << "/"
            << f.VornOptMode << " quality " << f.PrintQuality << " m" << f.VornPrintMethod << " r"
            << f.VornRes << " colour " << f.ColorMode << "/" << f.SelectedColor << "}";
}

inline std::vector<std::u16string> texts(const win::Control& c) {
  std::vector<std::u16string> out;
  for (const win::ListLine& l : c.lines) out.push_back(l.text);
  return out;
}

}  // namespace ui_test
