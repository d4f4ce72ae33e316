// The host's standard routines draw what a device hands back through that device's own actions:
// curves as fine segments, clipped and dashed lines, hatched polygons, converted images.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "ht_image.h"
#include "ht_standard.h"

namespace {

struct Line {
  std::vector<HT_DCI_Point> points;
  int32_t pattern, weight;
  bool clipped;  // the rendition still had a contour set
  HT_RGB32 color;
};

// A device that records what its polyline, polygon and image actions receive.
class RecordingDevice : public HT_Renderer_Data {
 public:
  explicit RecordingDevice(HT_Color_System system = HT_Color_Direct) {
    set_renderer_action(HT_ACTION_DCI_POLYLINE, reinterpret_cast<HT_Action_Function>(&polyline));
    current_renderer_options().set_color_system(system);
    current_renderer_options().set_pattern_scale(300);  // 600 dpi
    current_renderer_options().set_bitonal_format(2);
  }
  void install(int index, HT_Action_Function f) { set_renderer_action(index, f); }

  std::vector<Line> lines;
  std::vector<std::vector<HT_DCI_Point>> polygons;
  std::vector<uint8_t> image;  // the last image's rows as the device received them
  int image_row_bytes = 0, image_format = -1;

  static RecordingDevice& self(HT_Renderer_Data* d) { return *static_cast<RecordingDevice*>(d); }
  static void polyline(HT_Renderer_Data* d, const HT_Rendition* r, int n, const HT_DCI_Point* p) {
    self(d).lines.push_back(
        {{p, p + n}, r->line_pattern, r->line_weight, r->contour_set != nullptr, r->color});
  }
  static void polygon(HT_Renderer_Data* d, const HT_Rendition*, int n, const HT_DCI_Point* p,
                      const HT_RGB32*) {
    self(d).polygons.emplace_back(p, p + n);
  }
  static void block_image(HT_Renderer_Data* d, const HT_Rendition*, const HT_DCI_Point* a,
                          const HT_DCI_Point* b, int row_bytes, const void* data) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    self(d).image.assign(bytes, bytes + static_cast<std::size_t>(row_bytes) * (a->y - b->y + 1));
    self(d).image_row_bytes = row_bytes;
  }
  static void bitonal_image(HT_Renderer_Data* d, const HT_Rendition* r, const HT_DCI_Point* a,
                            const HT_DCI_Point* b, int row_bytes, const void* data, int format) {
    block_image(d, r, a, b, row_bytes, data);
    self(d).image_format = format;
  }
};

class Standard : public ::testing::Test {
 protected:
  void SetUp() override {
    HT_Set_Not_Drawn_Reporter([this](const std::string& what) { not_drawn.push_back(what); });
  }
  void TearDown() override { HT_Set_Not_Drawn_Reporter(nullptr); }
  std::vector<std::string> not_drawn;
};

// Distance from (x, y) to the segment a-b.
double distance(double x, double y, const HT_DCI_Point& a, const HT_DCI_Point& b) {
  const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
  double t = len2 > 0 ? ((x - a.x) * dx + (y - a.y) * dy) / len2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(a.x + t * dx - x, a.y + t * dy - y);
}

