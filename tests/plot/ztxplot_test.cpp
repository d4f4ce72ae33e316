// The host program end to end: it loads the driver library, plays a drawing and writes the job.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace {

class Ztxplot : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/ztxplot-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override { fs::remove_all(dir); }

  // Runs ztxplot with `args`; answers its exit status and keeps its standard error.
  int run(const std::string& args) {
    std::string cmd = "TMPDIR='" + dir.string() + "' '" ZTXPLOT "' " + args + " 2>'" + (dir / "err").string() + "'";
    int status = std::system(cmd.c_str());
    err = read(dir / "err");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  std::string write(const char* name, const std::string& text) {
    std::ofstream(dir / name) << text;
    return (dir / name).string();
  }

  fs::path dir;
  std::string err;
};

TEST_F(Ztxplot, PlaysTheSampleDrawingIntoAJob) {
  std::string job = (dir / "sample.job").string();
  ASSERT_EQ(run("'" ZTX_SOURCE_DIR "/samples/sample.draw' -o '" + job + "'"), 0) << err;
  // The job's temporary files stay in the user's private folder.
  fs::path temp = dir / ("ztx540-" + std::to_string(getuid()));
  std::string bytes = read(temp / "Tamo.dat");
  const std::string end = "\x1b%-12345X@PJL EOJ\r\n";
  ASSERT_GE(bytes.size(), end.size());
  EXPECT_EQ(bytes.substr(bytes.size() - end.size()), end);
  EXPECT_EQ(read(job), read(temp / "JTRA.dat"));
  EXPECT_TRUE(fs::exists(temp / "Tamo.dat"));
  EXPECT_TRUE(fs::exists(temp / "JTRA.dat"));
  EXPECT_EQ(fs::status(temp).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(Ztxplot, ReportsBadInputClearly) {
  std::string job = (dir / "x.job").string();
  EXPECT_EQ(run(write("bad.draw", "dot 1 1\npolyline 1\n") + " -o '" + job + "'"), 1);
  EXPECT_NE(err.find("bad.draw:2: polyline takes pairs"), std::string::npos) << err;

  std::string drawing = write("ok.draw", "dot 1 1\n");
  EXPECT_EQ(run(drawing + " -c " + write("bad.cfg", "media.copies = x\n") + " -o '" + job + "'"), 1);
  EXPECT_NE(err.find("bad.cfg:1: bad value"), std::string::npos) << err;

  EXPECT_EQ(run(drawing + " -l /nonexistent/lib.so -o '" + job + "'"), 1);
  EXPECT_NE(err.find("cannot load the driver"), std::string::npos) << err;

  EXPECT_EQ(run((dir / "none.draw").string() + " -o '" + job + "'"), 1);
  EXPECT_EQ(run(drawing), 2);  // no job file named
}

}  // namespace
