// Drawing files and configuration files of the host program.
#include "drawing.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "host_config.h"
#include "ht_image.h"
#include "ht_standard.h"
#include "win.h"
#include "ztx_build.h"

namespace {

using namespace std::string_literals;

// A renderer whose actions record what the player called.
class RecordingRenderer : public HT_Renderer_Data {
 public:
  RecordingRenderer() {
    // A window far larger than the drawings, so that nothing is clipped.
    renderer_options().set_window_origin(-100000, -100000);
    renderer_options().set_window_size(200001, 200001);
    update_current_options();
    set_renderer_action(HT_ACTION_DCI_POLYLINE, reinterpret_cast<HT_Action_Function>(&polyline));
    set_renderer_action(HT_ACTION_DC_POLYGON, reinterpret_cast<HT_Action_Function>(&fpolygon));
    set_renderer_action(HT_ACTION_DCI_DOT, reinterpret_cast<HT_Action_Function>(&dot));
    set_renderer_action(HT_ACTION_DCI_ELLIPTICAL_ARC, reinterpret_cast<HT_Action_Function>(&arc));
    set_renderer_action(HT_ACTION_DCI_IMAGE, reinterpret_cast<HT_Action_Function>(&image));
  }
  std::vector<std::string> calls;
  std::function<void()> while_image;  // called as an image is handed over

