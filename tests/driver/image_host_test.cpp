// Where images land on the page. Drawings with an image and a frame of vectors along its bounds
// are played through the host program's player, both ways the host hands an image over (a
// shared image streamed in bands, a plain image its standard routine converts); the job is then
// read back as a printer reads it (page set-up, pen path, raster blocks) and every pixel of every
// block is followed to the point of the drawing it lands on, and to the colour (or, on
// monochrome output, the grey) it prints in there.
#include <array>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "drawing.h"
#include "host_config.h"
#include "netpbm.h"
#include "page_reader.h"
#include "writers_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The test image: black at the top left corner block and at pseudo-random pixels, white
// elsewhere, so that a mirror, a flip or a shift by one pixel moves black onto white.
bool black_at(int32_t x, int32_t y, int32_t w, int32_t h) {
  if (x < (w + 2) / 3 && y < (h + 2) / 3) return true;
  const uint32_t v = static_cast<uint32_t>(x) * 2654435761u ^ static_cast<uint32_t>(y) * 40503u;
  return (v >> 7) % 3 == 0;
}

// A netpbm file of the test image: P4 bits, P5 grey or P6 colour.
std::string netpbm(int kind, int32_t w, int32_t h) {
  std::string out = "P" + std::to_string(kind) + "\n" + std::to_string(w) + " " + std::to_string(h) + "\n";
  if (kind != 4) out += "255\n";
  for (int32_t y = 0; y < h; ++y) {
    std::string row(kind == 4 ? (w + 7) / 8 : kind == 5 ? w : 3 * w, '\0');
    for (int32_t x = 0; x < w; ++x) {
      const bool black = black_at(x, y, w, h);
      if (kind == 4)
        row[x / 8] = static_cast<char>(row[x / 8] | (black ? 0x80 >> (x % 8) : 0));
      else if (kind == 5)
        row[x] = static_cast<char>(black ? 0 : 255);
      else
        for (int c = 0; c < 3; ++c) row[3 * x + c] = static_cast<char>(black ? 0 : 255);
    }
    out += row;
  }
  return out;
}

struct Config {
  int system = 1;  // renderer colour system: 0 mapped, 1 direct, 2 bitonal
  bool landscape = false;
  int kind = 6, level = 50;  // image kind and raster level
  int rtl = 0x10;            // Optional_RTL_Cmds_Supported: configure image data
  int colour_code = 4;       // 4 colour output, 3 monochrome
};

struct Placement {
  int format = 6;  // netpbm kind
  int32_t w = 10, h = 7;
  int32_t x = 1000, y = 2000;  // lower left corner in the drawing
  bool plain = false, transparent = false;
};

std::string describe(const Config& s, const Placement& p) {
  std::ostringstream m;
  m << "system " << s.system << (s.landscape ? " landscape" : " portrait") << " kind " << s.kind << " level "
    << s.level << " rtl " << s.rtl << " | P" << p.format << " " << p.w << "x" << p.h << " at " << p.x << ","
    << p.y << (p.plain ? " plain" : " shared") << (p.transparent ? " transparent" : "");
  return m.str();
}

class ImageLanding : public writers_test::DeviceFixture {
 protected:
  void configure(const Config& s) {
    rcm().current_entry()->set_color_system_code(s.system);
    rcm().current_entry()->set_color_code(s.colour_code);
    rcm().set_image_kinds(s.kind, s.kind, s.level);
    set_capability(u"Optional_RTL_Cmds_Supported", s.rtl);
    // Portrait A1 is turned on the page (rotated); a wide medium with the orientation switch
    // on is not.
    if (s.landscape) {
      media().set_printable_area({0, 999, 0, 593});
      media().set_orientation(true);
    } else {
      media().set_printable_area({5, 589, 5, 836});
      media().set_orientation(false);
    }
    attach();
  }

