// The vector drawing actions: the HP-GL/2 each writes, mirrored on the window, the fallbacks
// to the host's standard routines, the limits and the cancel polls.
#include <cmath>

#include "draw_fixture.h"

namespace draw_test {
namespace {

using Points = std::vector<HT_DCI_Point>;

// Colour system 1 with the default black rendition: black is palette entry 1, so pen 1 is
// selected without re-colouring. Weight 1 at 600 dpi is 25.4 / 600 mm = "PW0.042333".
const std::string kFirstState = "PW0.042333LTSP1";

class DrawActions : public DrawFixture {};

TEST_F(DrawActions, WindowMirrorsAroundNineThousandNineHundredNinetyNine) {
  attach();
  EXPECT_EQ(device->current_options().window_extent().right, 9999);
}

TEST_F(DrawActions, PolylineWritesStateOnceThenMirroredMoves) {
  attach();
  HT_Rendition r;
  std::string bytes = capture([&] {
    polyline(r, {{100, 200}, {300, 400}, {300, 400}, {500, 200}});
    polyline(r, {{100, 200}, {300, 400}});
  });
  // The first move lifts nothing (the pen starts up); the repeated point writes nothing; the
  // second polyline needs only the pen lifted again.
  EXPECT_EQ(bytes, kFirstState + "PA9899,200PDPA9699,400PA9499,200" + "PUPA9899,200PDPA9699,400");
}

TEST_F(DrawActions, PolylineEncodedRunStaysOpenUntilTheNextState) {
  set_capability(u"Optional_HPGL2_Cmds_Supported", 1);
  config().get_io_configuration()->set_port_code(4);  // 7-bit form
  attach();
  HT_Rendition r;
  HT_Rendition wide = r;
  wide.line_weight = 2;
  std::string bytes = capture([&] {
    polyline(r, {{9998, 0}, {9899, 100}});
    polyline(wide, {{9998, 0}, {9899, 100}});
  });
  // x' = 1 and 100, y = 0 and 100: 1 is "a", 0 is "_", 100 is "Ge". The weight change closes
  // the run and lifts the pen first.
  EXPECT_EQ(bytes, kFirstState + "PE7<=a_=GeGe" + ";PUPW0.084667" + "PE7<=a_=GeGe");
}

TEST_F(DrawActions, PolylineEncodedEightBitForm) {
  set_capability(u"Optional_HPGL2_Cmds_Supported", 1);
  attach();  // I/O port code 0: the 8-bit form
  HT_Rendition r;
  // x' = 100 and y = 0: 100 is 0x47 0xC2, 0 is 0xBF; 15 is 0xDD.
  EXPECT_EQ(capture([&] {
              polyline(r, {{9899, 0}, {9984, 15}});
            }),
            kFirstState + "PE<=\x47\xC2\xBF=\xDD\xDD");
}

TEST_F(DrawActions, PolylineOfOnePointIsADotAndNoneIsNothing) {
  attach();
  HT_Rendition r;
  EXPECT_EQ(capture([&] { polyline(r, {{100, 200}}); }), kFirstState + "PA9899,200RR2,2");
  EXPECT_EQ(capture([&] { polyline(r, {}); }), "");
}

TEST_F(DrawActions, PolygonInPolygonModeWithAnchorAndFill) {
  attach();
  HT_Rendition r;
  std::string bytes = capture([&] {
    polygon(r, {{100, 100}, {200, 100}, {200, 300}});
    polyline(r, {{0, 0}, {1, 0}});
  });
  // Polygon mode closes the outline itself: no closing vertex. The pen is left down at the
  // first vertex, so the next pen-up move writes "PU".
  EXPECT_EQ(bytes, kFirstState + "AC9899,100FT" + "PA9899,100PM0PDPA9799,100PA9799,300PM2FP" +
                       "PUPA9999,0PDPA9998,0");
}

TEST_F(DrawActions, PolygonEncodedClosesTheRunAroundPolygonMode) {
  set_capability(u"Optional_HPGL2_Cmds_Supported", 1);
  config().get_io_configuration()->set_port_code(4);
  attach();
  HT_Rendition r;
  std::string bytes = capture([&] { polygon(r, {{9998, 0}, {9998, 0}, {9899, 100}}); });
  // The second vertex repeats the first and is still written.
  EXPECT_EQ(bytes, kFirstState + "AC1,0FT" + "PE7<=a_;PM0PE7=a_=GeGe;PM2FP");
}

TEST_F(DrawActions, PolygonLimitsAndFallbacks) {
  attach();
  HT_Rendition r;
  Points big(1025, HT_DCI_Point{10, 10, 0});
  Points most(1024, HT_DCI_Point{10, 10, 0});
  EXPECT_EQ(capture([&] { polygon(r, {{1, 1}, {2, 2}}); }), "");  // two points: dropped
  std::string bytes = capture([&] { polygon(r, big); });
  EXPECT_EQ(bytes, "");
  EXPECT_EQ(standard_routines(), std::vector<std::string>{"HD_Standard_Draw_DCI_Polygon"});
  EXPECT_EQ(standard[0].count, 1025);
  standard.clear();
  bytes = capture([&] { polygon(r, most); });
  EXPECT_TRUE(standard.empty());
  EXPECT_NE(bytes.find("PM0"), std::string::npos);
  EXPECT_NE(bytes.find("PM2FP"), std::string::npos);
}

TEST_F(DrawActions, ContourSetsGoToTheHostExceptDotsInside) {
  attach();
  HT_Contour_Set_Data region;
  region.add_contour({{0, 0, 0}, {100, 0, 0}, {100, 100, 0}, {0, 100, 0}});
  HT_Rendition r;
  r.contour_set = &region;
  HT_Point fp[3] = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}};
  std::string bytes = capture([&] {
    polyline(r, {{1, 1}, {2, 2}});
    polygon(r, {{1, 1}, {2, 2}, {3, 1}});
    draw_dc_polygon(device, &r, 3, fp, nullptr);
    triangles(r, {{1, 1}, {2, 2}, {3, 1}});
    arc(r, {50, 50}, {10, 10}, 0, 1);
  });
  EXPECT_EQ(bytes, "");
  const std::vector<std::string> expected = {
      "HD_Standard_Draw_DCI_Polyline", "HD_Standard_Draw_DC_Polygon", "HD_Standard_Draw_DC_Polygon",
      "HD_Standard_Draw_DCI_Polytriangle", "HD_Standard_Draw_DC_Elliptical_Arc"};
  EXPECT_EQ(standard_routines(), expected);