 private:
  static RecordingRenderer& self(HT_Renderer_Data* d) { return *static_cast<RecordingRenderer*>(d); }
  static void image(HT_Renderer_Data* d, const HT_Rendition*, const HT_DCI_Point* p, const HT_Image* i) {
    if (self(d).while_image) self(d).while_image();
    self(d).calls.push_back("image " + std::to_string(p->x) + "/" + std::to_string(p->y) + " " +
                            std::to_string(i->width) + "x" + std::to_string(i->height));
  }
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
  // A plain image's actions know no transparency: asking for it is a bad line, not a word dropped.
  const std::string image_usage = " (image takes [plain | transparent] X Y FILE)";
  const std::pair<std::string, std::string> cases[] = {
      {"polyline 1 2 3", "polyline takes pairs of numbers"},
      {"color 1 2", "color takes R G B"},
      {"dot 1", "dot takes X Y"},
      {"weight", "weight takes one number"},
      {"color_index 1 2", "color_index takes one number"},
      {"fill", "fill takes one character"},
      {"arc 1 2 3", "arc takes CX CY RX RY START END ROTATION"},
      // What is not a number at all, apart from a number the verb cannot take, with its range.
      {"polyline 1 x", "\"x\" in \"polyline\" is not a number"},
      {"weight x", "\"x\" in \"weight\" is not a number"},
      {"color 1 2 0x3", "\"0x3\" in \"color\" is not a number"},
      {"arc 1 2 3 4 5 nan 7", "\"nan\" in \"arc\" is not a number"},
      {"fpolygon 0 0 inf 1 2 2", "\"inf\" in \"fpolygon\" is not a number"},
      {"polyline 1 99999999999",
       "\"99999999999\" in \"polyline\" is out of range (-2147483648 to 2147483647)"},
      {"dot 2147483648 0", "\"2147483648\" in \"dot\" is out of range (-2147483648 to 2147483647)"},
      {"dot 0 -2147483649", "\"-2147483649\" in \"dot\" is out of range (-2147483648 to 2147483647)"},
      {"weight 1e10", "\"1e10\" in \"weight\" is out of range (0 to 2147483647)"},
      {"weight -1", "\"-1\" in \"weight\" is out of range (0 to 2147483647)"},
      {"weight 1.5", "\"1.5\" in \"weight\" is not a whole number"},
      {"color 1 2 256", "\"256\" in \"color\" is out of range (0 to 255)"},
      {"second_color -1 2 3", "\"-1\" in \"second_color\" is out of range (0 to 255)"},
      {"color_index -1", "\"-1\" in \"color_index\" is out of range (0 to 255)"},
      {"color_index 300", "\"300\" in \"color_index\" is out of range (0 to 255)"},
      {"color_index 256", "\"256\" in \"color_index\" is out of range (0 to 255)"},
      {"fpolygon 0 0 4e38 1 2 2", "\"4e38\" in \"fpolygon\" is out of range (-3e+38 to 3e+38)"},
      {"fpolygon 0 0 1e-400 1 2 2", "\"1e-400\" in \"fpolygon\" is too near 0 to be held: write 0"},
      {"arc 3e9 0 1 1 0 1 0", "\"3e9\" in \"arc\" is out of range (-2147483647 to 2147483647)"},
      {"arc 0 0 1 1 0 1e400 0", "\"1e400\" in \"arc\" is too large to be held"},
      {"image 1e10 0 a.ppm",
       "\"1e10\" in \"image\" is out of range (-2147483648 to 2147483647)" + image_usage},
      {"image transparant 0 0 a.ppm", "\"transparant\" in \"image\" is not a number" + image_usage},
      // A word no verb has is named before any number is read; a configuration's line says so.
      {"erase 1 2", "unknown verb \"erase\""},
      {"foo = 3", "unknown verb \"foo\" (a \"key = value\" line belongs in a configuration, given with -c)"},
      {"media.size = ISO_A1",
       "unknown verb \"media.size\" (a \"key = value\" line belongs in a configuration, given with -c)"},
      // A byte that shows as nothing is named as what it is, wherever it stands.
      {"dot 1 2\x01", "a control character (\\x01) in the line"},
      {"dot 1\x1f 2", "a control character (\\x1f) in the line"},
      {"dot 1 2 # \x7f", "a control character (\\x7f) in the line"},
      {"document Plan\x1b", "a control character (\\x1b) in the line"},
      {"dot\v1 2", "a control character (\\x0b) in the line"},
      {"image plain transparent 0 0 a.ppm", "a plain image has no transparency"},
      {"image transparent plain 0 0 a.ppm", "a plain image has no transparency"},
  };
  for (const auto& [line, message] : cases) {
    std::istringstream in("dot 0 0\n" + line + "\ndot 1 1\n");
    RecordingRenderer r;
    DrawingError error;
    EXPECT_FALSE(play_drawing(in, r, {}, error)) << line;
    EXPECT_EQ(error.line, 2) << line;
    EXPECT_EQ(error.message, message) << line;
    EXPECT_TRUE(r.calls.empty()) << line;  // the whole drawing is checked before anything is drawn
  }
}

// Numbers as people write them, each at the ends of its range, and the blanks a line may hold.
TEST(Drawing, NumbersAreTakenAsPeopleWriteThemUpToTheirRange) {
  const std::pair<const char*, const char*> cases[] = {
      {"weight 1e3\npolyline 1 2 3 4", "polyline 0,0,0 w1000 1/2 3/4"},
      {"weight 2147483647\npolyline 1 2 3 4", "polyline 0,0,0 w2147483647 1/2 3/4"},
      {"weight 0\npolyline 1.0 +2 -3e0 4.", "polyline 0,0,0 w0 1/2 -3/4"},
      {"color 255 0 .0\npolyline 1 2 3 4", "polyline 255,0,0 w1 1/2 3/4"},
      {"color_index 255\ndot 1 2", "dot 1/2 fill @"},
      {"color_index 0\ndot 1 2", "dot 1/2 fill @"},
      {"dot\t1 2\r", "dot 1/2 fill @"},
      {"dot -1e5 100000", "dot -100000/100000 fill @"},
  };
  for (const auto& [text, call] : cases) {
    std::istringstream in(text + "\n"s);
    RecordingRenderer r;
    DrawingError error;
    EXPECT_TRUE(play_drawing(in, r, {}, error)) << text << ": " << error.message;
    EXPECT_EQ(r.calls, std::vector<std::string>{call}) << text;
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

// A renderer with every vector action and a window of 10000 x 5000 units from (0, 0); it
// records each call with all its points.
class ClipRecorder : public HT_Renderer_Data {
 public:
  ClipRecorder() {
    renderer_options().set_window_origin(0, 0);
    renderer_options().set_window_size(10000, 5000);
    update_current_options();
    set_renderer_action(HT_ACTION_DCI_POLYLINE, reinterpret_cast<HT_Action_Function>(&polyline));
    set_renderer_action(HT_ACTION_DCI_POLYGON, reinterpret_cast<HT_Action_Function>(&polygon));
    set_renderer_action(HT_ACTION_DC_POLYGON, reinterpret_cast<HT_Action_Function>(&fpolygon));
    set_renderer_action(HT_ACTION_DCI_POLYTRIANGLE, reinterpret_cast<HT_Action_Function>(&triangles));
    set_renderer_action(HT_ACTION_DCI_DOT, reinterpret_cast<HT_Action_Function>(&dot));
    set_renderer_action(HT_ACTION_DCI_ELLIPTICAL_ARC, reinterpret_cast<HT_Action_Function>(&arc));
    set_renderer_action(HT_ACTION_DCI_IMAGE, reinterpret_cast<HT_Action_Function>(&image));
  }
  std::vector<std::string> calls;
  std::vector<std::vector<HT_DCI_Point>> lines;  // the points of each polyline call

  std::vector<std::string> play(const std::string& text) {
    calls.clear(), lines.clear();
    std::istringstream in(text);
    DrawingError error;
    EXPECT_TRUE(play_drawing(in, *this, {}, error)) << error.message;
    return calls;
  }

 private:
  static ClipRecorder& self(HT_Renderer_Data* d) { return *static_cast<ClipRecorder*>(d); }
  static void record(HT_Renderer_Data* d, std::string verb, int n, const HT_DCI_Point* p) {
    for (int i = 0; i < n; ++i) verb += " " + std::to_string(p[i].x) + "/" + std::to_string(p[i].y);
    self(d).calls.push_back(verb);
  }
  static void polyline(HT_Renderer_Data* d, const HT_Rendition*, int n, const HT_DCI_Point* p) {
    record(d, "polyline", n, p);
    self(d).lines.emplace_back(p, p + n);
  }
  static void polygon(HT_Renderer_Data* d, const HT_Rendition*, int n, const HT_DCI_Point* p,
                      const HT_RGB32*) {
    record(d, "polygon", n, p);
  }
  static void triangles(HT_Renderer_Data* d, const HT_Rendition*, int n, const HT_DCI_Point* p) {
    record(d, "triangles", n, p);
  }
  static void fpolygon(HT_Renderer_Data* d, const HT_Rendition*, int n, const HT_Point* p, const HT_RGB32*) {
    std::ostringstream s;
    s << "fpolygon";
    for (int i = 0; i < n; ++i) s << " " << p[i].x << "/" << p[i].y;
    self(d).calls.push_back(s.str());
  }
  static void dot(HT_Renderer_Data* d, const HT_Rendition*, const HT_DCI_Point* p, const HT_RGB32*) {
    record(d, "dot", 1, p);
  }
  static void image(HT_Renderer_Data* d, const HT_Rendition*, const HT_DCI_Point* p, const HT_Image*) {
    record(d, "image", 1, p);
  }
  static void arc(HT_Renderer_Data* d, const HT_Rendition*, const HT_DCI_Point* c, const HT_DCI_Point* radii,
                  double start, double end, double rotation, const HT_RGB32*) {
    std::ostringstream s;
    s << "arc " << c->x << "/" << c->y << " " << radii->x << "/" << radii->y << " " << start << " " << end
      << " " << rotation;
    self(d).calls.push_back(s.str());
  }
};

TEST(Drawing, ClipsToTheRenderersWindow) {
  using Calls = std::vector<std::string>;
  const struct {
    const char* line;
    Calls calls;
  } cases[] = {
      // Inside (edges included): to the device exactly as written, repeated points too.
      {"polyline 10 10 9999 4999 0 0 0 0", {"polyline 10/10 9999/4999 0/0 0/0"}},
      {"polyline 100 100", {"polyline 100/100"}},
      {"polygon 0 0 9999 0 9999 4999", {"polygon 0/0 9999/0 9999/4999"}},
      {"triangles 1 1 2 2", {"triangles 1/1 2/2"}},
      {"fpolygon -0.4 0 9999.4 0 100 4999.25", {"fpolygon -0.4/0 9999.4/0 100/4999.25"}},
      {"dot 9999 4999", {"dot 9999/4999"}},
      {"arc 5000 2500 2400 2400 0 6.5 0", {"arc 5000/2500 2400/2400 0 6.5 0"}},
      // A quarter arc whose circle would leave the window, though the arc does not.
      {"arc 9000 100 800 800 0 1.5 0", {"arc 9000/100 800/800 0 1.5 0"}},
      // Lines are cut where they leave the window, into pieces where they come back.
      {"polyline 3000 3000 2147483647 3000", {"polyline 3000/3000 9999/3000"}},
      {"polyline -2147483648 -2147483648 2147483647 2147483647", {"polyline 0/0 4999/4999"}},
      {"polyline 1000 1000 1000 6000 2000 6000 2000 1000 3000 1000",
       {"polyline 1000/1000 1000/4999", "polyline 2000/4999 2000/1000 3000/1000"}},
      {"polyline -10 -10 -5 -20 20000 -1", {}},
      {"polyline 20000 100", {}},
      {"dot 10000 0", {}},
      {"dot 0 -1", {}},
      // Polygons keep their part inside, with edges along the window's sides.
      {"polygon -100 -100 20000 -100 20000 20000 -100 20000", {"polygon 0/4999 0/0 9999/0 9999/4999"}},
      {"polygon 9000 1000 11000 1000 9000 3000", {"polygon 9000/1000 9999/1000 9999/2001 9000/3000"}},
      {"polygon 20000 0 30000 0 30000 100", {}},
      {"fpolygon 9990.5 10 10010 10 10010 30 9990.5 30", {"fpolygon 9990.5/10 9999/10 9999/30 9990.5/30"}},
      // Whole triangles inside stay one strip; a cut one becomes a strip over its part inside.
      {"triangles 100 100 200 100 100 200 200 200 100 20000",
       {"triangles 100/100 200/100 100/200 200/200", "triangles 100/4999 100/200 176/4999 200/200"}},
      {"triangles -5 -5 -1 -5 -5 -1", {}},
  };
  ClipRecorder r;
  for (const auto& c : cases) EXPECT_EQ(r.play(c.line + "\n"s), c.calls) << c.line;
}

// The player tells of each drawing call whether any of it lay inside the window, for the run's
// warning on a blank page; a rendition change is no drawing call. An image covers its squares
// from its corner to the corner plus its size.
TEST(Drawing, EachDrawingCallSaysWhetherItLandedInTheWindow) {
  const std::string image = ::testing::TempDir() + "drawing_test_on_page.pgm";
  std::ofstream(image, std::ios::binary) << "P5\n2 1\n255\n\x10\x20";
  const struct {
    std::string line;
    bool on_page;
  } cases[] = {
      {"dot 9999 4999", true},
      {"dot 10000 0", false},
      {"polyline -10 -10 20000 20000", true},
      {"polyline -10 -10 -5 -20 20000 -1", false},
      {"polygon 20000 0 30000 0 30000 100", false},
      {"triangles -5 -5 -1 -5 -5 -1", false},
      {"fpolygon 9990.5 10 10010 10 10010 30", true},
      {"fpolygon 20000 0 30000 0 30000 100", false},
      {"arc 5000 2500 100 100 0 1 0", true},
      {"arc 0 0 2147483647 2147483647 0 6.3 0", false},
      {"image 9999 0 " + image, true},
      {"image 10000 0 " + image, false},
      {"image -1 0 " + image, true},
      {"image -2 0 " + image, false},
      {"image 0 -1 " + image, false},
      {"image 0 4999 " + image, true},
  };
  ClipRecorder r;
  for (const auto& c : cases) {
    std::istringstream in("color 1 2 3\nweight 2\n" + c.line + "\n");
    std::vector<std::string> told;
    DrawingPlayer player;
    player.drawn = [&](int line, bool on_page) {
      told.push_back(std::to_string(line) + (on_page ? " on" : " off"));
    };
    DrawingError error;
    EXPECT_TRUE(play_drawing(in, r, player, error)) << c.line << ": " << error.message;
    EXPECT_EQ(told, std::vector<std::string>{c.on_page ? "3 on" : "3 off"}) << c.line;
  }
  std::remove(image.c_str());
}

TEST(Drawing, ArcsLeavingTheWindowAreDrawnAsTheSegmentsOfTheirPartInside) {
  ClipRecorder r;
  const struct {
    const char* line;
    double cx, cy, radius;
  } cases[] = {
      {"arc 9999 2500 1000 1000 0 6.283185307 0", 9999, 2500, 1000},
      // Centre and radius near the integer limits: the part inside is an all but straight line.
      {"arc 5000 -2147480000 2147482500 2147482500 0 6.283185307 0", 5000, -2147480000, 2147482500},
      {"arc -2147480000 2500 2147483647 2147483647 -0.1 0.1 0", -2147480000.0, 2500, 2147483647},
  };
  for (const auto& c : cases) {
    const std::vector<std::string> calls = r.play(c.line + "\n"s);
    ASSERT_FALSE(calls.empty()) << c.line;
    for (const std::string& call : calls) EXPECT_EQ(call.rfind("polyline ", 0), 0u) << c.line << ": " << call;
    for (const auto& line : r.lines)
      for (const HT_DCI_Point& p : line) {
        EXPECT_TRUE(p.x >= 0 && p.x <= 9999 && p.y >= 0 && p.y <= 4999)
            << c.line << ": " << p.x << "/" << p.y;
        EXPECT_NEAR(std::hypot(p.x - c.cx, p.y - c.cy), c.radius, 1.5) << c.line << ": " << p.x << "/" << p.y;
      }
  }
  // The circle on the right edge: its left half, from the top of the window's side to its bottom.
  r.play("arc 9999 2500 1000 1000 0 6.283185307 0\n");
  ASSERT_EQ(r.lines.size(), 1u);
  EXPECT_EQ(r.lines[0].front().x, 9999);
  EXPECT_EQ(r.lines[0].front().y, 3500);
  EXPECT_EQ(r.lines[0].back().x, 9999);
  EXPECT_EQ(r.lines[0].back().y, 1500);
  // An arc wholly outside draws nothing.
  EXPECT_EQ(r.play("arc 0 0 2147483647 2147483647 0 6.3 0\n"), std::vector<std::string>{});
}

TEST(Drawing, AByteOrderMarkBeforeTheFirstLineIsPassedOver) {
  const std::string bom = "\xEF\xBB\xBF";
  std::istringstream in(bom + "color 10 20 30\npolyline 1 2 3 4\n");
  RecordingRenderer r;
  DrawingError error;
  ASSERT_TRUE(play_drawing(in, r, {}, error)) << error.message;
  EXPECT_EQ(r.calls, std::vector<std::string>{"polyline 10,20,30 w1 1/2 3/4"});

  // A document line behind it names the document.
  std::istringstream doc(bom + "document Plan A\r\ndot 1 1\n");
  DrawingCheck check;
  ASSERT_TRUE(check_drawing(doc, {}, check, error)) << error.message;
  EXPECT_EQ(check.document, "Plan A");
  EXPECT_EQ(check.steps, 1u);
  std::istringstream named(bom + "document Plan A\n");
  EXPECT_EQ(drawing_document_name(named), "Plan A");

  // Anywhere else the mark belongs to the word it stands before.
  std::istringstream later("dot 1 1\n" + bom + "dot 2 2\n");
  EXPECT_FALSE(check_drawing(later, {}, check, error));
  EXPECT_EQ(error.line, 2);
  EXPECT_EQ(error.message, "unknown verb \"" + bom + "dot\"");
}

// The drawing is read once to check it and again to play it; what changed in between is checked
// again as it is played, and a line that fails then stops the playing at that line.
TEST(Drawing, WhatChangedAfterTheCheckFailsAtItsLineWhenPlayed) {
  const std::string image = ::testing::TempDir() + "drawing_test_changing.pgm";
  const std::string image_line = "image 0 0 " + image + "\n";
  const struct {
    const char* what;
    std::string checked, played;
    const char* image_then;  // the image's bytes when played; nullptr: removed
    int line;
    std::string message;
    std::size_t drawn;  // polylines drawn before the failing line
  } cases[] = {
      {"a line made bad", "polyline 1 1\npolyline 2 2\npolyline 3 3\n",
       "polyline 1 1\npolyline 2 x\npolyline 3 3\n", "", 2, "\"x\" in \"polyline\" is not a number", 1},
      {"a call added", "polyline 1 1\n", "polyline 1 1\n\npolyline 2 2\n", "", 3,
       "the drawing has changed since it was checked: it has more than its 1 calls", 1},
      {"calls taken away", "polyline 1 1\ncolor 1 2 3\npolyline 3 3\n", "polyline 1 1\n# gone\n", "", 3,
       "the drawing has changed since it was checked: it ends after 1 of its 3 calls", 1},
      {"an image cut short", "polyline 1 1\n" + image_line, "polyline 1 1\n" + image_line, "P5\n2 2\n255\nxx",
       2, "the image \"" + image + "\" changed since the drawing was checked", 1},
      {"an image removed", "polyline 1 1\n" + image_line, "polyline 1 1\n" + image_line, nullptr, 2,
       "cannot read the image \"" + image + "\"", 1},
  };
  for (const auto& c : cases) {
    std::ofstream(image, std::ios::binary) << "P5\n2 2\n255\n" << std::string(4, '\x80');
    std::istringstream checked(c.checked), played(c.played);
    DrawingCheck check;
    DrawingError error;
    ASSERT_TRUE(check_drawing(checked, {}, check, error)) << c.what << ": " << error.message;
    if (c.image_then)
      std::ofstream(image, std::ios::binary | std::ios::trunc) << c.image_then;
    else
      std::remove(image.c_str());
    RecordingRenderer r;
    EXPECT_FALSE(play_checked_drawing(played, check, r, {}, error)) << c.what;
    EXPECT_EQ(error.line, c.line) << c.what;
    EXPECT_EQ(error.message.rfind(c.message, 0), 0u) << c.what << ": " << error.message;
    EXPECT_EQ(r.calls.size(), c.drawn) << c.what;
  }
  std::remove(image.c_str());
}

// The check notes each image line's file as it found it, so that the run can tell it again.
TEST(Drawing, TheCheckNotesWhichFileEachImageLineRead) {
  const std::string folder = ::testing::TempDir();
  const std::string a = folder + "drawing_test_noted_a.pgm", b = folder + "drawing_test_noted_b.pbm";
  std::ofstream(a, std::ios::binary) << "P5\n2 1\n255\n" << std::string(2, '\x80');
  std::ofstream(b, std::ios::binary) << "P4\n3 2\n" << std::string(2, '\0');
  std::istringstream in("dot 1 1\nimage 0 0 drawing_test_noted_a.pgm\nimage 5 5 " + b +
                        "\npolyline 1 1\nimage plain 9 9 drawing_test_noted_a.pgm\n");
  DrawingCheck check;
  DrawingError error;
  ASSERT_TRUE(check_drawing(in, folder, check, error)) << error.message;
  struct stat sa {
  }, sb{};
  ASSERT_EQ(::stat(a.c_str(), &sa), 0);
  ASSERT_EQ(::stat(b.c_str(), &sb), 0);
  ASSERT_EQ(check.images.size(), 3u);
  const struct {
    std::string path;
    const struct stat& st;
  } expected[] = {{a, sa}, {b, sb}, {a, sa}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(std::filesystem::path(check.images[i].path), std::filesystem::path(expected[i].path)) << i;
    EXPECT_TRUE(check.images[i].identity.unchanged(identity_of(expected[i].st))) << i;
  }
  EXPECT_EQ(check.images[1].identity.size, 9);  // "P4\n3 2\n" and two rows of one byte
  std::remove(a.c_str());
  std::remove(b.c_str());
}

// Rewrites `path` with `bytes` in place as an editor's plain save does, then puts its access
// and modification times back as they were: past the file system's clock tick first, so that a
// time the kernel sets on the write differs from the one noted before it.
void rewrite_with_its_time_put_back(const std::string& path, const std::string& bytes) {
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  struct stat now {};
  ASSERT_EQ(::stat(path.c_str(), &now), 0);
  ASSERT_EQ(now.st_mtim.tv_sec, st.st_mtim.tv_sec);
  ASSERT_EQ(now.st_mtim.tv_nsec, st.st_mtim.tv_nsec);
}

// An image line draws the very file its check read, unchanged: one replaced or rewritten since,
// or while its rows are read, fails the line, for the picture would mix two images.
TEST(Drawing, AnImageChangedAfterTheCheckIsNotDrawn) {
  const std::string image = ::testing::TempDir() + "drawing_test_image.pgm";
  const std::string other = ::testing::TempDir() + "drawing_test_other.pgm";
  const std::string pixels = "P5\n2 1\n255\n\x10\x20";
  auto write = [](const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  };
  // A time of modification one second later, with nothing else changed.
  auto touch = [](const std::string& path) {
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    times[1].tv_sec += 1;
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  };
  const struct {
    const char* what;
    std::function<void()> before;  // between the check and the play
    std::function<void()> during;  // as the device is handed the image
  } cases[] = {
      {"unchanged", nullptr, nullptr},
      {"another file renamed onto it, the same bytes",
       [&] {
         write(other, pixels);
         std::rename(other.c_str(), image.c_str());
       },
       nullptr},
      {"rewritten, another size", [&] { write(image, "P5\n1 1\n255\n\x10"); }, nullptr},
      {"rewritten, the same size", [&] { touch(image); }, nullptr},
      {"rewritten, the same size, its time put back",
       [&] { rewrite_with_its_time_put_back(image, "P5\n2 1\n255\n\x30\x40"); }, nullptr},
      {"rewritten, another size, its time put back",
       [&] { rewrite_with_its_time_put_back(image, "P5\n1 1\n255\n\x30"); }, nullptr},
      {"rewritten as its rows are read", nullptr, [&] { touch(image); }},
      {"grown as its rows are read", nullptr,
       [&] { std::ofstream(image, std::ios::binary | std::ios::app) << "x"; }},
  };
  for (const auto& c : cases) {
    write(image, pixels);
    std::istringstream checked("dot 1 1\nimage 5 6 " + image + "\ndot 2 2\n");
    DrawingCheck check;
    DrawingError error;
    ASSERT_TRUE(check_drawing(checked, {}, check, error)) << c.what << ": " << error.message;
    if (c.before) c.before();
    RecordingRenderer r;
    r.while_image = c.during;
    std::istringstream played(checked.str());
    const bool unchanged = !c.before && !c.during;
    EXPECT_EQ(play_checked_drawing(played, check, r, {}, error), unchanged) << c.what;
    if (unchanged) {
      EXPECT_EQ(r.calls, (std::vector<std::string>{"dot 1/1 fill @", "image 5/6 2x1", "dot 2/2 fill @"}));
      continue;
    }
    EXPECT_EQ(error.line, 2) << c.what;
    EXPECT_EQ(error.message, "the image \"" + image + "\" changed since the drawing was checked") << c.what;
    EXPECT_EQ(r.calls.size(), c.during ? 2u : 1u) << c.what;  // nothing after the image's line
  }
  std::remove(image.c_str());
}

// Each part of a file's identity tells a change on its own, so that a rewrite which keeps the
// others (the same size, the modification time put back) is still seen; only the device and inode
// say whether it is the same file.
TEST(FileIdentity, EachPartTellsAChangeOnItsOwn) {
  const std::string path = ::testing::TempDir() + "drawing_test_identity";
  std::ofstream(path) << "dot 1 1\n";
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  std::remove(path.c_str());
  const FileIdentity noted = identity_of(st);
  EXPECT_EQ(noted.size, 8);
  EXPECT_TRUE(noted.unchanged(identity_of(st)));
  const struct {
    const char* part;
    std::function<void(FileIdentity&)> change;
    bool same_file;
  } cases[] = {
      {"device", [](FileIdentity& f) { ++f.device; }, false},
      {"inode", [](FileIdentity& f) { ++f.inode; }, false},
      {"size", [](FileIdentity& f) { ++f.size; }, true},
      {"modification second", [](FileIdentity& f) { ++f.modified.tv_sec; }, true},
      {"modification nanosecond", [](FileIdentity& f) { f.modified.tv_nsec ^= 1; }, true},
      {"status-change second", [](FileIdentity& f) { ++f.status_changed.tv_sec; }, true},
      {"status-change nanosecond", [](FileIdentity& f) { f.status_changed.tv_nsec ^= 1; }, true},
  };
  for (const auto& c : cases) {
    FileIdentity now = noted;
    c.change(now);
    EXPECT_FALSE(now.unchanged(noted)) << c.part;
    EXPECT_FALSE(noted.unchanged(now)) << c.part;
    EXPECT_EQ(now.same_file(noted), c.same_file) << c.part;
  }
}

// A drawing saved again in place while it is open is seen as changed, whatever stays as it was:
// its size, its modification time put back (the status-change time no user can set).
TEST(OpenDrawing, ADrawingRewrittenInPlaceIsSeenChangedWithItsTimePutBack) {
  const std::string path = ::testing::TempDir() + "drawing_test_rewritten.draw";
  const struct {
    const char* what;
    const char* then;  // the drawing's bytes once rewritten; nullptr: left alone
  } cases[] = {
      {"left alone", nullptr},
      {"the same size", "dot 2 2\n"},
      {"another size", "dot 20 20\n"},
  };
  for (const auto& c : cases) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "dot 1 1\n";
    OpenDrawing drawing;
    std::string why;
    ASSERT_TRUE(open_drawing(path, ::testing::TempDir(), drawing, why)) << why;
    EXPECT_FALSE(drawing.copied);
    EXPECT_TRUE(drawing.has_folder());
    if (c.then) rewrite_with_its_time_put_back(path, c.then);
    EXPECT_EQ(drawing.unchanged(), c.then == nullptr) << c.what;
  }
  std::remove(path.c_str());
}

// A path that leads to one of the process's own descriptors is known by the path, as the kernel
// shows it (links into /proc/self/fd), whatever the descriptor holds or whether it is open.
TEST(OpenDrawing, APathToOneOfTheProcesssOwnDescriptorsIsKnown) {
  const std::filesystem::path folder = ::testing::TempDir() + "drawing_test_descriptors";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder / "fake" / "fd");
  std::ofstream(folder / "file") << "dot 1 1\n";
  std::ofstream(folder / "fake" / "fd" / "0") << "dot 1 1\n";
  std::filesystem::create_symlink("/dev/stdin", folder / "stdin-link");
  std::filesystem::create_symlink("stdin-link", folder / "chain");
  std::filesystem::create_directory_symlink("/proc/self/fd", folder / "fd-link");
  std::filesystem::create_symlink("file", folder / "file-link");
  std::filesystem::create_symlink("nowhere", folder / "dangling");
  const std::string pid = std::to_string(::getpid());
  const struct {
    std::string path;
    bool own;
  } cases[] = {
      {"/dev/stdin", true},
      {"/dev/stdout", true},
      {"/dev/fd/0", true},
      {"/dev/fd/57", true},
      {"/proc/self/fd/0", true},
      {"/proc/" + pid + "/fd/2", true},
      {"/proc/thread-self/fd/0", true},
      {(folder / "stdin-link").string(), true},
      {(folder / "chain").string(), true},
      {(folder / "fd-link" / "1").string(), true},
      {"/dev/fd", false},
      {"/dev/fd/", false},
      {"/proc/self/fd/x", false},
      {"/proc/self/fdinfo/0", false},
      {"/dev/null", false},
      {(folder / "file").string(), false},
      {(folder / "file-link").string(), false},
      {(folder / "dangling").string(), false},
      {(folder / "fake" / "fd" / "0").string(), false},
  };
  for (const auto& c : cases) EXPECT_EQ(names_own_descriptor(c.path), c.own) << c.path;

  // A drawing opened through its descriptor is read as the file it is, with no folder of its own.
  const int fd = ::open((folder / "file").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  for (const std::string path :
       {"/dev/fd/" + std::to_string(fd), "/proc/self/fd/" + std::to_string(fd), (folder / "file").string()}) {
    OpenDrawing drawing;
    std::string why;
    ASSERT_TRUE(open_drawing(path, folder, drawing, why)) << why;
    const bool by_descriptor = path != (folder / "file").string();
    EXPECT_EQ(drawing.by_descriptor, by_descriptor) << path;
    EXPECT_EQ(drawing.has_folder(), !by_descriptor) << path;
    EXPECT_FALSE(drawing.copied) << path;
    std::string line;
    EXPECT_TRUE(std::getline(drawing.in, line)) << path;
    EXPECT_EQ(line, "dot 1 1") << path;
  }
  ::close(fd);
  std::filesystem::remove_all(folder);
}

// What the device leaves of an image is named in the user's words: a plain image the host's own
// routine could not hand to the device, a shared image the device took no row of.
TEST(Drawing, AnImageLeftUndrawnIsNamedInTheUsersWords) {
  const std::string image = ::testing::TempDir() + "drawing_test_undrawn.pgm";
  std::ofstream(image, std::ios::binary) << "P5\n2 1\n255\n\x10\x20";
  // A device whose image action is the host's routine, with no plain action of its colour system.
  struct : HT_Renderer_Data {
    void install() {
      set_renderer_action(HT_ACTION_DCI_IMAGE,
                          reinterpret_cast<HT_Action_Function>(&HD_Standard_Draw_DCI_Image));
    }
  } device;
  device.install();
  std::vector<std::string> said;
  HT_Set_Not_Drawn_Reporter([&](const std::string& what) { said.push_back(what); });
  DrawingPlayer player;
  player.not_drawn = [&](int, const std::string& what) { said.push_back(what); };
  std::istringstream plain("image plain 0 0 " + image + "\n");
  DrawingError error;
  EXPECT_TRUE(play_drawing(plain, device, player, error)) << error.message;
  HT_Set_Not_Drawn_Reporter(nullptr);
  EXPECT_EQ(said, std::vector<std::string>{"a plain image (the device takes no image of its colour system)"});

  // A device that takes a shared image and fetches none of its rows, as image kind 0 does.
  said.clear();
  RecordingRenderer r;
  std::istringstream shared("image 0 0 " + image + "\n");
  EXPECT_TRUE(play_drawing(shared, r, player, error)) << error.message;
  EXPECT_EQ(said, std::vector<std::string>{"an image (the device took none of its rows, as it does when the "
                                           "configuration's image kind, rcm.image, is 0: that kind draws no "
                                           "image)"});
  std::remove(image.c_str());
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
      {3, "media.printable = 5 5 836 836", 3, "the printable area's minimum x (5) equals its maximum"},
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
