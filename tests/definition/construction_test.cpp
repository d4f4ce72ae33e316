// Construction of the driver's plotter definition: the version text with the media database's
// banner, the meta capabilities, model and family, the media-file warning, the driver
// resource file, the configuration's custom items, the shoebox, and every failure.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "definition_fixture.h"
#include "hpgl2plcaps.h"
#include "hpgl2plcfg.h"
#include "hpgl2plfactory.h"
#include "ht_pm.h"
#include "ztx_build.h"

using definition_test::DefinitionFixture;

namespace {

// The translation the driver's version resource carries, as the locale text: the language id
// with code page 1200 (0x4B0) above it.
std::string expected_locale() {
  // Looked up with at(), so a build whose language letter has no entry throws std::out_of_range
  // here instead of comparing against an empty text. The hexadecimal has no leading zero: for 'E',
  // 0x04B0 above 0x0409 reads 4B00409.
  static const std::map<char, std::string> kLocale = {{'E', "4B00409"}, {'F', "4B0040C"}, {'G', "4B00407"},
                                                      {'I', "4B00410"}, {'S', "4B00C0A"}, {'R', "4B00419"},
                                                      {'J', "4B00411"}, {'K', "4B00412"}, {'C', "4B00804"}};
  return kLocale.at(ztx::build().language);
}

// Both forms begin with a space; only hosts below 90 put a dash after it.
const char* expected_tag_line() { return ztx::build().host >= 90 ? " by Ostrel Inc." : " - by Ostrel Inc."; }

// What an error carries as its function when the driver reports the source file instead of a
// function name. An empty answer tells the tests to leave that comparison out.
std::string expected_source_text() {
  if (ztx::build().host >= 90) return ".\\hpgl2pldef";
  if (ztx::build().host >= 80) return "hpgl2pldef";
  return "";  // the build path: checked by its ending
}

const std::u16string kWarning =
    u"The Vastaline Printer Driver for ZTX540 is either not installed correctly or not installed at all. "
    u"Please install.";

}  // namespace

// Every test starts from the fixture's good state: a media file in "3", a readable resource file,
// no box recorded and the warning flag cleared. A failure test therefore has to remove or
// overwrite what it wants missing.
class Construction : public DefinitionFixture {};

// The host objects record each setter as its number and value. Comparing the whole lists pins the
// order and the number of calls, so an added or moved setter fails here even when its value is
// right.
TEST_F(Construction, MetaCapabilitiesModelAndFamilyReceiveTheirValuesInOrder) {
  HT_HPGL2_Plotter_Definition definition(new HT_Error_Handler);
  HT_Meta_Capabilities* meta = definition.get_meta_capabilities();
  ASSERT_NE(meta, nullptr);
  const std::string path = driver_file.string();
  // The version text is put together before the driver path is set. Its banner comes from the
  // header the fixture writes: version 1.2, text8 ZTXDB540, text3 A01.
  EXPECT_EQ(meta->calls,
            (std::vector<std::string>{"11: 2.10 - VORN DB Version 1.2 ZTXDB540 (A01)", "16: 0", "10: " + path,
                                      std::string("12: ") + expected_tag_line(), "14: family", "15: model"}));
  ASSERT_NE(meta->family(), nullptr);
  // Both texts are the halves before the bar in the resource file: "Family One|Model One" gives
  // Family One here and Model One to the model.
  EXPECT_EQ(meta->family()->calls, (std::vector<std::string>{"3: 0", "5: Family One", "6: Family Info"}));
  ASSERT_NE(meta->model(), nullptr);
  // Entry 29 is platform, major and minor version, here 2,10,0. Later tests pick entries out by
  // position, 29 at index 8 and 30 at index 9, so a call added before them shifts those indexes
  // too.
  EXPECT_EQ(meta->model()->calls,
            (std::vector<std::string>{"28: 0", "27: 0", "21: ", "22: ", "25: ", "23: ", "24: ", "26: ",
                                      "29: 2,10,0", "30: " + expected_locale(), "3: 0", "5: 5,3", "5: 5,4",
                                      "5: 5,7", "5: 5,8", "19: Model One", "20: Model Info"}));
  // The one host call on the validator, with an empty text, before the tag line.
  EXPECT_EQ(definition.get_plotter_validator()->calls, 1);
  EXPECT_TRUE(definition.get_plotter_validator()->last.empty());
  EXPECT_TRUE(boxes.empty());
}

