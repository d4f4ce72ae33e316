// The settings model: load from the definition's custom items, fallbacks, the colour-mode reset
// through CartrigeOpt, and the write-back of 29 keys.
#include <gtest/gtest.h>

#include "ui_fixture.h"

namespace {

using ui_test::UiFixture;

class SettingsModel : public UiFixture {};

// The value each key falls back to when its capability entry or item is missing.
int32_t fallback(int key) {
  switch (key) {
    case kKeySelectedColor:
    case kKeySelectedMono:
      return 1;
    case kKeyBrightColor:
    case kKeyBrightCad:
    case kKeyBrightMono:
    case kKeyBrightBkink:
      return 2;
    default:
      return 0;
  }
}

TEST_F(SettingsModel, KeyTableIsSpelledAsStored) {
  EXPECT_EQ(std::u16string(CustomKeyTable[0]), u"RASTER_RGB_Back_Color");
  const std::u16string expected[] = {
      u"Device_ID",       u"Paper_Kind",      u"VornID",        u"CartrigeOpt",  u"PaperHeadEdge",
      u"DryScan",         u"DryPage",         u"SaftyLead",     u"CutSpeed",     u"ColorMatch",
      u"BrightColor",     u"BrightCAD",       u"BrightMono",    u"BrightBkink",  u"StrongColor",
      u"StrongCAD",       u"PriorityPicture", u"PrintQuality",  u"ColorMode",    u"VornOptMode",
      u"VornPrintMethod", u"VornRes",         u"SelectedColor", u"SelectedMono", u"PrintQuaDefault",
      u"PrintEco",        u"Profile",         u"BoxMode",       u"BoxID",        u"SavePrint"};
  for (int k = 1; k < kCustomKeyCount; ++k) EXPECT_EQ(CustomKeyTable[k], expected[k - 1]) << k;
}

TEST_F(SettingsModel, RoundTripOverEveryKey) {
  add_all_items(100);
  set_host(100 + kKeyCartrigeOpt, 600, u"P0");  // the stored CartrigeOpt: ColorMode is kept
  // Values outside a ranged key's range are read as its default (see StoredValuesAreHeld...).
  LoadCustomSettings(definition.get());
  for (int k = 1; k < kCustomKeyCount; ++k)
    EXPECT_EQ(*g_custom_settings.field(k), ui_test::held(k, 100 + k)) << k;
  // Every field changed, then written back: all keys but Device_ID take the new value, and
  // CartrigeOpt the host colour value of the load.
  for (int k = 1; k < kCustomKeyCount; ++k) *g_custom_settings.field(k) = 1000 + k;
  SaveCustomSettings();
  for (int k = 1; k < kCustomKeyCount; ++k) {
    int32_t expected = 1000 + k;
    if (k == kKeyDeviceId) expected = 100 + k;
    if (k == kKeyCartrigeOpt) expected = 100 + kKeyCartrigeOpt;
    EXPECT_EQ(configured(k), expected) << k;
  }
  // A second load reads back what was written.
  LoadCustomSettings(definition.get());
  for (int k = 1; k < kCustomKeyCount; ++k)
    if (k != kKeyDeviceId && k != kKeyCartrigeOpt) {
      EXPECT_EQ(*g_custom_settings.field(k), ui_test::held(k, 1000 + k));
    }
}

TEST_F(SettingsModel, MissingCapabilityOrItemGivesTheFallback) {
  add_all_items(100);
  set_host(100 + kKeyCartrigeOpt, 600, u"P0");
  // BrightCAD has no capability entry: the fallback, although the configuration holds a value,
  // and the write-back then overwrites the configured value with it.
  auto caps = definition->get_plotter_capabilities();
  auto fresh_caps = new HT_Custom_Items;
  for (int k = 1; k < kCustomKeyCount; ++k)
    if (k != kKeyBrightCad) fresh_caps->set_long(CustomKeyTable[k], 0);
  caps->set_custom_capabilities(fresh_caps);
  // ProfIle has its capability entry but no configuration item: fallback, and no write.
  auto config = definition->get_plotter_configuration();
  auto fresh_config = new HT_Custom_Items;
  for (int k = 1; k < kCustomKeyCount; ++k)
    if (k != kKeyProfile) fresh_config->set_long(CustomKeyTable[k], 100 + k);
  fresh_config->set_long(CustomKeyTable[kKeyBrightColor], 4);
  fresh_config->set_long(CustomKeyTable[kKeyBrightCad], 3);
  config->set_custom_configuration(fresh_config);

  LoadCustomSettings(definition.get());
  EXPECT_EQ(g_custom_settings.BrightCAD, 2);
  EXPECT_EQ(g_custom_settings.Profile, 0);
  EXPECT_EQ(g_custom_settings.BrightColor, 4);
  EXPECT_FALSE(g_custom_settings.ConfigItems[kKeyProfile]);
  g_custom_settings.Profile = 4;
  SaveCustomSettings();
  EXPECT_EQ(configured(kKeyBrightCad), 2);
  EXPECT_EQ(configured(kKeyProfile), -12345);  // still no item: none is created
}

TEST_F(SettingsModel, EmptyConfigurationLoadsEveryFallbackAndWritesNothing) {
  set_host(0, 600, u"P0");
  LoadCustomSettings(definition.get());
  for (int k = 1; k < kCustomKeyCount; ++k) EXPECT_EQ(*g_custom_settings.field(k), fallback(k)) << k;
  SaveCustomSettings();
  EXPECT_EQ(definition->get_plotter_configuration()->get_custom_configuration()->size(), 0u);
}

TEST_F(SettingsModel, HostColourChangeResetsTheColourModeLine) {
  struct Case {
    int32_t stored_cartrige, host_colour, stored_mode, expected_mode;
  } cases[] = {
      {4, 4, 0, 0},   // unchanged host colour: the stored line
      {4, 7, 0, 1},   // changed, colour device: line 1
      {4, -1, 1, 0},  // changed, monochrome device: line 0
      {4, 0, 1, 0},   // changed to 0: monochrome
      {0, 0, 1, 1},   // both 0: the stored line
  };
  add_all_items();
  for (const Case& c : cases) {
    auto items = definition->get_plotter_configuration()->get_custom_configuration();
    items->set_long(CustomKeyTable[kKeyCartrigeOpt], c.stored_cartrige);
    items->set_long(CustomKeyTable[kKeyColorMode], c.stored_mode);
    items->set_long(CustomKeyTable[kKeySelectedColor], 0);
    set_host(c.host_colour, 600, u"P0");
    LoadCustomSettings(definition.get());
    EXPECT_EQ(g_custom_settings.ColorMode, c.expected_mode) << c.stored_cartrige << " " << c.host_colour;
    EXPECT_EQ(g_custom_settings.SelectedColor, 0);
    EXPECT_EQ(g_custom_settings.HostColorValue, c.host_colour);
    SaveCustomSettings();
    EXPECT_EQ(configured(kKeyCartrigeOpt), c.host_colour);
  }
}

// The colour value is that of the current setting, the entry the resolution comes from and the
// device reads; the configuration's own value (which picks a dithering) plays no part.
TEST_F(SettingsModel, HostColourIsTheCurrentSettings) {
  struct Case {
    int32_t configuration_value, entry_colour, expected;
  } cases[] = {{0, 4, 4}, {4, 0, 0}, {7, -2, -2}, {-2, 1, 1}};
  auto rcm = definition->get_plotter_configuration()->get_res_color_mem_configuration();
  for (const Case& c : cases) {
    rcm->set_value(c.configuration_value);
    rcm->current_entry()->set_color_code(c.entry_colour);
    LoadCustomSettings(definition.get());
    EXPECT_EQ(g_custom_settings.HostColorValue, c.expected) << c.configuration_value << " " << c.entry_colour;
  }
}

TEST_F(SettingsModel, MediaSourceAndResolution) {
  const std::pair<const char16_t*, int> cases[] = {{u"P0", 0}, {u"P1", 1}, {u"P2", 2}, {u"P3", 3},
                                                   {u"P4", 0}, {u"p1", 0}, {u"", 0},   {u"P1 ", 0}};
  for (auto [name, index] : cases) {
    set_host(1, 300, name);
    LoadCustomSettings(definition.get());
    EXPECT_EQ(g_custom_settings.MediaSourceIndex, index);
    EXPECT_EQ(g_custom_settings.HostResolutionX, 300.0f);
  }
}

TEST_F(SettingsModel, SecondDefinitionReplacesTheFirst) {
  add_all_items(100);
  LoadCustomSettings(definition.get());
  HT_Smart_Pointer<HT_Plotter_Definition> second(new HT_Plotter_Definition);
  second->set_plotter_capabilities(new HT_Plotter_Capabilities);
  second->set_plotter_configuration(new HT_Plotter_Configuration);
  second->get_plotter_capabilities()->get_custom_capabilities()->set_long(u"BoxID", 0);
  second->get_plotter_configuration()->get_custom_configuration()->set_long(u"BoxID", 5);
  LoadCustomSettings(second.get());
  EXPECT_EQ(g_custom_settings.Definition.get(), second.get());
  g_custom_settings.Paper_Kind = 77;
  g_custom_settings.BoxID = 8;
  SaveCustomSettings();
  EXPECT_EQ(configured(kKeyPaperKind), 100 + kKeyPaperKind);  // the first is not touched
  EXPECT_EQ(
      second->get_plotter_configuration()->get_custom_configuration()->lookup(u"BoxID")->data()->long_value(),
      8);
}

TEST_F(SettingsModel, UnshownDialogOkWritesTwentyThreeKeys) {
  add_all_items(100);
  CDlgCustomSettings dialog(definition.get(), nullptr);
  EXPECT_EQ(g_custom_settings.Definition.get(), definition.get());
  for (int k = 1; k < kCustomKeyCount; ++k) *g_custom_settings.field(k) = 1000 + k;
  dialog.OnOK();
  EXPECT_EQ(dialog.end_code(), win::IDOK);
  for (int k = 1; k < kCustomKeyCount; ++k) {
    const bool kept = k == kKeyDeviceId || k == kKeyCartrigeOpt || k == kKeyPrintEco || k == kKeyProfile ||
                      k == kKeyBoxMode || k == kKeyBoxId || k == kKeySavePrint;
    EXPECT_EQ(configured(k), kept ? 100 + k : 1000 + k) << k;
  }
}

TEST_F(SettingsModel, UncountedDefinitionIsReadButNotHeld) {
  HT_Plotter_Definition local;
  local.set_plotter_capabilities(new HT_Plotter_Capabilities);
  local.set_plotter_configuration(new HT_Plotter_Configuration);
  LoadCustomSettings(&local);
  EXPECT_FALSE(g_custom_settings.Definition);
  EXPECT_EQ(local.ref_count(), 0);
}

}  // namespace
