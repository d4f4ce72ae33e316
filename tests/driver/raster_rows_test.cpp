// Raster rows: the bytes of each compression method, worked out by hand from the HP RTL row
// formats, and round trips through a reference decoder.
#include <array>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "draw_fixture.h"
#include "rtl_decoder.h"

namespace {

using writers_test::ESC;
using Bytes = std::vector<uint8_t>;

class RasterRows : public draw_test::DrawFixture {
 protected:
  void SetUp() override {
    DrawFixture::SetUp();
    attach();
    device->color_output = 1;  // begin_picture would read it from the configuration
  }
  std::string send(const Bytes& row) {
    return capture([&] { device->compress_and_send_row(row.data(), static_cast<int32_t>(row.size())); });
  }
  static std::string text(const Bytes& b) { return std::string(b.begin(), b.end()); }
};

Bytes filled(std::size_t n, uint8_t v) { return Bytes(n, v); }
Bytes with(Bytes row, std::size_t at, uint8_t v) {
  row[at] = v;
  return row;
}

TEST_F(RasterRows, EachRowCarriesTheShortestOfItsEncodings) {
  Bytes nine = filled(20, 0);
  for (int i = 0; i < 9; ++i) nine[i] = static_cast<uint8_t>(i + 1);
  Bytes run_at_end = filled(10, 5);
  run_at_end[9] = 7;
  struct Case {
    const char* what;
    Bytes row;
    std::string expected;
  };
  const Case cases[] = {
      // The first row is compared with a zero seed: nothing changed, the seed is repeated.
      {"all-zero first row", filled(8, 0), ESC + "*b3M" + ESC + "*b0W"},
      // Offset 31 does not fit the command's five bits: 31 there, then 0 more.
      {"change at offset 31", with(filled(40, 0), 31, 7),
       ESC + "*b3M" + ESC + "*b3W" + "\x1f" + std::string(1, '\0') + "\x07"},
      // 286 = 31 + 255 + 0.
      {"change at offset 286", with(filled(300, 0), 286, 9),
       ESC + "*b3M" + ESC + "*b4W" + "\x1f\xff" + std::string(1, '\0') + "\x09"},
      // Eight bytes at most per command: count field 7, then offset 0 count 0 for the ninth.
      {"nine changed bytes", nine,
       ESC + "*b3M" + ESC + "*b11W" + "\xe0\x01\x02\x03\x04\x05\x06\x07\x08" + std::string(1, '\0') + "\x09"},
      // Every byte changed: delta needs more than the row; runs {8, 5} {0, 7}.
      {"run up to the row end", run_at_end,
       ESC + "*b1M" + ESC + "*b4W" + "\x08\x05" + std::string(1, '\0') + "\x07"},
      // 300 = 256 + 44.
      {"300 equal bytes", filled(300, 0x55), ESC + "*b1M" + ESC + "*b4W" + "\xff\x55\x2b\x55"},
      // 600 = 256 + 256 + 88.
      {"600 equal bytes", filled(600, 0x11), ESC + "*b1M" + ESC + "*b6W" + "\xff\x11\xff\x11\x57\x11"},
      // 257 = 256 + 1: the 257th byte starts a run of its own.
      {"257 equal bytes", filled(257, 0x33),
       ESC + "*b1M" + ESC + "*b4W" + "\xff\x33" + std::string(1, '\0') + "\x33"},
      // Two bytes by either encoding: sent as it is.
      {"one byte", filled(1, 0x42), ESC + "*b0M" + ESC + "*b1W" + "B"},
      {"no repeats, all changed", Bytes{1, 2, 3, 4, 5, 6},
       ESC + "*b0M" + ESC + "*b6W" + "\x01\x02\x03\x04\x05\x06"},
  };
  for (const Case& c : cases) {
    device->alloc_raster_rows(static_cast<int32_t>(c.row.size()));
    EXPECT_EQ(send(c.row), c.expected) << c.what;
  }
}

TEST_F(RasterRows, AnUnchangedRowRepeatsTheSeed) {
  device->alloc_raster_rows(12);
  const Bytes a{0, 0, 9, 9, 9, 0, 0, 0, 1, 0, 0, 0};
  const Bytes b{0, 0, 9, 8, 9, 0, 0, 0, 1, 0, 0, 2};
  EXPECT_EQ(send(a), ESC + "*b3M" + ESC + "*b6W" + "\x42\x09\x09\x09\x03\x01");
  EXPECT_EQ(send(a), ESC + "*b3M" + ESC + "*b0W");
  // The seed is still a: only bytes 3 and 11 differ (offsets 3, then 11 - 4 = 7).
  EXPECT_EQ(send(b), ESC + "*b3M" + ESC + "*b4W" + "\x03\x08\x07\x02");
}

TEST_F(RasterRows, MethodCodesChooseTheTransferCommand) {
  const char* pieces[] = {"0M", "0M", "1M", "2M", "3M", "0M", "6M", "7M", "8M", "0M"};
  for (int code = 0; code < 10; ++code) {
    const uint8_t data[2] = {'a', 'b'};
    EXPECT_EQ(capture([&] { device->send_raster_row(data, 2, code); }),
              ESC + "*b" + pieces[code] + ESC + "*b2Wab")
        << code;
  }
  EXPECT_EQ(capture([&] { device->send_raster_row(nullptr, 0, 4); }), ESC + "*b3M" + ESC + "*b0W");
}

TEST_F(RasterRows, RowsDecodeToWhatWasSent) {
  std::mt19937 random(12345);
  auto byte = [&] { return static_cast<uint8_t>(random() & 0xFF); };
  for (std::size_t width : {1u, 2u, 7u, 8u, 9u, 31u, 32u, 255u, 256u, 257u, 1000u, 4099u}) {
    device->alloc_raster_rows(static_cast<int32_t>(width));
    std::vector<Bytes> rows;
    Bytes row(width, 0);
    for (int k = 0; k < 40; ++k) {
      switch (k % 5) {
        case 0:  // noise
          for (auto& v : row) v = byte();
          break;
        case 1:  // a few changes
          for (int c = 0; c < 5; ++c) row[random() % width] = byte();
          break;
        case 2:  // long runs of a few values, as CAD drawings have
          for (std::size_t i = 0; i < width;) {
            std::size_t run = 1 + random() % 700;
            uint8_t v = (random() & 1) ? 0xFF : byte();
            for (std::size_t e = std::min(width, i + run); i < e; ++i) row[i] = v;
          }
          break;
        case 3:  // unchanged
          break;
        default:  // changes spread far apart, with long offsets
          for (std::size_t i = random() % 600; i < width; i += 1 + random() % 600) row[i] = byte();
          break;
      }
      rows.push_back(row);
    }
    std::string bytes = capture([&] {
      // The seed starts at zero in the printer at each raster block's start.
      device->write_command("\x1b%s", "*r1A");
      for (const Bytes& r : rows) device->compress_and_send_row(r.data(), static_cast<int32_t>(width));
    });
    rtl::Rows decoded = rtl::decode(bytes, width);
    EXPECT_EQ(decoded.error, "") << width;
    ASSERT_EQ(decoded.rows.size(), rows.size()) << width;
    for (std::size_t i = 0; i < rows.size(); ++i)
      EXPECT_EQ(decoded.rows[i], rows[i]) << width << " row " << i;
  }
}

TEST_F(RasterRows, ALongerRowIsCutToTheRowBuffers) {
  device->alloc_raster_rows(4);
  const Bytes row{1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(send(row), ESC + "*b0M" + ESC + "*b4W" + "\x01\x02\x03\x04");
  device->free_raster_rows();
  EXPECT_EQ(send(row), "");
}

TEST_F(RasterRows, ThirtyTwoBitPixelsBecomeRgbBytes) {
  // Ten pixels B, G, R, unused: 30 bytes R, G, B before compression.
  std::vector<uint32_t> pixels(10);
  Bytes expected;
  for (int i = 0; i < 10; ++i) {
    const uint8_t b = static_cast<uint8_t>(10 * i + 1), g = static_cast<uint8_t>(10 * i + 2),
                  r = static_cast<uint8_t>(10 * i + 3);
    const uint8_t in[4] = {b, g, r, 0xEE};
    std::memcpy(&pixels[i], in, 4);
    expected.insert(expected.end(), {r, g, b});
  }
  device->alloc_raster_rows(40);
  std::string bytes = capture([&] { device->send_rgb32_row(pixels.data(), 10); });
  rtl::Rows decoded = rtl::decode(bytes, 30);
  ASSERT_EQ(decoded.rows.size(), 1u);
  EXPECT_EQ(decoded.rows[0], expected);
}

TEST_F(RasterRows, MonochromeRowsAreGreyAndGammaLightens) {
  device->color_output = 0;
  device->alloc_raster_rows(12);
  // (30 x 100 + 59 x 150 + 11 x 200) / 100 = 140; a grey pixel stays as it is.
  Bytes row{100, 150, 200, 77, 77, 77, 0, 0, 255, 9, 9, 9};
  std::string bytes = capture([&] { device->send_rgb24_row(row.data(), 12); });
  EXPECT_EQ(rtl::decode(bytes, 12).rows.at(0), (Bytes{140, 140, 140, 77, 77, 77, 28, 28, 28, 9, 9, 9}));

  // Gamma 2.2: 64 -> 136, 128 -> 186; the grey is taken after the table.
  device->gamma = 2.2f;
  device->build_gamma_table();
  device->alloc_raster_rows(6);
  const uint8_t in[8] = {128, 128, 128, 0, 64, 64, 64, 0};  // B, G, R, unused
  uint32_t pixels[2];
  std::memcpy(pixels, in, 8);
  bytes = capture([&] { device->send_rgb32_row(pixels, 2); });
  EXPECT_EQ(rtl::decode(bytes, 6).rows.at(0), (Bytes{186, 186, 186, 136, 136, 136}));
}

TEST_F(RasterRows, WhichRowsPassThroughTheColourObjects) {
  // The job's objects of the sample medium, which visibly change these pixels. A 24-bit row with
  // gamma above 1.0 keeps its gamma-mapped (and on monochrome output grey) values; a 32-bit row
  // is converted whatever the gamma; no row is converted while the job is aborted or its output
  // suppressed. Rows change in place, so the work row shows the conversion even when the
  // suppressed output shows nothing.
  struct Case {
    const char* what;
    int bits;
    float gamma;
    int colour;
    bool aborted, suppressed, converted;
  };
  const Case cases[] = {
      {"24-bit colour", 24, 1.0f, 1, false, false, true},
      {"24-bit monochrome", 24, 1.0f, 0, false, false, true},
      {"24-bit colour, gamma 2.2", 24, 2.2f, 1, false, false, false},
      {"24-bit monochrome, gamma 2.2", 24, 2.2f, 0, false, false, false},
      {"32-bit colour", 32, 1.0f, 1, false, false, true},
      {"32-bit colour, gamma 2.2", 32, 2.2f, 1, false, false, true},
      {"32-bit monochrome, gamma 2.2", 32, 2.2f, 0, false, false, true},
      {"24-bit colour, aborted", 24, 1.0f, 1, true, false, false},
      {"24-bit monochrome, suppressed", 24, 1.0f, 0, false, true, false},
      {"32-bit monochrome, aborted", 32, 1.0f, 0, true, false, false},
      {"32-bit colour, suppressed", 32, 2.2f, 1, false, true, false},
  };
  const uint8_t pixels[4][3] = {{200, 100, 50}, {64, 128, 255}, {10, 200, 30}, {128, 128, 128}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(device->prepare_color_tables(), 1);
    device->color_output = c.colour;
    ASSERT_EQ(device->create_color_objects(), 1);
    ASSERT_NE(g_job_settings.csc1_converter, nullptr);
    device->gamma = c.gamma;
    device->build_gamma_table();

    // The row as the gamma table and the grey make it, before any conversion.
    Bytes prepared;
    for (const auto& p : pixels) {
      uint8_t r = device->gamma_table[p[0]], g = device->gamma_table[p[1]], b = device->gamma_table[p[2]];
      if (!c.colour) r = g = b = static_cast<uint8_t>((30 * r + 59 * g + 11 * b) / 100);
      prepared.insert(prepared.end(), {r, g, b});
    }
    Bytes converted = prepared;
    device->convert_raster_row(converted.data(), 4);
    ASSERT_NE(converted, prepared);
    const Bytes& expected = c.converted ? converted : prepared;

    device->alloc_raster_rows(12);
    std::string bytes = capture([&] {
      device->aborted = c.aborted;
      device->output_suppressed = c.suppressed;
      if (c.bits == 24) {
        for (int i = 0; i < 4; ++i) std::memcpy(device->work_row + 3 * i, pixels[i], 3);
        device->send_rgb24_row(device->work_row, 12);
      } else {
        uint32_t bgrx[4];
        for (int i = 0; i < 4; ++i) {
          const uint8_t in[4] = {pixels[i][2], pixels[i][1], pixels[i][0], 0};
          std::memcpy(&bgrx[i], in, 4);
        }
        device->send_rgb32_row(bgrx, 4);
      }
    });
    EXPECT_EQ(Bytes(device->work_row, device->work_row + 12), expected);
    if (c.suppressed)
      EXPECT_EQ(bytes, "");
    else
      EXPECT_EQ(rtl::decode(bytes, 12).rows, std::vector<Bytes>{expected});
    device->aborted = device->output_suppressed = false;
    device->release_color_objects();
  }
}

TEST_F(RasterRows, ATransparentBlockSendsWhiteForItsSeeThroughPixelsAlone) {
  // The printer sees through the exact white of a transparent block. Gamma 2.2 lifts 254 to
  // 255 (254 / 255 to the power 1 / 2.2 is 0.998216, x 255 + 0.5 is 255.05) and 64 to 136: the
  // opaque near-white (255, 255, 254) comes out of the table white, which in a transparent block
  // goes out as (255, 255, 254) again, and in an opaque block stays white. The row is longer
  // than a part of the see-through bookkeeping, 300 pixels, cycling white, (255, 255, 254) and
  // grey 64.
  struct Case {
    const char* what;
    bool transparent;
    int colour;
    std::array<uint8_t, 3> white_out, near_white_out;
  };
  const Case cases[] = {
      {"transparent, colour", true, 1, {255, 255, 255}, {255, 255, 254}},
      {"transparent, monochrome", true, 0, {255, 255, 255}, {255, 255, 254}},
      {"opaque, colour", false, 1, {255, 255, 255}, {255, 255, 255}},
      {"opaque, monochrome", false, 0, {255, 255, 255}, {255, 255, 255}},
  };
  constexpr int n = 300;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    device->color_output = c.colour;
    device->gamma = 2.2f;
    Bytes row, expected;
    for (int i = 0; i < n; ++i) {
      switch (i % 3) {
        case 0:
          row.insert(row.end(), {255, 255, 255});
          expected.insert(expected.end(), c.white_out.begin(), c.white_out.end());
          break;
        case 1:
          row.insert(row.end(), {255, 255, 254});
          expected.insert(expected.end(), c.near_white_out.begin(), c.near_white_out.end());
          break;
        default:
          row.insert(row.end(), {64, 64, 64});
          expected.insert(expected.end(), {136, 136, 136});
          break;
      }
    }
    static const int32_t kBlack[3] = {0, 0, 0};
    HT_Palette palette;
    const std::string bytes = capture([&] {
      device->begin_raster_graphics(n, 1, 0, 0, 3, kBlack, c.transparent, true, &palette, false);
      device->alloc_raster_rows(3 * n);
      std::memcpy(device->work_row, row.data(), row.size());
      device->send_rgb24_row(device->work_row, 3 * n);
      device->free_raster_rows();
      device->end_raster_graphics();
    });
    rtl::Rows decoded = rtl::decode(bytes, 3 * n);
    EXPECT_EQ(decoded.error, "");
    EXPECT_EQ(decoded.rows, std::vector<Bytes>{expected});
  }
}

TEST_F(RasterRows, GammaTableIsTheIdentityUpToOne) {
  for (float g : {0.5f, 1.0f}) {
    device->gamma = g;
    device->build_gamma_table();
    for (int i = 0; i < 256; ++i) ASSERT_EQ(device->gamma_table[i], i) << g;
  }
  device->gamma = 2.2f;
  device->build_gamma_table();
  EXPECT_EQ(device->gamma_table[0], 0);
  EXPECT_EQ(device->gamma_table[1], 21);
  EXPECT_EQ(device->gamma_table[255], 255);
}

TEST_F(RasterRows, HalftoneHelpersFollowTheDitherMatrix) {
  static uint16_t table[16][256];
  device->build_threshold_table(table);
  // First matrix row 1, 209, 33, 241, 73, 153, 105, 185, 2, 210, ...: level 1 sets cell 0 only,
  // level 2 cells 0 and 8; level 0 sets none and 255 all.
  EXPECT_EQ(table[0][1], 0x8000);
  EXPECT_EQ(table[0][2], 0x8080);
  EXPECT_EQ(table[0][33], 0xA080);
  for (int j = 0; j < 16; ++j) {
    EXPECT_EQ(table[j][0], 0);
    EXPECT_EQ(table[j][255], 0xFFFF);
  }
  // Every level 1..256 appears once: each step up sets one more cell in all 16 rows together.
  int cells = 0;
  for (int j = 0; j < 16; ++j) cells += __builtin_popcount(table[j][254]);
  EXPECT_EQ(cells, 254);

  // Run packing: three literals, then a repeat of five as 1 - 5 = -4.
  const uint8_t row[8] = {1, 2, 3, 9, 9, 9, 9, 9};
  uint8_t out[16];
  ASSERT_EQ(device->pack_row_runs(row, 8, out), 6);
  EXPECT_EQ(Bytes(out, out + 6), (Bytes{2, 1, 2, 3, 0xFC, 9}));
}

}  // namespace