TEST_F(Construction, BannerFormsFromTheDatabaseHeader) {
  struct Case {
    const char* version;
    const char* text8;
    const char* text3;
    const char16_t* expected;
  };
  // The banner is the version, a space and text8, then text3 in parentheses only if it has
  // characters. The last case keeps the space after 9.9 because an empty text8 is still written.
  const Case cases[] = {
      {"1.2", "ZTXDB540", "A01", u"2.10 - VORN DB Version 1.2 ZTXDB540 (A01)"},
      {"1.2", "ZTXDB540", "", u"2.10 - VORN DB Version 1.2 ZTXDB540"},  // no third text: two fields
      {"9.9", "", "", u"2.10 - VORN DB Version 9.9 "},
  };
  for (const Case& c : cases) {
    // The file must be rewritten before the definition is made, as the banner is read during
    // construction.
    write_media_file("3.0", c.version, c.text8, c.text3);
    HT_HPGL2_Plotter_Definition definition(new HT_Error_Handler);
    EXPECT_EQ(definition.get_meta_capabilities()->version().text(), c.expected) << c.text3;
  }
  EXPECT_TRUE(boxes.empty());
}

TEST_F(Construction, MissingMediaFileWarnsOnceUntilTheFileIsFound) {
  std::filesystem::remove(media_file());
  // Three separate definitions give one box, so the flag that silences the warning outlives each
  // of them. This is why the fixture resets it before and after every test.
  for (int i = 0; i < 3; ++i) {
    HT_HPGL2_Plotter_Definition definition(new HT_Error_Handler);
    EXPECT_EQ(definition.get_meta_capabilities()->version().text(), u"2.10");
  }
  // An assertion that stops the test, because the next lines index the first box.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, kWarning);
  EXPECT_EQ(boxes[0].caption, ztx::build().language == 'S' ? u"Advertencia" : u"Warning");
  EXPECT_EQ(boxes[0].type, win::MB_ICONERROR);

  write_media_file();  // found: the flag clears, no box
  { HT_HPGL2_Plotter_Definition definition(new HT_Error_Handler); }
  EXPECT_EQ(boxes.size(), 1u);
  std::filesystem::remove(media_file());  // missing again: one more box
  { HT_HPGL2_Plotter_Definition definition(new HT_Error_Handler); }
  { HT_HPGL2_Plotter_Definition definition(new HT_Error_Handler); }
  EXPECT_EQ(boxes.size(), 2u);
}

TEST_F(Construction, MissingPrinterDriverFolderOrVersionWarnsOnce) {
  // The first failure: with no printer driver folder there is nowhere to look for the media file,
  // and the box is shown.
  win::set_printer_driver_directory(std::nullopt);
  { HT_HPGL2_Plotter_Definition definition(new HT_Error_Handler); }
  // The folder is put back so that the failed version call is the only thing wrong in the second
  // construction.
  win::set_printer_driver_directory(root / "drivers");
  win::set_os_version(std::nullopt);
  {
    HT_HPGL2_Plotter_Definition definition(new HT_Error_Handler);
    EXPECT_EQ(definition.get_meta_capabilities()->version().text(), u"2.10");
    // The platform text of a failed version call.
    EXPECT_EQ(definition.get_meta_capabilities()->model()->calls[8], "29: 0,0,0");
  }
  // Both failures share one flag. The second construction also lacks its banner, but the first has
  // already set the flag, so the count stays at one.
  EXPECT_EQ(boxes.size(), 1u);
}

