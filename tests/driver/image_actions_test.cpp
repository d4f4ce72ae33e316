// Image actions: plain images sent bottom row first and mirrored, shared images fetched in
// bands, the cancel poll after every row, sub-sampling and the placement of an image.
#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "draw_fixture.h"
#include "ht_image.h"
#include "rtl_decoder.h"

namespace {

using writers_test::ESC;
using Bytes = std::vector<uint8_t>;

// A shared image of 4-byte pixels that records what the device asks of it. Pixel (x, y) of the
// image area is {x, y, 7, 255} unless `pixels` is set; with `null_rows` its bands have no rows.
struct FakeImage {
  HT_Shared_Image record;
  int32_t width = 0;
  bool null_rows = false;
  int end_at_band = 0;         // this band's flag ends the image (0: none)
  Bytes pixels;                // one row of pixels, repeated
  int pixel_bytes = 4;         // 1: index rows, pixel x = x
  bool fill_palette = false;   // asked for a late palette, the host fills entry i with (i, 255 - i, 7)
  bool white_palette = false;  // asked for a late palette, the host fills every entry with white
  std::map<int, HT_RGB_Triple> late_colours;  // asked for a late palette, the host sets these entries
  struct Asked {
    int number, count, y0, y1, late;
  };
  std::vector<Asked> asked;
  std::vector<HT_RGB_Triple> first_list;  // the colour list's first four entries at the first fetch
  int releases = 0;
  long spool_at_release = -1;
  std::vector<uint8_t> rows;
  HT_Image_Band band;

  FakeImage(int32_t w, int32_t h) : width(w) {
    record.area[0] = 0, record.area[1] = 0, record.area[2] = w - 1, record.area[3] = h - 1;
    record.fetch = &fetch;
    record.release = &release;
    record.user_data = this;
    record.data_kind = 3;
  }
  static const HT_Image_Band* fetch(HT_Image_Band_Request* q, void* user, void** context) {
    auto& self = *static_cast<FakeImage*>(user);
    EXPECT_EQ(*context, self.record.context);
    EXPECT_EQ(self.record.fetching, 1);
    if (self.asked.empty() && q->color_list) self.first_list.assign(q->color_list, q->color_list + 4);
    self.asked.push_back({q->band_number, q->band_count, q->area[1], q->area[3], q->late_palette});
    const int n = q->area[3] - q->area[1];
    if (self.fill_palette && q->late_palette && q->color_list)
      for (int i = 0; i < 256; ++i)
        q->color_list[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), 7};
    if (self.white_palette && q->late_palette && q->color_list)
      for (int i = 0; i < 256; ++i) q->color_list[i] = {255, 255, 255};
    if (q->late_palette && q->color_list)
      for (const auto& [i, c] : self.late_colours) q->color_list[i] = c;
    if (self.pixel_bytes == 1) {
      self.rows.assign(static_cast<std::size_t>(n) * self.width, 0);
      for (std::size_t i = 0; i < self.rows.size(); ++i) self.rows[i] = static_cast<uint8_t>(i % self.width);
      self.band = HT_Image_Band{self.rows.data(), self.width, 0, 0};
      if (q->band_number == self.end_at_band) self.band.end_b = 1;
      return &self.band;
    }
    self.rows.assign(static_cast<std::size_t>(n) * self.width * 4, 0);
    for (int r = 0; r < n; ++r)
      for (int x = 0; x < self.width; ++x) {
        uint8_t* p = &self.rows[(static_cast<std::size_t>(r) * self.width + x) * 4];
        if (!self.pixels.empty()) {
          std::memcpy(p, &self.pixels[static_cast<std::size_t>(x) * 4], 4);
        } else {
          p[0] = static_cast<uint8_t>(x), p[1] = static_cast<uint8_t>(q->area[1] + r), p[2] = 7, p[3] = 255;
        }
      }
    self.band = HT_Image_Band{self.null_rows ? nullptr : self.rows.data(), self.width * 4, 0, 0};
    if (q->band_number == self.end_at_band) self.band.end_b = 1;
    return &self.band;
  }
  static void release(const HT_Image_Band* band, void* user, void*) {
    auto& self = *static_cast<FakeImage*>(user);
    EXPECT_EQ(band, &self.band);
    EXPECT_EQ(self.record.fetching, 0);
    ++self.releases;
    if (g_job_settings.spool_file) {
      std::fflush(g_job_settings.spool_file);
      self.spool_at_release = std::ftell(g_job_settings.spool_file);
    }
  }
};

class ImageActions : public draw_test::DrawFixture {
 protected:
  void SetUp() override {
    DrawFixture::SetUp();
    attach();
    device->color_output = 1;
  }
  void shared(FakeImage& image, const HT_Rendition& rendition = HT_Rendition()) {
    const int32_t a[2] = {image.record.area[2], image.record.area[3]};
    const int32_t b[2] = {0, 0};
    draw_shared_image(device, &rendition, a, b, &image.record);
  }
  // A rendition with a cut-off contour, a square of 10.
  HT_Rendition clipped() {
    contour = new HT_Contour_Set_Data;
    contour->add_contour({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}});
    HT_Rendition r;
    r.contour_set = contour.get();
    return r;
  }
  HT_Smart_Pointer<HT_Contour_Set_Data> contour;
  // The palette commands of `bytes`, "*v<r>a<g>b<b>c<index>I", by index.
  static std::map<int, std::array<int, 3>> palette_of(const std::string& bytes) {
    std::map<int, std::array<int, 3>> palette;
    for (const rtl::Command& command : rtl::split(bytes).commands) {
      int r, g, b, index;
      char end;
      if (std::sscanf(command.text.c_str(), "*v%da%db%dc%d%c", &r, &g, &b, &index, &end) == 5 && end == 'I')
        palette[index] = {r, g, b};
    }
    return palette;
  }
  // Rows of the raster blocks in `bytes`, `width` bytes each; no decoding fault allowed.
  static std::vector<Bytes> rows_of(const std::string& bytes, std::size_t width) {
    rtl::Rows r = rtl::decode(bytes, width);
    EXPECT_EQ(r.error, "");
    return r.rows;
  }
};

