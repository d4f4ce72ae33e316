// The host program with images: the sample drawing's chart reaches the job as raster rows, and
// a drawing naming a bad image fails at its line. And the drawing itself: read from a pipe, and
// large, for it is read twice and never held.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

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

// A plain image goes to actions that know no transparency: asking for it fails at its line.
TEST_F(ImageVerb, APlainImageCannotBeTransparent) {
  fs::copy_file(ZTX_SOURCE_DIR "/samples/sample.cfg", dir / "plot.cfg");
  write("chart.pgm", "P5\n2 2\n255\n" + std::string(4, '\x40'));
  const struct {
    const char* words;
    int status;
  } cases[] = {{"plain transparent", 1}, {"transparent plain", 1}, {"plain", 0}, {"transparent", 0}, {"", 0}};
  for (const auto& c : cases) {
    fs::remove(dir / "job");
    write("plot.draw", "dot 1 1\nimage " + std::string(c.words) + " 5 5 chart.pgm\n");
    EXPECT_EQ(run("'" + (dir / "plot.draw").string() + "' -o '" + (dir / "job").string() + "'"), c.status)
        << c.words << ": " << err;
    if (c.status == 0) continue;
    EXPECT_NE(err.find("plot.draw:2: a plain image has no transparency"), std::string::npos)
        << c.words << ": " << err;
    EXPECT_FALSE(fs::exists(dir / "job")) << c.words;
  }
}

// The drawing is read twice, to check it and to play it; one that can be read only once is kept
// aside in between.
class DrawingInput : public ImageVerb {
 protected:
  // Plays `drawing` handed through a pipe on standard input.
  int run_piped(const fs::path& drawing, const std::string& args) {
    const std::string cmd = "cat '" + drawing.string() + "' | TMPDIR='" + dir.string() +
                            "' '" ZTXPLOT "' /dev/stdin " + args + " 2>'" + (dir / "err").string() + "'";
    const int status = std::system(cmd.c_str());
    err = read(dir / "err");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // Runs the program on `args` with standard error to the err file; answers its exit status and
  // its peak resident memory in KiB.
  std::pair<int, long> run_measured(const std::vector<std::string>& args) {
    const pid_t pid = fork();
    if (pid == 0) {
      setenv("TMPDIR", dir.c_str(), 1);
      const int fd = open((dir / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(fd, 2);
      std::vector<char*> argv{const_cast<char*>(ZTXPLOT)};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(ZTXPLOT, argv.data());
      _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    err = read(dir / "err");
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, usage.ru_maxrss};
  }
};

TEST_F(DrawingInput, APipedDrawingPlaysAsTheSameFileDoes) {
  fs::copy_file(ZTX_SOURCE_DIR "/samples/sample.cfg", dir / "plot.cfg");
  write("chart.pgm", "P5\n2 2\n255\n" + std::string(4, '\x40'));
  write("plot.draw",
        "document Piped Plan\ncolor 200 30 30\npolyline 100 100 5000 100 5000 3000\nimage 4000 4000 " +
            (dir / "chart.pgm").string() + "\n");
  const std::string config = " -c '" + (dir / "plot.cfg").string() + "' -o '";
  ASSERT_EQ(run("'" + (dir / "plot.draw").string() + "'" + config + (dir / "file.job").string() + "'"), 0)
      << err;
  const std::string from_file = spool();
  ASSERT_EQ(run_piped(dir / "plot.draw", config + (dir / "pipe.job").string() + "'"), 0) << err;
  EXPECT_EQ(spool(), from_file);
  // The job's name, as 8-bit text or, in the builds that send names wide, as big-endian UTF-16.
  std::string wide;
  for (const char c : std::string("Piped Plan")) wide += std::string(1, '\0') + c;
  const std::string piped = read(dir / "pipe.job");
  EXPECT_TRUE(piped.find("Piped Plan") != std::string::npos || piped.find(wide) != std::string::npos);
  // Nothing of the copy stays behind.
  for (const auto& entry : fs::directory_iterator(dir))
    EXPECT_EQ(entry.path().filename().string().rfind("ztxplot-drawing", 0), std::string::npos)
        << entry.path();

  // A bad line of a piped drawing is named as in a file, and nothing is written.
  write("bad.draw", "dot 1 1\npolyline 1\n");
  EXPECT_EQ(run_piped(dir / "bad.draw", config + (dir / "bad.job").string() + "'"), 1);
  EXPECT_NE(err.find("/dev/stdin:2: polyline takes pairs"), std::string::npos) << err;
  EXPECT_FALSE(fs::exists(dir / "bad.job"));
}

TEST_F(DrawingInput, AFolderIsNoDrawing) {
  fs::create_directory(dir / "plan.draw");
  fs::copy_file(ZTX_SOURCE_DIR "/samples/sample.cfg", dir / "plan.cfg");
  EXPECT_EQ(run("'" + (dir / "plan.draw").string() + "' -o '" + (dir / "job").string() + "'"), 1);
  EXPECT_NE(err.find("cannot read the drawing \"" + (dir / "plan.draw").string() + "\": it is a folder"),
            std::string::npos)
      << err;
  EXPECT_FALSE(fs::exists(dir / "job"));
}

// Memory stays flat in the drawing's size: a drawing of 8 MB of lines takes no more than a
// quarter of that beyond what a drawing of one dot takes.
TEST_F(DrawingInput, ALargeDrawingIsNotHeldInMemory) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer keeps freed memory in quarantine";
#endif
  fs::copy_file(ZTX_SOURCE_DIR "/samples/sample.cfg", dir / "plot.cfg");
  write("small.draw", "dot 100 100\n");
  std::string lines;
  for (int i = 0; lines.size() < (8u << 20); ++i) {
    const int x = 200 + i % 13000, y = 200 + i * 7 % 19000;
    lines += "polyline " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(x + 50) + " " +
             std::to_string(y + 30) + " " + std::to_string(x + 90) + " " + std::to_string(y) + "\n";
  }
  write("large.draw", lines);
  const std::string config = (dir / "plot.cfg").string();
  const auto [small_status, small_peak] =
      run_measured({(dir / "small.draw").string(), "-c", config, "-o", (dir / "small.job").string()});
  ASSERT_EQ(small_status, 0) << err;
  const auto [large_status, large_peak] =
      run_measured({(dir / "large.draw").string(), "-c", config, "-o", (dir / "large.job").string()});
  ASSERT_EQ(large_status, 0) << err;
  EXPECT_LT(large_peak - small_peak, static_cast<long>(lines.size() / 4 / 1024))
      << "peaks " << small_peak << " KiB and " << large_peak << " KiB";
}

}  // namespace