TEST_F(Standard, EllipticalArcsBecomeFineSegmentsWithTheRendition) {
  const struct {
    double cx, cy, rx, ry, start, end, rotation;
  } cases[] = {
      {6000, 15000, 3000, 1500, 0, 3.141592654, 0.5},  // the sample drawing's arc
      {0, 0, 20000, 700, 1, 1 + 2 * M_PI, 0},          // a full, flat ellipse
      {500, -400, 40, 90, 2, 0.5, -1},                 // a small one, swept backwards
  };
  for (const auto& c : cases) {
    RecordingDevice device;
    HT_Rendition r;
    r.line_weight = 7;
    const HT_RGB32 red{0, 0, 255, 255};
    const HT_DCI_Point centre{int32_t(c.cx), int32_t(c.cy), 0}, radii{int32_t(c.rx), int32_t(c.ry), 0};
    HD_Standard_Draw_DCI_Elliptical_Arc(&device, &r, &centre, &radii, c.start, c.end, c.rotation, &red);
    ASSERT_EQ(device.lines.size(), 1u);
    const Line& line = device.lines[0];
    EXPECT_EQ(line.weight, 7);
    EXPECT_EQ(line.color.r, 255);
    // Every point of the true curve lies within half a unit of a segment, plus the rounding of
    // the segments' ends to the device grid (at most half a unit's diagonal).
    const double cos_r = std::cos(c.rotation), sin_r = std::sin(c.rotation);
    auto at = [&](double t, double& x, double& y) {
      const double ex = c.rx * std::cos(t), ey = c.ry * std::sin(t);
      x = c.cx + ex * cos_r - ey * sin_r, y = c.cy + ex * sin_r + ey * cos_r;
    };
    double worst = 0;
    for (int k = 0; k <= 4000; ++k) {
      double x, y, best = 1e300;
      at(c.start + (c.end - c.start) * k / 4000, x, y);
      for (std::size_t i = 0; i + 1 < line.points.size(); ++i)
        best = std::min(best, distance(x, y, line.points[i], line.points[i + 1]));
      worst = std::max(worst, best);
    }
    EXPECT_LE(worst, 0.5 + std::sqrt(0.5)) << c.rx << "x" << c.ry;
    // The ends are the arc's own, and the segments are not wastefully many.
    double x, y;
    at(c.start, x, y);
    EXPECT_EQ(line.points.front().x, std::lround(x));
    EXPECT_EQ(line.points.front().y, std::lround(y));
    at(c.end, x, y);
    EXPECT_EQ(line.points.back().x, std::lround(x));
    EXPECT_EQ(line.points.back().y, std::lround(y));
    const double r_max = std::max(c.rx, c.ry);
    EXPECT_LE(line.points.size(), 2 * std::fabs(c.end - c.start) * std::sqrt(r_max) + 8);
  }
  EXPECT_TRUE(not_drawn.empty());
}

TEST_F(Standard, LinesAreClippedByTheContourSetAndDashedInTheirPattern) {
  HT_Contour_Set_Data square;
  square.add_contour({{100, 100, 0}, {200, 100, 0}, {200, 200, 0}, {100, 200, 0}});
  const struct {
    const char* what;
    std::vector<HT_DCI_Point> line;
    int pattern;
    bool clip;
    std::vector<std::vector<HT_DCI_Point>> pieces;
  } cases[] = {
      {"through the square", {{0, 150}, {300, 150}}, 0, true, {{{100, 150}, {200, 150}}}},
      {"in and out twice",
       {{150, 0}, {150, 300}, {160, 300}, {160, 150}},
       0,
       true,
       {{{150, 100}, {150, 200}}, {{160, 200}, {160, 150}}}},
      {"outside", {{0, 0}, {50, 50}}, 0, true, {}},
      // Pattern 5: 50/100 inch, half dash, half gap: 150 units each at 600 dpi; the pattern
      // runs on round the corner.
      {"dashed",
       {{0, 0}, {100, 0}, {100, 400}},
       5,
       false,
       {{{0, 0}, {100, 0}, {100, 50}}, {{100, 200}, {100, 350}}}},
  };
  for (const auto& c : cases) {
    RecordingDevice device;
    HT_Rendition r;
    r.line_pattern = c.pattern;
    if (c.clip) r.contour_set = &square;
    HD_Standard_Draw_DCI_Polyline(&device, &r, static_cast<int>(c.line.size()), c.line.data());
    ASSERT_EQ(device.lines.size(), c.pieces.size()) << c.what;
    for (std::size_t i = 0; i < c.pieces.size(); ++i) {
      const Line& got = device.lines[i];
      EXPECT_FALSE(got.clipped) << c.what;
      EXPECT_EQ(got.pattern, c.clip ? c.pattern : 0) << c.what;
      ASSERT_EQ(got.points.size(), c.pieces[i].size()) << c.what << " piece " << i;
      for (std::size_t k = 0; k < got.points.size(); ++k) {
        EXPECT_EQ(got.points[k].x, c.pieces[i][k].x) << c.what << " piece " << i << " point " << k;
        EXPECT_EQ(got.points[k].y, c.pieces[i][k].y) << c.what << " piece " << i << " point " << k;
      }
    }
  }
  EXPECT_TRUE(not_drawn.empty());
}