TEST_F(ImageActions, PlainImagesGoBottomRowFirstAndMirrored) {
  // Ten pixels a row, three rows: pixel x of source row r is B = x, G = r, R = 100 + x.
  std::vector<uint32_t> data(30);
  for (int r = 0; r < 3; ++r)
    for (int x = 0; x < 10; ++x) {
      const uint8_t p[4] = {static_cast<uint8_t>(x), static_cast<uint8_t>(r), static_cast<uint8_t>(100 + x),
                            0};
      std::memcpy(&data[r * 10 + x], p, 4);
    }
  const HT_DCI_Point first{50, 300, 0}, second{59, 298, 0};
  std::string bytes =
      capture([&] { draw_dci_rgb32_image(device, nullptr, &first, &second, 40, data.data()); });
  // The image's pixels cover x 50..60 and y 298..301, which the mirror x -> 9999 - x puts at
  // x 9939..9949: the block starts at the mirror of its right edge, 9999 - 60, and at its bottom.
  EXPECT_EQ(bytes.substr(0, 13), "PA9939,298MC0");
  EXPECT_NE(bytes.find(ESC + "*r10s3T"), std::string::npos);
  std::vector<Bytes> rows = rows_of(bytes, 30);
  ASSERT_EQ(rows.size(), 3u);
  for (int k = 0; k < 3; ++k) {
    Bytes expected;
    for (int i = 0; i < 10; ++i)
      expected.insert(expected.end(), {static_cast<uint8_t>(109 - i), static_cast<uint8_t>(2 - k),
                                       static_cast<uint8_t>(9 - i)});
    EXPECT_EQ(rows[k], expected) << k;
  }
  EXPECT_NE(bytes.find(ESC + "*rC" + ESC + "%0B"), std::string::npos);
}

TEST_F(ImageActions, OneBitRowsMirrorPixelByPixel) {
  // Pixel 0 of 16 becomes pixel 15: the bits within a byte turn round with the bytes.
  const uint8_t data[2] = {0x80, 0x00};
  const HT_DCI_Point first{0, 0, 0}, second{15, 0, 0};
  const int format = device->current_options().bitonal_format();
  std::string bytes =
      capture([&] { draw_dci_bitonal_image(device, nullptr, &first, &second, 2, data, format); });
  EXPECT_EQ(rows_of(bytes, 2), (std::vector<Bytes>{{0x00, 0x01}}));
  // An image in another bitonal format is the host's to draw.
  bytes = capture([&] { draw_dci_bitonal_image(device, nullptr, &first, &second, 2, data, format + 1); });
  EXPECT_EQ(bytes, "");
  EXPECT_EQ(standard_routines(), std::vector<std::string>{"HD_Standard_Draw_DCI_Bitonal_Image"});
}

TEST_F(ImageActions, OneBitImagesMirrorAsTheirRgbTwinDoes) {
  // A black stripe at pixels 0-5 of 64 is pixels 58-63 on the page: the last byte is 0x3F.
  {
    Bytes stripe(8, 0);
    stripe[0] = 0xFC;
    const HT_DCI_Point first{0, 0, 0}, second{63, 0, 0};
    const int format = device->current_options().bitonal_format();
    std::string bytes =
        capture([&] { draw_dci_bitonal_image(device, nullptr, &first, &second, 8, stripe.data(), format); });
    EXPECT_EQ(rows_of(bytes, 8), (std::vector<Bytes>{{0, 0, 0, 0, 0, 0, 0, 0x3F}}));
  }
  // Three rows of an uneven pattern, each width with rows as short as they can be and padded to
  // whole 32-bit words. The source's padding bits are set: they must not reach the page.
  auto black = [](int x, int y) { return x == 0 || (x * 7 + y * 3) % 5 == 0; };
  const int height = 3;
  for (int width : {64, 8, 1, 10, 13, 31, 33, 70}) {
    for (int row_bytes : {(width + 7) / 8, (width + 31) / 32 * 4}) {
      SCOPED_TRACE(testing::Message() << "width " << width << ", " << row_bytes << " bytes a row");
      Bytes bits(static_cast<std::size_t>(row_bytes) * height, 0xFF);
      std::vector<uint32_t> rgb(static_cast<std::size_t>(width) * height);
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
          uint8_t& byte = bits[static_cast<std::size_t>(y) * row_bytes + x / 8];
          const uint8_t mask = static_cast<uint8_t>(0x80 >> (x % 8));
          byte = static_cast<uint8_t>(black(x, y) ? byte | mask : byte & ~mask);
          rgb[static_cast<std::size_t>(y) * width + x] = black(x, y) ? 0u : 0x00FFFFFFu;
        }
      // Rows go bottom first; page pixel i is source pixel width - 1 - i; the padding is clear.
      std::vector<Bytes> expected;
      for (int y = height - 1; y >= 0; --y) {
        Bytes row(static_cast<std::size_t>(row_bytes), 0);
        for (int i = 0; i < width; ++i)
          if (black(width - 1 - i, y)) row[i / 8] = static_cast<uint8_t>(row[i / 8] | (0x80 >> (i % 8)));
        expected.push_back(row);
      }
      const HT_DCI_Point first{0, height - 1, 0}, second{width - 1, 0, 0};
      const int format = device->current_options().bitonal_format();
      std::vector<Bytes> one_bit =
          rows_of(capture([&] {
                    draw_dci_bitonal_image(device, nullptr, &first, &second, row_bytes, bits.data(), format);
                  }),
                  static_cast<std::size_t>(row_bytes));
      EXPECT_EQ(one_bit, expected);
      std::vector<Bytes> twin = rows_of(
          capture([&] { draw_dci_rgb32_image(device, nullptr, &first, &second, 4 * width, rgb.data()); }),
          static_cast<std::size_t>(width) * 3);
      ASSERT_EQ(one_bit.size(), twin.size());
      for (std::size_t k = 0; k < twin.size(); ++k)
        for (int i = 0; i < width; ++i)
          ASSERT_EQ((one_bit[k][i / 8] >> (7 - i % 8)) & 1, twin[k][3 * i] == 0 ? 1 : 0)
              << "row " << k << " pixel " << i;
    }
  }
}