TEST_F(Construction, WindowsNt4LooksInTheTwoFolder) {
  // Major version 4 on the NT platform selects subfolder "2" instead of "3". The fixture fills
  // only "3", so the first construction finds nothing and warns.
  win::set_os_version(win::OSVERSIONINFOW{4, 0, 1381, win::VER_PLATFORM_WIN32_NT});
  { HT_HPGL2_Plotter_Definition definition(new HT_Error_Handler); }
  EXPECT_EQ(boxes.size(), 1u);  // the file is in "3"
  std::filesystem::create_directories(root / "drivers" / "2");
  std::filesystem::copy_file(media_file(), root / "drivers" / "2" / "QDWZ54AM.VRN");
  HT_HPGL2_Plotter_Definition definition(new HT_Error_Handler);
  EXPECT_EQ(definition.get_meta_capabilities()->version().text(),
            u"2.10 - VORN DB Version 1.2 ZTXDB540 (A01)");
  // The platform entry follows the version set above: platform 2, major 4, minor 0. The build
  // number 1381 does not appear in it.
  EXPECT_EQ(definition.get_meta_capabilities()->model()->calls[8], "29: 2,4,0");
  // Still the one box from before the copy; the second construction found its file.
  EXPECT_EQ(boxes.size(), 1u);
}

// The folder is read the way the device reads it, whatever its name's characters: in or out of
// the build's code page.
TEST_F(Construction, DriverFolderWithANonAsciiNameGivesTheBanner) {
  // The names are char8_t literals so that std::filesystem::path decodes them as UTF-8, whatever
  // the narrow encoding of the system running the test.
  for (const char8_t* name : {u8"café", u8"Принтер", u8"プリンタ"}) {
    const std::filesystem::path folder = root / std::filesystem::path(name) / "drivers";
    std::filesystem::create_directories(folder / "3");
    std::filesystem::copy_file(media_file(), folder / "3" / "QDWZ54AM.VRN");
    // From here on the lookup goes to the new folder; the good file the fixture wrote under the
    // plain name no longer counts.
    win::set_printer_driver_directory(folder);
    HT_HPGL2_Plotter_Definition definition(new HT_Error_Handler);
    EXPECT_EQ(definition.get_meta_capabilities()->version().text(),
              u"2.10 - VORN DB Version 1.2 ZTXDB540 (A01)")
        << folder;
  }
  EXPECT_TRUE(boxes.empty());
}

// The database loader refuses a file of another format version, so such a file gives no banner;
// the warning comes at every construction, as for a file that cannot be loaded.
TEST_F(Construction, FileTheDatabaseCannotLoadLeavesTheBannerEmptyAndWarnsEveryTime) {
  struct Case {
    const char* name;
    bool wrong_version;  // else not a database at all
  };
  for (const Case& c : {Case{"format 2.0", true}, Case{"not a database", false}}) {
    SCOPED_TRACE(c.name);
    // Both cases run in one fixture, so the boxes of the first would otherwise be counted in the
    // second.
    boxes.clear();
    if (c.wrong_version)
      write_media_file("2.0");
    else
      std::ofstream(media_file(), std::ios::binary) << "not a database";
    for (int i = 0; i < 2; ++i) {
      HT_HPGL2_Plotter_Definition definition(new HT_Error_Handler);
      EXPECT_EQ(definition.get_meta_capabilities()->version().text(), u"2.10");
    }
    // Two constructions give two boxes, where a file that is absent gives one for any number of
    // them. A present but unloadable file must therefore not set the flag that silences the
    // warning.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].text, kWarning);
  }
}

