// The host program with images: the sample drawing's chart reaches the job as raster rows, and
// a drawing naming a bad image fails at its line.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "test_temp.h"

namespace fs = std::filesystem;

namespace {

class ImageVerb : public ::testing::Test {
 protected:
  void SetUp() override {
    ztx_test::TempPattern pattern("ztxplot-image-XXXXXX");
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override { fs::remove_all(dir); }
  int run(const std::string& args) {
    std::string cmd =
        "TMPDIR='" + dir.string() + "' '" ZTXPLOT "' " + args + " 2>'" + (dir / "err").string() + "'";
    int status = std::system(cmd.c_str());
    err = read(dir / "err");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  void write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir / name, std::ios::binary) << bytes;
  }
  std::string spool() {
    const std::string uid = std::to_string(getuid());
    return read(dir / ("ztxplot-" + uid) / "1" / ("ztx540-" + uid) / "Tamo.dat");
  }

  fs::path dir;
  std::string err;
};

TEST_F(ImageVerb, SampleDrawingCarriesItsImage) {
  ASSERT_EQ(run("'" ZTX_SOURCE_DIR "/samples/sample.draw' -o '" + (dir / "job").string() + "'"), 0) << err;
  const std::string bytes = spool();
  // The 600 x 300 chart: one raster block of 300 rows of 600 pixels, then back to HP-GL/2.
  const std::size_t start = bytes.find("\x1b*r600s300T");
  ASSERT_NE(start, std::string::npos);
  EXPECT_NE(bytes.find("\x1b*rC\x1b%0B", start), std::string::npos);
}

TEST_F(ImageVerb, BadImagesFailAtTheirLine) {
  const struct {
    const char* what;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"truncated", "P6\n4 4\n255\n" + std::string(10, 'x'), "fewer pixels"},
      {"wrong magic", "P9\n1 1\n255\nxyz", "not a binary netpbm"},
      {"huge", "P6\n40000 40000\n255\nxyz", "out of range"},
  };
  fs::copy_file(ZTX_SOURCE_DIR "/samples/sample.cfg", dir / "plot.cfg");
  for (const auto& c : cases) {
    write("bad.ppm", c.bytes);
    write("plot.draw", "polyline 0 0 10 10\nimage 5 5 bad.ppm\n");
    EXPECT_EQ(run("'" + (dir / "plot.draw").string() + "' -o '" + (dir / "job").string() + "'"), 1) << c.what;
    EXPECT_NE(err.find("plot.draw:2:"), std::string::npos) << c.what << ": " << err;
    EXPECT_NE(err.find(c.message), std::string::npos) << c.what << ": " << err;
  }
  write("plot.draw", "image 5 5 missing.ppm\n");
  EXPECT_EQ(run("'" + (dir / "plot.draw").string() + "' -o '" + (dir / "job").string() + "'"), 1);
  EXPECT_NE(err.find("cannot read the image"), std::string::npos) << err;
}

}  // namespace