TEST_F(ImageActions, IndexedRowsAreReversedIndexes) {
  const uint8_t data[6] = {1, 2, 3, 4, 5, 6};  // two rows of three
  const HT_DCI_Point first{0, 1, 0}, second{2, 0, 0};
  std::string bytes = capture([&] { draw_dci_index8_image(device, nullptr, &first, &second, 3, data); });
  EXPECT_EQ(rows_of(bytes, 3), (std::vector<Bytes>{{6, 5, 4}, {3, 2, 1}}));
}

TEST_F(ImageActions, CancelIsAskedAfterEveryRow) {
  std::vector<uint8_t> data(5 * 4, 0x11);
  for (int i = 0; i < 20; ++i) data[i] = static_cast<uint8_t>(i);
  const HT_DCI_Point first{0, 4, 0}, second{3, 0, 0};
  run_job([&](HPGL2_Driver& d) { draw_dci_index8_image(&d, nullptr, &first, &second, 4, data.data()); });
  EXPECT_EQ(progress->queries, 5);

  // Only the first picture after an attach can be cancelled.
  attach();
  progress->queries = 0;
  progress->cancel_at = 2;
  std::string spool = run_job([&](HPGL2_Driver& d) {
    draw_dci_index8_image(&d, nullptr, &first, &second, 4, data.data());
    EXPECT_TRUE(d.aborted);
  });
  EXPECT_EQ(progress->queries, 2);
  EXPECT_EQ(rows_of(spool, 4).size(), 2u);
  // The block was closed before the job ended.
  EXPECT_NE(spool.find(ESC + "*rC" + ESC + "%0B"), std::string::npos);
}

TEST_F(ImageActions, BandsInNormalAndRotatedOrder) {
  struct Case {
    int rows;
    bool rotated;
    std::vector<std::pair<int, int>> bands;  // y0, y1 in fetch order
  };
  const Case cases[] = {
      {250, false, {{0, 100}, {100, 200}, {200, 250}}},
      {250, true, {{0, 50}, {50, 150}, {150, 250}}},
      {200, false, {{0, 100}, {100, 200}}},
      {200, true, {{0, 100}, {100, 200}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rows << (c.rotated ? " rotated" : ""));
    device->image_kind = 6;
    device->rotated = c.rotated;
    // A transparent RGB image 1280 pixels wide: 512,000 bytes / (4 x 1280) = 100 rows a band.
    FakeImage image(1280, c.rows);
    image.record.transparent = 1;
    image.null_rows = true;
    std::string bytes = capture([&] { shared(image); });
    ASSERT_EQ(image.asked.size(), c.bands.size());
    for (std::size_t k = 0; k < c.bands.size(); ++k) {
      EXPECT_EQ(image.asked[k].number, static_cast<int>(k + 1));
      EXPECT_EQ(image.asked[k].count, static_cast<int>(c.bands.size()));
      EXPECT_EQ(image.asked[k].y0, c.bands[k].first);
      EXPECT_EQ(image.asked[k].y1, c.bands[k].second);
    }
    EXPECT_EQ(image.releases, static_cast<int>(c.bands.size()));
    // Bands without rows still send white rows, one per row of the image.
    std::vector<Bytes> rows = rows_of(bytes, 1280 * 3);
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(c.rows));
    EXPECT_EQ(rows.back(), Bytes(1280 * 3, 255));
  }
}

TEST_F(ImageActions, TransparentRgbPixels) {
  device->image_kind = 6;
  FakeImage image(4, 1);
  image.record.transparent = 1;
  image.pixels = {10, 20, 30, 255, 1, 2, 3, 0, 255, 255, 255, 255, 9, 9, 9, 0};
  std::string bytes = capture([&] { shared(image); });
  EXPECT_EQ(rows_of(bytes, 12),
            (std::vector<Bytes>{{10, 20, 30, 255, 255, 255, 255, 255, 254, 255, 255, 255}}));
  // Opaque images send the pixels as they are.
  image.record.transparent = 0;
  bytes = capture([&] { shared(image); });
  EXPECT_EQ(rows_of(bytes, 12), (std::vector<Bytes>{{10, 20, 30, 1, 2, 3, 255, 255, 255, 9, 9, 9}}));
}

TEST_F(ImageActions, SubSamplingSendsEveryStepthRow) {
  // Kind 4 at level 20 with printer scaling: step 5. 20 x 12 pixels -> 4 x 3 sent.
  device->optional_rtl_cmds = 0x40;
  device->image_kind = 4;
  device->raster_level = 20;
  FakeImage image(20, 12);
  std::string bytes = capture([&] { shared(image); });
  EXPECT_EQ(device->raster_step, 5.0);
  EXPECT_NE(bytes.find(ESC + "*r4s3T"), std::string::npos);
  // 20 and 12 dots at 600 dpi are 24 and 14.4 decipoints.
  EXPECT_NE(bytes.find(ESC + "*t24h14V"), std::string::npos);
  EXPECT_NE(bytes.find(ESC + "*r3A"), std::string::npos);
  EXPECT_EQ(rows_of(bytes, 60).size(), 3u);
}

