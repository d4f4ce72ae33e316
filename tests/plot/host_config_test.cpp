// The host program's configuration file: every number it takes is held to the range the device
// can use, and a file saved with a byte-order mark reads as one without.
#include "host_config.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "test_temp.h"

namespace {

using namespace std::string_literals;

// A configuration the device takes; the printable area comes before the media size it must fit.
const std::vector<std::string> kGood = {
    "media.printable = 5 589 5 836",      // 1
    "media.size = ISO_A1",                // 2
    "media.capability = ISO_A1 594 841",  // 3
    "rcm.color_system = 1",               // 4
    "rcm.resolution = 600 600",           // 5
    "rcm.image = 6 6 50",                 // 6
    "media.copies = 1",                   // 7
    "media.flag = 1",                     // 8
    "media.orientation = 0",              // 9
    "rcm.merge = 0",                      // 10
    "pens.physical = 0",                  // 11
    "io.port = 0",                        // 12
    "rcm.value = 0",                      // 13
    "rcm.color = 4",                      // 14
};

struct Result {
  bool ok;
  HostConfigError error;
  HT_Smart_Pointer<HT_Plotter_Definition> definition;
};

Result read_text(const std::string& text) {
  Result r{false, {}, make_host_definition()};
  std::istringstream in(text);
  r.ok = read_host_config(in, *r.definition, r.error);
  return r;
}

// kGood with line `at` (from 1) replaced by `line`.
std::string good_with(int at, const std::string& line) {
  std::string text;
  for (std::size_t i = 0; i < kGood.size(); ++i) text += (int(i) + 1 == at ? line : kGood[i]) + "\n";
  return text;
}

TEST(HostConfigRange, EveryNumberIsHeldToItsRange) {
  const int last = static_cast<int>(kGood.size());
  const struct {
    int at;
    const char* line;
    int error_line;       // 0: accepted
    const char* message;  // the start of the report
  } cases[] = {
      // Image kinds 0 (none) to 6, raster level 0 to 100, all whole.
      {6, "rcm.image = 0 0 0", 0, ""},
      {6, "rcm.image = 6 6 100", 0, ""},
      {6, "rcm.image = 1e10 6 50", 6, "bad value for \"rcm.image\": \"1e10 6 50\" (wanted: "},
      {6, "rcm.image = 6.7 6 50", 6, "bad value for \"rcm.image\""},
      {6, "rcm.image = -1 6 50", 6, "bad value for \"rcm.image\""},
      {6, "rcm.image = 7 6 50", 6, "bad value for \"rcm.image\""},
      {6, "rcm.image = 6 7 50", 6, "bad value for \"rcm.image\""},
      {6, "rcm.image = 6 -1 50", 6, "bad value for \"rcm.image\""},
      {6, "rcm.image = 6 6 101", 6, "bad value for \"rcm.image\""},
      {6, "rcm.image = 6 6 -1", 6, "bad value for \"rcm.image\""},
      {6, "rcm.image = 6 6 50.5", 6, "bad value for \"rcm.image\""},
      // A fraction too small for a float to hold is still a fraction.
      {6, "rcm.image = 6 6 49.999999999", 6, "bad value for \"rcm.image\""},
      // Resolutions: whole dots per inch, 1 to 9600.
      {5, "rcm.resolution = 1 9600", 0, ""},
      {5, "rcm.resolution = 300 600", 0, ""},
      {5, "rcm.resolution = 0 600", 5, "bad value for \"rcm.resolution\": \"0 600\" (wanted: "},
      {5, "rcm.resolution = 600 0.5", 5, "bad value for \"rcm.resolution\""},
      {5, "rcm.resolution = 600.5 600", 5, "bad value for \"rcm.resolution\""},
      {5, "rcm.resolution = -600 600", 5, "bad value for \"rcm.resolution\""},
      {5, "rcm.resolution = 600 9601", 5, "bad value for \"rcm.resolution\""},
      {5, "rcm.resolution = 1e10 600", 5, "bad value for \"rcm.resolution\""},
      {5, "rcm.resolution = 600.00001 600", 5, "bad value for \"rcm.resolution\""},
      // The printable area: from 0, not empty, inside the media size (x across its width).
      {1, "media.printable = 0 594 0 841", 0, ""},
      {1, "media.printable = 593.5 594 840 841", 0, ""},
      {1, "media.printable = 5 5 5 5", 1,
       "the printable area's minimum x (5) equals its maximum: it is empty"},
      {1, "media.printable = 5 589 836 836", 1,
       "the printable area's minimum y (836) equals its maximum: it is empty"},
      {1, "media.printable = -1 589 5 836", 1, "the printable area's minimum x (-1) is below 0"},
      {1, "media.printable = 5 589 -0.5 836", 1, "the printable area's minimum y (-0.5) is below 0"},
      {1, "media.printable = 0 100000 0 100000", 1,
       "the printable area's maximum x (100000) lies beyond the media size's width (594 mm)"},
      {1, "media.printable = 5 594.5 5 836", 1,
       "the printable area's maximum x (594.5) lies beyond the media size's width (594 mm)"},
      {1, "media.printable = 5 589 5 842", 1,
       "the printable area's maximum y (842) lies beyond the media size's height (841 mm)"},
      {1, "media.printable = 5 589 inf 836", 1, "bad value for \"media.printable\""},
      {1, "media.printable = 0 1e39 0 836", 1, "bad value for \"media.printable\""},  // beyond a float
      {1, "# no printable area", last, "no \"media.printable\" line"},
      // Media sizes: above 0, up to 100 m.
      {3, "media.capability = ISO_A1 594 100000", 0, ""},
      {3, "media.capability = ISO_A1 0 841", 3,
       "bad value for \"media.capability\": \"ISO_A1 0 841\" (wanted: "},
      {3, "media.capability = ISO_A1 594 -841", 3, "bad value for \"media.capability\""},
      {3, "media.capability = ISO_A1 594 100001", 3, "bad value for \"media.capability\""},
      // Copies as the host counts them, switches 0 or 1, counts, indexes and codes from 0.
      {7, "media.copies = 32767", 0, ""},
      {7, "media.copies = 0", 7,
       "bad value for \"media.copies\": \"0\" (wanted: a whole number from 1 to 32767)"},
      {7, "media.copies = 32768", 7, "bad value for \"media.copies\""},
      {8, "media.flag = 0", 0, ""},
      {8, "media.flag = 2", 8, "bad value for \"media.flag\": \"2\" (wanted: 0 or 1)"},
      {9, "media.orientation = 1", 0, ""},
      {9, "media.orientation = -1", 9, "bad value for \"media.orientation\": \"-1\" (wanted: 0 or 1)"},
      {10, "rcm.merge = 1", 0, ""},
      {10, "rcm.merge = 2", 10, "bad value for \"rcm.merge\": \"2\" (wanted: 0 or 1)"},
      {11, "pens.physical = 16", 0, ""},
      {11, "pens.physical = -1", 11,
       "bad value for \"pens.physical\": \"-1\" (wanted: a whole number from 0)"},
      {12, "io.port = -1", 12, "bad value for \"io.port\""},
      {13, "rcm.value = -1", 13, "bad value for \"rcm.value\""},
      {14, "rcm.color = 1", 0, ""},
      {14, "rcm.color = -4", 14, "bad value for \"rcm.color\""},
      {4, "rcm.color_system = 3", 4,
       "bad value for \"rcm.color_system\": \"3\" (wanted: 0 mapped, 1 direct or 2 bitonal)"},
  };
  for (const auto& c : cases) {
    const Result r = read_text(good_with(c.at, c.line));
    EXPECT_EQ(r.ok, c.error_line == 0) << c.line << ": " << r.error.message;
    if (c.error_line == 0) continue;
    EXPECT_EQ(r.error.line, c.error_line) << c.line;
    EXPECT_EQ(r.error.message.rfind(c.message, 0), 0u) << c.line << ": " << r.error.message;
  }
}

TEST(HostConfigRange, AcceptedNumbersReachTheConfiguration) {
  const Result r = read_text(good_with(6, "rcm.image = 3 0 100") + "rcm.resolution = 300 1200\n");
  ASSERT_TRUE(r.ok) << r.error.message;
  const HT_Res_Color_Mem_Configuration& rcm =
      *r.definition->get_plotter_configuration()->get_res_color_mem_configuration();
  EXPECT_EQ(rcm.image_kind(), 3);
  EXPECT_EQ(rcm.image_kind_alt(), 0);
  EXPECT_EQ(rcm.raster_level(), 100);
  float x = 0, y = 0;
  rcm.current_entry()->resolution(x, y);
  EXPECT_EQ(x, 300.0f);
  EXPECT_EQ(y, 1200.0f);
}

TEST(HostConfigByteOrderMark, IsReadPastAtTheStartOnly) {
  const std::string bom = "\xEF\xBB\xBF";
  std::string good;
  for (const std::string& line : kGood) good += line + "\n";
  // A comment or a key right behind the mark reads as if the mark were not there.
  for (const std::string& text : {bom + "# saved by an editor that marks UTF-8\n" + good, bom + good}) {
    const Result r = read_text(text);
    EXPECT_TRUE(r.ok) << r.error.line << ": " << r.error.message;
    EXPECT_EQ(r.definition->get_plotter_configuration()->get_media_configuration()->printable_area().x1,
              589.0f);
  }
  // Elsewhere the three bytes are part of the line.
  const Result r = read_text(good + bom + "media.copies = 2\n");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error.line, static_cast<int>(kGood.size()) + 1);
  EXPECT_EQ(r.error.message, "unknown key \"" + bom + "media.copies\"");
}

