// The host program's netpbm reader: good images of each kind, and every kind of bad file.
#include "netpbm.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "ht_image.h"
#include "ht_standard.h"
#include "test_temp.h"

namespace {

bool read(const std::string& bytes, NetpbmImage& image, std::string& error) {
  return read_netpbm(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), image, error);
}

TEST(Netpbm, ReadsEachBinaryKind) {
  NetpbmImage image;
  std::string error;
  ASSERT_TRUE(read("P6\n# two pixels\n2 1\n255\n" + std::string("\x01\x02\x03\x04\x05\x06", 6), image, error))
      << error;
  EXPECT_EQ(image.kind, 6);
  EXPECT_EQ(image.width, 2);
  EXPECT_EQ(image.pixels.size(), 6u);
  ASSERT_TRUE(read("P4 9 2\n" + std::string("\xff\x80\x00\x00", 4), image, error)) << error;
  EXPECT_EQ(image.row_bytes(), 2u);
  EXPECT_EQ(image.pixels.size(), 4u);
  // Samples below an 8-bit maxval are scaled; bytes after the image are left alone.
  ASSERT_TRUE(read("P5 3 1 2\t" + std::string("\x00\x01\x02trailing", 11), image, error)) << error;
  EXPECT_EQ(image.pixels, (std::vector<uint8_t>{0, 127, 255}));
}

TEST(Netpbm, RefusesBadFiles) {
  const std::string six(6, '\x10');
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"wrong magic", "P7\n1 1\n255\n" + six},
      {"ASCII form", "P3\n1 1\n255\n1 2 3\n"},
      {"not an image", "GIF89a"},
      {"truncated pixels", "P6\n2 1\n255\n" + std::string(5, '\x10')},
      {"truncated header", "P6\n2 1"},
      {"no blank after the header", "P6\n1 1\n255"},
      {"zero width", "P5\n0 1\n255\n"},
      {"huge dimensions", "P6\n100000 100000\n255\n" + six},
      {"dimensions beyond 32 bits", "P5\n99999999999999999999 1\n255\n" + six},
      {"huge but under 32767 each, few bytes", "P6\n32767 32767\n255\n" + six},
      {"16-bit samples", "P5\n1 1\n65535\n" + six},
      {"maxval 0", "P5\n1 1\n0\n" + six},
      {"negative size", "P5\n-1 1\n255\n" + six},
  };
  for (const auto& c : cases) {
    NetpbmImage image;
    std::string error;
    EXPECT_FALSE(read(c.bytes, image, error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
    EXPECT_TRUE(image.pixels.empty()) << c.what;
  }
  NetpbmImage image;
  std::string error;
  EXPECT_FALSE(read_netpbm_file("/nonexistent/image.ppm", image, error));
  EXPECT_NE(error.find("cannot read"), std::string::npos);
}

// Header files written to a temporary folder, read by path as the drawing reader reads them.
class NetpbmFile : public ::testing::Test {
 protected:
  void SetUp() override {
    ztx_test::TempPattern pattern("ztx-netpbm-XXXXXX");
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::string write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir / name, std::ios::binary) << bytes;
    return (dir / name).string();
  }
  std::filesystem::path dir;
};

TEST_F(NetpbmFile, HeadersLongerThanTheirLimitAreNamedAsSuch) {
  const std::string pixels(12, '\x7f');
  // "P6\n#" and the comment's end "\n2 2\n255\n" around a comment: 64 KiB of header exactly.
  const std::size_t fits = 64 * 1024 - 4 - 9;
  const struct {
    const char* what;
    std::string bytes;
    const char* error;  // empty: read
  } cases[] = {
      {"a comment filling the header", "P6\n#" + std::string(fits, 'c') + "\n2 2\n255\n" + pixels, ""},
      {"a comment one byte longer", "P6\n#" + std::string(fits + 1, 'c') + "\n2 2\n255\n" + pixels,
       "the image's header is longer than 64 KiB"},
      {"a comment past the limit", "P6\n#" + std::string(70000, 'c') + "\n2 2\n255\n" + pixels,
       "a comment in the image's header runs past its first 64 KiB"},
      {"a comment after the size", "P6 2 2\n#" + std::string(70000, 'c') + "\n255\n" + pixels,
       "a comment in the image's header runs past its first 64 KiB"},
      {"blanks past the limit", "P5" + std::string(70000, ' ') + "2 2 255\n" + pixels,
       "the image's header is longer than 64 KiB"},
      // A short file is still judged by what it holds.
      {"a short file with a bad size", "P6\n#c\nx 2\n255\n" + pixels, "bad image size"},
  };
  for (const auto& c : cases) {
    NetpbmHeader header;
    std::string error;
    const bool read = read_netpbm_header_file(write("image.ppm", c.bytes), header, error);
    EXPECT_EQ(read, *c.error == 0) << c.what << ": " << error;
    EXPECT_EQ(error, c.error) << c.what;
    if (read) {
      EXPECT_EQ(header.width, 2) << c.what;
    }
  }
}