  // Plays `drawing` (image files in the test's folder) into a job and reads its page. The
  // colour objects stand aside: here the rows must keep the colours the host gave them. With
  // `converted` they stay, and `after` runs in the job once the drawing is played.
  page::Page play(const std::string& drawing, bool converted = false,
                  const std::function<void(HPGL2_Driver&)>& after = {}) {
    std::istringstream in(drawing);
    DrawingError error;
    std::vector<std::string> undrawn;
    DrawingPlayer player;
    player.directory = ::testing::TempDir();
    player.not_drawn = [&](int, const std::string& what) { undrawn.push_back(what); };
    std::string spool = run_job([&](HPGL2_Driver& d) {
      HPGL2_Job_Settings& job = g_job_settings;
      auto* csc1 = converted ? job.csc1_converter : std::exchange(job.csc1_converter, nullptr);
      auto* mono = converted ? job.mono_preproc : std::exchange(job.mono_preproc, nullptr);
      auto* colour = converted ? job.color_preproc : std::exchange(job.color_preproc, nullptr);
      EXPECT_TRUE(play_drawing(in, d, player, error)) << error.message;
      job.csc1_converter = csc1, job.mono_preproc = mono, job.color_preproc = colour;
      if (after) after(d);
    });
    EXPECT_TRUE(undrawn.empty()) << undrawn.front();
    page::Page p = page::read(spool);
    EXPECT_EQ(p.error, "");
    return p;
  }

