// Sending the job file to the plotter output when the file gives out under the reader: the
// job stops with a line on standard error and is marked failed, and nothing more is sent.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "job_fixture.h"

namespace fs = std::filesystem;

namespace {

// Takes every block like the recording output, and cuts the job file down to `keep` bytes once
// it has taken the first one, as another process truncating the file would.
class ShrinkingPlotterIO : public HT_Recording_Plotter_IO {
 public:
  int write(const void* data, int length) override {
    const int taken = HT_Recording_Plotter_IO::write(data, length);
    if (blocks.size() == 1 && !path.empty()) fs::resize_file(path, keep);
    return taken;
  }
  fs::path path;
  std::uintmax_t keep = 0;
};

class JobFileSend : public JobFixture {
 protected:
  void SetUp() override {
    JobFixture::SetUp();
    shrinking = new ShrinkingPlotterIO;
    HT_Smart_Pointer<ShrinkingPlotterIO> keep = shrinking;
    HT_Std_Plotter_Class_Factory::set_plotter_io_maker(
        [keep](HT_Smart_Pointer<HT_Error_Handler>) -> HT_Plotter_IO* { return keep.get(); });
    io = shrinking;
  }
  ShrinkingPlotterIO* shrinking = nullptr;  // kept alive by the factory's maker
};

TEST_F(JobFileSend, AFileThatShrinksStopsTheJobWithItsLine) {
  struct Case {
    std::size_t size;
    std::uintmax_t keep;  // bytes left once the first block is taken
    std::size_t block;    // the one block that goes out
  };
  const Case cases[] = {
      {200000, 0, 65536},           // nothing left for the second block
      {200000, 65536 + 10, 65536},  // the second block comes up short
      {10000, 5000, 4096},          // small files go in blocks of 4096
  };
  make_device();
  const fs::path path = fs::path(tmp_root) / "job.bin";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    std::string content(c.size, '\0');
    for (std::size_t i = 0; i < c.size; ++i) content[i] = static_cast<char>(i * 13 + i / 253);
    std::ofstream(path, std::ios::binary).write(content.data(), static_cast<std::streamsize>(c.size));
    shrinking->blocks.clear();
    shrinking->bytes.clear();
    shrinking->path = path;
    shrinking->keep = c.keep;
    device->aborted = false;
    testing::internal::CaptureStderr();
    device->send_job_file(path.string());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "ERROR!: Can't read the file \"" + path.string() + "\".\n");
    ASSERT_EQ(shrinking->blocks.size(), 1u);
    EXPECT_EQ(shrinking->bytes, content.substr(0, c.block));
    EXPECT_TRUE(device->aborted);
  }
}

// The same in a whole picture: the wrapped job shrinks while it is sent, the picture ends with
// the line, and the plotter output is still closed once.
TEST_F(JobFileSend, AJobFileThatShrinksWhileAPictureEndsIsReported) {
  shrinking->path = temp_file("JTRA.dat");
  shrinking->keep = 100;
  make_device();
  begin();
  testing::internal::CaptureStderr();
  device->end_picture_all();
  const std::string err = testing::internal::GetCapturedStderr();
  const std::string job = temp_file("JTRA.dat").string();
  ASSERT_EQ(shrinking->blocks.size(), 1u) << "the job file must outgrow one block";
  EXPECT_EQ(shrinking->blocks[0].substr(0, 3), "\xCD\xCA\x10");  // the header's first packet
  EXPECT_EQ(err, "ERROR!: Can't read the file \"" + job + "\".\n");
  EXPECT_TRUE(device->aborted);
  EXPECT_EQ(shrinking->closes, 1);
}

}  // namespace
