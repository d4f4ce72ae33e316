// The settings check at the start of a picture: each failure with the box the user sees, the
// job values a passed check leaves, the brightness row of each colour mode and the print-mode
// table.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>

#include "colour_fixture.h"
#include "ht_core.h"
#include "ztx_build.h"

namespace colour_test {
namespace {

class Check : public ColourFixture {};

struct FailureCase {
  const char* name;
  std::function<void()> setup;
  std::u16string text;
  std::u16string caption;
};

TEST_F(Check, EachFailureShowsItsBoxAndStopsTheJob) {
  const std::u16string warning = ztx::build().warning_caption, illegal = u"Illegal print setting";
  // Medium 1 of the small database with only the priority entry 4.
  std::string only_priority_4 = kPlainMedium;
  only_priority_4.replace(only_priority_4.find("priority 2 flags=0x20 values=2,1,2"), 34,
                          "priority 4 flags=0x40 values=4,1,4");
  std::string no_entries = kPlainMedium.substr(0, kPlainMedium.find("priority")) + "entry-count 0\n";
  std::string no_table_set = kPlainMedium;
  no_table_set.replace(no_table_set.rfind("id=1"), 4, "id=0");

  const FailureCase cases[] = {
      {"media file absent", [&] { win::set_printer_driver_directory(db_root); }, kM1, warning},
      // A Device_ID that names no model is refused by its value, before any file is looked for.
      {"a model of the tables without a name", [&] { set_config(u"Device_ID", 1); },
       u"Device_ID 1 in the plotter configuration names no printer model of the Vastaline Printer "
       u"Driver. Set it to 0 for the ZTX540.",
       warning},
      {"a model past the tables", [&] { set_config(u"Device_ID", 9); },
       u"Device_ID 9 in the plotter configuration names no printer model of the Vastaline Printer "
       u"Driver. Set it to 0 for the ZTX540.",
       warning},
      {"a negative model", [&] { set_config(u"Device_ID", -2147483647 - 1); },
       u"Device_ID -2147483648 in the plotter configuration names no printer model of the Vastaline Printer "
       u"Driver. Set it to 0 for the ZTX540.",
       warning},
      {"format not 3.0",
       [&] {
         build_database(kPlainMedium, items(), "header version=1.0 format=2.0 text=ZTX540DB value=1");
         set_config(u"VornID", 1);
       },
       kM1, warning},
      {"medium not in the database", [&] { set_config(u"VornID", 99); }, kM3, illegal},
      {"medium not offered (flags 0x10)", [&] { set_config(u"VornID", 14); }, kM3, illegal},
      {"no priority entries",
       [&] {
         build_database(no_entries, items());
         set_config(u"VornID", 1);
       },
       kM2, warning},
      {"priority 2 not listed",
       [&] {
         build_database(only_priority_4, items());
         set_config(u"VornID", 1);
         set_config(u"VornOptMode", 2);
       },
       kM2, warning},
      {"no print mode at 1200 dpi: every set empty",
       [&] { rcm().current_entry()->set_resolution(1200, 1200); }, kM4, illegal},
      {"no row for method 4", [&] { set_config(u"VornPrintMethod", 4); }, kM4, illegal},
      {"table-set id 0",
       [&] {
         build_database(no_table_set, items());
         set_config(u"VornID", 1);
       },
       kM2, warning},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    c.setup();
    attach();
    boxes.clear();  // the definition's own warning about the media file is not the check's
    EXPECT_EQ(device->prepare_color_tables(), 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, c.text);
    EXPECT_EQ(boxes[0].caption, c.caption);
    EXPECT_EQ(boxes[0].type, win::MB_ICONERROR);
    // The picture goes on without output: no spool, nothing sen
    boxes.clear();
    EXPECT_EQ(run_job(), "");
    EXPECT_TRUE(device->output_suppressed);
  }
}

TEST_F(Check, MissingDriverFolderWarnsThenThrowsSevereError102) {
  win::set_printer_driver_directory(std::nullopt);
  attach();
  boxes.clear();
  try {
    device->prepare_color_tables();
    FAIL() << "no exception";
  } catch (const HT_Severe_Error& e) {
    EXPECT_EQ(e.number(), 102);
  }
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, kM1);
  EXPECT_EQ(boxes[0].caption, ztx::build().warning_caption);
}

TEST_F(Check, APassedCheckLeavesTheJobValues) {
  use_small_database();
  set_config(u"VornRes", 8);  // the saved code is replaced by the one the resolution wants
  set_config(u"PrintEco", 0);
  attach();
  ASSERT_EQ(device->prepare_color_tables(), 1) << (boxes.empty() ? "" : win::utf16_to_utf8(boxes[0].text));
  EXPECT_TRUE(boxes.empty());
  const HPGL2_Job_Settings& job = g_job_settings;
  EXPECT_EQ(job.resolution, 600);
  EXPECT_EQ(job.db_header_value, 777);
  EXPECT_EQ(job.media_value_a, 3);
  EXPECT_EQ(job.media_value_b, 0x0304);
  EXPECT_EQ(job.vorn_print_method, 2);
  EXPECT_EQ(job.vorn_res, 2);
  EXPECT_EQ(job.table_color_output, 1);
  EXPECT_EQ(job.media_file_path, (db_root / "drivers" / "3" / "QDWZ54AM.VRN").string());
  // Set 1 (the entry's flags lack 0x100) holds method 2 at code 2 only.
  EXPECT_EQ(g_quality_line_table[0].method, 2);
  EXPECT_EQ(g_quality_line_table[0].res, 2);
  EXPECT_EQ(g_quality_line_table[1].method, 0);
}

TEST_F(Check, BrightnessRowAndPaleColourFollowTheColourMode) {
  // Each brightness setting holds a row of its own; of the two pale-colour settings only the one
  // of the mode in use is set.
  struct Case {
    int colour_code, selected_color, selected_mono, strong_color, strong_cad, brightness, strong;
  } cases[] = {
      {4, 1, 1, 0, 1, 3, 1},  // Color (CAD): BrightCAD, StrongCAD
      {4, 0, 1, 1, 0, 1, 1},  // Color: BrightColor, StrongColor
      {3, 1, 1, 1, 1, 4, 0},  // Monochrome: BrightMono, never pale colour
      {3, 1, 0, 1, 1, 0, 0},  // Monochrome (BK ink): BrightBkink
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.brightness);
    rcm().current_entry()->set_color_code(c.colour_code);
    set_config(u"SelectedColor", c.selected_color);
    set_config(u"SelectedMono", c.selected_mono);
    set_config(u"BrightColor", 1);
    set_config(u"StrongColor", c.strong_color);
    set_config(u"BrightCAD", 3);
    set_config(u"StrongCAD", c.strong_cad);
    set_config(u"BrightMono", 4);
    set_config(u"BrightBkink", 0);
    set_config(u"VornID", 99);  // the check stops at the medium, after the brightness choice
    attach();
    device->prepare_color_tables();
    EXPECT_EQ(g_job_settings.brightness_index, c.brightness);
    EXPECT_EQ(g_job_settings.strong_active, c.strong);
  }
}

