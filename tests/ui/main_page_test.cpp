// The Main page: lists filled from a media-information file built here, and the cascades of its
// choices, as tables of (choice -> resulting settings). Expected values are worked out from the
// media of ui_test::standard_media().
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "ui_fixture.h"
#include "ztx_build.h"

namespace {

using ui_test::Fields;
using ui_test::fields;
using ui_test::texts;
using ui_test::UiFixture;

class MainPage : public UiFixture {
 protected:
  // Loads the settings and initialises a page on its own (no sheet: ending it ends the page).
  void open(CPropSetting& page) {
    LoadCustomSettings(definition.get());
    page.OnInitDialog();
  }
  void store(int key, int32_t value) {
    definition->get_plotter_capabilities()->get_custom_capabilities()->set_long(CustomKeyTable[key], 0);
    definition->get_plotter_configuration()->get_custom_configuration()->set_long(CustomKeyTable[key], value);
  }
};

TEST_F(MainPage, ListsForTheStoredSettings) {
  store(kKeyPaperKind, 0);
  store(kKeyVornId, 1);
  store(kKeyPriorityPicture, 0);
  store(kKeyVornOptMode, 4);
  store(kKeyCartrigeOpt, 4);
  CPropSetting page;
  open(page);
  // Listed: Alpha and Beta; not Hidden (0x10), NoBits, the nameless 200, Roll (source 1 only).
  EXPECT_EQ(texts(page.item(1007)), (std::vector<std::u16string>{u"Alpha", u"Beta"}));
  EXPECT_EQ(page.item(1007).GetItemData(1), 2);
  ASSERT_EQ(MediaLineCount, 2);
  EXPECT_EQ(MediaLineTable[0].category, 0);
  EXPECT_EQ(MediaLineTable[1].category, 1);
  EXPECT_EQ(texts(page.item(141)), (std::vector<std::u16string>{u"Image", u"Line Drawing/Text"}));
  EXPECT_EQ(DefaultPriorityLine, 1);
  // Image (flags 0x100): the second names; methods 2 and 4 at code 2.
  EXPECT_EQ(texts(page.item(142)), (std::vector<std::u16string>{u"Highest", u"High"}));
  EXPECT_EQ(texts(page.item(143)), (std::vector<std::u16string>{u"Color", u"Color (CAD)"}));
  EXPECT_EQ(fields(), (Fields{0, 1, 0, 4, 0, 4, 2, 0, 0}));
  EXPECT_EQ(g_custom_settings.PrintQuaDefault, 0);
  // Color: matching offered with its four names, slider on BrightColor, CAD button disabled.
  EXPECT_TRUE(page.item(1050).enabled);
  EXPECT_EQ(page.item(1050).lines.size(), 4u);
  EXPECT_EQ(page.item(145).position, 2);
  EXPECT_EQ(page.item(145).range_max, 4);
  EXPECT_FALSE(page.item(140).enabled);
  EXPECT_FALSE(page.item(1001).enabled);  // Image modes do not allow economy printing
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(FirstActivation, 1);
}

TEST_F(MainPage, DriverFolderWithANonAsciiNameListsTheMedia) {
  for (const char8_t* name : {u8"café", u8"Принтер", u8"プリンタ"}) {
    const std::filesystem::path folder = dir.path() / std::filesystem::path(name);
    std::filesystem::create_directories(folder / "3");
    std::filesystem::copy_file(media_file(), folder / "3" / "QDWZ54AM.VRN");
    win::set_printer_driver_directory(folder);
    CPropSetting page;
    open(page);
    EXPECT_EQ(texts(page.item(1007)), (std::vector<std::u16string>{u"Alpha", u"Beta"})) << folder;
    EXPECT_EQ(texts(page.item(141)), (std::vector<std::u16string>{u"Image", u"Line Drawing/Text"})) << folder;
    EXPECT_FALSE(page.ended());
  }
  EXPECT_TRUE(boxes.empty());
}

TEST_F(MainPage, StoredLineThatNoLongerMatchesSelectsTheFirst) {
  store(kKeyPaperKind, 1);
  store(kKeyVornId, 9);  // line 1 is Beta (2)
  CPropSetting page;
  open(page);
  EXPECT_EQ(g_custom_settings.Paper_Kind, 0);
  EXPECT_EQ(g_custom_settings.VornID, 1);
  EXPECT_EQ(page.item(1007).GetCurSel(), 0);
}

TEST_F(MainPage, LineDrawingModesAt600Dpi) {
  // Alpha with Line Drawing/Text: three methods, codes 1 and 2 at 600 dpi. Set 1 tries 4, 2, 1,
  // so each row ends with code 1; the default method 2 is line 1.
  store(kKeyVornId, 1);
  store(kKeyPriorityPicture, 1);
  store(kKeyVornOptMode, 2);
  store(kKeyPrintQuality, 2);
  store(kKeyVornPrintMethod, 1);
  CPropSetting page;
  open(page);
  EXPECT_EQ(texts(page.item(142)), (std::vector<std::u16string>{u"High", u"Standard", u"Draft"}));
  EXPECT_EQ(PrintQualitySets[0][0].method, 4);
  EXPECT_EQ(PrintQualitySets[0][0].resolution, 1);
  EXPECT_EQ(PrintQualitySets[1][2].resolution, 2);  // set 2 tries 8, 1, 2, 4
  EXPECT_EQ(g_custom_settings.PrintQuaDefault, 1);
  EXPECT_EQ(g_custom_settings.PrintQuality, 2);  // the stored line still matches
  EXPECT_EQ(g_custom_settings.VornPrintMethod, 1);
  EXPECT_EQ(g_custom_settings.VornRes, 1);
  EXPECT_TRUE(page.item(1001).enabled);  // mode flags 0x100
}

TEST_F(MainPage, NoQualityAtThisResolutionDisablesTheList) {
  store(kKeyPaperKind, 1);
  store(kKeyVornId, 2);  // Beta: 300 dpi modes only, the host at 600
  store(kKeyVornOptMode, 2);
  store(kKeyVornPrintMethod, 4);
  store(kKeyVornRes, 4);
  CPropSetting page;
  open(page);
  EXPECT_FALSE(page.item(142).enabled);
  EXPECT_FALSE(page.item(1070).enabled);
  EXPECT_EQ(g_custom_settings.VornPrintMethod, 0);
  EXPECT_EQ(g_custom_settings.VornRes, 0);
  EXPECT_EQ(texts(page.item(141)), (std::vector<std::u16string>{u"Line Drawing/Text"}));
  EXPECT_EQ(DefaultPriorityLine, 0);
}

TEST_F(MainPage, HostResolutionZeroMatchesEveryMode) {
  set_host(4, 0, u"P0");
  store(kKeyVornId, 1);
  store(kKeyVornOptMode, 2);
  store(kKeyPriorityPicture, 1);
  CPropSetting page;
  open(page);
  EXPECT_EQ(PrintQualitySets[0][1].resolution, 1);  // 4, 2, 1: code 1 last
  EXPECT_EQ(PrintQualitySets[1][1].resolution, 2);  // 8, 1, 2: code 2 last
}

TEST_F(MainPage, MonochromeAndLockedDevices) {
  set_host(0, 600, u"P0");
  store(kKeyVornId, 1);
  store(kKeyVornOptMode, 2);
  store(kKeyPriorityPicture, 1);
  {
    CPropSetting page;
    open(page);
    EXPECT_EQ(texts(page.item(143)), (std::vector<std::u16string>{u"Monochrome", u"Monochrome (BK ink)"}));
    EXPECT_FALSE(page.item(1050).enabled);
    EXPECT_FALSE(page.item(1005).enabled);
    EXPECT_EQ(g_custom_settings.SelectedMono, 1);
  }
  set_host(-2, 600, u"P0");
  CPropSetting locked;
  open(locked);
  EXPECT_TRUE(locked.item(143).lines.empty());
  EXPECT_FALSE(locked.item(143).enabled);
  EXPECT_FALSE(locked.item(145).enabled);
  EXPECT_EQ(locked.item(145).position, 2);
  // The slider does nothing while locked.
  g_custom_settings.BrightMono = g_custom_settings.BrightBkink = 2;
  locked.item(145).enabled = true;
  win::user::slide(locked, 145, 4);
  EXPECT_EQ(g_custom_settings.BrightBkink, 2);
}

TEST_F(MainPage, MediaSourceFiltersTheMediaList) {
  const std::pair<const char16_t*, std::vector<std::u16string>> cases[] = {
      {u"P0", {u"Alpha", u"Beta"}}, {u"P1", {u"Roll"}}, {u"P2", {}}, {u"P3", {}}};
  for (const auto& [source, expected] : cases) {
    set_host(4, 600, source);
    CPropSetting page;
    LoadCustomSettings(definition.get());
    page.FillMediaTypeList(u"x");
    EXPECT_EQ(texts(page.item(1007)), expected);
  }
}

// A list without lines has no line to take: the settings it would set keep their loaded values
// and the write-back leaves their items alone. No box: nothing is wrong with the installation.
TEST_F(MainPage, AListWithoutLinesKeepsItsSettings) {
  store(kKeyPaperKind, 1);
  store(kKeyVornId, 2);
  store(kKeyPriorityPicture, 1);
  store(kKeyVornOptMode, 2);
  store(kKeyBrightCad, 3);
  store(kKeySelectedColor, 1);
  store(kKeyCartrigeOpt, 4);
  {
    SCOPED_TRACE("media source P2: no medium");
    set_host(4, 600, u"P2");
    CPropSetting page;
    open(page);
    EXPECT_FALSE(page.ended());
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(g_custom_settings.Paper_Kind, 1);
    EXPECT_EQ(g_custom_settings.VornID, 2);
    EXPECT_EQ(g_custom_settings.PriorityPicture, 1);
    EXPECT_EQ(g_custom_settings.VornOptMode, 2);
    for (int id : {141, 142, 143}) {
      EXPECT_TRUE(page.item(id).lines.empty()) << id;
      EXPECT_FALSE(page.item(id).enabled) << id;
    }
    for (int key : {kKeyPaperKind, kKeyVornId, kKeyPriorityPicture, kKeyVornOptMode, kKeyPrintQuality,
                    kKeyVornPrintMethod, kKeyVornRes, kKeyColorMode, kKeySelectedColor})
      EXPECT_TRUE(g_custom_settings.LeaveStored[key]) << key;
    // The controls that need no medium still show the stored settings.
    EXPECT_EQ(page.item(145).position, 3);
    EXPECT_TRUE(page.item(140).enabled);
    win::user::click(page, 136);  // Defaults: no first medium to take
    EXPECT_EQ(g_custom_settings.VornID, 2);
    EXPECT_EQ(g_custom_settings.BrightCAD, 2);
    EXPECT_TRUE(boxes.empty());
  }
}

// A medium whose priority entries are neither "Image" nor "Line Drawing/Text" gives an empty
// Print Priority list, and with no priority the quality list is disabled. The write-back stores
// no priority and no print mode, as the page shows, not the priority of the medium before.
TEST_F(MainPage, EmptyPriorityListStoresNoPriority) {
  // Gamma (line 0): one entry of priority 1, printable at 600 dpi; Alpha (line 1): both priorities.
  constexpr ui_test::Priority kNeither{1, 0x1 | 0x8 | 0x2 | 0x10, 2, 2, 2, 2, 0x100};
  write_database({{2, 3, 0x100, 0, "Gamma", {kNeither}},
                  {1, 3, 0x100, 0, "Alpha", {ui_test::kLine600, ui_test::kImage600}}});
  struct Case {
    const char* what;
    int colour;                  // host colour value
    int open_on;                 // stored media line: 0 Gamma, 1 Alpha
    int32_t priority, opt_mode;  // stored Print Priority line and its bit
    std::function<void(CPropSetting&)> act;
  } cases[] = {
      {"opened on it, Line Drawing/Text stored", 4, 0, 1, 2, [](CPropSetting&) {}},
      {"opened on it, Image stored, monochrome", 0, 0, 0, 4, [](CPropSetting&) {}},
      {"chosen after Line Drawing/Text", 4, 1, 1, 2, [](CPropSetting& p) { win::user::choose(p, 1007, 0); }},
      {"chosen after Image", 4, 1, 0, 4, [](CPropSetting& p) { win::user::choose(p, 1007, 0); }},
      {"Defaults", 0, 1, 1, 2, [](CPropSetting& p) { win::user::click(p, 136); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    set_host(c.colour, 600, u"P0");
    store(kKeyCartrigeOpt, c.colour);
    store(kKeyPaperKind, c.open_on);
    store(kKeyVornId, c.open_on == 0 ? 2 : 1);
    store(kKeyPriorityPicture, c.priority);
    store(kKeyVornOptMode, c.opt_mode);
    store(kKeyPrintQuality, 0);
    store(kKeyVornPrintMethod, 2);
    store(kKeyVornRes, 2);
    CPropSetting page;
    open(page);
    c.act(page);
    ASSERT_EQ(g_custom_settings.VornID, 2);
    EXPECT_TRUE(page.item(141).lines.empty());
    EXPECT_FALSE(page.item(142).enabled);
    SaveCustomSettings();
    EXPECT_EQ(configured(kKeyVornId), 2);
    EXPECT_EQ(configured(kKeyPriorityPicture), 0);
    EXPECT_EQ(configured(kKeyVornOptMode), 0);
    EXPECT_EQ(configured(kKeyVornPrintMethod), 0);
    EXPECT_EQ(configured(kKeyVornRes), 0);
    EXPECT_FALSE(page.ended());
    EXPECT_TRUE(boxes.empty());
  }
}

// A medium that offers none of the device's colour modes gives an empty Color Mode list. The
// stored colour mode is kept, not replaced by the list's error value (which reads as "Color
// (CAD)" or "Monochrome"), and the write-back stores it again.
TEST_F(MainPage, EmptyColourModeListKeepsTheStoredColourMode) {
  // Line 0: Plain, with no colour mode at all; line 1: Alpha, with all four.
  constexpr ui_test::Priority kLineNoColour{2, 0, 2, 1 | 2 | 4, 1 | 2, 2, 0x100};
  write_database(
      {{9, 3, 0x100, 0, "Plain", {kLineNoColour}}, {1, 3, 0x100, 0, "Alpha", {ui_test::kLine600}}});
  struct Case {
    const char* what;
    int colour;   // host colour value
    int open_on;  // stored media line
    std::function<void(CPropSetting&)> act;
    int slider;  // the brightness of the stored colour mode (Defaults sets every one to 2)
  } cases[] = {
      {"opened on it, colour", 4, 0, [](CPropSetting&) {}, 1},
      {"opened on it, monochrome", 0, 0, [](CPropSetting&) {}, 0},
      {"chosen, colour", 4, 1, [](CPropSetting& p) { win::user::choose(p, 1007, 0); }, 1},
      {"chosen, monochrome", 0, 1, [](CPropSetting& p) { win::user::choose(p, 1007, 0); }, 0},
      {"Defaults, colour", 4, 1, [](CPropSetting& p) { win::user::click(p, 136); }, 2},
      {"Defaults, monochrome", 0, 1, [](CPropSetting& p) { win::user::click(p, 136); }, 2},
      {"another priority, colour", 4, 0, [](CPropSetting& p) { win::user::choose(p, 141, 0); }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    set_host(c.colour, 600, u"P0");
    store(kKeyPaperKind, c.open_on);
    store(kKeyVornId, c.open_on == 0 ? 9 : 1);
    store(kKeyVornOptMode, 2);
    // "Color" is line 0 of a colour device's list, "Monochrome (BK ink)" line 1 of a monochrome one's.
    const int32_t mode = c.colour > 0 ? 0 : 1;
    store(kKeyColorMode, mode);
    store(kKeySelectedColor, 0);  // "Color"
    store(kKeySelectedMono, 0);   // "Monochrome (BK ink)"
    store(kKeyCartrigeOpt, c.colour);
    store(kKeyBrightColor, 1);
    store(kKeyBrightCad, 3);
    store(kKeyBrightMono, 4);
    store(kKeyBrightBkink, 0);
    CPropSetting page;
    open(page);
    c.act(page);
    EXPECT_EQ(g_custom_settings.VornID, 9);
    EXPECT_TRUE(page.item(143).lines.empty());
    EXPECT_EQ(g_custom_settings.ColorMode, mode);
    EXPECT_EQ(g_custom_settings.SelectedColor, 0);
    EXPECT_EQ(g_custom_settings.SelectedMono, 0);
    // The slider shows the brightness of the stored colour mode, and the write-back keeps it.
    EXPECT_EQ(page.item(145).position, c.slider);
    const int selected_key = c.colour > 0 ? kKeySelectedColor : kKeySelectedMono;
    SaveCustomSettings();
    EXPECT_EQ(configured(selected_key), 0);
    EXPECT_EQ(configured(kKeyColorMode), mode);
    EXPECT_FALSE(page.ended());
    EXPECT_TRUE(boxes.empty());
  }
}

// A colour mode chosen on this sheet, with its slider moved, and then a choice that leaves the
// Color Mode list empty: the page goes on showing that mode, so the write-back stores it, not
// the one the sheet opened with (which the job would otherwise print, at its own brightness).
TEST_F(MainPage, ColourChoiceSurvivesAChoiceThatEmptiesTheColourModeList) {
  // Alpha (line 0) offers every colour mode for Line Drawing/Text and none for Image; Plain
  // (line 1) offers none at all.
  constexpr ui_test::Priority kImageNoColour{4, 0, 2, 2 | 4, 2, 2, 0};
  constexpr ui_test::Priority kLineNoColour{2, 0, 2, 1 | 2 | 4, 1 | 2, 2, 0x100};
  write_database({{1, 3, 0x100, 0, "Alpha", {ui_test::kLine600, kImageNoColour}},
                  {9, 3, 0x100, 0, "Plain", {kLineNoColour}}});
  struct Case {
    const char* what;
    int colour;        // host colour value
    int pick;          // Color Mode line chosen: "Color" (0) / "Monochrome (BK ink)" (1)
    int list, line;    // the choice that empties the list: Media Type 1007 or Print Priority 141
    int mode, picked;  // ColorMode and SelectedColor / SelectedMono written back
    int bright_key;    // the picked mode's brightness, slid to 4
    int other_key;     // the stored mode's brightness, untouched
  };
  const Case cases[] = {
      {"colour, another medium", 4, 0, 1007, 1, 0, 0, kKeyBrightColor, kKeyBrightCad},
      {"colour, another priority", 4, 0, 141, 0, 0, 0, kKeyBrightColor, kKeyBrightCad},
      {"monochrome, another medium", 0, 1, 1007, 1, 1, 0, kKeyBrightBkink, kKeyBrightMono},
      {"monochrome, another priority", 0, 1, 141, 0, 1, 0, kKeyBrightBkink, kKeyBrightMono},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    set_host(c.colour, 600, u"P0");
    // Opened on Alpha, Line Drawing/Text, with the mode of item data 1: "Color (CAD)" at line 1
    // of a colour device's list, "Monochrome" at line 0 of a monochrome one's.
    store(kKeyPaperKind, 0);
    store(kKeyVornId, 1);
    store(kKeyPriorityPicture, 1);
    store(kKeyVornOptMode, 2);
    store(kKeyColorMode, c.colour > 0 ? 1 : 0);
    store(kKeySelectedColor, 1);
    store(kKeySelectedMono, 1);
    store(kKeyCartrigeOpt, c.colour);
    store(c.bright_key, 1);
    store(c.other_key, 3);
    CPropSetting page;
    open(page);
    ASSERT_EQ(page.item(143).lines.size(), 2u);
    win::user::choose(page, 143, c.pick);
    win::user::slide(page, 145, 4);
    win::user::choose(page, c.list, c.line);
    EXPECT_TRUE(page.item(143).lines.empty());
    EXPECT_EQ(page.item(145).position, 4);  // the page still shows the picked mode
    SaveCustomSettings();
    EXPECT_EQ(configured(kKeyColorMode), c.mode);
    EXPECT_EQ(configured(c.colour > 0 ? kKeySelectedColor : kKeySelectedMono), c.picked);
    EXPECT_EQ(configured(c.bright_key), 4);
    EXPECT_EQ(configured(c.other_key), 3);
    EXPECT_FALSE(page.ended());
    EXPECT_TRUE(boxes.empty());
  }
}

TEST_F(MainPage, NamelessMediumTakesTheBuiltInName) {
  // Media id 9 is the first row of the second code (36) of the built-in table: "Coated Paper 1".
  write_database({{9, 3, 0x100, 0, "", {ui_test::kLine600}}, {300, 3, 0x100, 0, "", {ui_test::kLine600}}});
  CPropSetting page;
  LoadCustomSettings(definition.get());
  EXPECT_EQ(page.FillMediaTypeList(u"x"), 2);
  EXPECT_EQ(texts(page.item(1007)), (std::vector<std::u16string>{u"Coated Paper 1"}));
  EXPECT_EQ(MediaLineTable[0].category, 0);  // the category follows the medium's own code
}

TEST_F(MainPage, MissingOrBadDatabaseShowsTheBoxAndEndsThePage) {
  const std::u16string expected =
      u"The Vastaline Printer Driver for ZTX540 is either not installed correctly or not installed at all. "
      u"Please install.";
  for (int variant = 0; variant < 3; ++variant) {
    boxes.clear();
    if (variant == 0) std::filesystem::remove(media_file());
    if (variant == 1) fixture::write(media_file(), {'n', 'o', 't'});
    if (variant == 2) write_database(ui_test::standard_media(), "2.0");
    CPropSetting page;
    open(page);
    ASSERT_EQ(boxes.size(), 1u) << variant;
    EXPECT_EQ(boxes[0].text, expected);
    EXPECT_EQ(boxes[0].caption, ztx::build().warning_caption);
    EXPECT_EQ(boxes[0].type, win::MB_ICONERROR);
    EXPECT_TRUE(page.ended());
    EXPECT_EQ(page.end_code(), win::IDCANCEL);
  }
}

// ---- cascades ------------------------------------------------------------------------------

struct Step {
  const char* what;
  int control;
  int line;
  Fields expected;
};

TEST_F(MainPage, CascadesOfTheChoices) {
  store(kKeyVornId, 1);
  store(kKeyVornOptMode, 4);
  store(kKeyCartrigeOpt, 4);
  store(kKeyDryPage, 3);
  CPropSetting page;
  open(page);
  // From Alpha / Image / Highest / Color.
  const Step steps[] = {
      // Beta: its only priority, no quality at 600 dpi, only "Color (CAD)" (line 1 does not exist: line 0).
      {"media Beta", 1007, 1, {1, 2, 0, 2, 0, 0, 0, 0, 1}},
      // Back to Alpha: default priority Line Drawing/Text (1), default method 2 (line 1), line 1 "Color
      // (CAD)".
      {"media Alpha", 1007, 0, {0, 1, 1, 2, 1, 2, 1, 1, 1}},
      // Image on a colour device with two priorities: colour mode 0.
      {"priority Image", 141, 0, {0, 1, 0, 4, 0, 4, 2, 0, 0}},
      {"priority Line", 141, 1, {0, 1, 1, 2, 1, 2, 1, 1, 1}},
      // Another quality keeps the colour-mode line, which still exists with the same value.
      {"quality Draft", 142, 2, {0, 1, 1, 2, 2, 1, 1, 1, 1}},
      {"colour mode Color", 143, 0, {0, 1, 1, 2, 2, 1, 1, 0, 0}},
      {"quality High", 142, 0, {0, 1, 1, 2, 0, 4, 1, 0, 0}},
  };
  for (const Step& s : steps) {
    win::user::choose(page, s.control, s.line);
    EXPECT_EQ(fields(), s.expected) << s.what;
  }
  EXPECT_EQ(g_custom_settings.DryPage, 0);  // a media change cleared the paper details
  EXPECT_FALSE(page.ended());
}

// Another medium clears all five paper details and keeps every other choice of the page and
// its dialogs; the write-back hands the printer the values after the change.
TEST_F(MainPage, AnotherMediumClearsEveryPaperDetail) {
  // Two media with the same Line Drawing/Text modes, which allow economy printing.
  write_database(
      {{1, 3, 0x100, 0, "Alpha", {ui_test::kLine600}}, {7, 36, 0x200, 0, "Delta", {ui_test::kLine600}}});
  const struct {
    int key;
    int32_t stored, after;
  } rows[] = {
      {kKeyPaperHeadEdge, 1, 0}, {kKeyDryScan, 6, 0},     {kKeyDryPage, 8, 0},     {kKeySaftyLead, 2, 0},
      {kKeyCutSpeed, 3, 0},      {kKeyColorMatch, 2, 2},  {kKeyBrightColor, 0, 0}, {kKeyBrightCad, 4, 4},
      {kKeyBrightMono, 1, 1},    {kKeyBrightBkink, 3, 3}, {kKeyStrongColor, 1, 1}, {kKeyStrongCad, 1, 1},
      {kKeyPrintEco, 1, 1},      {kKeyProfile, 5, 5},     {kKeyBoxMode, 2, 2},     {kKeyBoxId, 9, 9},
      {kKeySavePrint, 1, 1},
  };
  store(kKeyPaperKind, 0);
  store(kKeyVornId, 1);
  store(kKeyVornOptMode, 2);
  for (const auto& r : rows) store(r.key, r.stored);
  CPropSetting page;
  open(page);
  win::user::choose(page, 1007, 1);
  ASSERT_EQ(g_custom_settings.VornID, 7);
  SaveCustomSettings();
  for (const auto& r : rows)
    EXPECT_EQ(configured(r.key), r.after) << HT_String(CustomKeyTable[r.key]).latin1();
  EXPECT_TRUE(boxes.empty());
}

TEST_F(MainPage, PriorityChoiceSetsColourMatching) {
  store(kKeyVornId, 1);
  store(kKeyVornOptMode, 2);
  store(kKeyPriorityPicture, 1);
  store(kKeyColorMatch, 3);
  CPropSetting page;
  open(page);
  win::user::choose(page, 141, 1);
  EXPECT_EQ(g_custom_settings.ColorMatch, 3);  // line 1 keeps it
  win::user::choose(page, 141, 0);
  EXPECT_EQ(g_custom_settings.ColorMatch, 1);  // line 0 sets it to 1
}

TEST_F(MainPage, ColourControlsFollowTheColourMode) {
  store(kKeyVornId, 1);
  store(kKeyVornOptMode, 2);
  store(kKeyPriorityPicture, 1);
  store(kKeyBrightColor, 1);
  store(kKeyBrightCad, 3);
  CPropSetting page;
  open(page);
  win::user::choose(page, 143, 0);  // Color
  EXPECT_EQ(page.item(145).position, 1);
  EXPECT_TRUE(page.item(1050).enabled);
  EXPECT_FALSE(page.item(140).enabled);
  win::user::slide(page, 145, 4);
  EXPECT_EQ(g_custom_settings.BrightColor, 4);
  win::user::click(page, 1005);
  EXPECT_EQ(g_custom_settings.StrongColor, 1);
  win::user::choose(page, 143, 1);  // Color (CAD)
  EXPECT_EQ(page.item(145).position, 3);
  EXPECT_FALSE(page.item(1050).enabled);
  EXPECT_TRUE(page.item(140).enabled);
  EXPECT_EQ(page.item(1005).check, 0);
  win::user::click(page, 1005);
  EXPECT_EQ(g_custom_settings.StrongCAD, 1);
  EXPECT_EQ(g_custom_settings.StrongColor, 1);
  win::user::click(page, 1001);
  EXPECT_EQ(g_custom_settings.PrintEco, 1);
  win::user::click(page, 1001);
  EXPECT_EQ(g_custom_settings.PrintEco, 0);
}

TEST_F(MainPage, PaleColourDoesNothingOnAMonochromeDevice) {
  set_host(0, 600, u"P0");
  store(kKeyVornId, 1);
  CPropSetting page;
  open(page);
  page.OnAdjPaleColor();
  EXPECT_EQ(g_custom_settings.StrongColor, 0);
  EXPECT_EQ(g_custom_settings.StrongCAD, 0);
}

TEST_F(MainPage, DefaultsResetEverythingButTheMediaList) {
  add_all_items(1);
  store(kKeyDeviceId, 0);
  store(kKeyPaperKind, 1);
  store(kKeyVornId, 2);
  store(kKeyCartrigeOpt, 4);
  CPropSetting page;
  open(page);
  ASSERT_EQ(page.item(1007).lines.size(), 2u);
  page.item(1007).lines[0].text = u"kept";  // a reload of the media list would put "Alpha" back
  win::user::click(page, 136);
  EXPECT_EQ(page.item(1007).lines[0].text, u"kept");
  const CustomSettingsState& s = g_custom_settings;
  EXPECT_EQ(fields(), (Fields{0, 1, 1, 2, 1, 2, 1, 1, 1}));
  EXPECT_EQ(s.ColorMatch, 1);
  for (int32_t b : {s.BrightColor, s.BrightCAD, s.BrightMono, s.BrightBkink}) EXPECT_EQ(b, 2);
  for (int32_t v : {s.StrongColor, s.StrongCAD, s.PrintEco, s.Profile, s.PaperHeadEdge, s.DryScan, s.DryPage,
                    s.SaftyLead, s.CutSpeed, s.BoxMode, s.SavePrint})
    EXPECT_EQ(v, 0);
  EXPECT_EQ(s.BoxID, 1);
  EXPECT_EQ(page.focus(), 1007);
  EXPECT_TRUE(page.item(1001).enabled);  // the mode allows economy printing
}

TEST_F(MainPage, FocusTimerRunsOnceAfterTheFirstActivation) {
  CPropSetting page;
  open(page);
  page.OnSetActive();
  EXPECT_EQ(ActivePage, 1);
  ASSERT_EQ(page.timers().count(2000), 1u);
  EXPECT_EQ(page.timers().at(2000), 100);
  win::user::tick(page, 2000);
  EXPECT_EQ(page.focus(), 1007);
  EXPECT_EQ(FirstActivation, 0);
  EXPECT_TRUE(page.timers().empty());
  page.OnSetActive();
  EXPECT_TRUE(page.timers().empty());
}

}  // namespace

namespace {

// The sample printer-driver folder the build makes: its media are offered for both paper
// sources, and the page lists every medium but the one flagged as not offered.
TEST_F(MainPage, SampleDatabaseListsItsMedia) {
  win::set_printer_driver_directory(std::filesystem::path(ZTX_BINARY_DIR) / "samples" / "drivers");
  for (const char16_t* source : {u"P0", u"P1"}) {
    set_host(4, 600, source);
    CPropSetting page;
    LoadCustomSettings(definition.get());
    page.FillMediaTypeList(u"x");
    std::vector<std::u16string> lines = texts(page.item(1007));
    EXPECT_EQ(lines.size(), 14u) << static_cast<char>(source[1]);
    ASSERT_FALSE(lines.empty());
    // The first medium's name in the build's language, as the sample's description gives it.
    const std::map<std::string, std::u16string> first = {
        {"EN", u"Plain Paper"},    {"FR", u"Papier ordinaire"}, {"DE", u"Normalpapier"},
        {"IT", u"Carta comune"},   {"JA", u"普通紙"},           {"KO", u"일반 용지"},
        {"RU", u"Обычная бумага"}, {"ES", u"Papel normal"},     {"SC", u"普通纸"}};
    EXPECT_EQ(lines[0], first.at(ztx::build().language_code));
  }
  EXPECT_TRUE(boxes.empty());
}

}  // namespace