TEST_F(NetpbmFile, OnlyRegularFilesAreOpened) {
  // A named pipe nobody writes to: opening it for reading would wait for ever.
  const std::string pipe = (dir / "pipe.ppm").string();
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const std::pair<std::string, std::string> cases[] = {
      {pipe, "the image \"" + pipe + "\" is a named pipe, not an image file"},
      {dir.string(), "the image \"" + dir.string() + "\" is a folder, not an image file"},
      {"/dev/null", "the image \"/dev/null\" is a device, not an image file"},
  };
  for (const auto& [path, message] : cases) {
    NetpbmHeader header;
    NetpbmImage image;
    std::string error;
    EXPECT_FALSE(read_netpbm_header_file(path, header, error));
    EXPECT_EQ(error, message);
    error.clear();
    EXPECT_FALSE(read_netpbm_file(path, image, error));
    EXPECT_EQ(error, message);
  }
}

// A renderer on mapped colour that takes an image as a device does: a shared image it fetches
// in one band of palette indexes (layout 1, eight bits a pixel) against `list`, rows top first
// and unmirrored; a plain one it hands to the host's standard routine, whose index-8 image
// reaches its index-8 action.
class MappedRenderer : public HT_Renderer_Data {
 public:
  MappedRenderer(HT_Palette* palette, HT_RGB_Triple* list) : m_list(list) {
    renderer_options().set_palette(palette);
    set_renderer_action(HT_ACTION_DCI_IMAGE, reinterpret_cast<HT_Action_Function>(&image));
    set_renderer_action(HT_ACTION_DCI_INDEX8_IMAGE, reinterpret_cast<HT_Action_Function>(&index8));
  }
  std::vector<uint8_t> rows;  // top row first, a byte a pixel

 private:
  static MappedRenderer& self(HT_Renderer_Data* d) { return *static_cast<MappedRenderer*>(d); }
  static void image(HT_Renderer_Data* d, const HT_Rendition* r, const HT_DCI_Point* corner,
                    const HT_Image* i) {
    if (i->kind != HT_IMAGE_SHARED) {
      HD_Standard_Draw_DCI_Image(d, r, corner, i);
      return;
    }
    HT_Image_Band_Request q;
    q.area[2] = i->width - 1, q.area[3] = i->height;
    q.layout = 1, q.bits_per_pixel = 8;
    q.color_list = self(d).m_list;
    q.transform[0][0] = q.transform[1][1] = q.transform[2][2] = 1;
    q.band_count = q.band_number = 1;
    HT_Shared_Image& s = *i->stream;
    const HT_Image_Band* band = s.fetch(&q, s.user_data, &s.context);
    ASSERT_TRUE(band && band->first_row);
    std::vector<uint8_t>& rows = self(d).rows;
    rows.clear();
    for (int32_t y = 0; y < i->height; ++y)
      rows.insert(rows.end(), band->first_row + static_cast<std::size_t>(y) * band->stride,
                  band->first_row + static_cast<std::size_t>(y) * band->stride + i->width);
    s.release(band, s.user_data, s.context);
  }
  static void index8(HT_Renderer_Data* d, const HT_Rendition*, const HT_DCI_Point* a, const HT_DCI_Point* b,
                     int row_bytes, const void* data) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    self(d).rows.assign(bytes, bytes + static_cast<std::size_t>(row_bytes) * (a->y - b->y + 1));
  }
  HT_RGB_Triple* m_list;
};

// A P6 file of a photograph's kind: smooth gradients with noise, so that nearly every pixel has
// a colour of its own.
std::string photograph(int width, int height, int maxval) {
  std::string bytes =
      "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n" + std::to_string(maxval) + "\n";
  std::mt19937 random(4);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (double v : {128 + 100 * std::sin(x / 97.0 + y / 131.0),
                       128 + 100 * std::sin(x / 53.0 - y / 71.0 + 1), 128 + 90 * std::cos((x + y) / 89.0)})
        bytes.push_back(static_cast<char>(
            static_cast<uint8_t>(std::clamp(v + int(random() % 41) - 20, 0.0, 255.0) * maxval / 255)));
  return bytes;
}