// The program stops at the configuration's line, before the driver is loaded, and writes no job.
TEST(HostConfigRange, TheProgramRefusesTheLineAndWritesNoJob) {
  namespace fs = std::filesystem;
  ztx_test::TempPattern pattern("ztx-config-XXXXXX");
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path dir = pattern;
  std::ofstream(dir / "plot.cfg") << good_with(6, "rcm.image = 1e10 6 50");
  std::ofstream(dir / "plot.draw") << "dot 100 100\n";
  const std::string cmd = "TMPDIR='" + dir.string() + "' '" ZTXPLOT "' '" + (dir / "plot.draw").string() +
                          "' -o '" + (dir / "plot.job").string() + "' 2>'" + (dir / "err").string() + "'";
  const int status = std::system(cmd.c_str());
  std::ifstream err_file(dir / "err");
  const std::string err{std::istreambuf_iterator<char>(err_file), std::istreambuf_iterator<char>()};
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(err,
            "ztxplot: " + (dir / "plot.cfg").string() +
                ":6: bad value for \"rcm.image\": \"1e10 6 50\" (wanted: an image kind and an alternate kind "
                "from 0 to 6, then a raster level from 0 to 100, all whole)\n");
  EXPECT_FALSE(fs::exists(dir / "plot.job"));
  fs::remove_all(dir);
}

}  // namespace
