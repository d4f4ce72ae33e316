// The host program's netpbm reader: good images of each kind, and every kind of bad file.
#include "netpbm.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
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

// Header files written to a temporary folder, read by path as the drawing reader reads them.
class NetpbmFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/ztx-netpbm-XXXXXX";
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

}  // namespace