TEST_F(Construction, ConfigurationCarriesTheThreeEmptyCustomItems) {
  HT_HPGL2_Plotter_Definition definition(new HT_Error_Handler);
  HT_Plotter_Configuration* config = definition.get_plotter_configuration();
  // The cast shows that the definition got its configuration from the driver's own class and not
  // the host's base class.
  ASSERT_NE(dynamic_cast<HT_HPGL2_Plotter_Configuration*>(config), nullptr);
  HT_Custom_Items* custom = config->get_custom_configuration();
  ASSERT_EQ(custom->size(), 3u);
  struct Expected {
    const char16_t* name;
    HT_Custom_Type type;
  };
  // Items are found by name, so their order in the collection is left open; the size check above
  // rules out extras.
  for (const Expected& e :
       {Expected{u"Merge_Control", HT_Custom_Type::Bool}, Expected{u"Print_Quality", HT_Custom_Type::Long},
        Expected{u"Gamma_Correction", HT_Custom_Type::Double}}) {
    HT_Smart_Pointer<HT_Custom_Item> item = custom->lookup(e.name);
    ASSERT_TRUE(item) << HT_String(e.name).utf8();
    auto* std_item = dynamic_cast<HT_Std_Custom_Config_Item*>(item.get());
    ASSERT_NE(std_item, nullptr);
    EXPECT_EQ(std_item->value_9(), 0);
    EXPECT_EQ(std_item->value_10(), 0);
    ASSERT_NE(item->data(), nullptr);
    EXPECT_EQ(item->data()->type(), e.type);
    // Read as a double for all three types, so the Bool and Long items must also answer zero
    // through this accessor.
    EXPECT_EQ(item->data()->double_value(), 0.0);
  }
  // Every part of the configuration and the capabilities exists, made empty.
  EXPECT_NE(config->get_media_configuration(), nullptr);
  EXPECT_NE(config->get_io_configuration(), nullptr);
  EXPECT_NE(config->get_phys_pen_configuration(), nullptr);
  EXPECT_NE(config->get_res_color_mem_configuration(), nullptr);
  EXPECT_NE(config->get_init_term_configuration(), nullptr);
  HT_Plotter_Capabilities* caps = definition.get_plotter_capabilities();
  ASSERT_NE(dynamic_cast<HT_HPGL2_Plotter_Capabilities*>(caps), nullptr);
  EXPECT_NE(caps->get_media_capabilities(), nullptr);
  EXPECT_NE(caps->get_io_capabilities(), nullptr);
  EXPECT_NE(caps->get_phys_pen_capabilities(), nullptr);
  EXPECT_NE(caps->get_raster_capabilities(), nullptr);
  EXPECT_NE(caps->get_linetype_capabilities(), nullptr);
  EXPECT_EQ(caps->get_res_color_mem_capabilities()->entry_count(0), 0);
  EXPECT_NE(caps->get_init_term_capabilities(), nullptr);
  // The three custom items belong to the configuration alone; the capabilities' collection exists
  // but stays empty.
  EXPECT_EQ(caps->get_custom_capabilities()->size(), 0u);
}

TEST_F(Construction, ShoeboxCarriesTheAutoCadShoeboxWithItsFolder) {
  HT_HPGL2_Plotter_Definition definition(new HT_Error_Handler);
  ASSERT_NE(definition.get_shoebox(), nullptr);
  ASSERT_NE(definition.get_shoebox()->autocad_shoebox(), nullptr);
  EXPECT_EQ(definition.get_shoebox()->autocad_shoebox()->folder().text(), u"c:\\");
  EXPECT_NE(dynamic_cast<HT_HPGL2_Plotter_Class_Factory*>(definition.get_class_factory()), nullptr);
}