  HT_DCI_Point outside{200, 50, 0}, inside{50, 50, 0};
  EXPECT_EQ(capture([&] { draw_dci_dot(device, &r, &outside, nullptr); }), "");
  EXPECT_EQ(capture([&] { draw_dci_dot(device, &r, &inside, nullptr); }), kFirstState + "PA9949,50RR2,2");
}

TEST_F(DrawActions, UnwritablePatternGoesToTheHostAfterTheWeight) {
  attach();
  HT_Rendition r;
  r.line_pattern = 17;
  std::string bytes = capture([&] {
    polyline(r, {{1, 1}, {2, 2}});
    polygon(r, {{1, 1}, {2, 2}, {3, 1}});
    triangles(r, {{1, 1}, {2, 2}, {3, 1}});
    arc(r, {50, 50}, {10, 10}, 0, 1);
  });
  EXPECT_EQ(bytes, "PW0.042333");
  const std::vector<std::string> expected = {"HD_Standard_Draw_DCI_Polyline", "HD_Standard_Draw_DCI_Polygon",
                                             "HD_Standard_Draw_DCI_Polytriangle",
                                             "HD_Standard_Draw_DCI_Elliptical_Arc"};
  EXPECT_EQ(standard_routines(), expected);
}

TEST_F(DrawActions, FloatPolygonRoundsHalvesUp) {
  attach();
  HT_Rendition r;
  HT_Point p[3] = {{9898.5f, 99.5f, 0}, {9999.5f, -0.5f, 0}, {10000.5f, -1.5f, 0}};
  // floor(v + 0.5): 9898.5 -> 9899, 99.5 -> 100, 9999.5 -> 10000, -0.5 -> 0, 10000.5 -> 10001,
  // -1.5 -> -1; mirrored: 100, -1, -2.
  std::string bytes = capture([&] { draw_dc_polygon(device, &r, 3, p, nullptr); });
  EXPECT_EQ(bytes, kFirstState + "AC100,100FTPA100,100PM0PDPA-1,0PA-2,-1PM2FP");
  HT_Point two[2] = {};
  EXPECT_EQ(capture([&] { draw_dc_polygon(device, &r, 2, two, nullptr); }), "");
}