TEST_F(ImageActions, TransparentRgbImagesAreSubSampledOnOneGrid) {
  // Kind 4 at level 20 with printer scaling samples every 5th pixel and row, kind 5 every 3rd.
  // A transparent image's bands hold whole rows, so the device takes the samples itself: pixel
  // (i, j) of the block is pixel (step i, step j) of the image, {x, y, 7} from the fake image.
  struct Case {
    int kind, step, width, height;
    bool rotated;
    std::size_t bands;
  };
  const Case cases[] = {
      {4, 5, 23, 17, false, 1},     // 23 and 17 are no multiples of the step
      {4, 5, 4500, 300, false, 3},  // 142, 142 and 16 rows: a restart per band would send 62 rows
      {5, 3, 3001, 333, false, 3},  // 127, 127 and 79 rows: 113 rather than 111
      {4, 5, 2500, 300, true, 2},   // 44 rows, then 256
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " step " << c.step
                                    << (c.rotated ? " rotated" : ""));
    device->optional_rtl_cmds = 0x40;
    device->image_kind = c.kind;
    device->raster_level = 20;
    device->rotated = c.rotated;
    FakeImage image(c.width, c.height);
    image.record.transparent = 1;
    std::string bytes = capture([&] { shared(image); });
    EXPECT_EQ(image.asked.size(), c.bands);
    const int sw = (c.width + c.step - 1) / c.step, sh = (c.height + c.step - 1) / c.step;
    EXPECT_NE(bytes.find(ESC + "*r" + std::to_string(sw) + "s" + std::to_string(sh) + "T"),
              std::string::npos);
    std::vector<Bytes> rows = rows_of(bytes, static_cast<std::size_t>(sw) * 3);
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(sh));
    for (int j = 0; j < sh; ++j) {
      Bytes expected;
      for (int i = 0; i < sw; ++i)
        expected.insert(expected.end(),
                        {static_cast<uint8_t>(i * c.step), static_cast<uint8_t>(j * c.step), 7});
      ASSERT_EQ(rows[j], expected) << "row " << j;
    }
  }
}

