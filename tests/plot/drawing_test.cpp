// Drawing files and configuration files of the host program.
#include "drawing.h"

#include <gtest/gtest.h>

#include <sstream>

#include "host_config.h"
#include "win.h"
#include "ztx_build.h"

namespace {

using namespace std::string_literals;

// A renderer whose actions record what the player called.
class RecordingRenderer : public HT_Renderer_Data {
 public:
  RecordingRenderer() {
    set_renderer_action(HT_ACTION_DCI_POLYLINE, reinterpret_cast<HT_Action_Function>(&polyline));
    set_renderer_action(HT_ACTION_DC_POLYGON, reinterpret_cast<HT_Action_Function>(&fpolygon));
    set_renderer_action(HT_ACTION_DCI_DOT, reinterpret_cast<HT_Action_Function>(&dot));
    set_renderer_action(HT_ACTION_DCI_ELLIPTICAL_ARC, reinterpret_cast<HT_Action_Function>(&arc));
  }
  std::vector<std::string> calls;

 private:
  static RecordingRenderer& self(HT_Renderer_Data* d) { return *static_cast<RecordingRenderer*>(d); }
  static std::string colour(const HT_Rendition* r) {
    return std::to_string(r->color.r) + "," + std::to_string(r->color.g) + "," + std::to_string(r->color.b);
  }
  static void polyline(HT_Renderer_Data* d, const HT_Rendition* r, int n, const HT_DCI_Point* p) {
    std::string s = "polyline " + colour(r) + " w" + std::to_string(r->line_weight);
    for (int i = 0; i < n; ++i) s += " " + std::to_string(p[i].x) + "/" + std::to_string(p[i].y);
    self(d).calls.push_back(s);
  }
  static void fpolygon(HT_Renderer_Data* d, const HT_Rendition*, int n, const HT_Point* p, const HT_RGB32*) {
    self(d).calls.push_back("fpolygon " + std::to_string(n) + " " + std::to_string(p[0].x));
  }
  static void dot(HT_Renderer_Data* d, const HT_Rendition* r, const HT_DCI_Point* p, const HT_RGB32*) {
    self(d).calls.push_back("dot " + std::to_string(p->x) + "/" + std::to_string(p->y) + " fill " +
                            r->fill_char);
  }
  static void arc(HT_Renderer_Data* d, const HT_Rendition*, const HT_DCI_Point* c, const HT_DCI_Point* radii,
                  double start, double end, double rotation, const HT_RGB32*) {
    std::ostringstream s;
    s << "arc " << c->x << "/" << c->y << " " << radii->x << "/" << radii->y << " " << start << " " << end
      << " " << rotation;
    self(d).calls.push_back(s.str());
  }
};

TEST(Drawing, PlaysCallsWithRenditionStateAndSkipsMissingActions) {
  std::istringstream in(
      "# a comment\n"
      "document C:\\x\\plan.dwg\n"
      "color 255 128 0\n"
      "weight 3\n"
      "polyline 1 2 -3 4   # trailing comment\n"
      "polygon 0 0 1 0 1 1\n"  // not installed: the host draws it itself
      "fpolygon 1.5 2 3 4 5 6\n"
      "fill H\n"
      "dot 7 8\n"
      "arc 10 20 5 6 0 3.5 0.25\n");
  RecordingRenderer r;
  DrawingError error;
  ASSERT_TRUE(play_drawing(in, r, {}, error)) << error.message;
  const std::vector<std::string> expected = {"polyline 255,128,0 w3 1/2 -3/4", "fpolygon 3 1.500000",
                                             "dot 7/8 fill H", "arc 10/20 5/6 0 3.5 0.25"};
  EXPECT_EQ(r.calls, expected);

  // The polygon the device has no action for is not drawn, and the player hears of it.
  in.clear();
  in.seekg(0);
  std::vector<std::string> not_drawn;
  DrawingPlayer player;
  player.not_drawn = [&](int line, const std::string& what) {
    not_drawn.push_back(std::to_string(line) + " " + what);
  };
  ASSERT_TRUE(play_drawing(in, r, player, error));
  ASSERT_EQ(not_drawn.size(), 1u);
  EXPECT_EQ(not_drawn[0].rfind("6 polygon", 0), 0u) << not_drawn[0];
}

TEST(Drawing, BadLinesAreReportedWithTheirNumber) {
  const std::pair<const char*, const char*> cases[] = {
      {"polyline 1 2 3", "pairs"},   {"polyline 1 x", "bad number"}, {"polyline 1 99999999999", "bad number"},
      {"color 1 2", "R G B"},        {"color 1 2 256", "0..255"},    {"weight -1", "weight"},
      {"fill", "one character"},     {"arc 1 2 3", "CX CY"},         {"arc 1 2 3 4 5 nan 7", "CX CY"},
      {"erase 1 2", "unknown verb"},
  };
  for (auto [line, message] : cases) {
    std::istringstream in(std::string("dot 0 0\n") + line + "\ndot 1 1\n");
    RecordingRenderer r;
    DrawingError error;
    EXPECT_FALSE(play_drawing(in, r, {}, error)) << line;
    EXPECT_EQ(error.line, 2) << line;
    EXPECT_NE(error.message.find(message), std::string::npos) << line << ": " << error.message;
    EXPECT_TRUE(r.calls.empty()) << line;  // the whole drawing is checked before anything is drawn
  }
}

TEST(Drawing, CancelStopsThePlayingAndDocumentNameIsFound) {
  std::istringstream in("dot 1 1\ndot 2 2\ndot 3 3\n");
  RecordingRenderer r;
  DrawingError error;
  int asked = 0;
  DrawingPlayer player;
  player.cancelled = [&] { return ++asked > 2; };
  EXPECT_TRUE(play_drawing(in, r, player, error));
  EXPECT_EQ(r.calls.size(), 2u);

  std::istringstream doc("dot 1 1\ndocument  My Plan.dwg\r\n");
  EXPECT_EQ(drawing_document_name(doc), "My Plan.dwg");
  std::istringstream none("dot 1 1\n");
  EXPECT_EQ(drawing_document_name(none), "");
}

TEST(HostConfig, OlderHostsPassEightBitTextInTheBuildsCodePage) {
  // "Plan €": the euro sign is 0x80 in code page 1252, 0x88 in 1251; older hosts pass those
  // bytes, one character each, where newer hosts pass UTF-16.
  const HT_String text = host_text("Plan \xE2\x82\xAC");
  if (ztx::build().wide_host_text) {
    EXPECT_EQ(text.text(), u"Plan \u20AC");
  } else {
    const std::string bytes = win::wide_to_code_page(u"Plan \u20AC", ztx::build().ansi_code_page);
    std::u16string widened;
    for (unsigned char c : bytes) widened.push_back(c);
    EXPECT_EQ(text.text(), widened);
    if (ztx::build().ansi_code_page == 1252) {
      EXPECT_EQ(text.text(), u"Plan \u0080");
    }
  }
}

TEST(HostConfig, FillsTheDefinition) {
  HT_Smart_Pointer<HT_Plotter_Definition> d = make_host_definition();
  std::istringstream in(
      "media.size = ISO_A1  # comment\n"
      "media.printable = 5 589 5 836\n"
      "media.capability = ISO_A1 594 841\n"
      "media.copies = 3\n"
      "rcm.resolution = 300 600\n"
      "rcm.color_system = 2\n"
      "custom.long.Emulation = 0\n"
      "custom.double.Gamma_Correction = 2.2\n"
      "capability.bool.Old_HPGL2_Printer = 1\n");
  HostConfigError error;
  ASSERT_TRUE(read_host_config(in, *d, error)) << error.message;
  HT_Plotter_Configuration& c = *d->get_plotter_configuration();
  EXPECT_EQ(c.get_media_configuration()->media_size_name(), HT_String("ISO_A1"));
  EXPECT_EQ(c.get_media_configuration()->printable_area().x1, 589.0f);
  EXPECT_EQ(c.get_media_configuration()->copies(), 3);
  float x, y;
  c.get_res_color_mem_configuration()->current_entry()->resolution(x, y);
  EXPECT_EQ(y, 600.0f);
  EXPECT_EQ(c.get_res_color_mem_configuration()->current_entry()->color_system_code(), 2);
  EXPECT_EQ(c.get_custom_configuration()->lookup(u"Emulation")->data()->long_value(), 0);
  EXPECT_DOUBLE_EQ(c.get_custom_configuration()->lookup(u"Gamma_Correction")->data()->double_value(), 2.2);
  EXPECT_TRUE(d->get_plotter_capabilities()
                  ->get_custom_capabilities()
                  ->lookup(u"Old_HPGL2_Printer")
                  ->data()
                  ->bool_value());
  EXPECT_NE(d->get_plotter_capabilities()->get_media_capabilities()->size_by_name(u"ISO_A1"), nullptr);
}

TEST(HostConfig, RefusesAPageTheDeviceCannotSetUp) {
  // A good configuration, with `line` put in place of its line `at` (counted from 1).
  const std::vector<std::string> good = {"media.size = ISO_A1", "media.capability = ISO_A1 594 841",
                                         "media.printable = 5 589 5 836", "rcm.color_system = 1",
                                         "rcm.resolution = 600 600"};
  const struct {
    int at;
    const char* line;
    int error_line;  // 0: accepted
    const char* message;
  } cases[] = {
      {0, "", 0, ""},
      {3, "media.printable = 589 5 836 5", 3, "the printable area's minimum x (589) exceeds its maximum (5)"},
      {3, "media.printable = 5 589 836.5 5", 3,
       "the printable area's minimum y (836.5) exceeds its maximum (5)"},
      {3, "media.printable = 5 5 836 836", 0, ""},  // one millimetre each way
      {1, "media.size = ISO_A9", 1, "unknown media size \"ISO_A9\": no \"media.capability\" line names it"},
      {1, "media.size = iso_a1", 1, "unknown media size \"iso_a1\""},
      {1, "# no size", 5, "no \"media.size\" line"},
      {2, "# no capability", 5, "no \"media.capability\" line"},
      {4, "# no colour system", 5, "no \"rcm.color_system\" line"},
      {4, "rcm.color_system = 0", 0, ""},
      {4, "rcm.color_system = 2", 0, ""},
      {4, "rcm.color_system = 3", 4, "bad value for \"rcm.color_system\""},
      {4, "rcm.color_system = -1", 4, "bad value for \"rcm.color_system\""},
  };
  for (const auto& c : cases) {
    std::string text;
    for (std::size_t i = 0; i < good.size(); ++i) text += (int(i) + 1 == c.at ? c.line : good[i]) + "\n"s;
    HT_Smart_Pointer<HT_Plotter_Definition> d = make_host_definition();
    std::istringstream in(text);
    HostConfigError error{};
    EXPECT_EQ(read_host_config(in, *d, error), c.error_line == 0) << c.line;
    if (c.error_line == 0) continue;
    EXPECT_EQ(error.line, c.error_line) << c.line;
    EXPECT_EQ(error.message.rfind(c.message, 0), 0u) << c.line << ": " << error.message;
  }
  // An empty file lacks everything; the report is at its first line.
  HT_Smart_Pointer<HT_Plotter_Definition> d = make_host_definition();
  std::istringstream empty("");
  HostConfigError error{};
  EXPECT_FALSE(read_host_config(empty, *d, error));
  EXPECT_EQ(error.line, 1);
}

TEST(HostConfig, RejectsUnknownKeysAndBadValues) {
  const char* cases[] = {"media.colour = 1",     "media.copies = many", "media.printable = 1 2 3",
                         "custom.long.X = 1.5",  "custom.bool.X = 2",   "custom.X = 1",
                         "rcm.resolution = 600", "no equals sign here", "custom.double.X = inf"};
  for (const char* line : cases) {
    HT_Smart_Pointer<HT_Plotter_Definition> d = make_host_definition();
    std::istringstream in(std::string("media.copies = 1\n") + line + "\n");
    HostConfigError error;
    EXPECT_FALSE(read_host_config(in, *d, error)) << line;
    EXPECT_EQ(error.line, 2) << line;
  }
}

}  // namespace