// Each case breaks the resource file at a later point of the reading, and the error's expression
// tells which step refused it.
TEST_F(Construction, DriverResourceFileFailures) {
  struct Case {
    const char* name;
    const char* drc;  // null: no file
    const char* expression;
    int number;
    bool in_init_meta_caps;  // else the source-file text
  };
  // Number 100 stands out in the second case: a missing catalogue folder yields no iterator, which
  // is reported like a failed allocation and with the source-file text. The other cases give 103
  // from initMetaCaps. An absent info is still reported as "descriptor", since one expression
  // serves both properties.
  const Case cases[] = {
      {"missing", nullptr, "DRC File", 103, true},
      {"no catalogue folder", "[\\Other]\nx = a|b\n", "pIter", 100, false},
      {"empty catalogue", "[\\DPIA_directory]\n", "node_name", 103, true},
      {"first node a property", "[\\DPIA_directory]\nname = a|b\n[\\DPIA_directory\\M]\n", "node_name", 103,
       true},
      {"descriptor not compound", "[\\DPIA_directory\\M]\ndescriptor = ab\ninfo = a|b\n", "descriptor", 103,
       true},
      {"info missing", "[\\DPIA_directory\\M]\ndescriptor = a|b\n", "descriptor", 103, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The fixture has already written a good file. It has to go first, or the "missing" case,
    // which writes nothing, would read that one and succeed.
    std::filesystem::remove(drc_file());
    if (c.drc) write_drc(c.drc);
    HT_Error e = construction_error();
    EXPECT_EQ(e.expression(), c.expression);
    EXPECT_EQ(e.number(), c.number);
    EXPECT_EQ(e.severity(), 2);
    EXPECT_EQ(e.module(), nullptr);  // no resource library is loaded in the tests
    EXPECT_EQ(e.revision(), "$Workfile: hpgl2pldef $ $Revision: 45 $");
    if (c.in_init_meta_caps) {
      EXPECT_EQ(e.function(), "HT_HPGL2_Plotter_Definition::initMetaCaps");
    } else if (!expected_source_text().empty()) {
      EXPECT_EQ(e.function(), expected_source_text());
    }
    // These errors start in the definition itself and pick up no trace entry, unlike the reader's
    // error in the next test, which passes through initMetaCaps on its way out.
    EXPECT_TRUE(e.trace().empty());
  }
}

TEST_F(Construction, UnreadableResourceFileIsTracedThroughInitMetaCaps) {
  write_drc("[\\DPIA_directory\\M\ndescriptor = a|b\n");  // folder line without its ']'
  HT_Error e = construction_error();
  // The reader's own number arrives unchanged; the driver does not turn it into its 103.
  EXPECT_EQ(e.number(), PM_ERROR_BAD_FILE);
  EXPECT_EQ(e.trace(), std::vector<std::string>{"HT_HPGL2_Plotter_Definition::initMetaCaps"});
}

TEST_F(Construction, MissingVersionResourceFailsWithDriverLocale) {
  // The module is found through the address of a driver function, so the override lands on
  // whichever binary holds the driver code, here the one the test is linked into.
  const win::HMODULE module = win::module_of(reinterpret_cast<const void*>(&reset_media_file_warning));
  win::set_module_translations(module, std::nullopt);
  HT_Error e = construction_error();
  EXPECT_EQ(e.expression(), "driverlocale");
  EXPECT_EQ(e.number(), 103);
  // Several translations are joined with commas in resource order, each in hexadecimal without its
  // leading zero: 0x04E40C0A becomes 4E40C0A.
  win::set_module_translations(module, std::vector<uint32_t>{0x04B00409, 0x04E40C0A});
  HT_HPGL2_Plotter_Definition definition(new HT_Error_Handler);
  EXPECT_EQ(definition.get_meta_capabilities()->model()->calls[9], "30: 4B00409,4E40C0A");
  // The fixture does not restore translations, so the test puts back the build's single one
  // itself. Without this, later tests in the same process would see the two-entry locale.
  win::set_module_translations(module, std::vector<uint32_t>{0x04B00000u | ztx::build().language_id});
}

TEST_F(Construction, DriverPathOfAnyLengthIsReadWhole) {
  // A name that fills the 64-character buffer must be asked for again in a larger one.
  for (std::size_t length : {62u, 63u, 64u, 127u, 128u, 300u}) {
    // The slash counts towards the length, so 62 is a slash and 61 letters. With a terminator, 63
    // is the longest name that fits 64 characters and 127 the longest that fits 128; the other
    // lengths lie around those edges or well beyond them. No such file needs to exist.
    std::string name = "/" + std::string(length - 1, 'p');
    win::set_module_file_name(std::filesystem::path(name));
    std::u16string path;
    ASSERT_TRUE(getDriverPathName(path));
    EXPECT_EQ(path.size(), length);
    EXPECT_EQ(HT_String(path).utf8(), name);
  }
}

// Row n of the table describes the nth allocation, so a new allocation in the driver or the host
// classes shifts every row after it and needs its own row at the right place.
TEST_F(Construction, EveryAllocationFailureIsNullOrItsError) {
  // The allocations of a construction in order, and what a failure of each gives.
  struct Step {
    const char* expression;  // "null": the creator answers null; "": construction succeeds
    int number;
    const char* function;  // "meta": initMetaCaps, "src": the source-file text, else the text
  };
  const char* kCaps = "HT_HPGL2_Plotter_Capabilities::HT_HPGL2_Plotter_Capabilities";
  const char* kCfg = "HT_HPGL2_Plotter_Configuration::HT_HPGL2_Plotter_Configuration";
  // Failures while reading the locale and the two compound properties show as 103, the same error
  // as when the data is absent; the other error rows give 100. The last row, one past the shoebox,
  // expects success and so marks the end of the allocations that matter.
  const std::vector<Step> steps = {
      {"null", 0, ""},
      {"m_cf", 100, "src"},
      {"pmeta_pmodel_pfamily", 100, "meta"},  // meta capabilities
      {"pmeta_pmodel_pfamily", 100, "meta"},  // model
      {"pmeta_pmodel_pfamily", 100, "meta"},  // family
      {"buffer", 100, "src"},
      {"driverlocale", 103, "meta"},
      {"pIter", 100, "src"},
      {"descriptor", 103, "meta"},
      {"descriptor", 103, "meta"},
      {"plotter_caps", 100, "src"},
      {"pCF", 100, kCaps},
      {"pMediaCaps", 100, kCaps},
      {"pIOCaps", 100, kCaps},
      {"pPhysPenCaps", 100, kCaps},
      {"pRasterCaps", 100, kCaps},
      {"pLinetypeCaps", 100, kCaps},
      {"pRCMCaps", 100, kCaps},
      {"pInitTermCaps", 100, kCaps},
      {"pCustomCaps", 100, kCaps},
      {"plotter_config", 100, "src"},
      {"pCF", 100, kCfg},
      {"pMediaCfg", 100, kCfg},
      {"", 0, ""},  // the host's media configuration makes its flag holder
      {"pIOCfg", 100, kCfg},
      {"pPhysPenCfg", 100, kCfg},
      {"pRCMCfg", 100, kCfg},
      {"", 0, ""},  // the host's res/colour/memory configuration makes its entry
      {"pInitTermCfg", 100, kCfg},
      {"pCustomCfg", 100, kCfg},
      {"pBooleanCustom", 100, "src"},
      {"pCustomCfgItem", 100, "src"},
      {"pLongCustom", 100, "src"},
      {"pCustomCfgItem", 100, "src"},
      {"pDoubleCustom", 100, "src"},
      {"pCustomCfgItem", 100, "src"},
      {"pAutoCADShoebox", 100, "src"},
      {"pShoebox", 100, "src"},
      {"", 0, ""},
  };
  HT_HPGL2_Plotter_Class_Factory factory;
  // Made before any failure is armed, so that the handler's own allocation is not counted as the
  // first.
  HT_Smart_Pointer<HT_Error_Handler> handler = new HT_Error_Handler;
  // Counting starts at 1 because 0 switches the failure off.
  for (std::size_t n = 1; n <= steps.size(); ++n) {
    const Step& step = steps[n - 1];
    SCOPED_TRACE("allocation " + std::to_string(n) + ": " + step.expression);
    // Only the nth allocation fails and later ones succeed again, which is why the two host rows
    // in the middle of the table can still end in a finished definition.
    HT_Fail_Allocation_After(static_cast<int>(n));
    std::string outcome;
    try {
      // Only a failure of the definition object itself comes back as null. Once its constructor
      // runs, a failure leaves as an exception and nothing is returned to delete.
      HT_Plotter_Definition* made = factory.HD_Create_Plotter_Definition(handler);
      outcome = made ? "" : "null";
      delete made;
    } catch (const HT_Error& e) {
      outcome = e.expression();
      EXPECT_EQ(e.number(), step.number);
      std::string function = step.function;
      if (function == "meta") function = "HT_HPGL2_Plotter_Definition::initMetaCaps";
      if (function == "src") function = expected_source_text();
      // Builds without a fixed source-file text skip this comparison, but their expression and
      // number are still checked.
      if (!function.empty()) {
        EXPECT_EQ(e.function(), function);
      }
    }
    // Switched off before the checks, since a count not yet used up would otherwise hit an
    // allocation outside the construction.
    HT_Fail_Allocation_After(0);
    EXPECT_EQ(outcome, step.expression);
  }
}

// A part constructor adds its name to an error passing through it only while the trace has fewer
// than 32 entries. With 31 already there it becomes the 32nd; with 32 there the error passes on
// unchanged.
TEST_F(Construction, SetterExceptionsAreTracedByThePartConstructors) {
  struct Case {
    const char* setter;
    std::size_t prior_trace;
    bool traced;
  };
  const Case cases[] = {{"set_media_capabilities", 0, true},    {"set_custom_capabilities", 31, true},
                        {"set_raster_capabilities", 32, false}, {"set_media_configuration", 0, true},
                        {"set_custom_configuration", 31, true}, {"set_io_configuration", 32, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setter);
    // The hook is called with the name of each setter and throws only at the one under test, so
    // the setters before it run normally.
    HT_Set_Part_Setter_Hook([&c](const char* setter) {
      if (std::string(setter) != c.setter) return;
      HT_Error e(nullptr, 7, "host", "setter", "");
      for (std::size_t i = 0; i < c.prior_trace; ++i) e.add_trace("caller " + std::to_string(i));
      throw e;
    });
    // The setter's name decides which part is built: set_raster_capabilities leads to the
    // capabilities creator, set_io_configuration to the configuration creator.
    const bool caps = std::string(c.setter).find("capabilities") != std::string::npos;
    const std::string function = caps ? "HT_HPGL2_Plotter_Capabilities::HT_HPGL2_Plotter_Capabilities"
                                      : "HT_HPGL2_Plotter_Configuration::HT_HPGL2_Plotter_Configuration";
    HT_HPGL2_Plotter_Class_Factory factory;
    try {
      if (caps)
        delete factory.HD_Create_Plotter_Capabilities(nullptr, nullptr, nullptr);
      else
        delete factory.HD_Create_Plotter_Configuration(nullptr, nullptr, nullptr);
      ADD_FAILURE() << "nothing thrown";
    } catch (const HT_Error& e) {
      EXPECT_EQ(e.number(), 7);
      // Must hold before the last entry is read, as back() on an empty trace is undefined.
      ASSERT_EQ(e.trace().size(), c.traced ? c.prior_trace + 1 : c.prior_trace);
      if (c.traced) {
        EXPECT_EQ(e.trace().back(), function);
      }
    }
    // The hook holds a reference to this pass's case and the fixture does not clear it, so it has
    // to be removed before the pass ends.
    HT_Set_Part_Setter_Hook(nullptr);
  }
}

TEST_F(Construction, FactoryCreatorsIgnoreTheNamesAndTakeANullHandler) {
  HT_HPGL2_Plotter_Class_Factory factory;
  // The names are host text: 8-bit before host 9.0, UTF-16 from it on.
  for (const ztx::HostChar* name : {static_cast<const ztx::HostChar*>(nullptr), ZTX_HOST_LITERAL(""),
                                    ZTX_HOST_LITERAL("HP-GL/2 plotter")}) {
    std::unique_ptr<HT_Plotter_Capabilities> caps(factory.HD_Create_Plotter_Capabilities(name, name, name));
    EXPECT_NE(dynamic_cast<HT_HPGL2_Plotter_Capabilities*>(caps.get()), nullptr);
    std::unique_ptr<HT_Plotter_Configuration> config(
        factory.HD_Create_Plotter_Configuration(name, nullptr, name));
    EXPECT_NE(dynamic_cast<HT_HPGL2_Plotter_Configuration*>(config.get()), nullptr);
    EXPECT_EQ(config->get_custom_configuration()->size(), 0u);  // the definition adds the items
  }
  std::unique_ptr<HT_Plotter_Definition> definition(factory.HD_Create_Plotter_Definition(nullptr));
  ASSERT_NE(dynamic_cast<HT_HPGL2_Plotter_Definition*>(definition.get()), nullptr);
  // The null handler is kept as null; the definition does not make one of its own.
  EXPECT_EQ(definition->get_error_handler().get(), nullptr);
  std::unique_ptr<HT_Caps_Loader> loader(factory.HD_Create_Caps_Loader(nullptr));
  EXPECT_NE(dynamic_cast<PM_DRC_Caps_Loader*>(loader.get()), nullptr);
  // The first allocation of each creator is the object it returns, so failing it must give null
  // and no exception. The failure is used up by one call and is armed again before each of the
  // next two.
  HT_Fail_Allocation_After(1);
  EXPECT_EQ(factory.HD_Create_Caps_Loader(nullptr), nullptr);
  HT_Fail_Allocation_After(1);
  EXPECT_EQ(factory.HD_Create_Plotter_Capabilities(nullptr, nullptr, nullptr), nullptr);
  HT_Fail_Allocation_After(1);
  EXPECT_EQ(factory.HD_Create_Plotter_Configuration(nullptr, nullptr, nullptr), nullptr);
}