TEST_F(Standard, RefusedPolygonsAreHatchedAndOutlinedAndTrianglesBecomePolygons) {
  const HT_DCI_Point square[] = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
  const HT_RGB32 blue{255, 0, 0, 255};
  {
    RecordingDevice device;
    HT_Rendition r;
    r.line_weight = 10;
    HD_Standard_Draw_DCI_Polygon(&device, &r, 4, square, &blue);
    // Solid: vertical lines of weight 10, 10 apart from x = 5, then the closed outline.
    ASSERT_EQ(device.lines.size(), 11u);
    for (int i = 0; i < 10; ++i) {
      const Line& l = device.lines[i];
      ASSERT_EQ(l.points.size(), 2u);
      EXPECT_EQ(l.points[0].x, 5 + 10 * i);
      EXPECT_EQ(l.points[1].x, 5 + 10 * i);
      EXPECT_EQ(std::abs(l.points[1].y - l.points[0].y), 100);
      EXPECT_EQ(l.weight, 10);
      EXPECT_EQ(l.color.b, 255);
    }
    const Line& outline = device.lines.back();
    ASSERT_EQ(outline.points.size(), 5u);
    EXPECT_EQ(outline.points[4].x, 0);
    EXPECT_EQ(outline.points[4].y, 0);
    EXPECT_EQ(outline.color.b, 255);
  }
  {
    RecordingDevice device;
    HT_Rendition r;
    r.fill_char = 'A';  // empty: the outline alone
    const HT_Point fsquare[] = {{0, 0}, {100.4f, 0}, {100.4f, 100}, {0, 100}};
    HD_Standard_Draw_DC_Polygon(&device, &r, 4, fsquare, nullptr);
    ASSERT_EQ(device.lines.size(), 1u);
    EXPECT_EQ(device.lines[0].points[1].x, 100);
  }
  {
    RecordingDevice device;
    device.install(HT_ACTION_DCI_POLYGON, reinterpret_cast<HT_Action_Function>(&RecordingDevice::polygon));
    HT_Rendition r;
    const HT_DCI_Point strip[] = {{0, 0}, {10, 0}, {0, 10}, {10, 10}, {0, 20}};
    HD_Standard_Draw_DCI_Polytriangle(&device, &r, 5, strip);
    ASSERT_EQ(device.polygons.size(), 3u);
    EXPECT_EQ(device.polygons[2][0].x, 0);
    EXPECT_EQ(device.polygons[2][0].y, 10);
    EXPECT_EQ(device.polygons[2][2].y, 20);
  }
  EXPECT_TRUE(not_drawn.empty());
}