// One method (2) whose four resolution codes give the resolution fields `fields` (codes 1, 2,
// 4, 8).
std::string medium_with_fields(const int fields[4], uint32_t priority_flags = 0x20) {
  std::string m = kPlainMedium.substr(0, kPlainMedium.find("priority"));
  char line[200];
  std::snprintf(line, sizeof line, "priority 2 flags=0x%x values=2,1,2\nmethod 2 value=201\n",
                priority_flags);
  m += line;
  const int codes[4] = {1, 2, 4, 8};
  for (int i = 0; i < 4; ++i) {
    std::snprintf(line, sizeof line,
                  "mode %d resolution=%d values=600,600,2,2,0 resoparam=reso ed=ed\n"
                  "tableset %d id=1 csc1=csc1 csc2=csc2 outgamma=outgamma index=index\n",
                  codes[i], fields[i], codes[i]);
    m += line;
  }
  return m;
}

TEST_F(Check, PrintModeTableKeepsTheLastMatchOfEachScan) {
  struct Case {
    const char* name;
    int fields[4];  // resolution field of codes 1, 2, 4, 8
    int dpi;
    int set1_res, set2_res;  // 0: empty row
  } cases[] = {
      // Set 1 scans 4, 2, 1, 8 and set 2 scans 8, 1, 2, 4.
      {"every code matches 600 dpi", {2, 2, 2, 2}, 600, 8, 4},
      {"codes 1 and 2 match", {2, 2, 1, 1}, 600, 1, 2},
      {"only code 4 matches", {1, 1, 2, 1}, 600, 4, 4},
      {"300 dpi wants field 1", {2, 1, 2, 2}, 300, 2, 2},
      {"no match at 1200 dpi", {2, 2, 2, 2}, 1200, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    build_database(medium_with_fields(c.fields), items());
    set_config(u"VornID", 1);
    rcm().current_entry()->set_resolution(c.dpi, c.dpi);
    attach();
    const std::string path = (db_root / "drivers" / "3" / "QDWZ54AM.VRN").string();
    std::vector<uint8_t> image(vorn3Load(path.c_str(), nullptr, 0));
    ASSERT_FALSE(image.empty());
    auto* img = reinterpret_cast<Vorn_Image*>(image.data());
    ASSERT_NE(vorn3Load(path.c_str(), img, static_cast<uint32_t>(image.size())), 0u);
    std::memset(g_print_quality_sets, 0, sizeof g_print_quality_sets);
    g_job_settings.vorn_id = 1;
    g_job_settings.resolution = c.dpi;
    EXPECT_EQ(device->build_print_mode_table(img), 1);
    // Row 1 is method 2's; rows 0 (method 4) and 2 (method 1) stay empty.
    EXPECT_EQ(g_print_quality_sets[0][1].res, c.set1_res);
    EXPECT_EQ(g_print_quality_sets[1][1].res, c.set2_res);
    EXPECT_EQ(g_print_quality_sets[0][1].method, c.set1_res ? 2 : 0);
    for (int s = 0; s < 2; ++s) {
      EXPECT_EQ(g_print_quality_sets[s][0].method, 0);
      EXPECT_EQ(g_print_quality_sets[s][2].method, 0);
    }
  }
}

TEST_F(Check, PriorityFlag0x100ChoosesSet2) {
  // Codes 1 and 2 match 600 dpi: set 1 keeps code 1, set 2 keeps code 2.
  const int fields[4] = {2, 2, 1, 1};
  for (uint32_t flags : {0x20u, 0x120u}) {
    SCOPED_TRACE(flags);
    boxes.clear();
    build_database(medium_with_fields(fields, flags), items());
    set_config(u"VornID", 1);
    attach();
    device->prepare_color_tables();
    EXPECT_EQ(g_quality_line_table[0].method, 2);
    EXPECT_EQ(g_quality_line_table[0].res, flags & 0x100 ? 2 : 1);
    // The wanted code at 600 dpi is 2, which only set 2 offers.
    if (flags & 0x100) {
      EXPECT_TRUE(boxes.empty());
      EXPECT_EQ(g_job_settings.vorn_res, 2);
    } else {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].text, kM4);
    }
  }
}