TEST_F(DrawActions, TriangleStripWritesOnePolygonPerTriangle) {
  attach();
  HT_Rendition r;
  std::string bytes = capture([&] { triangles(r, {{0, 0}, {10, 0}, {0, 10}, {10, 10}}); });
  EXPECT_EQ(bytes, kFirstState + "AC9999,0FT" + "PA9999,0PM0PDPA9989,0PA9999,10PM2FP" +
                       "PUPA9989,0PM0PDPA9999,10PA9989,10PM2FP");
  // Fewer than three points: the state is still brought up to date, no triangle follows.
  EXPECT_EQ(capture([&] { triangles(r, {{0, 0}, {10, 0}}); }), "AC9999,0");
}

TEST_F(DrawActions, ExplicitColourSelectsThroughATemporaryRendition) {
  attach();
  HT_Rendition r;  // black
  HT_RGB32 blue = rgb(0, 0, 255);
  std::string bytes = capture([&] { polygon(r, {{0, 0}, {10, 0}, {0, 10}}, &blue); });
  // Blue is palette entry 5.
  EXPECT_EQ(bytes.substr(0, 15), "PW0.042333LTSP5");
}

TEST_F(DrawActions, DotIsASquareOfOneThreeHundredthInchOrAOneDotMark) {
  attach();
  HT_Rendition r;
  HT_DCI_Point p{100, 200, 0};
  EXPECT_EQ(capture([&] { draw_dci_dot(device, &r, &p, nullptr); }), kFirstState + "PA9899,200RR2,2");

  rcm().current_entry()->set_resolution(300, 300);
  attach();
  device->pen_cache.reset();
  // 300 dpi: the window is 5000 dots wide, mirrored on 4999; a dot is the pen put down.
  // Pen 1 is still the plotter's pen: no "SP".
  EXPECT_EQ(capture([&] { draw_dci_dot(device, &r, &p, nullptr); }), "PW0.084667LTPA4899,200PD");
  EXPECT_FALSE(device->pen_is_up);
}

TEST_F(DrawActions, CirclesAndArcs) {
  attach();
  HT_Rendition r;
  const double kPi = 3.14159265358979323846;
  EXPECT_EQ(capture([&] {
              arc(r, {500, 300}, {100, 100}, 0, 6.2831854820251465);
            }),
            kFirstState + "PA9499,300CI100");

  std::string quarter = capture([&] {
    arc(r, {500, 300}, {100, 100}, 0, kPi / 2);
    polyline(r, {{0, 0}, {1, 0}});
  });
  // Start point (600, 300) mirrored to 9399; the sweep negated; the pen ends down at the end
  // point, so the next pen-up move writes "PU".
  EXPECT_EQ(quarter, "PA9399,300PDAA9499,300,-90.0PUPA9999,0PDPA9998,0");

  // Start + 2 pi in double is farther than 1e-10 from the single-precision 2 pi: an arc.
  EXPECT_EQ(capture([&] { arc(r, {500, 300}, {100, 100}, 0, 2 * kPi); }), "PUPA9399,300PDAA9499,300,-360.0");
  EXPECT_EQ(device->current_x, 9399);
  EXPECT_EQ(device->current_y, 300);

  // A rotation turns the start and the end alike.
  EXPECT_EQ(capture([&] {
              arc(r, {500, 300}, {100, 100}, 0, kPi / 2, kPi / 2);
            }),
            "PUPA9499,400PDAA9499,300,-90.0");
  EXPECT_EQ(device->current_x, 9599);
  EXPECT_EQ(device->current_y, 300);
}

TEST_F(DrawActions, EllipsesAndFlaggedPatternsGoToTheHost) {
  attach();
  HT_Rendition r;
  EXPECT_EQ(capture([&] { arc(r, {500, 300}, {100, 50}, 0, 1); }), kFirstState);  // pen chosen first
  HT_Rendition dashed;
  dashed.line_pattern = 1;
  dashed.pattern_flag = 1;
  EXPECT_EQ(capture([&] { arc(dashed, {500, 300}, {100, 100}, 0, 1); }), "");
  const std::vector<std::string> expected = {"HD_Standard_Draw_DCI_Elliptical_Arc",
                                             "HD_Standard_Draw_DCI_Elliptical_Arc"};
  EXPECT_EQ(standard_routines(), expected);
}

