// The framing of a job: PJL header, page set-up, line defaults, merge and transparency, and
// the media readers the header calls. Expected bytes are worked out from the page set-up
// formulas: P(v) = trunc((v - 1) / 25.4 * 1016 + 0.5) with W, H = max - min + 1 mm, and the
// scale trunc(P / (1016 / dpi)).
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "writers_fixture.h"
#include "ztx_build.h"

namespace writers_test {
namespace {

const std::string kHeaderLines =
    ESC + "%-12345X" + "@PJL JOB\r\n" + "@PJL SET RESOLUTIONEX=600\r\n" + "@PJL ENTER LANGUAGE=HPGL2\r\n";
const std::string kReturnToHpgl2 = ESC + "%0B;BP;IN;";

// The colour-table download between the language switch and the return to HP-GL/2: ESC "%0A",
// then each table the job unpacked, in the download order, as ESC "*v<size + 18>W", 18 zero
// bytes and the table.
std::string download() {
  std::string bytes = ESC + "%0A";
  for (const char* name :
       {"ingamma.tbl", "csc2.tbl", "outgamma.tbl", "resoparam.tbl", "ed.tbl", "index.tbl"}) {
    std::ifstream in(*win::temp_folder() / name, std::ios::binary);
    std::string table{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    bytes += ESC + "*v" + std::to_string(table.size() + 18) + "W" + std::string(18, '\0') + table;
  }
  return bytes;
}
// The fixture's medium: printable 5..589 x 5..836 mm at 600 dpi. W = 585, H = 832:
// PW = 584 * 40 = 23360, PH = 831 * 40 = 33240; 23360 / 1.6933334 = 13795.3,
// 33240 / 1.6933334 = 19629.9. Portrait, so the page is turned.
const std::string kFixturePage = "PS33240,23360IP0,33240,23360,0SC0,13795,0,19629IW;PUPA0,0PRRO90";
const std::string kEndOfJob = ESC + "%-12345X@PJL EOJ\r\n";

// Host 6.0 has no merge and transparency step of its own: its page set-up turns both off.
std::string for_build(std::string page) {
  const std::size_t at = page.find("PUPA0,0PR");
  if (ztx::build().host == 60 && at != std::string::npos) page.insert(at + 9, "TR0MC0;");
  return page;
}

class PjlTest : public DeviceFixture {};

TEST_F(PjlTest, JobStartsWithHeaderAndPageSetUpAndEndsWithThePage) {
  attach();
  std::string job = run_job();
  const std::string start = kHeaderLines + download() + kReturnToHpgl2 + for_build(kFixturePage);
  ASSERT_GE(job.size(), start.size());
  EXPECT_EQ(job.substr(0, start.size()), start);
  const std::string end = "SP1PUPA0,0;PUSP0;PG;" + kEndOfJob;
  ASSERT_GE(job.size(), end.size());
  EXPECT_EQ(job.substr(job.size() - end.size()), end);
  // The line defaults come after the page set-up and before the pen is homed.
  const std::size_t defaults = job.find("LA1,4,2,4UL6,40,12,12,12,12,12");
  ASSERT_NE(defaults, std::string::npos);
  EXPECT_GE(defaults, start.size());
  EXPECT_LT(defaults, job.size() - end.size());
  // The printer announces no merge control.
  EXPECT_EQ(job.find("MC", start.size()), std::string::npos);
}

TEST_F(PjlTest, EmulationOffKeepsTheFramingAndDropsTheCommands) {
  set_capability(u"Optional_HPGL2_Cmds_Supported", 0x81);
  set_config(u"Emulation", 0);
  attach();
  std::string job = run_job([](HPGL2_Driver& d) {
    d.emit_SP(2);
    d.move_to(100, 100, false);
    d.emit_LA(4, 4);
    d.emit_PC(1, 0, 0, 0);
    d.close_polyline_encoded();
  });
  const std::string merge = ztx::build().host >= 70 ? "MC1TR1" : "";
  EXPECT_EQ(job, kHeaderLines + download() + kReturnToHpgl2 + for_build(kFixturePage) + merge + "SP1PUPA0,0" +
                     kEndOfJob);
}

// Records how far the spool had come when the header asked for the media values.
class ProbeDevice : public HPGL2_Driver {
 public:
  void read_media_flag() override {
    flag_at = g_job_settings.spool_file ? std::ftell(g_job_settings.spool_file) : -2;
    HPGL2_Driver::read_media_flag();
  }
  void read_media_size() override {
    size_at = g_job_settings.spool_file ? std::ftell(g_job_settings.spool_file) : -2;
    HPGL2_Driver::read_media_size();
  }
  long flag_at = -1, size_at = -1;
};

TEST_F(PjlTest, HeaderReadsTheMediaAfterTheLanguageSwitchAndBeforeHpgl2) {
  delete device;
  auto* probe = new ProbeDevice;
  device = probe;
  device->create_plotter_io(new HT_Error_Handler);
  media().set_media_flag(false);
  attach();
  g_job_settings.media_flag = 7;
  g_job_settings.paper_code = 7;
  std::string job = run_job();
  // The colour-table download stands between the language switch and the return to HP-GL/2;
  // the media are read after it.
  const std::string head = kHeaderLines + download();
  EXPECT_EQ(job.substr(0, head.size() + kReturnToHpgl2.size()), head + kReturnToHpgl2);
  EXPECT_EQ(probe->flag_at, static_cast<long>(head.size()));
  EXPECT_EQ(probe->size_at, static_cast<long>(head.size()));
  EXPECT_EQ(g_job_settings.media_flag, 0);
  EXPECT_EQ(g_job_settings.paper_code, 31);  // ISO_A1
}

TEST_F(PjlTest, HeaderCarriesTheDeviceResolution) {
  // 300 dpi is one the sample medium prints; the fraction is cut off. The header names the x
  // resolution alone, whatever the y resolution.
  const struct {
    float x, y;
    const char* expected;
  } cases[] = {
      {300.9f, 300, "@PJL SET RESOLUTIONEX=300\r\n"},
      {600, 300, "@PJL SET RESOLUTIONEX=600\r\n"},
      {300, 600, "@PJL SET RESOLUTIONEX=300\r\n"},
  };
  for (const auto& c : cases) {
    rcm().current_entry()->set_resolution(c.x, c.y);
    attach();
    const std::string head =
        ESC + "%-12345X" + "@PJL JOB\r\n" + c.expected + "@PJL ENTER LANGUAGE=HPGL2\r\n" + ESC + "%0A";
    EXPECT_EQ(run_job().substr(0, head.size()), head) << c.x << " x " << c.y;
  }
}

// ---- page set-up -------------------------------------------------------------------------------

struct PageCase {
  const char* name;
  HT_Float_Rectangle area;
  bool orientation;
  float dpi;
  std::string expected;
  int32_t rotated;
  float dpi_y = 0;  // 0: the same as x
};

const PageCase kPageCases[] = {
    // 0..1000 x 0..594 mm: W = 1001, H = 595; PW = 1000 * 40 = 40000, PH = 594 * 40 = 23760;
    // 40000 / 1.6933334 = 23622.05, 23760 / 1.6933334 = 14031.5.
    {"landscape area, switch on",
     {0, 1000, 0, 594},
     true,
     600,
     "PS23760,40000IP40000,0,0,23760SC0,23622,0,14031IW;PUPA0,0PR",
     0},
    {"landscape area, switch off",
     {0, 1000, 0, 594},
     false,
     600,
     "PS23760,40000IP0,23760,40000,0SC0,23622,0,14031IW;PUPA0,0PRRO90",
     1},
    // A square is turned: H < W does not hold. 500 * 40 = 20000; 20000 / 1.6933334 = 11811.02.
    {"square",
     {0, 500, 0, 500},
     true,
     600,
     "PS20000,20000IP0,20000,20000,0SC0,11811,0,11811IW;PUPA0,0PRRO90",
     1},
    // Half units round up: 0.0625 mm = 2.5 units -> 3; 0.1875 mm = 7.5 units -> 8;
    // 3 / 1.6933334 = 1.77, 8 / 1.6933334 = 4.72.
    {"half units", {0, 0.0625f, 0, 0.1875f}, true, 600, "PS8,3IP0,8,3,0SC0,1,0,4IW;PUPA0,0PRRO90", 1},
    // An area that does not start at 0, at 300 dpi: W = 411, H = 298; PW = 16400, PH = 11880;
    // step 3.3866668: 4842.52 and 3507.87.
    {"offset area at 300 dpi",
     {10, 420, 20, 317},
     true,
     300,
     "PS11880,16400IP16400,0,0,11880SC0,4842,0,3507IW;PUPA0,0PR",
     0},
    // 30 m by 20 m at 1016 dpi: one user unit per plotter unit.
    {"large area at 1016 dpi",
     {0, 30000, 0, 20000},
     true,
     1016,
     "PS800000,1200000IP1200000,0,0,800000SC0,1200000,0,800000IW;PUPA0,0PR",
     0},
    // Nothing printable: W = H = 1, every size 0.
    {"empty area", {0, 0, 0, 0}, true, 600, "PS0,0IP0,0,0,0SC0,0,0,0IW;PUPA0,0PRRO90", 1},
    // Each axis scales by its own resolution. The first area at 600 x 300 dpi:
    // 40000 * 600 / 1016 = 23622.05 and 23760 * 300 / 1016 = 7015.75.
    {"600 x 300 dpi",
     {0, 1000, 0, 594},
     true,
     600,
     "PS23760,40000IP40000,0,0,23760SC0,23622,0,7015IW;PUPA0,0PR",
     0,
     300},
    // At 300 x 600 dpi: 40000 * 300 / 1016 = 11811.02 and 23760 * 600 / 1016 = 14031.50.
    {"300 x 600 dpi",
     {0, 1000, 0, 594},
     true,
     300,
     "PS23760,40000IP40000,0,0,23760SC0,11811,0,14031IW;PUPA0,0PR",
     0,
     600},
};

TEST_F(PjlTest, PageSetUpForEachArea) {
  for (const PageCase& c : kPageCases) {
    media().set_printable_area(c.area);
    media().set_orientation(c.orientation);
    rcm().current_entry()->set_resolution(c.dpi, c.dpi_y != 0 ? c.dpi_y : c.dpi);
    attach();
    EXPECT_EQ(capture([&] { device->write_page_setup(); }), for_build(c.expected)) << c.name;
    EXPECT_EQ(device->rotated, c.rotated) << c.name;
  }
}

TEST_F(PjlTest, EachHostGenerationRoundsThePrintableSizeItsOwnWay) {
  // A printable width of 1771.6625 mm (as a float 1771.66247...): W - 1 = 1771.66247... mm is
  // 70866.499 units. Host 10 divides by 25.4 as a float (25.3999996), which adds 0.001:
  // 70866.5001 + 0.5 -> 70867. Host 6.0 multiplies by 1 / 25.4: 70866.499 + 0.5 -> 70866.
  const double w = static_cast<double>(1771.6625f) + 1.0;
  EXPECT_EQ(plotter_units_host10(w), 70867);
  EXPECT_EQ(plotter_units_host60(w), 70866);
  // 584 mm at either: 23360 units exactly.
  EXPECT_EQ(plotter_units_host10(585.0), 23360);
  EXPECT_EQ(plotter_units_host60(585.0), 23360);

  // This build's page set-up takes its own generation's: a square area, at 1016 dpi one user
  // unit per plotter unit.
  media().set_printable_area({0, 1771.6625f, 0, 1771.6625f});
  rcm().current_entry()->set_resolution(1016, 1016);
  attach();
  const std::string p = ztx::build().host == 60 ? "70866" : "70867";
  EXPECT_EQ(
      capture([&] { device->write_page_setup(); }),
      for_build("PS" + p + "," + p + "IP0," + p + "," + p + ",0SC0," + p + ",0," + p + "IW;PUPA0,0PRRO90"));
}

// Records the set-up steps of begin_picture in the order they come, with how far the spool had
// come at each.
class StepDevice : public HPGL2_Driver {
 public:
  struct Step {
    std::string name;
    long at;
  };
  std::vector<Step> steps;

  void note(const char* name) {
    long at = -1;
    if (g_job_settings.spool_file) {
      std::fflush(g_job_settings.spool_file);
      at = std::ftell(g_job_settings.spool_file);
    }
    steps.push_back({name, at});
  }
  void write_pjl_header() override { note("header"), HPGL2_Driver::write_pjl_header(); }
  void write_page_setup() override { note("page set-up"), HPGL2_Driver::write_page_setup(); }
  void download_pen_palette() override { note("pen palette"), HPGL2_Driver::download_pen_palette(); }
  void build_gamma_table() override { note("gamma table"), HPGL2_Driver::build_gamma_table(); }
  void write_default_line_attributes() override {
    note("line defaults"), HPGL2_Driver::write_default_line_attributes();
  }
#if ZTX_DEVICE_HAS_MERGE_TRANSPARENCY
  void write_merge_transparency() override { note("merge"), HPGL2_Driver::write_merge_transparency(); }
#endif
};

TEST_F(PjlTest, BeginPictureSetsUpThePageInItsOrder) {
  delete device;
  auto* steps = new StepDevice;
  device = steps;
  device->create_plotter_io(new HT_Error_Handler);
  set_capability(u"Optional_HPGL2_Cmds_Supported", 0x80);
  attach();
  HT_Document_Info info(u"C:\\drawings\\test.dwg");
  device->begin_picture_all(&info);
  const std::vector<StepDevice::Step> taken = steps->steps;
  device->end_picture_all();
  const std::string job = read_spool();

  std::vector<std::string> names;
  for (const auto& step : taken) names.push_back(step.name);
  std::vector<std::string> expected = {"header", "page set-up", "pen palette", "gamma table",
                                       "line defaults"};
#if ZTX_DEVICE_HAS_MERGE_TRANSPARENCY
  expected.push_back("merge");
#endif
  ASSERT_EQ(names, expected);
  auto at = [&](const char* name) {
    for (const auto& step : taken)
      if (step.name == name) return static_cast<std::size_t>(step.at);
    return std::string::npos;
  };
  // Each step's bytes follow the one before: the palette, nothing for the gamma table, the line
  // defaults, the merge and transparency setting, then pen 1 and home.
  EXPECT_EQ(job.substr(at("pen palette"), 5), "NP256");
  EXPECT_EQ(at("gamma table"), at("line defaults"));
  const std::size_t after_defaults = at("line defaults") + 30;
  EXPECT_EQ(job.substr(at("line defaults"), 30), "LA1,4,2,4UL6,40,12,12,12,12,12");
#if ZTX_DEVICE_HAS_MERGE_TRANSPARENCY
  EXPECT_EQ(at("merge"), after_defaults);
  EXPECT_EQ(job.substr(after_defaults, 16), "MC1TR1SP1PUPA0,0");
#else
  EXPECT_EQ(job.substr(after_defaults, 10), "SP1PUPA0,0");
#endif
}

TEST_F(PjlTest, PageSetUpIsWrittenWithEmulationOff) {
  set_config(u"Emulation", 0);
  attach();
  EXPECT_EQ(capture([&] { device->write_page_setup(); }), for_build(kFixturePage));
}

TEST_F(PjlTest, NoResolutionGivesNoScaleInsteadOfADivisionByZero) {
  rcm().current_entry()->set_resolution(0, 0);
  attach();
  EXPECT_EQ(capture([&] { device->write_page_setup(); }),
            for_build("PS33240,23360IP0,33240,23360,0SC0,0,0,0IW;PUPA0,0PRRO90"));
}

struct MediaSizeCase {
  const char16_t* size_name;
  float width, height;  // media size kept for the job
  int32_t paper_width, paper_height;
};

TEST_F(PjlTest, MediaSizeComesFromTheCapabilitiesOrTheArea) {
  caps().get_media_capabilities()->add_size(u"Roll_24in", 609.6f, 914.4f);
  const MediaSizeCase cases[] = {
      {u"ISO_A1", 594, 841, 594, 841},
      {u"Roll_24in", 609.6f, 914.4f, 609, 914},
      // Unknown to the capabilities: the printable area (W = 585, H = 832) stands in.
      {u"Custom_700x900", 585, 832, 585, 832},
      {u"", 585, 832, 585, 832},
  };
  for (const MediaSizeCase& c : cases) {
    media().set_media_size_name(c.size_name);
    attach();
    capture([&] { device->write_page_setup(); });
    EXPECT_EQ(device->media_width_mm, c.width);
    EXPECT_EQ(device->media_height_mm, c.height);
    EXPECT_EQ(g_job_settings.paper_width_mm, c.paper_width);
    EXPECT_EQ(g_job_settings.paper_height_mm, c.paper_height);
  }
}

// ---- line defaults, merge and transparency ------------------------------------------------------

TEST_F(PjlTest, LineDefaultsAreWrittenAndRemembered) {
  attach();
  device->pen_cache.reset();
  EXPECT_EQ(capture([&] { device->write_default_line_attributes(); }), "LA1,4,2,4UL6,40,12,12,12,12,12");
  EXPECT_EQ(device->pen_cache.line_cap, 2);
  EXPECT_EQ(device->pen_cache.line_join, 2);
  EXPECT_EQ(device->pen_cache.pattern_type, 0);
}

TEST_F(PjlTest, LineDefaultsWithEmulationOffAreRememberedButNotWritten) {
  set_config(u"Emulation", 0);
  attach();
  device->pen_cache.reset();
  EXPECT_EQ(capture([&] { device->write_default_line_attributes(); }), "");
  EXPECT_EQ(device->pen_cache.line_cap, 2);
  EXPECT_EQ(device->pen_cache.pattern_type, 0);
}

TEST_F(PjlTest, VirtualPensHaveNoLineDefaults) {
  rcm().set_name(u"255_Virtual_Pens 600 dpi");
  attach();
  device->pen_cache.reset();
  EXPECT_EQ(capture([&] { device->write_default_line_attributes(); }), "");
  EXPECT_EQ(device->pen_cache.line_cap, -1);
  EXPECT_EQ(device->pen_cache.pattern_type, -1);
}

struct MergeCase {
  int32_t optional_cmds;
  bool merge_switch;
  int32_t emulation;
  std::string expected;
  bool on;  // both pen-cache entries afterwards
};

#if ZTX_DEVICE_HAS_MERGE_TRANSPARENCY
TEST_F(PjlTest, MergeAndTransparencyFollowTheSwitch) {
  const MergeCase cases[] = {
      {0x80, false, 1, "MC1TR1", true}, {0x80, true, 1, "MC0TR0", false},
      {0x81, false, 0, "MC1TR1", true},  // written whatever Emulation says
      {0x01, false, 1, "", false},       // not announced: nothing, the cache keeps its reset state
      {0x00, true, 1, "", false},
  };
  for (const MergeCase& c : cases) {
    set_capability(u"Optional_HPGL2_Cmds_Supported", c.optional_cmds);
    set_config(u"Emulation", c.emulation);
    rcm().set_merge(c.merge_switch);
    attach();
    device->pen_cache.reset();
    EXPECT_EQ(capture([&] { device->write_merge_transparency(); }), c.expected) << c.optional_cmds;
    EXPECT_EQ(device->pen_cache.merge_on, c.on) << c.optional_cmds;
    EXPECT_EQ(device->pen_cache.transparency_on, c.on) << c.optional_cmds;
  }
}
#endif

// ---- media readers -----------------------------------------------------------------------------

TEST_F(PjlTest, PaperCodeOfTheMediaSizeName) {
  const ztx::BuildInfo& build = ztx::build();
  const bool spanish = build.language == 'S';
  struct {
    const char16_t* name;
    int32_t code;
  } const cases[] = {
      {u"ISO_A2+", 135},
      {u"ISO_A2+ roll", 135},
      {u"ISO_A2", 32},
      {u"ISO_A2 ", 32},
      {u"ISO_A3+", 71},
      {u"ISO_A3", 1},
      {u"ISO_A4_long", 2},
      {u"JIS_B4", build.host < 100 ? 54 : 6},
      {u"DIN_C4", build.host == 90 ? -1 : 45},  // host 9.0 lists no DIN C sizes
      {u"Letter(8.5''x11'')", 13},
      {u"Poster_300x900", spanish ? -1 : 134},
      {u"P\u00f3ster_300x900", spanish ? 134 : -1},
      {u"US_Photo", spanish ? -1 : 127},
      {u"Foto_US", spanish ? 127 : -1},
      {u"12''x16''", 130},
      {u"10''x12''", 123},
      {u"10''x15''", 128},
      {u"iso_a0", -1},
      {u"ISO_A", -1},
      {u"", -1},
      {u"Letter", -1},
  };
  for (const auto& c : cases) {
    media().set_media_size_name(c.name);
    attach();
    g_job_settings.paper_code = 99;
    device->read_media_size();
    EXPECT_EQ(g_job_settings.paper_code, c.code) << HT_String(c.name).latin1();
  }
}

TEST_F(PjlTest, MediaFlagFollowsTheHost) {
  for (bool flag : {true, false}) {
    media().set_media_flag(flag);
    attach();
    g_job_settings.media_flag = 5;
    device->read_media_flag();
    EXPECT_EQ(g_job_settings.media_flag, flag ? 1 : 0);
  }
}

}  // namespace
}  // namespace writers_test