TEST_F(Standard, ImagesReachTheDeviceInTheFormItTakes) {
  // 2 x 1 pixels: index-8 entries 1 and 2 of the renderer's palette.
  HT_Smart_Pointer<HT_Palette> palette = new HT_Palette;
  palette->entry_helper(1)->set_color({10, 20, 30, 255});
  palette->entry_helper(2)->set_color({250, 250, 250, 255});
  const uint8_t indexes[4] = {1, 2, 0, 0};
  const HT_DCI_Point first{0, 0, 0}, second{1, 0, 0};
  {
    RecordingDevice device(HT_Color_Direct);
    device.renderer_options().set_palette(palette.get());
    device.install(HT_ACTION_DCI_RGB32_IMAGE,
                   reinterpret_cast<HT_Action_Function>(&RecordingDevice::block_image));
    HD_Standard_Draw_DCI_Index8_Image(&device, nullptr, &first, &second, 4, indexes);
    EXPECT_TRUE(device.image.empty());  // no rendition: nothing to draw with
    HT_Rendition r;
    HD_Standard_Draw_DCI_Index8_Image(&device, &r, &first, &second, 4, indexes);
    EXPECT_EQ(device.image_row_bytes, 8);
    EXPECT_EQ(device.image, (std::vector<uint8_t>{10, 20, 30, 0, 250, 250, 250, 0}));
  }
  {
    // RGB32 on a bitonal device: dark pixels are set bits, first pixel in the high bit.
    RecordingDevice device(HT_Color_Bitonal);
    device.install(HT_ACTION_DCI_BITONAL_IMAGE,
                   reinterpret_cast<HT_Action_Function>(&RecordingDevice::bitonal_image));
    const uint8_t pixels[] = {0, 0, 0, 0, 255, 255, 255, 0, 20, 20, 20, 0};
    const HT_DCI_Point wide{2, 0, 0};
    HT_Rendition r;
    HD_Standard_Draw_DCI_RGB32_Image(&device, &r, &first, &wide, 12, pixels);
    EXPECT_EQ(device.image, (std::vector<uint8_t>{0xA0}));
    EXPECT_EQ(device.image_format, 2);
  }
  EXPECT_TRUE(not_drawn.empty());
}

// RGB32 rows bottom first, `width` x `height`, of a photograph's kind: smooth gradients with
// noise, so that nearly every pixel has a colour of its own.
std::vector<uint8_t> photograph(int width, int height) {
  std::vector<uint8_t> pixels(4 * static_cast<std::size_t>(width) * height);
  std::mt19937 random(3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &pixels[4 * (static_cast<std::size_t>(y) * width + x)];
      auto channel = [&](double v) {
        return static_cast<uint8_t>(std::clamp(v + int(random() % 41) - 20, 0.0, 255.0));
      };
      p[2] = channel(128 + 100 * std::sin(x / 97.0 + y / 131.0));
      p[1] = channel(128 + 100 * std::sin(x / 53.0 - y / 71.0 + 1));
      p[0] = channel(128 + 90 * std::cos((x + y) / 89.0));
      p[3] = 0;
    }
  return pixels;
}

TEST_F(Standard, RgbImagesOnMappedColourTakeThePalettesNearestEntries) {
  // A palette with repeated colours and entries nobody holds; an image of every kind of colour.
  HT_Smart_Pointer<HT_Palette> palette = new HT_Palette;
  std::mt19937 random(8);
  for (int i = 0; i < HT_Palette::kEntries; ++i) {
    HT_Palette_Entry* e = palette->entry_helper(i);
    e->color = {static_cast<uint8_t>(random()), static_cast<uint8_t>(random()),
                static_cast<uint8_t>(random()), 255};
    e->use_count = i % 3 == 0 ? 0 : 1;
    if (i % 7 == 0) e->color = palette->entry(i / 2)->color;
  }
  const int w = 300, h = 200;
  const std::vector<uint8_t> pixels = photograph(w, h);
  const HT_DCI_Point first{0, h - 1, 0}, second{w - 1, 0, 0};
  for (HT_Palette* p : {palette.get(), static_cast<HT_Palette*>(nullptr)}) {
    RecordingDevice device(HT_Color_Mapped);
    device.renderer_options().set_palette(p);
    device.install(HT_ACTION_DCI_INDEX8_IMAGE,
                   reinterpret_cast<HT_Action_Function>(&RecordingDevice::block_image));
    HT_Rendition r;
    HD_Standard_Draw_DCI_RGB32_Image(&device, &r, &first, &second, 4 * w, pixels.data());
    ASSERT_EQ(device.image.size(), static_cast<std::size_t>(w) * h);
    long wrong = 0;
    for (std::size_t i = 0; i < device.image.size(); ++i) {
      const uint8_t* q = &pixels[4 * i];
      const int match = p ? p->closest_match({q[0], q[1], q[2], 255}, false) : -1;
      if (device.image[i] != (match > 0 ? match : 0)) ++wrong;
    }
    EXPECT_EQ(wrong, 0) << (p ? "palette" : "no palette");
  }
  EXPECT_TRUE(not_drawn.empty());
}

