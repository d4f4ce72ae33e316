// The job's colour objects: which exist for colour and monochrome output, what they make of pen
// colours, palette entries and raster rows (checked against the colour library called directly
// with the print mode's flags and the user's adjustments), their release at the end of a
// picture, and the failures that stop the job.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "colour_fixture.h"
#include "hpgl2draw.h"
#include "ht_image_source.h"
#include "page_reader.h"
#include "vcx2.h"
#include "ztx_build.h"

namespace colour_test {
namespace {

// The reference: objects built here from the same table and flags, used as the job's are.
struct Reference {
  std::vector<uint32_t> csc1_block, preproc_block;  // u32 storage keeps the blocks aligned
  vcx2_csc1* csc1 = nullptr;
  void* preproc = nullptr;
  bool colour = true;

  Reference(const Bytes& table, uint32_t csc1_flags, uint32_t preproc_flags, bool colour_output,
            int8_t saturation, int8_t brightness)
      : colour(colour_output) {
    const uint32_t n =
        vcx2_create_csc1(static_cast<uint32_t>(table.size()), table.data(), csc1_flags, nullptr);
    EXPECT_NE(n, 0u);
    csc1_block.resize((n + 3) / 4);
    csc1 = reinterpret_cast<vcx2_csc1*>(csc1_block.data());
    EXPECT_EQ(vcx2_create_csc1(static_cast<uint32_t>(table.size()), table.data(), csc1_flags, csc1), n);
    const uint32_t m =
        colour ? vcx2_create_preproc(nullptr, nullptr, saturation, 0, brightness, 0, preproc_flags, nullptr)
               : vcx2_create_preproc_mono(0, 0, 0, 0, brightness, 0, 0, nullptr, preproc_flags, nullptr);
    EXPECT_NE(m, 0u);
    preproc_block.resize((m + 3) / 4);
    preproc = preproc_block.data();
    if (colour) {
      vcx2_create_preproc(nullptr, nullptr, saturation, 0, brightness, 0, preproc_flags, preproc);
      vcx2_set_preproc_format(static_cast<vcx2_preproc*>(preproc), 0);
    } else {
      vcx2_create_preproc_mono(0, 0, 0, 0, brightness, 0, 0, nullptr, preproc_flags, preproc);
      vcx2_set_preproc_mono_format(static_cast<vcx2_preproc_mono*>(preproc), 0);
    }
  }