TEST_F(ImageActions, NoMoreRowsThanTheBlockDeclares) {
  // The image's area has 10 rows, its corners only 8: the block says 8 rows, and 8 go out,
  // whichever streamer sends them.
  struct Case {
    const char* what;
    int kind, data_kind, pixel_bytes;
    std::size_t row_bytes;
  };
  const Case cases[] = {
      {"direct colour", 6, 3, 4, 18},
      {"one bit", 6, 0, 1, 6},
      {"indexed", 1, 1, 1, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    device->image_kind = c.kind;
    FakeImage image(6, 10);
    image.record.data_kind = c.data_kind;
    image.pixel_bytes = c.pixel_bytes;
    const int32_t a[2] = {5, 7}, b[2] = {0, 0};
    HT_Rendition rendition;
    std::string bytes = capture([&] { draw_shared_image(device, &rendition, a, b, &image.record); });
    EXPECT_NE(bytes.find(ESC + "*r6s8T"), std::string::npos);
    EXPECT_EQ(rows_of(bytes, c.row_bytes).size(), 8u);
  }
}

TEST_F(ImageActions, BandHeightsByBudgetAndCap) {
  // Direct colour rows are reckoned at 4 bytes a pixel against 5,120,000 bytes, or 512,000 for a
  // transparent image without a cut-off contour; one-bit rows at a bit a pixel in whole words.
  // A transparent image's bands are cut to 32000 rows; a contour alone does not cut them.
  struct Case {
    const char* what;
    int data_kind, width, height;
    bool transparent, contour;
    int first_rows, bands;
  };
  const Case cases[] = {
      {"direct colour, opaque", 3, 1280, 1001, false, false, 1000, 2},
      {"direct colour, transparent", 3, 1280, 1001, true, false, 100, 11},
      {"direct colour, contour", 3, 1280, 1001, false, true, 1000, 2},
      {"direct colour, transparent with contour", 3, 1280, 1001, true, true, 1000, 2},
      {"direct colour, transparent, 128,000 rows cut", 3, 1, 32001, true, false, 32000, 2},
      {"direct colour, opaque, 1,280,000 rows", 3, 1, 32001, false, false, 32001, 1},
      {"one bit, transparent, 1,280,000 rows cut", 0, 8, 32001, true, false, 32000, 2},
      {"one bit, opaque", 0, 8, 32001, false, false, 32001, 1},
      {"one bit, contour", 0, 8, 32001, false, true, 32001, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    device->image_kind = 6;
    FakeImage image(c.width, c.height);
    image.record.data_kind = c.data_kind;
    image.record.transparent = c.transparent;
    image.pixel_bytes = c.data_kind == 0 ? 1 : 4;
    image.null_rows = true;
    capture([&] { shared(image, c.contour ? clipped() : HT_Rendition()); });
    ASSERT_EQ(image.asked.size(), static_cast<std::size_t>(c.bands));
    EXPECT_EQ(image.asked[0].y0, 0);
    EXPECT_EQ(image.asked[0].y1, c.first_rows);
    EXPECT_EQ(image.asked.back().y1, c.height);
  }
}

TEST_F(ImageActions, ContourOneBitImagesGoAsFourColourIndexes) {
  // An opaque one-bit image under a cut-off contour is sent as indexes into four colours: white,
  // white with one step less blue, and black twice. Transparent or unclipped, it stays one bit a
  // pixel, with the background colour as entry 1.
  const std::string indexed = ESC + "*v6W" + std::string("\0\1\10\10\10\10", 6) + ESC + "*v255a255b255c0I" +
                              ESC + "*v255a255b254c1I" + ESC + "*v0a0b0c2I" + ESC + "*v0a0b0c3I";
  const std::string one_bit = ESC + "*v6W" + std::string("\0\0\1\10\10\10", 6) + ESC + "*v255a255b255c1I";
  struct Case {
    const char* what;
    bool contour, transparent;
    std::string configuration;
    std::size_t colours;
  };
  const Case cases[] = {
      {"contour, opaque", true, false, indexed, 4},
      {"contour, transparent", true, true, one_bit, 0},
      {"no contour, opaque", false, false, one_bit, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    device->optional_rtl_cmds = 0x10;
    device->image_kind = 6;
    FakeImage image(8, 2);
    image.record.data_kind = 0;
    image.record.transparent = c.transparent;
    image.pixel_bytes = 1;
    std::string bytes = capture([&] { shared(image, c.contour ? clipped() : HT_Rendition()); });
    EXPECT_NE(bytes.find(ESC + "*r8s2T" + c.configuration + ESC + "*r1A"), std::string::npos);
    ASSERT_EQ(image.first_list.size(), c.colours);
    if (c.colours) {
      EXPECT_EQ(image.first_list[0].r, 255);
      EXPECT_EQ(image.first_list[0].g, 241);
      EXPECT_EQ(image.first_list[0].b, 250);
      EXPECT_EQ(image.first_list[1].b, 255);
      EXPECT_EQ(image.first_list[2].r + image.first_list[3].g, 0);
    }
    EXPECT_EQ(rows_of(bytes, 8).size(), 2u);
  }
}

TEST_F(ImageActions, ImageKindZeroDrawsNothing) {
  device->image_kind = 0;
  FakeImage image(8, 8);
  EXPECT_EQ(capture([&] { shared(image); }), "");
  EXPECT_TRUE(image.asked.empty());
  // The alternate kind applies when the image asks for it.
  device->image_kind_alt = 6;
  image.record.alternate = 1;
  EXPECT_NE(capture([&] { shared(image); }), "");
}

TEST_F(ImageActions, BandFlagOrMissingBandEndsTheImageQuietly) {
  device->image_kind = 6;
  FakeImage image(8, 250);
  image.record.transparent = 1;
  image.end_at_band = 1;
  std::string bytes = capture([&] { shared(image); });
  EXPECT_EQ(image.asked.size(), 1u);
  EXPECT_EQ(image.releases, 1);
  EXPECT_TRUE(rows_of(bytes, 24).empty());
  EXPECT_NE(bytes.find(ESC + "*rC"), std::string::npos);

  FakeImage none(8, 8);
  none.record.fetch = nullptr;
  bytes = capture([&] { shared(none); });
  EXPECT_EQ(none.releases, 0);
  EXPECT_NE(bytes.find(ESC + "*rC"), std::string::npos);
}

TEST_F(ImageActions, CancelReleasesTheBandBeforeClosingTheBlock) {
  device->image_kind = 6;
  FakeImage image(8, 20);
  progress->cancel_at = 3;
  std::string spool = run_job([&](HPGL2_Driver&) { shared(image); });
  EXPECT_EQ(progress->queries, 3);
  EXPECT_EQ(image.releases, 1);
  ASSERT_GT(image.spool_at_release, 0);
  const std::size_t close = spool.find(ESC + "*rC");
  ASSERT_NE(close, std::string::npos);
  EXPECT_GE(close, static_cast<std::size_t>(image.spool_at_release));
  EXPECT_EQ(rows_of(spool, 24).size(), 3u);
  EXPECT_TRUE(device->aborted);
}

TEST_F(ImageActions, PlacementMirrorsTheCorner) {
  // The window's right edge is 9999: the image's pixels cover x = 100 .. 110, which the mirror
  // puts at 9889 .. 9899; corner a is the square of its first pixel, 9898, and, 10 wide, b 9889.
  device->image_kind = 6;
  FakeImage stream(10, 5);
  HT_Image image{&stream.record, 10, 5, HT_IMAGE_SHARED};
  const HT_DCI_Point point{100, 200, 0};
  HT_Rendition rendition;
  device->pen_cache.last_pen = 4;
  std::string bytes = capture([&] { draw_dci_image(device, &rendition, &point, &image); });
  EXPECT_EQ(bytes.substr(0, 13), "PA9889,196MC0");
  EXPECT_EQ(device->image_corner_x, 100);
  EXPECT_EQ(device->image_corner_y, 200);
  EXPECT_EQ(device->pen_cache.last_pen, -1);
  // A float point is truncated toward zero; an image that is not shared is the host's.
  HT_Image plain{nullptr, 10, 5, HT_IMAGE_PLAIN};
  const HT_Point fpoint{100.9f, 200.7f, 0};
  EXPECT_EQ(capture([&] { draw_dc_image(device, &rendition, &fpoint, &plain); }), "");
  EXPECT_EQ(standard_routines(), std::vector<std::string>{"HD_Standard_Draw_DCI_Image"});
  EXPECT_EQ(device->image_corner_x, 100);
}

TEST_F(ImageActions, PaletteImagesSendIndexesOrLatePaletteColours) {
  // Mapped colours, kind 1: the indexes go out as they are.
  {
    rcm().current_entry()->set_color_system_code(0);
    attach();
    device->image_kind = 1;
    FakeImage image(6, 2);
    image.record.data_kind = 1;
    image.pixel_bytes = 1;
    std::string bytes = capture([&] { shared(image); });
    EXPECT_EQ(rows_of(bytes, 6), (std::vector<Bytes>{{0, 1, 2, 3, 4, 5}, {0, 1, 2, 3, 4, 5}}));
    ASSERT_EQ(image.asked.size(), 1u);
    EXPECT_EQ(image.asked[0].late, 0);
  }
  // Direct colours, kind 3 at level 20: the palette comes with the first band and the indexes
  // are expanded to RGB rows through it.
  for (int colour : {1, 0}) {
    SCOPED_TRACE(colour);
    rcm().current_entry()->set_color_system_code(1);
    attach();
    device->color_output = colour;
    device->image_kind = 3;
    device->raster_level = 20;
    FakeImage image(4, 150);
    image.record.data_kind = 1;
    image.pixel_bytes = 1;
    image.fill_palette = true;
    std::string bytes = capture([&] { shared(image); });
    EXPECT_TRUE(device->raster_rgb_rows);
    Bytes expected;
    for (int i = 0; i < 4; ++i) {
      // Entry 0 keeps the colour list's entry 0 on an opaque image; monochrome entries are grey:
      // (30 i + 59 (255 - i) + 11 x 7) / 100.
      const uint8_t grey = static_cast<uint8_t>((30 * i + 59 * (255 - i) + 77) / 100);
      if (colour)
        expected.insert(expected.end(), {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), 7});
      else
        expected.insert(expected.end(), {grey, grey, grey});
    }
    std::vector<Bytes> rows = rows_of(bytes, 12);
    ASSERT_EQ(rows.size(), 150u);
    EXPECT_EQ(rows[0], expected);
    EXPECT_EQ(rows[149], expected);
    // 5,120,000 / 4 bytes: one band. The block opens after the first band, as direct colour.
    ASSERT_EQ(image.asked.size(), 1u);
    EXPECT_EQ(image.asked[0].late, 1);
    EXPECT_LT(bytes.find("\x1b*r1A"), bytes.find("\x1b*b"));
  }
}

TEST_F(ImageActions, LatePaletteEntriesAreConvertedEvenInAnAbortedJob) {
  // Kind 2 at level 20: index rows whose palette comes with the first band. On monochrome output
  // each entry is made grey and converted like a pen colour, also while the job is aborted, when
  // rows and pens pass unconverted; colour output takes the entries as they are.
  struct Case {
    int colour;
    bool aborted;
  };
  for (const Case c : {Case{0, false}, Case{0, true}, Case{1, true}}) {
    SCOPED_TRACE(testing::Message() << (c.colour ? "colour" : "monochrome")
                                    << (c.aborted ? ", aborted" : ""));
    ASSERT_EQ(device->prepare_color_tables(), 1);
    device->color_output = c.colour;
    ASSERT_EQ(device->create_color_objects(), 1);
    device->optional_rtl_cmds = 0x10;
    device->image_kind = 2;
    device->raster_level = 20;
    FakeImage image(4, 2);
    image.record.data_kind = 1;
    image.pixel_bytes = 1;
    image.fill_palette = true;
    std::string bytes = capture([&] {
      device->aborted = c.aborted;
      shared(image);
    });
    device->aborted = false;
    ASSERT_EQ(image.asked.size(), 1u);
    EXPECT_EQ(image.asked[0].late, 1);
    // Entry 0 of an opaque image is the host's entry 0; the host fills entry i with (i, 255 - i, 7).
    std::string expected = ESC + "*v0a255b7c0I";
    int changed = 0;
    for (int i = 1; i < 256; ++i) {
      uint8_t r = static_cast<uint8_t>(i), g = static_cast<uint8_t>(255 - i), b = 7;
      if (!c.colour) {
        const uint8_t grey = static_cast<uint8_t>((30 * r + 59 * g + 11 * b) / 100);
        r = g = b = grey;
        device->convert_palette_entry(r, g, b);
        changed += r != grey;
      }
      expected += ESC + "*v" + std::to_string(r) + "a" + std::to_string(g) + "b" + std::to_string(b) + "c" +
                  std::to_string(i) + "I";
    }
    // The objects do change these greys.
    if (!c.colour) {
      EXPECT_GT(changed, 100);
    }
    EXPECT_NE(bytes.find(expected + ESC + "*r1A"), std::string::npos);
    device->release_color_objects();
  }
}

TEST_F(ImageActions, OnlyTheSeeThroughEntryIsWhiteInATransparentBlock) {
  // The printer sees through a transparent block's exact white. Entry 0 is the see-through
  // entry; the palettes here hold other white entries: the mapped and pen palettes' cube ends in
  // white at entry 8 + 215 = 223 and their grey ramp at entry 224 + 31 = 255, and the host fills
  // a late palette all white. In a transparent block each of them reaches the printer as the
  // opaque white (255, 255, 254), as a palette command and in the RGB rows built from it, on
  // colour and monochrome output; an opaque block keeps its white entries. Band rows hold
  // indexes 0 to 255 in order.
  struct Case {
    const char* what;
    int system, kind, level;
    bool rgb_rows;
  };
  const Case cases[] = {
      {"mapped, its palette, indexes", 0, 1, 50, false},
      {"mapped, its palette, RGB rows", 0, 5, 80, true},
      {"direct, the pen palette, indexes", 1, 1, 50, false},
      {"direct, a late palette, indexes", 1, 2, 20, false},
      {"direct, a late palette, RGB rows", 1, 3, 20, true},
  };
  const std::array<int, 3> white{255, 255, 255};
  for (const Case& c : cases)
    for (int colour : {1, 0})
      for (bool transparent : {true, false}) {
        SCOPED_TRACE(testing::Message() << c.what << (colour ? ", colour" : ", monochrome")
                                        << (transparent ? ", transparent" : ", opaque"));
        rcm().current_entry()->set_color_system_code(c.system);
        attach();
        device->color_output = colour;
        device->optional_rtl_cmds = 0x10;
        device->image_kind = c.kind;
        device->raster_level = c.level;
        FakeImage image(256, 2);
        image.record.data_kind = 1;
        image.record.transparent = transparent;
        image.pixel_bytes = 1;
        image.white_palette = true;
        const std::string bytes = capture([&] { shared(image); });
        ASSERT_EQ(device->raster_rgb_rows, c.rgb_rows);
        // The palette commands, "*v<r>a<g>b<b>c<index>I".
        std::map<int, std::array<int, 3>> palette;
        for (const rtl::Command& command : rtl::split(bytes).commands) {
          int r, g, b, index;
          char end;
          if (std::sscanf(command.text.c_str(), "*v%da%db%dc%d%c", &r, &g, &b, &index, &end) == 5 &&
              end == 'I')
            palette[index] = {r, g, b};
        }
        const bool announced = !c.rgb_rows;
        ASSERT_EQ(palette.empty(), !announced);
        int whites = 0;
        for (const auto& [index, rgb] : palette) {
          if (index == 0 && transparent) {
            EXPECT_EQ(rgb, white);
          } else if (rgb == white) {
            ++whites;
            EXPECT_FALSE(transparent) << "entry " << index << " is white";
          }
        }
        if (announced && !transparent) {
          EXPECT_GE(whites, 2);
        }
        if (!c.rgb_rows) continue;
        const std::vector<Bytes> rows = rows_of(bytes, 3 * 256);
        ASSERT_EQ(rows.size(), 2u);
        int white_pixels = 0;
        for (int i = 0; i < 256; ++i) {
          const std::array<int, 3> got{rows[0][3 * i], rows[0][3 * i + 1], rows[0][3 * i + 2]};
          if (got == white) {
            ++white_pixels;
            EXPECT_TRUE(!transparent || i == 0) << "pixel of entry " << i << " is white";
          }
        }
        EXPECT_EQ(rows[1], rows[0]);
        if (transparent) {
          EXPECT_EQ(rows[0][0] & rows[0][1] & rows[0][2], 255) << "the see-through entry stays white";
        } else {
          EXPECT_GE(white_pixels, 2);
        }
      }
}

TEST_F(ImageActions, TwoColourAndOneBitImagesGoDirect) {
  // A transparent two-colour indexed image: four fixed colours, the last two its background.
  device->optional_rtl_cmds = 0x10;
  device->image_kind = 6;
  FakeImage image(5, 2);
  image.record.data_kind = 1;
  image.record.color_count = 2;
  image.record.transparent = 1;
  image.record.background[0] = 9, image.record.background[1] = 8, image.record.background[2] = 7;
  image.pixel_bytes = 1;
  std::string bytes = capture([&] { shared(image); });
  EXPECT_NE(bytes.find(ESC + "*v255a255b255c0I" + ESC + "*v255a255b254c1I" + ESC + "*v9a8b7c2I" + ESC +
                       "*v9a8b7c3I"),
            std::string::npos);
  ASSERT_EQ(image.first_list.size(), 4u);
  EXPECT_EQ(image.first_list[0].g, 241);
  EXPECT_EQ(image.first_list[3].b, 7);
  EXPECT_EQ(rows_of(bytes, 5), (std::vector<Bytes>{{0, 1, 2, 3, 4}, {0, 1, 2, 3, 4}}));

  // One bit per pixel: no colour list, rows as the band has them.
  FakeImage bits(5, 3);
  bits.record.data_kind = 0;
  bits.pixel_bytes = 1;
  bytes = capture([&] { shared(bits); });
  EXPECT_TRUE(bits.first_list.empty());
  EXPECT_EQ(rows_of(bytes, 5).size(), 3u);
}

TEST_F(ImageActions, TransformFixNudgesScalesJustBelowTheStep) {
  struct Case {
    double m00, m01, m10, m11;
    double x00, x01, x10, x11;  // expected
  };
  const double up = 1.000000000001;
  const Case cases[] = {
      {0.99999, 0, 0, 0.99999, up, 0, 0, up},      // axis-aligned, each extent 100 at the step
      {0.5, 0, 0, -0.99999, 0.5, 0, 0, -up},       // 100 / 0.5 is no extent of 100
      {0, -0.99999, 0.99999, 0, 0, -up, up, 0},    // quarter turn
      {0.7, 0.7, -0.7, 0.7, 0.7, 0.7, -0.7, 0.7},  // neither: unchanged
  };
  for (const Case& c : cases) {
    HT_Image_Band_Request q;
    q.step = 1.0;
    q.area[0] = 0, q.area[2] = 100, q.area[1] = 0, q.area[3] = 100;
    q.transform[0][0] = c.m00, q.transform[0][1] = c.m01, q.transform[1][0] = c.m10,
    q.transform[1][1] = c.m11;
    fix_band_transform(&q);
    EXPECT_DOUBLE_EQ(q.transform[0][0], c.x00);
    EXPECT_DOUBLE_EQ(q.transform[0][1], c.x01);
    EXPECT_DOUBLE_EQ(q.transform[1][0], c.x10);
    EXPECT_DOUBLE_EQ(q.transform[1][1], c.x11);
  }
}

TEST_F(ImageActions, OnlyEntryZeroIsExactWhiteInATransparentPalette) {
  // In a transparent block the printer sees through exact white, and entry 0 stands for the
  // see-through pixels. A white colour of the image at any other entry goes as (255, 255, 254);
  // a yellow or a light yellow, whose red and green are 255 as white's are, is no white and goes
  // as it is. A two-colour transparent image's colour is its background, as entries 2 and 3 of
  // the direct streamer; a late palette takes the host's colours.
  const HT_RGB_Triple white{255, 255, 255}, yellow{255, 255, 0}, light_yellow{255, 255, 204};
  using Colour = std::array<int, 3>;
  // On monochrome output the colour goes as its grey: (30 x 200 + 59 x 30 + 11 x 30) / 100 = 81
  // for a red (the job has no colour objects here).
  struct Case {
    const char* what;
    bool two_colour;
    HT_RGB_Triple colour;  // the background, or the host's late entry 2
    Colour sent;           // what entry 2 must go as
    bool monochrome = false;
  };
  const Case cases[] = {
      {"two colours, white", true, white, {255, 255, 254}},
      {"two colours, yellow", true, yellow, {255, 255, 0}},
      {"two colours, light yellow", true, light_yellow, {255, 255, 204}},
      {"two colours, white, monochrome", true, white, {255, 255, 254}, true},
      {"two colours, red, monochrome", true, {200, 30, 30}, {81, 81, 81}, true},
      {"late palette, white", false, white, {255, 255, 254}},
      {"late palette, yellow", false, yellow, {255, 255, 0}},
      {"late palette, light yellow", false, light_yellow, {255, 255, 204}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rcm().current_entry()->set_color_system_code(1);
    attach();
    device->color_output = c.monochrome ? 0 : 1;
    device->optional_rtl_cmds = 0x10;
    // Kind 2 at level 20: the direct colour system takes the image's palette with its first band.
    device->image_kind = 2;
    device->raster_level = 20;
    FakeImage image(4, 2);
    image.record.data_kind = 1;
    image.record.transparent = 1;
    image.pixel_bytes = 1;  // pixel x is index x
    if (c.two_colour) {
      image.record.color_count = 2;
      image.record.background[0] = c.colour.r, image.record.background[1] = c.colour.g,
      image.record.background[2] = c.colour.b;
    } else {
      image.late_colours = {{1, light_yellow}, {2, c.colour}, {3, yellow}};
    }
    const std::string bytes = capture([&] { shared(image); });
    const std::map<int, Colour> palette = palette_of(bytes);
    ASSERT_EQ(palette.size(), c.two_colour ? 4u : 256u);
    EXPECT_EQ(palette.at(0), (Colour{255, 255, 255}));
    EXPECT_EQ(palette.at(2), c.sent);
    if (c.two_colour) {
      EXPECT_EQ(palette.at(1), (Colour{255, 255, 254}));
      EXPECT_EQ(palette.at(3), c.sent);
    } else {
      EXPECT_EQ(palette.at(1), (Colour{255, 255, 204}));
      EXPECT_EQ(palette.at(3), (Colour{255, 255, 0}));
    }
    // Pixel x of each row is index x: only pixel 0 is see-through.
    for (const Bytes& row : rows_of(bytes, 4))
      for (int x = 0; x < 4; ++x)
        EXPECT_EQ(palette.at(row[x]) == (Colour{255, 255, 255}), x == 0) << "pixel " << x;
  }
}

TEST_F(ImageActions, NoRasterEndWithoutItsBeginning) {
  // An image that ends before it sends a row still leaves the job with every raster block, and
  // every palette push, that it ended also begun: a late palette opens the block only with a
  // first band that holds rows. What the image's placement changed is put back all the same.
  struct Case {
    const char* what;
    int system, kind, level, data_kind;
    bool no_fetch;  // the image has no fetch callback, else its first band's flag ends it
  };
  const Case cases[] = {
      {"late palette, band flag", 1, 2, 20, 1, false},
      {"late palette, no band", 1, 2, 20, 1, true},
      {"late palette, RGB rows, band flag", 1, 3, 20, 1, false},
      {"mapped late palette, band flag", 0, 4, 50, 3, false},
      {"early palette, band flag", 1, 1, 50, 1, false},
      {"RGB, band flag", 1, 6, 50, 3, false},
      {"one bit, no band", 1, 6, 50, 0, true},
  };
  auto count = [](const std::string& bytes, const std::string& what) {
    int n = 0;
    for (const rtl::Command& c : rtl::split(bytes).commands) n += c.text == what;
    return n;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rcm().current_entry()->set_color_system_code(c.system);
    attach();
    device->optional_rtl_cmds = 0x7F;
    device->optional_hpgl2_cmds = 0x80;
    device->image_kind = c.kind;
    device->raster_level = c.level;
    auto play = [&](bool ends) {
      FakeImage image(4, 2);
      image.record.data_kind = c.data_kind;
      image.record.transparent = 1;
      image.pixel_bytes = c.data_kind == 3 ? 4 : 1;
      if (ends && c.no_fetch)
        image.record.fetch = nullptr;
      else if (ends)
        image.end_at_band = 1;
      device->pen_cache.transparency_on = false;
      return capture([&] { shared(image); });
    };
    const std::string bytes = play(true);
    const int begun = count(bytes, "%3A");
    EXPECT_EQ(count(bytes, "%0B"), begun);
    EXPECT_EQ(count(bytes, "*p1P"), count(bytes, "*p0P"));
    EXPECT_EQ(count(bytes, "*rC"), count(bytes, "*r3A"));
    EXPECT_EQ(count(bytes, "*rC"), begun);
    // The placement turned transparency on, which the vectors after the image do not keep: the
    // HP-GL/2 state is as an image that sent its rows leaves it.
    EXPECT_EQ(rtl::split(bytes).hpgl, rtl::split(play(false)).hpgl);
  }
}

}  // namespace
