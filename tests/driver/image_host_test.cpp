// Images through the host program's drawing player: a netpbm file in a drawing reaches the
// device's image action of its colour system and comes out as raster rows.
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "draw_fixture.h"
#include "drawing.h"
#include "rtl_decoder.h"

namespace {

using Bytes = std::vector<uint8_t>;

class ImageHost : public draw_test::DrawFixture {
 protected:
  std::string play(const std::string& header, const Bytes& pixels) {
    const std::string path = ::testing::TempDir() + "ztx_image_host.pnm";
    {
      std::ofstream out(path, std::ios::binary);
      out << header;
      out.write(reinterpret_cast<const char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
    }
    std::istringstream drawing("image 100 200 " + path + "\n");
    DrawingError error;
    // The colour objects' conversion of rows has tests of its own: here the rows must arrive as
    // the file holds them, so the job's objects stand aside while the image is drawn.
    std::string spool = run_job([&](HPGL2_Driver& d) {
      HPGL2_Job_Settings& job = g_job_settings;
      auto* csc1 = std::exchange(job.csc1_converter, nullptr);
      auto* mono = std::exchange(job.mono_preproc, nullptr);
      auto* colour = std::exchange(job.color_preproc, nullptr);
      EXPECT_TRUE(play_drawing(drawing, d, {}, error)) << error.message;
      job.csc1_converter = csc1, job.mono_preproc = mono, job.color_preproc = colour;
    });
    std::remove(path.c_str());
    return spool;
  }
};

TEST_F(ImageHost, RgbImageOnDirectColour) {
  attach();
  // Three pixels a row, top row first: red green blue / black grey white.
  std::string spool =
      play("P6\n3 2\n255\n", {255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 128, 128, 128, 255, 255, 255});
  rtl::Rows rows = rtl::decode(spool, 9);
  EXPECT_EQ(rows.error, "");
  // The top row goes first, each row mirrored.
  EXPECT_EQ(rows.rows,
            (std::vector<Bytes>{{0, 0, 255, 0, 255, 0, 255, 0, 0}, {255, 255, 255, 128, 128, 128, 0, 0, 0}}));
  EXPECT_NE(spool.find("\x1b*r3s2T"), std::string::npos);
}

TEST_F(ImageHost, BitonalImageOnBitonalColour) {
  rcm().current_entry()->set_color_system_code(2);
  attach();
  // Ten pixels: bits 1 (black) at pixels 0 and 9, 0x80 0x40, which mirrored are pixels 9 and 0
  // again. Pixels 1 and 2 (0x60 0x00) mirror to pixels 8 and 7 (0x01 0x80).
  std::string spool = play("P4 10 2\n", {0x80, 0x40, 0x60, 0x00});
  rtl::Rows rows = rtl::decode(spool, 2);
  EXPECT_EQ(rows.error, "");
  EXPECT_EQ(rows.rows, (std::vector<Bytes>{{0x80, 0x40}, {0x01, 0x80}}));
}

TEST_F(ImageHost, GreyImageScaledFromItsMaxval) {
  attach();
  // maxval 15: 15 -> 255, 5 -> 85.
  std::string spool = play("P5\n# a comment\n2 1\n15\n", {15, 5});
  rtl::Rows rows = rtl::decode(spool, 6);
  EXPECT_EQ(rows.error, "");
  EXPECT_EQ(rows.rows, (std::vector<Bytes>{{85, 85, 85, 255, 255, 255}}));
}

}  // namespace