  // One pixel: csc1, then the preprocessing (monochrome: of the first channel in all three).
  std::array<uint8_t, 3> pixel(uint8_t r, uint8_t g, uint8_t b) {
    uint8_t in[3] = {r, g, b}, mid[3], out[3];
    vcx2_xform_csc1(csc1, in, nullptr, 1, mid);
    if (colour) {
      vcx_xform_preproc3(static_cast<vcx2_preproc*>(preproc), mid, nullptr, 1, out);
    } else {
      mid[1] = mid[2] = mid[0];
      vcx_xform_preproc3_mono(static_cast<vcx2_preproc_mono*>(preproc), mid, 1, out);
    }
    return {out[0], out[1], out[2]};
  }
};

class ColourObjects : public ColourFixture {
 protected:
  // The small database with distinct flags for the print mode: the preprocessing gets the
  // combine bit, the csc1 converter the inverted-rule bit.
  void use_flagged_database() {
    std::string medium = kPlainMedium;
    const std::size_t mode2 = medium.find("mode 2");
    medium.replace(medium.find("preproc=0x0 csc1=0x0", mode2), 20, "preproc=0x8 csc1=0x10");
    build_database(medium, items());
    set_config(u"VornID", 1);
  }
  uint32_t hint(bool preproc) {
    const std::string& path = g_job_settings.media_file_path;
    std::vector<uint8_t> image(vorn3Load(path.c_str(), nullptr, 0));
    auto* img = reinterpret_cast<Vorn_Image*>(image.data());
    EXPECT_NE(vorn3Load(path.c_str(), img, static_cast<uint32_t>(image.size())), 0u);
    const Vorn_Mode_Key key{static_cast<uint16_t>(g_job_settings.vorn_print_method),
                            static_cast<uint16_t>(g_job_settings.vorn_res), 0};
    uint32_t value = 0;
    EXPECT_EQ((preproc ? vorn3PreprocHint : vorn3Csc1Hint)(img, 1, &key, &value), 1);
    return value;
  }
};

struct ModeCase {
  const char* name;
  int colour_code;  // 4 colour, 3 monochrome
  std::vector<std::pair<const char16_t*, int>> settings;
  int8_t saturation, brightness;
};

TEST_F(ColourObjects, PenColoursRowsAndPaletteEntriesMatchTheLibrary) {
  const ModeCase cases[] = {
      {"Color, pale colours on, Light",
       4,
       {{u"SelectedColor", 0}, {u"StrongColor", 1}, {u"StrongCAD", 0}, {u"BrightColor", 4}},
       -15,
       10},
      {"Color (CAD), pale colours off, Dark",
       4,
       {{u"SelectedColor", 1}, {u"StrongColor", 1}, {u"StrongCAD", 0}, {u"BrightCAD", 0}},
       0,
       -10},
      {"Color (CAD), pale colours on, Standard",
       4,
       {{u"SelectedColor", 1}, {u"StrongCAD", 1}, {u"BrightCAD", 2}},
       -15,
       0},
      {"Monochrome, Slightly Dark",
       3,
       {{u"SelectedMono", 1}, {u"StrongColor", 1}, {u"BrightMono", 1}},
       0,
       -5},
      {"Monochrome (BK ink), Slightly Bright", 3, {{u"SelectedMono", 0}, {u"BrightBkink", 3}}, 0, 5},
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    use_flagged_database();
    rcm().current_entry()->set_color_code(c.colour_code);
    for (const auto& [key, value] : c.settings) set_config(key, value);
    attach();
    HT_Document_Info info(u"C:\\drawings\\test.dwg");
    device->begin_picture_all(&info);
    ASSERT_TRUE(boxes.empty()) << win::utf16_to_utf8(boxes[0].text);
    const bool colour = c.colour_code == 4;
    HPGL2_Job_Settings& job = g_job_settings;
    ASSERT_NE(job.csc1_converter, nullptr);
    EXPECT_EQ(job.color_preproc != nullptr, colour);
    EXPECT_EQ(job.mono_preproc != nullptr, !colour);
    EXPECT_EQ(job.print_mode, 3);

    const uint32_t preproc_flags = hint(true), csc1_flags = hint(false);
    EXPECT_EQ(preproc_flags, 0x8u);
    EXPECT_EQ(csc1_flags, 0x10u);
    Reference ref(read_bytes(temp_file("csc1.tbl")), csc1_flags, preproc_flags, colour, c.saturation,
                  c.brightness);
    if (colour)
      EXPECT_EQ(vcx2_get_preproc_flags(job.color_preproc),
                vcx2_get_preproc_flags(static_cast<vcx2_preproc*>(ref.preproc)));
    else
      EXPECT_EQ(vcx2_get_preproc_mono_flags(job.mono_preproc),
                vcx2_get_preproc_mono_flags(static_cast<vcx2_preproc_mono*>(ref.preproc)));

    // Pen colours (monochrome ones already grey, as the pen code makes them).
    const uint8_t colours[][3] = {{200, 100, 50}, {0, 0, 0}, {255, 255, 255}, {10, 200, 30}, {128, 128, 128}};
    for (const auto& in : colours) {
      uint8_t r = in[0], g = colour ? in[1] : in[0], b = colour ? in[2] : in[0];
      const auto expected = ref.pixel(r, g, b);
      device->convert_pen_color(r, g, b);
      EXPECT_EQ((std::array<uint8_t, 3>{r, g, b}), expected)
          << int(in[0]) << "," << int(in[1]) << "," << int(in[2]);
    }
    // Palette entries: the first byte of the pen-colour result in all three.
    {
      uint8_t r = 77, g = 77, b = 77;
      const auto expected = ref.pixel(77, 77, 77);
      device->convert_palette_entry(r, g, b);
      if (colour)
        EXPECT_EQ((std::array<uint8_t, 3>{r, g, b}), expected);
      else
        EXPECT_EQ((std::array<uint8_t, 3>{r, g, b}),
                  (std::array<uint8_t, 3>{expected[0], expected[0], expected[0]}));
    }
    // A raster row longer than the device's conversion steps: each pixel as a pen colour.
    std::vector<uint8_t> row(3 * 1300);
    for (std::size_t i = 0; i < row.size(); ++i) row[i] = static_cast<uint8_t>((i * 37 + i / 3 * 11) & 0xFF);
    if (!colour)
      for (std::size_t p = 0; p < 1300; ++p) row[3 * p + 1] = row[3 * p + 2] = row[3 * p];
    std::vector<uint8_t> expected_row(row.size());
    for (std::size_t p = 0; p < 1300; ++p) {
      const auto px = ref.pixel(row[3 * p], row[3 * p + 1], row[3 * p + 2]);
      std::copy(px.begin(), px.end(), expected_row.begin() + 3 * p);
    }
    device->convert_raster_row(row.data(), 1300);
    EXPECT_EQ(row, expected_row);

    // The objects live until the end of the picture.
    device->end_picture_all();
    EXPECT_EQ(job.csc1_converter, nullptr);
    EXPECT_EQ(job.color_preproc, nullptr);
    EXPECT_EQ(job.mono_preproc, nullptr);
  }
}

TEST_F(ColourObjects, AJobWritesThePenColourTheObjectsMade) {
  // The sample: Color (CAD) at the Standard brightness without pale colours; its print mode
  // gives no flags.
  attach();
  HT_Rendition rendition;
  rendition.color = HT_RGB32{50, 100, 200, 255};  // b, g, r
  const std::string job = run_job([&](HPGL2_Driver& d) {
    HT_DCI_Point points[2] = {{0, 0}, {10, 0}};
    draw_dci_polyline(&d, &rendition, 2, points);
  });
  ASSERT_TRUE(boxes.empty());
  Reference ref(read_bytes(temp_file("csc1.tbl")), 0, 0, true, 0, 0);
  const auto c = ref.pixel(200, 100, 50);
  char expected[40];
  std::snprintf(expected, sizeof expected, "PC7,%d,%d,%dSP7", c[0], c[1], c[2]);
  EXPECT_NE(job.find(expected), std::string::npos) << expected;
  EXPECT_EQ(job.find("PC7,200,100,50"), std::string::npos);
}

// The device's colours and rows hold one byte per component: a print mode that asks for 16-bit
// components (flags bits 0 and 1) is converted in 8 bits, the job byte for byte the one of the
// same mode without those bits.
TEST_F(ColourObjects, SixteenBitComponentFlagsGiveTheEightBitJob) {
  struct Case {
    const char* name;
    int colour_code;  // 4 colour, 3 monochrome
    uint32_t preproc, csc1;
  } cases[] = {
      {"colour, 16-bit in and out", 4, 0x3, 0x3},
      {"colour, 16-bit out, combined stages, inverted rules", 4, 0xA, 0x12},
      {"colour, 16-bit in, 14-bit precision", 4, 0x5, 0x5},
      {"monochrome, 16-bit in and out", 3, 0x3, 0x3},
      {"monochrome, 16-bit out, inverted", 3, 0x12, 0x12},
  };
  HT_Rendition rendition;
  rendition.color = HT_RGB32{50, 100, 200, 255};  // b, g, r
  auto draw = [&](HPGL2_Driver& d) {
    HT_DCI_Point points[2] = {{0, 0}, {10, 0}};
    draw_dci_polyline(&d, &rendition, 2, points);
    // Raster rows of both pixel forms, long enough to cross the conversion steps.
    constexpr int32_t n = 700;
    d.alloc_raster_rows(3 * n);
    std::vector<uint32_t> quads(n);
    std::vector<uint8_t> triples(3 * n);
    for (int32_t i = 0; i < n; ++i) {
      quads[i] = static_cast<uint32_t>(i) * 2654435761u;
      for (int k = 0; k < 3; ++k) triples[3 * i + k] = static_cast<uint8_t>(i * (k + 3) + k * 50);
    }
    d.send_rgb32_row(quads.data(), n);
    d.send_rgb24_row(triples.data(), 3 * n);
    d.free_raster_rows();
  };
  // The whole job of the small database whose 600 dpi print mode carries the given flags.
  auto job_with = [&](int colour_code, uint32_t preproc, uint32_t csc1) {
    TearDown();
    SetUp();
    char flags[40];
    std::snprintf(flags, sizeof flags, "preproc=0x%X csc1=0x%X", preproc, csc1);
    std::string medium = kPlainMedium;
    const std::size_t mode2 = medium.find("mode 2");
    medium.replace(medium.find("preproc=0x0 csc1=0x0", mode2), 20, flags);
    build_database(medium, items());
    set_config(u"VornID", 1);
    rcm().current_entry()->set_color_code(colour_code);
    attach();
    const std::string job = run_job(draw);
    EXPECT_TRUE(boxes.empty()) << flags;
    EXPECT_FALSE(io->blocks.empty()) << flags;
    EXPECT_EQ(hint(true), preproc);
    EXPECT_EQ(hint(false), csc1);
    return job;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string plain = job_with(c.colour_code, c.preproc & ~3u, c.csc1 & ~3u);
    const std::string flagged = job_with(c.colour_code, c.preproc, c.csc1);
    ASSERT_NE(plain.find("PC7,"), std::string::npos);
    ASSERT_NE(plain.find(writers_test::ESC + "*b"), std::string::npos);
    EXPECT_EQ(flagged, plain);
  }
}

TEST_F(ColourObjects, PrintModeFollowsTheSelectedPriority) {
  struct Case {
    int opt_mode, method, print_mode;
  } cases[] = {{2, 2, 3}, {6, 2, 3}, {4, 1, 2}, {0, 2, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.opt_mode);
    set_config(u"VornOptMode", c.opt_mode);
    set_config(u"VornPrintMethod", c.method);
    attach();
    ASSERT_EQ(device->prepare_color_tables(), 1);
    g_job_settings.print_mode = 99;
    g_job_settings.media_value_a = g_job_settings.media_value_b = 0;
    EXPECT_EQ(device->create_color_objects(), 1);
    EXPECT_EQ(g_job_settings.print_mode, c.print_mode);
    EXPECT_EQ(g_job_settings.media_value_a, 3);  // sample medium 1: codes 3 and 0x0101
    EXPECT_EQ(g_job_settings.media_value_b, 0x0101);
    device->release_color_objects();
  }
  EXPECT_TRUE(boxes.empty());
}

TEST_F(ColourObjects, WithoutCsc1TableColoursGoThroughThePreprocessingOnly) {
  attach();
  ASSERT_EQ(device->prepare_color_tables(), 1);
  fs::remove(temp_file("csc1.tbl"));
  ASSERT_EQ(device->create_color_objects(), 1);
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(g_job_settings.csc1_converter, nullptr);
  ASSERT_NE(g_job_settings.color_preproc, nullptr);
  // The sample's print mode: no flags; Color (CAD) at the Standard brightness, no pale colours.
  const uint32_t n = vcx2_create_preproc(nullptr, nullptr, 0, 0, 0, 0, 0, nullptr);
  std::vector<uint32_t> block((n + 3) / 4);
  auto* ref = reinterpret_cast<vcx2_preproc*>(block.data());
  vcx2_create_preproc(nullptr, nullptr, 0, 0, 0, 0, 0, ref);
  vcx2_set_preproc_format(ref, 0);
  uint8_t in[3] = {30, 60, 90}, out[3];
  vcx_xform_preproc3(ref, in, nullptr, 1, out);
  uint8_t r = 30, g = 60, b = 90;
  device->convert_pen_color(r, g, b);
  EXPECT_EQ((std::array<uint8_t, 3>{r, g, b}), (std::array<uint8_t, 3>{out[0], out[1], out[2]}));
  device->release_color_objects();
}

TEST_F(ColourObjects, FailuresShowTheirBoxAndReturn0) {
  struct Case {
    const char* name;
    std::function<void()> setup;
    std::u16string text, caption;
  } cases[] = {
      {"refused csc1 table",
       [&] {
         std::ofstream out(temp_file("csc1.tbl"), std::ios::binary);
         out << "not a table";
       },
       u"vcx2_create_csc1 error", u"Debug"},
      {"empty csc1 table", [&] { std::ofstream out(temp_file("csc1.tbl"), std::ios::binary); },
       u"vcx2_create_csc1 error", u"Debug"},
      {"no table set for the print mode", [&] { g_job_settings.vorn_print_method = 4; }, kM2,
       ztx::build().warning_caption},
      {"media file gone", [&] { g_job_settings.media_file_path += ".gone"; }, kM2,
       ztx::build().warning_caption},
      {"medium hidden by the filter",
       [&] {
         g_job_settings.vorn_opt_mode = 4;
         g_job_settings.vorn_id = 14;
       },
       kM2, ztx::build().warning_caption},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    attach();
    ASSERT_EQ(device->prepare_color_tables(), 1);
    boxes.clear();
    c.setup();
    EXPECT_EQ(device->create_color_objects(), 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, c.text);
    EXPECT_EQ(boxes[0].caption, c.caption);
    device->release_color_objects();
    EXPECT_EQ(g_job_settings.color_preproc, nullptr);
  }
}

TEST_F(ColourObjects, ARefusedTableStopsTheWholeJob) {
  std::map<std::string, Bytes> all = items();
  std::vector<colourbuild::ContainerEntry> entries;
  for (const std::string& name : colourbuild::item_table_names("csc1"))
    entries.push_back({name, Bytes{1, 2, 3}});
  all["csc1"] = colourbuild::build_container(entries);
  build_database(kPlainMedium, all);
  set_config(u"VornID", 1);
  attach();
  EXPECT_EQ(run_job(), "");  // the spool was opened, then nothing reached it
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"vcx2_create_csc1 error");
  EXPECT_TRUE(device->aborted);
  EXPECT_TRUE(io->blocks.empty());
  EXPECT_EQ(g_job_settings.csc1_converter, nullptr);
  EXPECT_EQ(g_job_settings.color_preproc, nullptr);
}

// A transparent image's see-through pixels go out white, and the printer sees through white
// alone. Tables that make one colour of everything show both halves: (10, 20, 30) takes white
// away from the see-through pixels, which must get it back; white makes white of every opaque
// pixel, which must go out as the opaque white (255, 255, 254). An RGB and a grey image, shared
// and streamed as RGB rows in direct colour, five pixels a row: white (see-through), a colour,
// white, a colour, white; the same read from either side.
TEST_F(ColourObjects, TransparentImagesLetTheFieldThroughTheirWhitePixelsAlone) {
  // On monochrome output the first channel of the table's colour stands for all three.
  struct Case {
    const char* what;
    int colour_code;  // 4 colour, 3 monochrome
    uint8_t table[3];
    std::array<int, 3> opaque;
  };
  const Case cases[] = {
      {"colour, every colour (10, 20, 30)", 4, {10, 20, 30}, {10, 20, 30}},
      {"colour, every colour white", 4, {255, 255, 255}, {255, 255, 254}},
      {"monochrome, every colour (10, 20, 30)", 3, {10, 20, 30}, {10, 10, 10}},
      {"monochrome, every colour white", 3, {255, 255, 255}, {255, 255, 254}},
  };
  for (const Case& c : cases)
    for (const auto format : {HT_Image_Source::Format::Rgb, HT_Image_Source::Format::Grey}) {
      SCOPED_TRACE(std::string(c.what) + (format == HT_Image_Source::Format::Rgb ? ", RGB" : ", grey"));
      TearDown();
      SetUp();
      std::map<std::string, Bytes> all = items();
      colourbuild::Csc1Table one;
      one.n = 2, one.encoding = 3;
      for (auto& axis : one.axes) axis = colourbuild::even_axis(2);
      for (int point = 0; point < 8; ++point)
        one.samples.insert(one.samples.end(), {c.table[0], c.table[1], c.table[2]});
      std::vector<colourbuild::ContainerEntry> entries;
      for (const std::string& name : colourbuild::item_table_names("csc1"))
        entries.push_back({name, colourbuild::encode_csc1(one)});
      all["csc1"] = colourbuild::build_container(entries);
      build_database(kPlainMedium, all);
      set_config(u"VornID", 1);
      rcm().current_entry()->set_color_code(c.colour_code);
      rcm().current_entry()->set_color_system_code(1);
      rcm().set_image_kinds(6, 6, 50);
      // Source transparency and the image data configuration: the block says what it is.
      set_capability(u"Optional_RTL_Cmds_Supported", 0x08 | 0x10);
      attach();

      const bool rgb = format == HT_Image_Source::Format::Rgb;
      HT_Image_Source source(
          format, 5, 2,
          [&](int32_t, uint8_t* out) {
            for (int x = 0; x < 5; ++x) {
              const bool white = x % 2 == 0;
              if (rgb) {
                out[3 * x] = white ? 255 : 200, out[3 * x + 1] = white ? 255 : 100;
                out[3 * x + 2] = white ? 255 : 50;
              } else {
                out[x] = white ? 255 : 90;
              }
            }
            return true;
          },
          true);
      const HT_Image image = source.body(true);
      HT_Rendition rendition;
      const HT_DCI_Point corner{100, 201, 0};
      const std::string spool =
          run_job([&](HPGL2_Driver& d) { draw_dci_image(&d, &rendition, &corner, &image); });
      ASSERT_TRUE(boxes.empty());
      EXPECT_NE(spool.find(writers_test::ESC + "*v0N"), std::string::npos);
      const page::Page pg = page::read(spool);
      EXPECT_EQ(pg.error, "");
      ASSERT_EQ(pg.blocks.size(), 1u);
      const page::Block& b = pg.blocks[0];
      EXPECT_EQ(b.encoding, 3);
      ASSERT_EQ(b.width, 5);
      ASSERT_EQ(b.rows.size(), 2u);
      for (const auto& row : b.rows)
        for (int i = 0; i < 5; ++i) {
          std::array<int, 3> got{};
          ASSERT_TRUE(b.colour(row, i, got));
          EXPECT_EQ(got, i % 2 == 0 ? (std::array<int, 3>{255, 255, 255}) : c.opaque) << i;
        }
    }
}

}  // namespace
}  // namespace colour_test