  static std::string write_image(const std::string& name, const std::string& bytes) {
    const std::string path = ::testing::TempDir() + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  // A diagonal from the image's lower left corner away from it, a frame along the image's
  // outermost pixels (when it has an inside), then the image.
  static std::string framed(const Placement& p, const std::string& file) {
    const int64_t x1 = int64_t{p.x} + p.w - 1, y1 = int64_t{p.y} + p.h - 1;
    std::ostringstream d;
    d << "color 0 0 0\ncolor_index 1\npolyline " << p.x << " " << p.y << " " << x1 + 10 << " " << y1 + 10
      << "\n";
    if (p.w > 1 && p.h > 1)
      d << "polyline " << p.x << " " << p.y << " " << x1 << " " << p.y << " " << x1 << " " << y1 << " " << p.x
        << " " << y1 << " " << p.x << " " << p.y << "\n";
    d << "image " << (p.plain ? "plain " : "") << (p.transparent ? "transparent " : "") << p.x << " " << p.y
      << " " << file << "\n";
    return d.str();
  }

  // Checks that the page shows the image at the frame: the frame's user points give the mirror
  // (user x = E - x, user y = y). The image's pixel (x, y) covers the drawing's unit square from
  // (x, y) to (x + 1, y + 1), which the mirror puts on the square from (E - x - 1, y); pixel i of
  // row r of the block lands on the square from (X + i * step, Y + r * step) from its start
  // (X, Y), which must be the square of a pixel of the same darkness. With step 1 the block
  // covers every pixel of the image once and nothing beside it.
  void expect_lands(const Config& s, const Placement& p, int64_t step = 1) {
    SCOPED_TRACE(describe(s, p));
    configure(s);
    const std::string file = write_image("landing.pnm", netpbm(p.format, p.w, p.h));
    const page::Page pg = play(framed(p, file));
    // The page set-up puts one user unit on one device dot.
    ASSERT_EQ(pg.sc.size(), 4u);
    ASSERT_EQ(pg.ro90, !s.landscape);
    const bool has_frame = p.w > 1 && p.h > 1;
    ASSERT_EQ(pg.lines.size(), has_frame ? 2u : 1u);
    const int64_t E = pg.lines[0].front().x + p.x;
    const int64_t x1 = int64_t{p.x} + p.w - 1, y1 = int64_t{p.y} + p.h - 1;
    EXPECT_EQ(pg.lines[0], (std::vector<page::Point>{{E - p.x, p.y}, {E - x1 - 10, y1 + 10}}));
    if (has_frame) {
      EXPECT_EQ(pg.lines[1],
                (std::vector<page::Point>{
                    {E - p.x, p.y}, {E - x1, p.y}, {E - x1, y1}, {E - p.x, y1}, {E - p.x, p.y}}));
    }
    EXPECT_EQ(E, pg.sc[1] - 1) << "the mirror is the window's right edge";

    ASSERT_EQ(pg.blocks.size(), 1u);
    const page::Block& b = pg.blocks[0];
    const int64_t sw = (p.w + step - 1) / step, sh = (p.h + step - 1) / step;
    EXPECT_EQ(b.width, sw);
    EXPECT_EQ(b.height, sh);
    EXPECT_EQ(b.scaled, step > 1);
    // The image covers x = p.x .. p.x + w, on the page E - p.x - w .. E - p.x.
    EXPECT_EQ(b.at, (page::Point{E - p.x - p.w, p.y}));
    if (step == 1) {
      EXPECT_EQ(b.at.x + b.width, E - p.x);
    }
    ASSERT_EQ(b.rows.size(), static_cast<std::size_t>(sh));
    int wrong = 0;
    for (int64_t r = 0; r < sh; ++r)
      for (int64_t i = 0; i < sw; ++i) {
        const int64_t ux = b.at.x + i * step, uy = b.at.y + r * step;
        const int64_t hx = E - ux - 1, hy = uy;
        const bool inside = hx >= p.x && hx <= x1 && hy >= p.y && hy <= y1;
        std::array<int, 3> c{};
        const bool known = b.colour(b.rows[static_cast<std::size_t>(r)], i, c);
        const bool dark = (30 * c[0] + 59 * c[1] + 11 * c[2]) / 100 < 128;
        const bool want_dark =
            inside && black_at(static_cast<int32_t>(hx - p.x), static_cast<int32_t>(y1 - hy), p.w, p.h);
        if (!inside || !known || dark != want_dark) {
          if (++wrong <= 5)
            ADD_FAILURE() << "block pixel " << i << "," << r << " lands at drawing point " << hx << "," << hy
                          << (inside ? "" : " outside the image") << (known ? "" : ", colour unknown")
                          << (dark ? ", dark" : ", light");
        }
      }
    EXPECT_EQ(wrong, 0);
  }
};

TEST_F(ImageLanding, EveryFormatInEveryColourSystemBothWaysBothOrientations) {
  // Widths and heights odd and even, one pixel to a few thousand.
  const std::pair<int32_t, int32_t> sizes[] = {{1, 1}, {7, 5}, {33, 9}, {70, 41}, {2001, 3}};
  for (int system : {0, 1, 2})
    for (bool landscape : {false, true})
      for (bool plain : {false, true})
        for (int format : {4, 5, 6})
          for (auto [w, h] : sizes) {
            Config s;
            s.system = system, s.landscape = landscape;
            Placement p;
            p.format = format, p.w = w, p.h = h, p.plain = plain;
            expect_lands(s, p);
          }
}

TEST_F(ImageLanding, EveryStreamerOfSharedImages) {
  // Direct colour: kind 1 sends indexes of the pen palette, kind 3 at level 50 takes the
  // image's own palette, kind 6 sends RGB rows; mapped colour sends indexes of its palette.
  struct Case {
    int system, kind, level;
  };
  const Case cases[] = {{1, 1, 50}, {1, 3, 50}, {1, 3, 20}, {1, 5, 80}, {1, 6, 50}, {0, 4, 50}, {0, 6, 50}};
  for (const Case& c : cases)
    for (bool landscape : {false, true})
      for (bool transparent : {false, true})
        for (int format : {5, 6}) {
          Config s;
          s.system = c.system, s.kind = c.kind, s.level = c.level, s.landscape = landscape;
          Placement p;
          p.format = format, p.w = 37, p.h = 23, p.transparent = transparent;
          expect_lands(s, p);
        }
}

TEST_F(ImageLanding, SubSampledImagesSampleFromTheirLowerRightOnThePage) {
  // Printer scaling: kind 4 at level 20 sends every 5th pixel and row, kind 3 at 50 every 6th.
  struct Case {
    int kind, level, step;
  };
  for (const Case& c : {Case{4, 20, 5}, Case{3, 50, 6}})
    for (bool landscape : {false, true})
      for (bool transparent : {false, true})
        for (int format : {4, 6}) {
          Config s;
          s.kind = c.kind, s.level = c.level, s.rtl = 0x10 | 0x40, s.landscape = landscape;
          Placement p;
          p.format = format, p.w = 61, p.h = 32, p.transparent = transparent;
          expect_lands(s, p, c.step);
        }
}

TEST_F(ImageLanding, TransparentNearWhiteStaysOpaqueThroughEveryPalette) {
  // The printer sees through a transparent block's exact white, and nowhere else. A transparent
  // image's white pixels are see-through; its near-white ones, (254, 254, 254) or grey 254, are
  // not, and the palettes that take them hold white entries besides the see-through entry 0:
  // the mapped and pen palettes end their cube and their grey ramp in white, the image's own
  // colour cube ends in white. Whether the palette goes to the printer or builds RGB rows, on
  // colour or monochrome output, an opaque pixel must not arrive white and a see-through one
  // must. Printer scaling is on, so kinds 1 to 5 sub-sample by the step of their kind and level.
  struct Case {
    const char* what;
    int system, kind, level;
    bool rgb_rows, late;
    int32_t step;
  };
  const Case cases[] = {
      {"mapped, its palette, indexes", 0, 1, 50, false, false, 10},
      {"mapped, the image's palette, indexes", 0, 4, 50, false, true, 4},
      {"mapped, the image's palette, indexes, kind 6", 0, 6, 50, false, true, 1},
      {"mapped, its palette, RGB rows", 0, 5, 80, true, false, 1},
      {"direct, the pen palette, indexes", 1, 1, 50, false, false, 10},
      {"direct, the image's palette, indexes", 1, 2, 20, false, true, 9},
      {"direct, the image's palette, RGB rows", 1, 3, 20, true, true, 7},
      {"direct, the image's palette, RGB rows, level 50", 1, 4, 50, true, true, 4},
      {"direct, the image's palette, RGB rows, unscaled", 1, 5, 80, true, true, 1},
  };
  // Pixel (x, y) from the top left is see-through (white) on every third diagonal, so that
  // every step samples both kinds of pixel.
  const int32_t w = 40, h = 20;
  auto see_through = [](int32_t x, int32_t y) { return (x + y) % 3 == 0; };
  for (const Case& c : cases)
    for (int colour_code : {4, 3})
      for (int format : {6, 5}) {
        SCOPED_TRACE(testing::Message()
                     << c.what << (colour_code == 4 ? ", colour" : ", monochrome") << ", P" << format);
        Config s;
        s.system = c.system, s.kind = c.kind, s.level = c.level, s.rtl = 0x10 | 0x40;
        s.colour_code = colour_code;
        configure(s);
        std::string bytes = "P" + std::to_string(format) + "\n40 20\n255\n";
        for (int32_t y = 0; y < h; ++y)
          for (int32_t x = 0; x < w; ++x)
            bytes.append(format == 6 ? 3 : 1, static_cast<char>(see_through(x, y) ? 255 : 254));
        const std::string file = write_image("near_white.pnm", bytes);
        const page::Page pg = play("image transparent 1000 2000 " + file + "\n");
        EXPECT_EQ(device->raster_rgb_rows, c.rgb_rows);
        EXPECT_EQ(device->raster_late_palette, c.late);
        ASSERT_EQ(pg.blocks.size(), 1u);
        const page::Block& b = pg.blocks[0];
        const int32_t sw = (w + c.step - 1) / c.step, sh = (h + c.step - 1) / c.step;
        ASSERT_EQ(b.width, sw);
        ASSERT_EQ(b.rows.size(), static_cast<std::size_t>(sh));
        ASSERT_EQ(b.encoding, c.rgb_rows ? 3 : 1);
        // Block pixel (i, r) is the image's pixel step i from the right, step r from the bottom.
        int wrong = 0;
        for (int32_t r = 0; r < sh; ++r)
          for (int32_t i = 0; i < sw; ++i) {
            const int32_t x = w - 1 - i * c.step, y = h - 1 - r * c.step;
            std::array<int, 3> got{};
            const bool known = b.colour(b.rows[static_cast<std::size_t>(r)], i, got);
            const bool white = got == std::array<int, 3>{255, 255, 255};
            if (!known || white != see_through(x, y)) {
              if (++wrong <= 3)
                ADD_FAILURE() << "image pixel " << x << "," << y
                              << (see_through(x, y) ? " see-through" : " opaque") << " arrives as " << got[0]
                              << "," << got[1] << "," << got[2] << (known ? "" : " (unknown)");
            }
          }
        EXPECT_EQ(wrong, 0);
      }
}

// The colour images of the tables below: pixel (x, y) from the top left, 40 x 23, white on
// every fifth diagonal (see-through in a transparent image) and one of `colours` elsewhere.
// The colours are ones every palette of the host and the device holds exactly: levels of
// 51 on each channel, or greys of 51 steps.
constexpr int32_t kTableW = 40, kTableH = 23;
using Rgb = std::array<int, 3>;

bool white_at(int32_t x, int32_t y) { return (x + y) % 5 == 0; }

std::string table_image(int format, const std::vector<Rgb>& colours, std::vector<Rgb>& drawn) {
  std::string out = "P" + std::to_string(format) + "\n" + std::to_string(kTableW) + " " +
                    std::to_string(kTableH) + "\n255\n";
  drawn.assign(static_cast<std::size_t>(kTableW) * kTableH, Rgb{});
  for (int32_t y = 0; y < kTableH; ++y)
    for (int32_t x = 0; x < kTableW; ++x) {
      const Rgb c = white_at(x, y) ? Rgb{255, 255, 255} : colours[(7 * x + 13 * y) % colours.size()];
      drawn[static_cast<std::size_t>(y) * kTableW + x] = c;
      if (format == 6)
        for (int v : c) out.push_back(static_cast<char>(v));
      else
        out.push_back(static_cast<char>(c[0]));
    }
  return out;
}

struct TableCase {
  int system, kind, level;
  bool scaling;
};

void PrintTo(const TableCase& c, std::ostream* out) {
  *out << "system " << c.system << " kind " << c.kind << " level " << c.level
       << (c.scaling ? " with printer scaling" : "");
}

std::string case_name(const testing::TestParamInfo<TableCase>& info) {
  const TableCase& c = info.param;
  return std::string(c.system == 0 ? "Mapped" : "Direct") + "Kind" + std::to_string(c.kind) + "Level" +
         std::to_string(c.level) + (c.scaling ? "Scaled" : "");
}

std::vector<TableCase> table_cases(bool both_scalings) {
  std::vector<TableCase> out;
  for (int system : {0, 1})
    for (int kind = 1; kind <= 6; ++kind)
      for (int level : {20, 50, 80})
        for (bool scaling : {false, true})
          if (scaling || both_scalings) out.push_back({system, kind, level, scaling});
  return out;
}

// The sub-sampling step of a kind and level with the printer's scaling.
int32_t scaled_step(int kind, int level) {
  static const int32_t steps[6][3] = {{11, 10, 9}, {9, 8, 7}, {7, 6, 5}, {5, 4, 3}, {3, 2, 1}, {1, 1, 1}};
  return steps[kind - 1][level <= 32 ? 0 : level <= 65 ? 1 : 2];
}

class ImagesPrintAsDrawn : public ImageLanding, public testing::WithParamInterface<TableCase> {};

TEST_P(ImagesPrintAsDrawn, ColourImagesOpaqueAndTransparent) {
  // Every shared colour and grey image prints its colours: a block announced as indexes
  // carries a palette its rows index, one announced as colours has rows of colours, and a
  // transparent image's pixels are exact white where they are see-through and nowhere else.
  const TableCase& c = GetParam();
  const std::vector<Rgb> colours6 = {{204, 51, 51},  {255, 204, 204}, {0, 0, 0},    {102, 153, 51},
                                     {51, 102, 204}, {255, 255, 0},   {0, 51, 153}, {153, 0, 255}};
  const std::vector<Rgb> greys = {{0, 0, 0}, {51, 51, 51}, {102, 102, 102}, {153, 153, 153}, {204, 204, 204}};
  const int32_t step = c.scaling ? scaled_step(c.kind, c.level) : 1;
  for (int format : {6, 5})
    for (bool transparent : {false, true}) {
      SCOPED_TRACE(testing::Message() << "P" << format << (transparent ? " transparent" : " opaque"));
      Config s;
      s.system = c.system, s.kind = c.kind, s.level = c.level, s.rtl = 0x10 | (c.scaling ? 0x40 : 0);
      configure(s);
      std::vector<Rgb> drawn;
      const std::string file =
          write_image("table.pnm", table_image(format, format == 6 ? colours6 : greys, drawn));
      const page::Page pg =
          play(std::string("image ") + (transparent ? "transparent " : "") + "1000 2000 " + file + "\n");
      ASSERT_EQ(pg.blocks.size(), 1u);
      const page::Block& b = pg.blocks[0];
      // Indexes come with their palette, colours come without one.
      ASSERT_TRUE(b.encoding == 1 || b.encoding == 3) << b.encoding;
      EXPECT_EQ(b.palette.empty(), b.encoding == 3);
      const int32_t sw = (kTableW + step - 1) / step, sh = (kTableH + step - 1) / step;
      ASSERT_EQ(b.width, sw);
      ASSERT_EQ(b.rows.size(), static_cast<std::size_t>(sh));
      int wrong = 0;
      for (int32_t r = 0; r < sh; ++r)
        for (int32_t i = 0; i < sw; ++i) {
          // Block pixel (i, r) is the image's pixel step i from the right, step r from the bottom.
          const int32_t x = kTableW - 1 - i * step, y = kTableH - 1 - r * step;
          const Rgb want = drawn[static_cast<std::size_t>(y) * kTableW + x];
          Rgb got{};
          const bool known = b.colour(b.rows[static_cast<std::size_t>(r)], i, got);
          // Every pixel in its drawn colour: white only where the image is white (see-through
          // when it is transparent).
          if ((!known || got != want) && ++wrong <= 3)
            ADD_FAILURE() << "image pixel " << x << "," << y << " drawn " << want[0] << "," << want[1] << ","
                          << want[2] << " arrives as " << got[0] << "," << got[1] << "," << got[2]
                          << (known ? "" : " (unknown)");
        }
      EXPECT_EQ(wrong, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryKindAndLevel, ImagesPrintAsDrawn, testing::ValuesIn(table_cases(true)),
                         case_name);

class MonochromeImagesPrintGrey : public ImageLanding, public testing::WithParamInterface<TableCase> {};

TEST_P(MonochromeImagesPrintGrey, AsAVectorOfTheirColour) {
  // On monochrome output an image prints grey, each pixel within a few levels of the grey a
  // vector of its colour prints (its grey, (30 R + 59 G + 11 B) / 100, through the job's colour
  // objects as a pen colour goes), shared or plain, opaque or transparent; a see-through pixel
  // stays exact white.
  const TableCase& c = GetParam();
  const std::vector<Rgb> colours6 = {
      {204, 51, 51}, {255, 204, 204}, {0, 0, 0}, {102, 153, 51}, {51, 102, 204}};
  const std::vector<Rgb> greys = {{0, 0, 0}, {51, 51, 51}, {102, 102, 102}, {153, 153, 153}, {204, 204, 204}};
  const int32_t step = scaled_step(c.kind, c.level);
  enum Way { Opaque, Transparent, Plain };
  for (int format : {6, 5})
    for (Way way : {Opaque, Transparent, Plain}) {
      SCOPED_TRACE(testing::Message() << "P" << format
                                      << (way == Plain    ? " plain"
                                          : way == Opaque ? " opaque"
                                                          : " transparent"));
      Config s;
      s.system = c.system, s.kind = c.kind, s.level = c.level, s.rtl = 0x10 | 0x40;
      s.colour_code = 3;
      // The darkest brightness: the colour objects move every grey but black.
      set_config(u"BrightMono", 0);
      set_config(u"BrightBkink", 0);
      configure(s);
      std::vector<Rgb> drawn;
      const std::vector<Rgb>& used = format == 6 ? colours6 : greys;
      const std::string file = write_image("grey.pnm", table_image(format, used, drawn));
      // What a vector of each colour prints: its grey through the colour objects.
      std::map<Rgb, int> vector_grey;
      const page::Page pg =
          play(std::string("image ") +
                   (way == Plain         ? "plain "
                    : way == Transparent ? "transparent "
                                         : "") +
                   "1000 2000 " + file + "\n",
               true, [&](HPGL2_Driver& d) {
                 std::vector<Rgb> all = used;
                 all.push_back({255, 255, 255});
                 for (const Rgb& colour : all) {
                   uint8_t v = static_cast<uint8_t>((30 * colour[0] + 59 * colour[1] + 11 * colour[2]) / 100);
                   uint8_t r = v, g = v, b = v;
                   d.convert_pen_color(r, g, b);
                   vector_grey[colour] = r;
                 }
               });
      ASSERT_EQ(pg.blocks.size(), 1u);
      const page::Block& b = pg.blocks[0];
      const int32_t k = way == Plain ? 1 : step;
      const int32_t sw = (kTableW + k - 1) / k, sh = (kTableH + k - 1) / k;
      ASSERT_EQ(b.width, sw);
      ASSERT_EQ(b.rows.size(), static_cast<std::size_t>(sh));
      int wrong = 0, worst = 0;
      for (int32_t r = 0; r < sh; ++r)
        for (int32_t i = 0; i < sw; ++i) {
          const int32_t x = kTableW - 1 - i * k, y = kTableH - 1 - r * k;
          const Rgb want = drawn[static_cast<std::size_t>(y) * kTableW + x];
          Rgb got{};
          const bool known = b.colour(b.rows[static_cast<std::size_t>(r)], i, got);
          bool ok;
          if (way == Transparent && want == Rgb{255, 255, 255}) {
            ok = got == want;
          } else {
            const int off = std::abs(got[0] - vector_grey[want]);
            worst = std::max(worst, off);
            ok = got[0] == got[1] && got[1] == got[2] && off <= 2;
          }
          if ((!known || !ok) && ++wrong <= 3)
            ADD_FAILURE() << "image pixel " << x << "," << y << " drawn " << want[0] << "," << want[1] << ","
                          << want[2] << " (a vector prints " << vector_grey[want] << ") arrives as " << got[0]
                          << "," << got[1] << "," << got[2] << (known ? "" : " (unknown)");
        }
      EXPECT_EQ(wrong, 0) << "worst " << worst;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryKindAndLevel, MonochromeImagesPrintGrey, testing::ValuesIn(table_cases(false)),
                         case_name);

TEST_F(ImageLanding, GreySamplesScaleFromTheirMaxval) {
  // maxval 15: 15 is white, 5 is 85.
  configure(Config{});
  const std::string file =
      write_image("maxval.pgm", std::string("P5\n# a comment\n2 1\n15\n") + '\x0f' + '\x05');
  for (bool plain : {false, true}) {
    const page::Page pg = play(std::string("image ") + (plain ? "plain " : "") + "100 200 " + file + "\n");
    ASSERT_EQ(pg.blocks.size(), 1u);
    ASSERT_EQ(pg.blocks[0].rows.size(), 1u);
    // Right to left: 85 first, then white.
    const Bytes& row = pg.blocks[0].rows[0];
    EXPECT_EQ(Bytes(row.begin(), row.begin() + 6), (Bytes{85, 85, 85, 255, 255, 255})) << plain;
  }
}

TEST_F(ImageLanding, AnImageTheDeviceDoesNotDrawIsNamed) {
  // Image kind 0 draws no shared image: the host hears of it.
  Config s;
  s.kind = 0;
  configure(s);
  const std::string file = write_image("undrawn.ppm", netpbm(6, 3, 3));
  std::istringstream in("image 10 10 " + file + "\n");
  std::vector<std::string> undrawn;
  DrawingPlayer player;
  player.not_drawn = [&](int line, const std::string& what) {
    undrawn.push_back(std::to_string(line) + " " + what);
  };
  DrawingError error;
  run_job([&](HPGL2_Driver& d) { EXPECT_TRUE(play_drawing(in, d, player, error)); });
  ASSERT_EQ(undrawn.size(), 1u);
  EXPECT_EQ(undrawn[0].substr(0, 11), "1 an image ");
}

TEST_F(ImageLanding, TheSampleColourChartLandsWhereTheSampleDrawingPutsIt) {
  std::ifstream config(ZTX_SOURCE_DIR "/samples/sample.cfg");
  HostConfigError config_error{};
  ASSERT_TRUE(read_host_config(config, *definition, config_error)) << config_error.message;
  attach();
  std::ifstream drawing_file(ZTX_SOURCE_DIR "/samples/sample.draw");
  std::string drawing((std::istreambuf_iterator<char>(drawing_file)), std::istreambuf_iterator<char>());
  // The chart's line: "image X Y FILE" with the chart's lower left corner.
  const std::size_t at = drawing.find("\nimage ");
  ASSERT_NE(at, std::string::npos);
  std::istringstream line(drawing.substr(at + 7));
  int32_t x = 0, y = 0;
  std::string name;
  ASSERT_TRUE(line >> x >> y >> name);
  NetpbmImage chart;
  std::string why;
  ASSERT_TRUE(read_netpbm_file(ZTX_SOURCE_DIR "/samples/" + name, chart, why)) << why;
  ASSERT_EQ(chart.kind, 6);

  // Relative names start from the samples folder.
  std::istringstream in(drawing);
  DrawingPlayer player;
  player.directory = ZTX_SOURCE_DIR "/samples";
  DrawingError error;
  std::string spool = run_job([&](HPGL2_Driver& d) {
    HPGL2_Job_Settings& job = g_job_settings;
    auto* csc1 = std::exchange(job.csc1_converter, nullptr);
    EXPECT_TRUE(play_drawing(in, d, player, error)) << error.message;
    job.csc1_converter = csc1;
  });
  page::Page pg = page::read(spool);
  EXPECT_EQ(pg.error, "");
  // The frame's first corner is at (200, 200): it gives the mirror.
  ASSERT_FALSE(pg.lines.empty());
  const int64_t E = pg.lines[0].front().x + 200;
  ASSERT_EQ(pg.blocks.size(), 1u);
  page::Block b = pg.blocks[0];
  EXPECT_EQ(b.at, (page::Point{E - (x + chart.width), y}));
  EXPECT_EQ(b.width, chart.width);
  ASSERT_EQ(b.rows.size(), static_cast<std::size_t>(chart.height));
  // The sample configuration asks for no image configuration; the rows are RGB all the same.
  b.encoding = 3;
  for (int32_t r = 0; r < chart.height; ++r)
    for (int32_t i = 0; i < chart.width; ++i) {
      std::array<int, 3> c{};
      ASSERT_TRUE(b.colour(b.rows[r], i, c));
      // Row r is the r-th from the bottom; pixel i the i-th from the right.
      const uint8_t* want = &chart.pixels[3 * ((chart.height - 1 - r) * chart.width + (chart.width - 1 - i))];
      EXPECT_EQ(c, (std::array<int, 3>{want[0], want[1], want[2]})) << i << "," << r;
    }
}

}  // namespace
