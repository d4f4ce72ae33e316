// The host program's netpbm reader: good images of each kind, and every kind of bad file.
#include "netpbm.h"

#include <gtest/gtest.h>

#include <string>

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

}  // namespace