// The palette a device without physical pens installs on mapped colour (seven basic colours, a
// 6-level cube from entry 8, a 32-step grey ramp from 224, with repeated colours), and the same
// colours as a device's colour list.
struct DevicePalette {
  HT_Smart_Pointer<HT_Palette> palette = new HT_Palette;
  HT_RGB_Triple list[256];
  DevicePalette() {
    const uint8_t basic[7][3] = {{0, 0, 0},   {255, 0, 0},   {0, 255, 0},  {255, 255, 0},
                                 {0, 0, 255}, {255, 0, 255}, {0, 255, 255}};
    for (int i = 0; i < 7; ++i)
      palette->entry_helper(i + 1)->set_color({basic[i][2], basic[i][1], basic[i][0], 255});
    HT_Color_Cube cube(6, 1.0, 8);
    palette->install(cube);
    HT_Gray_Ramp ramp(32, 1.0, 224);
    palette->install(ramp);
    for (int i = 0; i < 256; ++i) {
      const HT_RGB32 c = palette->entry(i)->color;
      list[i] = {c.r, c.g, c.b};
    }
  }
};

// The nearest of list entries 1 to 255, the first on a tie, as a device's list is searched.
int nearest_in_list(const HT_RGB_Triple* list, int r, int g, int b) {
  int best = 1;
  long best_distance = -1;
  for (int i = 1; i < 256; ++i) {
    const long dr = list[i].r - r, dg = list[i].g - g, db = list[i].b - b, d = dr * dr + dg * dg + db * db;
    if (best_distance < 0 || d < best_distance) best = i, best_distance = d;
  }
  return best;
}

TEST_F(NetpbmFile, MappedColourTakesTheNearestEntryForEveryPixel) {
  const int w = 320, h = 180;
  DevicePalette device_palette;
  // A list whose entries 1 and 2 repeat later ones: ties go to the lower index.
  HT_RGB_Triple list[256];
  std::copy(std::begin(device_palette.list), std::end(device_palette.list), list);
  list[1] = list[100], list[2] = list[230];
  for (int maxval : {255, 100})
    for (bool shared : {true, false}) {
      const std::string bytes = photograph(w, h, maxval);
      const std::string path = write("photo.ppm", bytes);
      MappedRenderer device(device_palette.palette.get(), list);
      HT_Rendition rendition;
      std::string error, not_drawn;
      ASSERT_TRUE(
          draw_netpbm_file(device, rendition, 0, 0, path, NetpbmDrawing{shared, false}, error, not_drawn))
          << error;
      EXPECT_EQ(not_drawn, "");
      ASSERT_EQ(device.rows.size(), static_cast<std::size_t>(w) * h);
      const auto* pixels = reinterpret_cast<const uint8_t*>(bytes.data() + bytes.size()) - 3 * w * h;
      long wrong = 0;
      for (std::size_t i = 0; i < device.rows.size(); ++i) {
        auto scaled = [&](int k) { return static_cast<uint8_t>(pixels[3 * i + k] * 255 / maxval); };
        const uint8_t r = scaled(0), g = scaled(1), b = scaled(2);
        const int match = shared ? nearest_in_list(list, r, g, b)
                                 : device_palette.palette->closest_match({b, g, r, 255}, false);
        if (device.rows[i] != (match > 0 ? match : 0)) ++wrong;
      }
      EXPECT_EQ(wrong, 0) << "maxval " << maxval << (shared ? ", shared" : ", plain");
    }
}

// A photograph of plotter size (3.84 megapixels), as a shared and as a plain image: every pixel
// reaches the device as the nearest entry, checked on a spread of pixels. The host benchmark
// times it.
TEST_F(NetpbmFile, APhotographOnMappedColourConvertsEveryPixel) {
  const int w = 2400, h = 1600;
  const std::string bytes = photograph(w, h, 255);
  const std::string path = write("photo.ppm", bytes);
  const auto* pixels = reinterpret_cast<const uint8_t*>(bytes.data() + bytes.size()) - 3 * w * h;
  DevicePalette device_palette;
  for (bool shared : {true, false}) {
    MappedRenderer device(device_palette.palette.get(), device_palette.list);
    HT_Rendition rendition;
    std::string error, not_drawn;
    ASSERT_TRUE(
        draw_netpbm_file(device, rendition, 0, 0, path, NetpbmDrawing{shared, false}, error, not_drawn))
        << error;
    EXPECT_EQ(not_drawn, "");
    ASSERT_EQ(device.rows.size(), static_cast<std::size_t>(w) * h);
    long wrong = 0;
    for (std::size_t i = 0; i < device.rows.size(); i += 997) {
      const uint8_t r = pixels[3 * i], g = pixels[3 * i + 1], b = pixels[3 * i + 2];
      const int match = shared ? nearest_in_list(device_palette.list, r, g, b)
                               : device_palette.palette->closest_match({b, g, r, 255}, false);
      if (device.rows[i] != (match > 0 ? match : 0)) ++wrong;
    }
    EXPECT_EQ(wrong, 0) << (shared ? "shared" : "plain");
  }
}

}  // namespace
