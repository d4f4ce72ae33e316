// The definition's services to the host: dialogs available, the custom-properties sheet, the
// help hints and the printer's true device colours; and the printer-driver folder lookup.
#include <gtest/gtest.h>

#include <map>

#include "definition_fixture.h"
#include "driverdir.h"
#include "ztx_build.h"

using definition_test::DefinitionFixture;

// Checks what a freshly built plotter definition answers when its service methods are called
// directly, and how the driver-folder lookup depends on the system version. Palette results are
// flattened into plain Colour rows, so a whole outcome compares in one step. Output arguments are
// filled with marker text beforehand, which shows whether a call wrote to them. The folder and
// system version set through win persist between calls, so the lookup test clears both before it
// ends.
class Services : public DefinitionFixture {};

TEST_F(Services, DialogsAndHelpHints) {
  HT_HPGL2_Plotter_Definition definition(new HT_Error_Handler);
  EXPECT_TRUE(definition.Custom_Config_UI_Available());
  EXPECT_TRUE(definition.Longplot_UI_Available());
  // With no user to press OK the sheet ends with Cancel: false, and the items stay as they were.
  EXPECT_FALSE(definition.CustomConfigure(nullptr));
  EXPECT_EQ(definition.get_plotter_configuration()->get_custom_configuration()->size(), 3u);

  // A build language without a row makes at() throw, failing the test. Language 'G' with host 91
  // gives drv_kv16g.chm; a host below 91 gives drv_kv16g.HLP.
  static const std::map<char, char> kLetter = {{'E', 'e'}, {'F', 'f'}, {'G', 'g'}, {'I', 'i'}, {'J', 'j'},
                                               {'K', 'k'}, {'R', 'r'}, {'S', 's'}, {'C', 'c'}};
  std::string expected = std::string("drv_kv16") + kLetter.at(ztx::build().language) +
                         (ztx::build().host >= 91 ? ".chm" : ".HLP");
  HT_String file = u"old", topic = u"old";
  EXPECT_TRUE(definition.get_driver_hints_helpfile(file, topic));
  EXPECT_EQ(file.utf8(), expected);
  EXPECT_EQ(topic.text(), u"SHT000100");
}

namespace {

// Blue comes first, so {255, 255, 0, 255, true} is opaque cyan in use, not yellow.
struct Colour {
  int b, g, r, a;
  bool held;
};

// Reads one entry beyond the four inks, so a stray fifth colour would show up.
std::vector<Colour> first_entries(const HT_Palette& palette) {
  std::vector<Colour> out;
  for (int i = 0; i < 5; ++i) {
    const HT_Palette_Entry* e = palette.entry(i);
    out.push_back({e->color.b, e->color.g, e->color.r, e->color.a, e->use_count > 0});
  }
  return out;
}

// EXPECT_EQ on the vectors needs this; it must stay in Colour's namespace to be found by
// argument-dependent lookup.
bool operator==(const Colour& x, const Colour& y) {
  return x.b == y.b && x.g == y.g && x.r == y.r && x.a == y.a && x.held == y.held;
}

}  // namespace