// A photograph of plotter size (3.84 megapixels) on the palette a device without physical pens
// installs, basic colours, a 6-level cube and a 32-step grey ramp: every pixel reaches the device
// as the palette's nearest entry, checked on a spread of pixels. The host benchmark times it.
TEST_F(Standard, APhotographOnMappedColourConvertsEveryPixel) {
  HT_Smart_Pointer<HT_Palette> palette = new HT_Palette;
  HT_Color_Cube cube(6, 1.0, 8);
  palette->install(cube);
  HT_Gray_Ramp ramp(32, 1.0, 224);
  palette->install(ramp);
  const int w = 2400, h = 1600;
  const std::vector<uint8_t> pixels = photograph(w, h);
  RecordingDevice device(HT_Color_Mapped);
  device.renderer_options().set_palette(palette.get());
  device.install(HT_ACTION_DCI_INDEX8_IMAGE,
                 reinterpret_cast<HT_Action_Function>(&RecordingDevice::block_image));
  HT_Rendition r;
  const HT_DCI_Point first{0, h - 1, 0}, second{w - 1, 0, 0};
  HD_Standard_Draw_DCI_RGB32_Image(&device, &r, &first, &second, 4 * w, pixels.data());
  ASSERT_EQ(device.image.size(), static_cast<std::size_t>(w) * h);
  long wrong = 0;
  for (std::size_t i = 0; i < device.image.size(); i += 997) {
    const uint8_t* q = &pixels[4 * i];
    const int match = palette->closest_match({q[0], q[1], q[2], 255}, false);
    if (device.image[i] != (match > 0 ? match : 0)) ++wrong;
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_TRUE(not_drawn.empty());
}

TEST_F(Standard, WhatCannotBeDrawnIsReported) {
  HT_Rendition r;
  const HT_DCI_Point p[] = {{0, 0}, {10, 10}};
  {
    // A device that installed the standard routine as its own RGB32 action takes no RGB32 at all.
    RecordingDevice device(HT_Color_Direct);
    device.install(HT_ACTION_DCI_RGB32_IMAGE,
                   reinterpret_cast<HT_Action_Function>(&HD_Standard_Draw_DCI_RGB32_Image));
    const uint8_t pixels[8] = {};
    HD_Standard_Draw_DCI_RGB32_Image(&device, &r, &p[0], &p[0], 4, pixels);
    // A plain solid line the device refused: nothing is left for the host to take away.
    HD_Standard_Draw_DCI_Polyline(&device, &r, 2, p);
    HT_Image image;
    image.kind = 3;
    HD_Standard_Draw_DCI_Image(&device, &r, &p[0], &image);
    EXPECT_TRUE(device.lines.empty());
  }
  ASSERT_EQ(not_drawn.size(), 3u);
  EXPECT_NE(not_drawn[0].find("RGB32 image"), std::string::npos) << not_drawn[0];
  EXPECT_NE(not_drawn[1].find("polyline"), std::string::npos) << not_drawn[1];
  EXPECT_NE(not_drawn[2].find("image of kind 3"), std::string::npos) << not_drawn[2];
}

TEST_F(Standard, ARecorderReceivesTheCallsInsteadOfTheDrawing) {
  RecordingDevice device;
  std::vector<std::string> calls;
  HT_Set_Standard_Call_Recorder([&](const HT_Standard_Call& c) { calls.push_back(c.routine); });
  HT_Rendition r;
  const HT_DCI_Point centre{0, 0, 0}, radii{100, 50, 0};
  HD_Standard_Draw_DCI_Elliptical_Arc(&device, &r, &centre, &radii, 0, 1, 0, nullptr);
  HT_Set_Standard_Call_Recorder(nullptr);
  EXPECT_EQ(calls, std::vector<std::string>{"HD_Standard_Draw_DCI_Elliptical_Arc"});
  EXPECT_TRUE(device.lines.empty());
}

}  // namespace