// A 300 dpi device prints with the medium's 300 dpi print mode (resolution code 1) and a 600 dpi
// one with its 600 dpi mode (code 2); each mode brings its own tables into the job. Any other
// resolution matches no mode.
TEST_F(Check, TheDeviceResolutionChoosesThePrintModeOfTheWholeJob) {
  auto parameters = [](const std::string& text) {
    return colourbuild::build_container({{"x_std", Bytes(text.begin(), text.end())}});
  };
  std::map<std::string, Bytes> all = items();
  all["resoparam"] = parameters("parameters of the 600 dpi mode");
  const fs::path reso300 = db_root / "reso300.bin";
  vrnbuild::write_file(reso300, parameters("parameters of the 300 dpi mode"));
  std::string medium = "item resoparam reso300 plain file=" + reso300.string() + "\n" + kPlainMedium;
  medium.replace(medium.find("resoparam=reso", medium.find("mode 1")), 14, "resoparam=reso300");
  build_database(medium, all);
  set_config(u"VornID", 1);

  struct Case {
    float dpi;
    const char* table;  // null: the job stops with the illegal-selection box
    int res;
  } cases[] = {
      {300, "parameters of the 300 dpi mode", 1},
      {600, "parameters of the 600 dpi mode", 2},
      {301, nullptr, 0},
      {599, nullptr, 0},
  };
  auto escape = [](const std::string& table) {
    return writers_test::ESC + "*v" + std::to_string(table.size() + 18) + "W" + std::string(18, '\0') + table;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dpi);
    rcm().current_entry()->set_resolution(c.dpi, c.dpi);
    attach();
    boxes.clear();
    const std::size_t sent = io->bytes.size();
    const std::string job = run_job();
    if (!c.table) {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].text, kM4);
      EXPECT_EQ(io->bytes.size(), sent);
      continue;
    }
    EXPECT_TRUE(boxes.empty());
    EXPECT_GT(io->bytes.size(), sent);
    EXPECT_EQ(g_job_settings.vorn_res, c.res);
    EXPECT_NE(job.find("@PJL SET RESOLUTIONEX=" + std::to_string(static_cast<int>(c.dpi)) + "\r\n"),
              std::string::npos);
    const std::string other =
        c.res == 1 ? "parameters of the 600 dpi mode" : "parameters of the 300 dpi mode";
    EXPECT_NE(job.find(escape(c.table)), std::string::npos);
    EXPECT_EQ(job.find(other), std::string::npos);
  }
}

}  // namespace
}  // namespace colour_test