TEST_F(Services, TrueDeviceColoursFollowTheResColourMemoryEntries) {
  const std::vector<Colour> kColour = {
      {255, 255, 0, 255, true}, {255, 0, 255, 255, true}, {0, 255, 255, 255, true}, {0, 0, 0, 255, true}, {}};
  const std::vector<Colour> kMono = {{0, 0, 0, 255, true}, {}, {}, {}, {}};
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> entries;  // colour kind, colour count
    bool colour;
  };
  // Colour needs one entry that is both of a kind other than 3 and has a count above zero. In the
  // fourth case {3, 4} fails on kind, {2, 0} on count, and {4, 2} decides.
  const Case cases[] = {
      {"no entries", {}, false},
      {"all of kind 3", {{3, 4}, {3, 1}}, false},
      {"no colours", {{1, 0}, {4, 0}}, false},
      {"kind 3 skipped, a later one counts", {{3, 4}, {2, 0}, {4, 2}}, true},
      {"first entry", {{4, 4}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new definition per case keeps added entries from leaking into the next one.
    HT_HPGL2_Plotter_Definition definition(new HT_Error_Handler);
    HT_Res_Color_Mem_Capabilities* rcm =
        definition.get_plotter_capabilities()->get_res_color_mem_capabilities();
    for (auto [kind, count] : c.entries)
      rcm->add_entry(new HT_Res_Color_Mem_Cap_Entry(u"e", {}, kind, count));
    HT_Smart_Pointer<HT_Palette> palette = new HT_Palette;
    EXPECT_TRUE(definition.get_true_device_colors(palette));
    EXPECT_EQ(first_entries(*palette), c.colour ? kColour : kMono);
  }
}

TEST_F(Services, TrueDeviceColoursRefuseANullPaletteOrMissingCapabilities) {
  HT_HPGL2_Plotter_Definition definition(new HT_Error_Handler);
  EXPECT_FALSE(definition.get_true_device_colors(nullptr));
  // Removed only after the null-palette call, so each refusal has a single cause.
  definition.get_plotter_capabilities()->set_res_color_mem_capabilities(nullptr);
  HT_Smart_Pointer<HT_Palette> palette = new HT_Palette;
  EXPECT_FALSE(definition.get_true_device_colors(palette));
  EXPECT_EQ(first_entries(*palette), std::vector<Colour>(5, Colour{}));
}

TEST_F(Services, PrinterDriverFolderLookup) {
  struct Case {
    const char* name;
    std::optional<win::OSVERSIONINFOW> version;
    const char* suffix;  // null: the lookup fails
  };
  // Windows 98 shares major version 4 with NT 4 yet expects no subfolder, so the platform must be
  // examined as well as the number.
  const Case cases[] = {
      {"NT 4", win::OSVERSIONINFOW{4, 0, 1381, win::VER_PLATFORM_WIN32_NT}, "/2"},
      {"NT 5.1", win::OSVERSIONINFOW{5, 1, 2600, win::VER_PLATFORM_WIN32_NT}, "/3"},
      {"NT 10", win::OSVERSIONINFOW{10, 0, 19045, win::VER_PLATFORM_WIN32_NT}, "/3"},
      {"Windows 98", win::OSVERSIONINFOW{4, 10, 2222, win::VER_PLATFORM_WIN32_WINDOWS}, ""},
      {"no version", std::nullopt, nullptr},
  };
  const std::filesystem::path folder = root / "caf\xC3\xA9";  // "café"
  win::set_printer_driver_directory(folder);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    win::set_os_version(c.version);
    std::string narrow = "untouched";
    std::u16string wide = u"untouched";
    const int found = find_driver_directory(narrow, wide);
    // Must leave the loop pass here, since the null suffix cannot be appended to a string below.
    if (!c.suffix) {
      EXPECT_EQ(found, 0);
      EXPECT_EQ(narrow, "untouched");
      EXPECT_EQ(wide, u"untouched");
      continue;
    }
    EXPECT_EQ(found, 1);
    EXPECT_EQ(HT_String(wide).utf8(), folder.string() + c.suffix);
    // The narrow path depends on the build's code page, so the single byte E9 is expected only
    // under 1252.
    if (ztx::build().driver_folder_code_page == 1252) {
      EXPECT_EQ(narrow, root.string() + "/caf\xE9" + c.suffix);  // é is 0xE9 in code page 1252
    }
  }
  // With the version back to its default, the missing folder alone must make the last lookup
  // return 0.
  win::set_printer_driver_directory(std::nullopt);
  win::reset_os_version();
  std::string narrow = "untouched";
  std::u16string wide;
  EXPECT_EQ(find_driver_directory(narrow, wide), 0);
  EXPECT_EQ(narrow, "untouched");
}
