// Whole jobs: what the device hands the plotter output, and what the host program writes, is the
// wrapped job, and its data packets give back the spool byte for byte.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "job_fixture.h"
#include "ztx_build.h"
#include "test_util.h"

namespace fs = std::filesystem;

namespace {

using jtra_test::Bytes;
using jtra_test::Packet;

Bytes bytes_of(const std::string& s) { return Bytes(s.begin(), s.end()); }

std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const std::string kEndOfJob = "\x1b%-12345X@PJL EOJ\r\n";

// The job's packets: header (107 first), data (26), trailer (ending with 19); the data give
// back `spool`.
void expect_wrapped(const std::string& job, const std::string& spool) {
  std::string error;
  auto packets = jtra_test::read_packets(bytes_of(job), &error);
  ASSERT_TRUE(packets.has_value()) << error;
  ASSERT_GE(packets->size(), 3u);
  EXPECT_EQ(packets->front().command, 107);
  EXPECT_EQ(packets->back().command, 19);
  EXPECT_EQ(jtra_test::data_of(*packets), bytes_of(spool));
  int last_data = -1;
  for (std::size_t i = 0; i < packets->size(); ++i)
    if ((*packets)[i].command == 26) last_data = static_cast<int>(i);
  ASSERT_GE(last_data, 0);
  EXPECT_EQ((*packets)[last_data].flag, 0);
}

class FullJob : public JobFixture {
 protected:
  void SetUp() override {
    JobFixture::SetUp();
    win::set_user_name(u"alice");
    win::set_computer_name(u"PLOTHOST");
  }
  void TearDown() override {
    win::set_user_name(std::nullopt);
    win::set_computer_name(std::nullopt);
    JobFixture::TearDown();
  }
};

TEST_F(FullJob, ThePlotterOutputReceivesTheWrappedSpool) {
  make_device();
  begin(u"C:\\plans\\site plan.dwg");
  device->end_picture_all();
  const std::string spool = read_file(temp_file("Tamo.dat"));
  ASSERT_GE(spool.size(), kEndOfJob.size());
  EXPECT_EQ(spool.substr(spool.size() - kEndOfJob.size()), kEndOfJob);
  EXPECT_EQ(io->bytes, read_file(temp_file("JTRA.dat")));
  expect_wrapped(io->bytes, spool);
  // The document's base name is the job name, in the header's job information: 8-bit text
  // (character set 3), or UTF-16BE (character set 1000) in builds with wide job names.
  const std::string name = ztx::build().wide_job_names
                               ? std::string("\x03\xE8\x12\0s\0i\0t\0e\0 \0p\0l\0a\0n", 21)
                               : std::string("\x00\x03\x09site plan", 12);
  EXPECT_NE(io->bytes.find(name), std::string::npos);
  EXPECT_TRUE(boxes.empty());
}

TEST(HostProgram, TheJobFileIsTheWrappedJob) {
  char pattern[] = "/tmp/ztxjob-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path dir = pattern;
  const fs::path job = dir / "x.job";
  const std::string cmd = "TMPDIR='" + dir.string() +
                          "' '" ZTXPLOT "' '" ZTX_SOURCE_DIR "/samples/sample.draw' -o '" + job.string() +
                          "' 2>'" + (dir / "err").string() + "'";
  const int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << read_text(dir / "err");
  const fs::path temp = dir / ("ztx540-" + std::to_string(getuid()));
  const std::string spool = read_text(temp / "Tamo.dat");
  const std::string wrapped = read_text(job);
  EXPECT_EQ(wrapped, read_text(temp / "JTRA.dat"));
  expect_wrapped(wrapped, spool);
  fs::remove_all(dir);
}

}  // namespace