TEST_F(DrawActions, UnwritableFillIsHatchedAlongTheLongerSide) {
  attach();  // without physical pens only the solid fill has a fill type
  struct Case {
    char fill;
    float scale;
    Points points;
    bool horizontal;
    int spacing;
  } cases[] = {
      // One dot at 600 dpi is 1/600 inch: 60 line widths make 0.1 inch.
      {'C', 1.0f, {{0, 0}, {600, 0}, {600, 300}}, true, 60},
      {'G', 1.0f, {{0, 0}, {300, 0}, {300, 600}}, false, 60},
      {'C', 2.5f, {{0, 0}, {600, 0}, {600, 300}}, true, 120},  // times trunc(2.5)
      {'C', 0.0f, {{0, 0}, {600, 0}, {600, 300}}, true, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.fill) + " scale " + std::to_string(c.scale));
    device->pen_cache.reset();
    standard.clear();
    HT_Rendition r;
    r.fill_char = c.fill;
    r.pattern_scale = c.scale;
    r.line_weight = 5;
    std::string bytes = capture([&] { polygon(r, c.points); });
    ASSERT_EQ(standard.size(), 1u);
    EXPECT_EQ(standard[0].routine, "HD_Fill_2DI_Polygon");
    EXPECT_EQ(standard[0].weight, 1);  // the hatch state's one-dot line
    EXPECT_EQ(standard[0].spacing, c.spacing);
    EXPECT_EQ(standard[0].horizontal, c.horizontal);
    // The rendition's own weight first, then the anchor, then the one-dot solid line.
    EXPECT_NE(bytes.find("PW0.211667LT"), std::string::npos) << bytes;
    EXPECT_NE(bytes.find("AC9999,0PW0.042333"), std::string::npos) << bytes;
    EXPECT_EQ(bytes.find("PM0"), std::string::npos);
  }
}

TEST_F(DrawActions, UnwritableTriangleFillIsHatchedPerTriangle) {
  attach();  // no physical pens: no hatch fill type at all
  HT_Rendition r;
  r.fill_char = 'B';
  capture([&] { triangles(r, {{0, 0}, {600, 0}, {0, 300}, {600, 300}}); });
  ASSERT_EQ(standard.size(), 2u);
  EXPECT_EQ(standard[0].count, 3);
  EXPECT_EQ(standard[1].count, 3);
}

// ---- cancel polls ----------------------------------------------------------------------------

TEST_F(DrawActions, PolylinePollsAfterPointsTenAndTwenty) {
  attach();
  HT_Rendition r;
  Points p;
  for (int i = 0; i < 25; ++i) p.push_back({i, 0, 0});
  std::string job = run_job([&](HPGL2_Driver&) { polyline(r, p); });
  EXPECT_EQ(progress->queries, 2);
  EXPECT_NE(job.find("PA9975,0;PUSP0;PG;"), std::string::npos);  // point 24, then the page's end
}

TEST_F(DrawActions, CancelAtPointTenEndsThePictureThere) {
  attach();
  progress->cancel_at = 1;
  HT_Rendition r;
  Points p;
  for (int i = 0; i < 25; ++i) p.push_back({i, 0, 0});
  run_job([&](HPGL2_Driver&) { polyline(r, p); });
  EXPECT_EQ(progress->queries, 1);
  EXPECT_TRUE(device->aborted);
  // The job was sent as drawn so far: point 10 is the last one.
  EXPECT_NE(io->bytes.find("PA9989,0;PUSP0;PG;"), std::string::npos);
  EXPECT_EQ(io->bytes.find("PA9988,0"), std::string::npos);
}

TEST_F(DrawActions, CancelInAPolygonClosesThePolygonFirst) {
  attach();
  progress->cancel_at = 1;
  HT_Rendition r;
  Points p;
  for (int i = 0; i < 25; ++i) p.push_back({i, i % 2, 0});
  run_job([&](HPGL2_Driver&) { polygon(r, p); });
  EXPECT_EQ(progress->queries, 1);
  EXPECT_NE(io->bytes.find("PA9989,0PM2FP;PUSP0;PG;"), std::string::npos);
}

TEST_F(DrawActions, TriangleStripPollsAfterTrianglesZeroFiveAndTen) {
  attach();
  HT_Rendition r;
  Points p;
  for (int i = 0; i < 13; ++i) p.push_back({i, i % 2, 0});  // 11 triangles
  run_job([&](HPGL2_Driver&) { triangles(r, p); });
  EXPECT_EQ(progress->queries, 3);

  attach();
  progress->queries = 0;
  progress->cancel_at = 2;
  run_job([&](HPGL2_Driver&) { triangles(r, p); });
  EXPECT_EQ(progress->queries, 2);  // cancelled after triangle 5
  EXPECT_NE(io->bytes.find("PA9992,1PM2FP;PUSP0;PG;"), std::string::npos);
}

}  // namespace
}  // namespace draw_test
