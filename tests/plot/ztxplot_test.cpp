// The host program end to end: it loads the driver library, plays a drawing and writes the job,
// and when anything fails it says why, exits non-zero and leaves no job behind.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ht_plotter.h"
#include "test_temp.h"
#include "win.h"
#include "win_dialog.h"
#include "ztx_build.h"

namespace fs = std::filesystem;

namespace {

class Ztxplot : public ::testing::Test {
 protected:
  void SetUp() override {
    ztx_test::TempPattern pattern("ztxplot-XXXXXX");
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override { fs::remove_all(dir); }

  // Runs ztxplot with `args`; answers its exit status and keeps its standard error. A run that
  // outlasts `seconds` is stopped (status 124). TMPDIR is the test's folder unless `tmpdir` is given.
  int run(const std::string& args, int seconds = 600, const fs::path& tmpdir = {}) {
    std::string cmd = "TMPDIR='" + (tmpdir.empty() ? dir : tmpdir).string() + "' timeout " +
                      std::to_string(seconds) + " '" ZTXPLOT "' " + args + " 2>'" + (dir / "err").string() +
                      "'";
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

  // The folder of the runs' temporary folders, by its name in the test's folder.
  static std::string runs() { return "ztxplot-" + std::to_string(getuid()); }
  // A lone run's temporary folder, where the driver leaves its spool and job.
  fs::path temp() const {
    const std::string uid = std::to_string(getuid());
    return dir / ("ztxplot-" + uid) / "1" / ("ztx540-" + uid);
  }
  std::string spool() { return read(temp() / "Tamo.dat"); }
  // Names in the folder, but for the standard-error file.
  std::vector<std::string> files() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().filename() != "err") names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // The sample drawing with its third arc written instead as `replacement`.
  std::string sample_with(const std::string& replacement) {
    std::string text = read(ZTX_SOURCE_DIR "/samples/sample.draw");
    const std::string arc = "arc 6000 15000 3000 1500 0 3.141592654 0.5\n";
    const std::size_t at = text.find(arc);
    EXPECT_NE(at, std::string::npos);
    return text.replace(at, arc.size(), replacement);
  }

  fs::path dir;
  std::string err;
};

TEST_F(Ztxplot, PlaysTheSampleDrawingIntoAJob) {
  std::string job = (dir / "sample.job").string();
  ASSERT_EQ(run("'" ZTX_SOURCE_DIR "/samples/sample.draw' -o '" + job + "'"), 0) << err;
  // The job's temporary files stay in the run's private folder.
  const fs::path temp = this->temp();
  std::string bytes = read(temp / "Tamo.dat");
  const std::string end = "\x1b%-12345X@PJL EOJ\r\n";
  ASSERT_GE(bytes.size(), end.size());
  EXPECT_EQ(bytes.substr(bytes.size() - end.size()), end);
  EXPECT_EQ(read(job), read(temp / "JTRA.dat"));
  EXPECT_TRUE(fs::exists(temp / "Tamo.dat"));
  EXPECT_TRUE(fs::exists(temp / "JTRA.dat"));
  for (const fs::path& folder : {temp, temp.parent_path(), temp.parent_path().parent_path()})
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all) << folder;
}

TEST_F(Ztxplot, TheSamplesEllipseIsDrawnAsSegments) {
  // The host draws the ellipse as short segments: radius 3000 gives a parameter step of at
  // most sqrt(4 / 3000), so 87 steps over half a turn, on the ellipse turned by 0.5.
  std::ostringstream polyline;
  polyline << "polyline";
  const int n = 87;
  for (int i = 0; i <= n; ++i) {
    const double t = 3.141592654 * i / n, x = 3000 * std::cos(t), y = 1500 * std::sin(t);
    polyline << " " << std::floor(6000 + x * std::cos(0.5) - y * std::sin(0.5) + 0.5) << " "
             << std::floor(15000 + x * std::sin(0.5) + y * std::cos(0.5) + 0.5);
  }
  fs::copy_file(ZTX_SOURCE_DIR "/samples/sample.cfg", dir / "plot.cfg");
  fs::copy_file(ZTX_SOURCE_DIR "/samples/sample_image.ppm", dir / "sample_image.ppm");
  const std::string job = "'" + (dir / "job").string() + "'";
  ASSERT_EQ(run("'" + write("plot.draw", sample_with(polyline.str() + "\n")) + "' -o " + job), 0) << err;
  const std::string by_hand = spool();
  ASSERT_EQ(run("'" ZTX_SOURCE_DIR "/samples/sample.draw' -o " + job), 0) << err;
  const std::string sample = spool();
  EXPECT_EQ(sample, by_hand);
  // And the arc is not simply left out.
  ASSERT_EQ(run("'" + write("plot.draw", sample_with("")) + "' -o " + job), 0) << err;
  EXPECT_LT(spool().size() + 100, sample.size());
}

TEST_F(Ztxplot, LinesBeyondTheWindowReachTheDriverCutAtItsEdge) {
  // The sample's A1 printable area of 584 x 831 mm at 600 dpi: a window of 13795 x 19630 dots.
  fs::copy_file(ZTX_SOURCE_DIR "/samples/sample.cfg", dir / "plot.cfg");
  const std::string job = "'" + (dir / "job").string() + "'";
  const std::pair<const char*, const char*> cases[] = {
      {"polyline 3000 3000 2147483647 3000", "polyline 3000 3000 13794 3000"},
      {"polyline -2147483648 -2147483648 2147483647 2147483647", "polyline 0 0 13794 13794"},
      {"polygon -5000 -5000 5000 -5000 5000 5000", "polygon 0 0 5000 0 5000 5000"},
  };
  for (const auto& [far, cut] : cases) {
    ASSERT_EQ(run("'" + write("plot.draw", std::string(cut) + "\n") + "' -o " + job), 0) << err;
    const std::string expected = spool();
    ASSERT_EQ(run("'" + write("plot.draw", std::string(far) + "\n") + "' -o " + job), 0) << err;
    EXPECT_EQ(spool(), expected) << far;
  }
}

TEST_F(Ztxplot, ABadDrawingIsReportedBeforeAnyPictureAndWritesNoJob) {
  const struct {
    const char* drawing;
    const char* message;
  } cases[] = {
      {"dot 1 1\npolyline 1\n", "bad.draw:2: polyline takes pairs"},
      {"dot 1 1\n\nerase 1\n", "bad.draw:3: unknown verb"},
      {"dot 1 1\nweight x\n", "bad.draw:2: \"x\" in \"weight\" is not a number\n"},
      {"dot 1 1\ncolor_index 300\n", "bad.draw:2: \"300\" in \"color_index\" is out of range (0 to 255)\n"},
      {"dot 1 2\x01\n", "bad.draw:1: a control character (\\x01) in the line\n"},
      // A configuration given as the drawing.
      {"# a configuration\nmedia.size = ISO_A1\n",
       "bad.draw:2: unknown verb \"media.size\" (a \"key = value\" line belongs in a configuration, given "
       "with "
       "-c)\n"},
      {"dot 1 1\nimage 0 0 missing.ppm\n", "bad.draw:2: cannot read the image"},
  };
  for (const auto& c : cases) {
    const std::string drawing = write("bad.draw", c.drawing);
    EXPECT_EQ(run("'" + drawing + "' -o '" + (dir / "x.job").string() + "'"), 1) << c.drawing;
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    // Nothing began: no job beside the drawing, no spool in the run's temporary folder.
    EXPECT_EQ(files(), (std::vector<std::string>{"bad.draw", runs()})) << c.drawing;
    EXPECT_TRUE(fs::is_empty(temp().parent_path())) << c.drawing;
  }
}

// A job its output refuses: a device that is full (the test's own node, made as the system's full
// device is), a socket, a folder that is not there. One line with the reason, exit 1, and the
// output left as it was: a device stays a device.
TEST_F(Ztxplot, AJobThatCannotBeWrittenFailsAndLeavesNothing) {
  const std::string drawing = "'" ZTX_SOURCE_DIR "/samples/sample.draw'";
  const fs::path full = dir / "full";
  if (::getuid() == 0 && ::mknod(full.c_str(), S_IFCHR | 0600, makedev(1, 7)) == 0) {
    EXPECT_EQ(run(drawing + " -o '" + full.string() + "'"), 1);
    EXPECT_EQ(err, "ztxplot: writing the job \"" + full.string() + "\" failed: No space left on device\n");
    struct stat st {};
    ASSERT_EQ(::lstat(full.c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_EQ(st.st_rdev, makedev(1, 7));
    fs::remove(full);
  }

  const fs::path socket_path = dir / "socket";
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  const fs::path none = dir / "no\nne";
  const std::vector<std::string> before = files();
  const struct {
    fs::path job;
    std::string line;
  } cases[] = {
      {socket_path, "cannot write the job \"" + socket_path.string() + "\": it is a socket"},
      // A name with a newline stays one line.
      {none / "x.job", "cannot write the job \"" + dir.string() +
                           "/no\\nne/x.job\": cannot make a file in its folder \"" + dir.string() +
                           "/no\\nne\": No such file or directory"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run(drawing + " -o '" + c.job.string() + "'"), 1);
    EXPECT_EQ(err, "ztxplot: " + c.line + "\n");
    EXPECT_EQ(files(), before);
  }
  ::close(fd);
}

// The host loads the driver from its own folder. Host 8.0 on, without the resource library
// beside it the driver says so and never runs: the program fails and writes no job. The older
// builds look for none.
TEST_F(Ztxplot, ADriverWithoutItsResourceLibraryNeverRuns) {
  const std::string name = "lib" ZTX_DELIVERABLE;
  const std::string missing =
      ztx::build().resource_library ? win::utf16_to_utf8(ztx::build().resource_missing_text) : std::string();
  for (const bool with_resource_library : {false, true}) {
    if (with_resource_library && !ztx::build().resource_library) continue;  // the build makes none
    SCOPED_TRACE(with_resource_library ? "with its resource library" : "alone");
    const fs::path folder = dir / (with_resource_library ? "with" : "alone");
    fs::create_directory(folder);
    std::vector<std::string> files = {name + ".so", name + ".DRC"};
    if (with_resource_library) files.push_back(name + "Res.so");
    for (const std::string& file : files)
      fs::copy_file(fs::path(ZTX_BINARY_DIR) / "bin" / file, folder / file);
    const fs::path job = dir / "x.job";
    const int status = run("'" ZTX_SOURCE_DIR "/samples/sample.draw' -l '" +
                           (folder / (name + ".so")).string() + "' -o '" + job.string() + "'");
    if (ztx::build().resource_library && !with_resource_library) {
      EXPECT_EQ(status, 1);
      EXPECT_EQ(err, "ztxplot: " + missing + "\n");
      EXPECT_FALSE(fs::exists(job));
      // The driver never began a picture: no spool anywhere.
      for (const auto& e : fs::recursive_directory_iterator(dir)) EXPECT_NE(e.path().filename(), "Tamo.dat");
    } else {
      EXPECT_EQ(status, 0) << err;
      EXPECT_EQ(err.find("DLL"), std::string::npos) << err;
      EXPECT_TRUE(fs::exists(job));
    }
    fs::remove(job);
  }
}

// A program folder that carries a printer-driver folder named "drivers" plays with it; without
// one the program takes ../samples/drivers from its folder, as in the build tree.
TEST_F(Ztxplot, TheProgramsOwnDriversFolderComesFirst) {
  const std::string name = "lib" ZTX_DELIVERABLE;
  const fs::path folder = dir / "app";
  fs::create_directory(folder);
  std::vector<std::string> files = {name + ".so", name + ".DRC"};
  if (ztx::build().resource_library) files.push_back(name + "Res.so");
  for (const std::string& file : files) fs::copy_file(fs::path(ZTX_BINARY_DIR) / "bin" / file, folder / file);
  fs::copy_file(ZTXPLOT, folder / "ztxplot");
  const fs::path job = dir / "x.job";
  auto play = [&] {
    const std::string cmd = "TMPDIR='" + dir.string() + "' '" + (folder / "ztxplot").string() + "' '" +
                            ZTX_SOURCE_DIR "/samples/sample.draw' -o '" + job.string() + "' 2>'" +
                            (dir / "err").string() + "'";
    const int status = std::system(cmd.c_str());
    err = read(dir / "err");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  EXPECT_EQ(play(), 1);
  EXPECT_NE(err.find("printer-driver folder \"" + (folder / ".." / "samples" / "drivers").string() +
                     "\" does not exist"),
            std::string::npos)
      << err;
  fs::create_directories(folder / "drivers");
  fs::copy(fs::path(ZTX_BINARY_DIR) / "samples" / "drivers", folder / "drivers", fs::copy_options::recursive);
  EXPECT_EQ(play(), 0) << err;
  EXPECT_TRUE(fs::exists(job));
}

// A TMPDIR that cannot take the run's files is named with its own reason before the picture: one
// missing, a file, one under a file, one that cannot be written. Root may write in any folder of a
// writable file system, so as root the unwritable one is a read-only mount, when the test may
// make one.
TEST_F(Ztxplot, ATemporaryFolderThatCannotTakeFilesIsNamedWithItsReason) {
  std::ofstream(dir / "file") << "x";
  const fs::path unwritable = dir / "unwritable";
  fs::create_directory(unwritable);
  bool mounted = false;
  if (::getuid() == 0) {
    const std::string mount = "mount -t tmpfs -o ro,size=64k tmpfs '" + unwritable.string() + "' 2>/dev/null";
    mounted = std::system(mount.c_str()) == 0;
  } else {
    fs::permissions(unwritable, fs::perms::owner_read | fs::perms::owner_exec);
  }
  const struct {
    fs::path tmpdir;
    const char* why;
  } cases[] = {
      {dir / "gone", "does not exist"},
      {dir / "file", "is not a folder"},
      {dir / "file" / "sub", "cannot be examined: Not a directory"},
      {unwritable, "cannot be written"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tmpdir);
    if (c.tmpdir == unwritable && ::getuid() == 0 && !mounted) continue;
    fs::create_directory(dir / "out");
    const std::string job = (dir / "out" / "x.job").string();
    EXPECT_EQ(run("'" ZTX_SOURCE_DIR "/samples/sample.draw' -o '" + job + "'", 600, c.tmpdir), 1);
    EXPECT_EQ(err, "ztxplot: the temporary folder \"" + c.tmpdir.string() + "\" (TMPDIR) " + c.why + "\n");
    EXPECT_TRUE(fs::is_empty(dir / "out"));
  }
  EXPECT_TRUE(fs::is_empty(unwritable));
  if (mounted) EXPECT_EQ(std::system(("umount '" + unwritable.string() + "'").c_str()), 0);
  fs::permissions(unwritable, fs::perms::owner_all);
  if (::getuid() == 0 && !mounted)
    GTEST_SKIP() << "cannot mount a read-only file system to try an unwritable TMPDIR";
}

TEST_F(Ztxplot, AConfigurationTheDeviceCannotUseIsRefusedAtItsLine) {
  const std::string sample = read(ZTX_SOURCE_DIR "/samples/sample.cfg");
  const int last = static_cast<int>(std::count(sample.begin(), sample.end(), '\n'));
  const struct {
    const char* line;  // of the sample configuration
    const char* replacement;
    int at;  // 0: the line replaced
    const char* reason;
  } cases[] = {
      {"media.printable = 5 589 5 836", "media.printable = 589 5 836 5", 0,
       "the printable area's minimum x (589) exceeds its maximum (5)"},
      {"media.size = ISO_A1", "media.size = ISO_A7", 0,
       "unknown media size \"ISO_A7\": no \"media.capability\" line names it"},
      {"media.capability = ISO_A1 594 841", "", last,
       "no \"media.capability\" line: the configuration names no media size the plotter knows"},
      {"rcm.color_system = 1", "", last,
       "no \"rcm.color_system\" line: the configuration must give the colour system (0 mapped, 1 direct, "
       "2 bitonal)"},
  };
  const std::string drawing = write("plot.draw", "polyline 100 100 2000 2000\n");
  for (const auto& c : cases) {
    std::string text = sample;
    const std::size_t at = text.find(std::string(c.line) + "\n");
    ASSERT_NE(at, std::string::npos) << c.line;
    text.replace(at, std::strlen(c.line), c.replacement);
    const int line = c.at ? c.at : static_cast<int>(std::count(text.begin(), text.begin() + at, '\n')) + 1;
    const std::string config = write("plot.cfg", text);
    EXPECT_EQ(run("'" + drawing + "' -o '" + (dir / "x.job").string() + "'"), 1) << c.replacement;
    EXPECT_EQ(err, "ztxplot: " + config + ":" + std::to_string(line) + ": " + c.reason + "\n");
    EXPECT_EQ(files(), (std::vector<std::string>{"plot.cfg", "plot.draw", runs()})) << c.replacement;
    EXPECT_TRUE(fs::is_empty(temp().parent_path())) << c.replacement;
  }
}

TEST_F(Ztxplot, AFileOfTheWrongKindIsNamedInOneLine) {
  fs::copy_file(ZTX_SOURCE_DIR "/samples/sample.cfg", dir / "plot.cfg");
  const std::string job = (dir / "x.job").string();
  // A named pipe as an image: nobody writes to it, so opening it for reading would wait for ever.
  ASSERT_EQ(::mkfifo((dir / "pipe.ppm").c_str(), 0600), 0);
  // An image whose header holds a comment longer than the 64 KiB a header may have.
  std::ofstream(dir / "long.ppm", std::ios::binary)
      << "P6\n#" + std::string(70000, 'c') + "\n1 1\n255\n" + std::string(3, '\0');
  fs::create_directory(dir / "folder");
  const std::string pipe = write("pipe.draw", "image 10 10 pipe.ppm\n");
  const std::string long_header = write("long.draw", "dot 1 1\nimage 10 10 long.ppm\n");
  const std::string fine = write("fine.draw", "dot 1 1\n");
  const struct {
    std::string args, line;
  } cases[] = {
      {"'" + pipe + "' -o '" + job + "'",
       pipe + ":1: the image \"" + (dir / "pipe.ppm").string() + "\" is a named pipe, not an image file"},
      {"'" + long_header + "' -o '" + job + "'",
       long_header + ":2: a comment in the image's header runs past its first 64 KiB"},
      {"'" + fine + "' -c '" + (dir / "plot.cfg").string() + "' -o '" + (dir / "folder").string() + "'",
       "cannot write the job \"" + (dir / "folder").string() + "\": it is a folder"},
      {"'" + fine + "' -c '" + (dir / "plot.cfg").string() + "' -d '" + (dir / "none").string() + "' -o '" +
           job + "'",
       "the printer-driver folder \"" + (dir / "none").string() + "\" does not exist"},
      {"'" + fine + "' -c '" + (dir / "plot.cfg").string() + "' -d '" + (dir / "plot.cfg").string() +
           "' -o '" + job + "'",
       "the printer-driver folder \"" + (dir / "plot.cfg").string() + "\" is not a folder"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run(c.args, 20), 1) << c.args;
    EXPECT_EQ(err, "ztxplot: " + c.line + "\n");
    EXPECT_FALSE(fs::exists(job));
    EXPECT_TRUE(fs::is_directory(dir / "folder"));
  }
}

// A media-information file whose error-diffusion items claim 2 GB (their streams give a few
// hundred bytes): the job fails with the driver's error, no job is written and no table is
// saved, where once a 2 GB table was written and the job reported done.
TEST_F(Ztxplot, AnItemClaimingMoreThanItsStreamHoldsFailsTheJob) {
  fs::create_directories(dir / "drivers" / "3");
  const fs::path media = dir / "drivers" / "3" / "QDWZ54AM.VRN";
  fs::copy_file(ZTX_BINARY_DIR "/samples/drivers/3/QDWZ54AM.VRN", media);
  std::string file = read(media);
  auto u32 = [&](size_t at) {
    uint32_t v = 0;
    for (int k = 3; k >= 0; --k) v = v << 8 | static_cast<uint8_t>(file.at(at + k));
    return v;
  };
  // Section 9 follows the 256-byte head and sections 1 to 8; its items follow a 4-byte prefix.
  size_t at = 256;
  for (int n = 1; n <= 8; ++n) at += u32(32 + 8 * (n - 1) + 4);
  const uint32_t count = u32(32 + 8 * 8) & 0xFFFF;
  ASSERT_GT(count, 0u);
  at += 4;
  int claimed = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t word = u32(at);
    if (word & 0x80000000u) {
      file.replace(at + 4, 4, "\xF0\xFF\xFF\x7F", 4);  // 0x7FFFFFF0
      ++claimed;
    }
    at += 4 + (word & 0x7FFFFFFFu);
  }
  ASSERT_GT(claimed, 0);
  std::ofstream(media, std::ios::binary) << file;

  const fs::path job = dir / "x.job";
  EXPECT_EQ(run("'" ZTX_SOURCE_DIR "/samples/sample.draw' -d '" + (dir / "drivers").string() + "' -o '" +
                job.string() + "'"),
            1);
  EXPECT_NE(err.find("A printer driver error has occurred"), std::string::npos) << err;
  EXPECT_FALSE(fs::exists(job));
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    EXPECT_NE(e.path().filename(), "ed.dat");
    EXPECT_LT(e.is_regular_file() ? e.file_size() : 0, 1u << 20) << e.path();
  }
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

// A path the program cannot look at, as a newcomer gives one: one line naming the path and the
// reason, exit 1, nothing written, and never an abort.
TEST_F(Ztxplot, APathThatCannotBeLookedAtIsNamedWithTheReason) {
  fs::copy_file(ZTX_SOURCE_DIR "/samples/sample.cfg", dir / "plot.cfg");
  const std::string drawing = write("plot.draw", "dot 1 1\n");
  const std::string cfg = (dir / "plot.cfg").string(), job = (dir / "x.job").string();
  const std::string too_long = (dir / std::string(300, 'n')).string();
  // A configuration beside the drawing that is a link to itself.
  fs::create_directory(dir / "loop");
  fs::create_symlink("plot.cfg", dir / "loop" / "plot.cfg");
  const std::string looped = (dir / "loop" / "plot.draw").string();
  std::ofstream(looped) << "dot 1 1\n";
  fs::create_symlink("self", dir / "self");
  const std::string self = (dir / "self").string();
  // A printer-driver folder without its media-information file.
  fs::create_directories(dir / "drivers" / "3");
  const std::string drivers = (dir / "drivers").string();
  const struct {
    std::string args, line;
  } cases[] = {
      {"'" + too_long + ".draw' -o '" + job + "'",
       "cannot read the drawing \"" + too_long + ".draw\": File name too long"},
      {"'" + (dir / "none.draw").string() + "' -o '" + job + "'",
       "cannot read the drawing \"" + (dir / "none.draw").string() + "\": No such file or directory"},
      {"'" + looped + "' -o '" + job + "'", "cannot look for the configuration \"" +
                                                (dir / "loop" / "plot.cfg").string() +
                                                "\": Too many levels of symbolic links"},
      {"'" + drawing + "' -c '" + self + "' -o '" + job + "'",
       "cannot read the configuration \"" + self + "\": Too many levels of symbolic links"},
      {"'" + drawing + "' -c '" + too_long + "' -o '" + job + "'",
       "cannot read the configuration \"" + too_long + "\": File name too long"},
      {"'" + drawing + "' -c '" + (dir / "none.cfg").string() + "' -o '" + job + "'",
       "cannot read the configuration \"" + (dir / "none.cfg").string() + "\": No such file or directory"},
      {"'" + drawing + "' -c '" + (dir / "loop").string() + "' -o '" + job + "'",
       "cannot read the configuration \"" + (dir / "loop").string() + "\": it is a folder"},
      {"'" + drawing + "' -c '" + cfg + "' -d '" + too_long + "' -o '" + job + "'",
       "the printer-driver folder \"" + too_long + "\" cannot be examined: File name too long"},
      {"'" + drawing + "' -c '" + cfg + "' -d '" + drivers + "' -o '" + job + "'",
       "the printer-driver folder \"" + drivers + "\" has no media-information file \"" + drivers +
           "/3/QDWZ54AM.VRN\""},
      {"'" + drawing + "' -c '" + cfg + "' -o '" + self + "'",
       "cannot write the job \"" + self + "\": Too many levels of symbolic links"},
      {"'" + drawing + "' -c '" + cfg + "' -o '" + too_long + "'",
       "cannot write the job \"" + too_long + "\": File name too long"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run(c.args, 60), 1) << c.args;
    EXPECT_EQ(err, "ztxplot: " + c.line + "\n");
    EXPECT_FALSE(fs::exists(job));
  }
}

// A drawing in a folder the user may not search: as root, permissions do not bite, so the run is
// made as another user when the test may drop to one.
TEST_F(Ztxplot, ADrawingInAFolderTheUserCannotSearchIsNamed) {
  const bool root = ::getuid() == 0;
  // That user must be able to run the build at all: a checkout in a folder only its owner may
  // enter (root's home) keeps it from the program's libraries, and the shell answers 127.
  if (root && std::system("setpriv --reuid=65534 --regid=65534 --clear-groups '" ZTXPLOT
                          "' --help >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "cannot run the build as another user";
  fs::create_directory(dir / "locked");
  std::ofstream(dir / "locked" / "plot.draw") << "dot 1 1\n";
  fs::create_directory(dir / "out");
  fs::create_directory(dir / "tmp");
  if (root) {
    fs::permissions(dir, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    ASSERT_EQ(::chown((dir / "out").c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chown((dir / "tmp").c_str(), 65534, 65534), 0);
  }
  fs::permissions(dir / "locked", fs::perms::owner_all);
  if (!root) fs::permissions(dir / "locked", fs::perms::none);
  const std::string drawing = (dir / "locked" / "plot.draw").string();
  const std::string cmd = "TMPDIR='" + (dir / "tmp").string() + "' " +
                          (root ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "") +
                          "'" ZTXPLOT "' '" + drawing + "' -o '" + (dir / "out" / "x.job").string() +
                          "' 2>'" + (dir / "err").string() + "'";
  const int status = std::system(cmd.c_str());
  fs::permissions(dir / "locked", fs::perms::owner_all);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(read(dir / "err"), "ztxplot: cannot read the drawing \"" + drawing + "\": Permission denied\n");
  EXPECT_TRUE(fs::is_empty(dir / "out"));
}

// A job path that is a link: the job goes where the link points, made beside that file and
// renamed onto it, and the link stays a link; a link to standard output (the test's own, never
// the system's) writes into whatever standard output is.
TEST_F(Ztxplot, AJobThroughALinkIsWrittenWhereTheLinkPoints) {
  fs::copy_file(ZTX_SOURCE_DIR "/samples/sample.cfg", dir / "plot.cfg");
  const std::string drawing = write("plot.draw", "polyline 100 100 2000 2000\n");
  fs::create_directory(dir / "elsewhere");
  std::ofstream(dir / "elsewhere" / "old.job") << "an old job";
  fs::create_symlink(dir / "elsewhere" / "old.job", dir / "file.job");
  fs::create_symlink("elsewhere/new.job", dir / "dangling.job");
  fs::create_symlink("dangling.job", dir / "chain.job");
  const struct {
    const char *link, *target;
  } cases[] = {{"file.job", "elsewhere/old.job"}, {"chain.job", "elsewhere/new.job"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    ASSERT_EQ(run("'" + drawing + "' -o '" + (dir / c.link).string() + "'"), 0) << err;
    EXPECT_TRUE(fs::is_symlink(dir / c.link));
    EXPECT_EQ(read(dir / c.target), read(temp() / "JTRA.dat"));
  }
  EXPECT_TRUE(fs::is_symlink(dir / "dangling.job"));
  std::vector<std::string> elsewhere;
  for (const auto& e : fs::directory_iterator(dir / "elsewhere"))
    elsewhere.push_back(e.path().filename().string());
  std::sort(elsewhere.begin(), elsewhere.end());
  EXPECT_EQ(elsewhere, (std::vector<std::string>{"new.job", "old.job"}));

  fs::create_symlink("/proc/self/fd/1", dir / "stdout");
  const std::string head = "TMPDIR='" + dir.string() + "' '" ZTXPLOT "' '" + drawing + "' -o '" +
                           (dir / "stdout").string() + "' 2>'" + (dir / "err").string() + "'";
  for (const char* into : {" >'", " | cat >'"}) {
    SCOPED_TRACE(into);
    fs::remove(dir / "out.job");
    ASSERT_EQ(std::system((head + into + (dir / "out.job").string() + "'").c_str()), 0);
    EXPECT_EQ(read(dir / "err"), "");
    EXPECT_TRUE(fs::is_symlink(dir / "stdout"));
    EXPECT_EQ(read(dir / "out.job"), read(temp() / "JTRA.dat"));
  }
}

// A job path that is one of the run's own inputs (a slip of tab completion) is refused before
// anything is written, naming both; every input stays as it was.
TEST_F(Ztxplot, AJobThatIsOneOfTheRunsInputsIsRefused) {
  fs::copy_file(ZTX_SOURCE_DIR "/samples/sample.cfg", dir / "plot.cfg");
  fs::copy_file(ZTX_SOURCE_DIR "/samples/sample.cfg", dir / "other.cfg");
  fs::copy_file(ZTX_SOURCE_DIR "/samples/sample_image.ppm", dir / "image.ppm");
  const std::string drawing = write("plot.draw", "dot 1 1\nimage 10 10 image.ppm\n");
  fs::create_hard_link(dir / "plot.draw", dir / "hard.draw");
  fs::create_symlink("plot.draw", dir / "soft.job");
  const std::string cfg = (dir / "plot.cfg").string(), other = (dir / "other.cfg").string();
  const struct {
    std::string options, job, line;
  } cases[] = {
      {"", drawing, "is the drawing \"" + drawing + "\""},
      {"", (dir / "hard.draw").string(), "is the drawing \"" + drawing + "\""},
      {"", (dir / "soft.job").string(), "is the drawing \"" + drawing + "\""},
      {"", cfg, "is the configuration \"" + cfg + "\""},
      {"-c '" + other + "' ", other, "is the configuration \"" + other + "\""},
      {"", (dir / "image.ppm").string(), "is the image \"" + (dir / "image.ppm").string() + "\""},
  };
  const std::vector<std::string> kept = files();
  std::vector<std::string> contents;
  for (const std::string& name : kept) contents.push_back(read(dir / name));
  std::vector<std::string> names = kept;
  names.push_back(runs());  // the runs' temporary folder, which the first run makes
  std::sort(names.begin(), names.end());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.job);
    EXPECT_EQ(run("'" + drawing + "' " + c.options + "-o '" + c.job + "'"), 1);
    EXPECT_EQ(err, "ztxplot: the job \"" + c.job + "\" " + c.line + "; not overwritten\n");
    EXPECT_EQ(files(), names);
    for (std::size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(read(dir / kept[i]), contents[i]) << kept[i];
    EXPECT_TRUE(fs::is_symlink(dir / "soft.job"));
  }
}

// A drawing that is no file of a folder its path tells (a pipe, or standard input redirected from
// a file, named as /dev/stdin, /dev/fd/N, /proc/self/fd/N or a link to one) finds its images from
// the current folder, and no configuration is looked for beside its name.
TEST_F(Ztxplot, ADrawingReadThroughADescriptorFindsItsImagesInTheCurrentFolder) {
  fs::copy_file(ZTX_SOURCE_DIR "/samples/sample.cfg", dir / "plot.cfg");
  fs::copy_file(ZTX_SOURCE_DIR "/samples/sample_image.ppm", dir / "image.ppm");
  const std::string text = "document plan\ndot 1 1\nimage 10 10 image.ppm\n";
  const std::string drawing = write("plot.draw", text);
  // The picture is the file's, which finds its image beside it.
  ASSERT_EQ(run("'" + drawing + "' -o '" + (dir / "file.job").string() + "'"), 0) << err;
  const std::string expected = spool();
  // Elsewhere, the drawing's folder has no image, and a configuration beside a link's name no
  // device could use.
  fs::create_directory(dir / "sub");
  std::ofstream(dir / "sub" / "plot.draw") << text;
  fs::create_symlink("/dev/stdin", dir / "sub" / "in.draw");
  std::ofstream(dir / "sub" / "in.cfg") << "media.size = ISO_A7\n";
  const struct {
    const char* name;
    int fd;  // the descriptor the name leads to
  } cases[] = {
      {"/dev/stdin", 0}, {"/dev/fd/0", 0}, {"/dev/fd/3", 3}, {"/proc/self/fd/0", 0}, {"sub/in.draw", 0},
  };
  for (const auto& c : cases) {
    for (const bool piped : {false, true}) {
      const std::string fd = c.fd ? std::to_string(c.fd) : "";
      const std::string command = std::string(piped ? "cat sub/plot.draw | " : "") + "'" ZTXPLOT "' " +
                                  c.name + " -c plot.cfg -o x.job " +
                                  (piped ? (c.fd ? fd + "<&0" : "") : fd + "< sub/plot.draw");
      SCOPED_TRACE(command);
      fs::remove(temp() / "Tamo.dat");
      const std::string cmd =
          "cd '" + dir.string() + "' && export TMPDIR='" + dir.string() + "' && " + command + " 2>err";
      EXPECT_EQ(std::system(cmd.c_str()), 0) << read(dir / "err");
      EXPECT_EQ(read(dir / "err"), "");
      EXPECT_TRUE(spool() == expected);  // not shown: megabytes of printer data
    }
  }
  // With no configuration named, the built-in one, said without a name beside the descriptor's.
  for (const char* name : {"/dev/stdin", "sub/in.draw"}) {
    SCOPED_TRACE(name);
    const std::string cmd = "cd '" + dir.string() + "' && TMPDIR='" + dir.string() + "' '" ZTXPLOT "' " +
                            name + " -o x.job < sub/plot.draw 2>err";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << read(dir / "err");
    EXPECT_EQ(
        read(dir / "err"),
        "ztxplot: no configuration given: playing on the built-in one (ISO A1 roll paper, 600 dpi colour)\n");
  }
}

// A temporary folder that fills up: the driver's own line on the file it could not write becomes
// the run's one line, with the reason. A small file system is mounted for it when the test may.
TEST_F(Ztxplot, AFullTemporaryFolderIsTheRunsOneLineWithTheReason) {
  const fs::path small = dir / "small";
  fs::create_directory(small);
  const std::string mount =
      "mount -t tmpfs -o size=256k,mode=0700 tmpfs '" + small.string() + "' 2>/dev/null";
  if (::getuid() != 0 || std::system(mount.c_str()) != 0) GTEST_SKIP() << "cannot mount a small file system";
  const int status =
      run("'" ZTX_SOURCE_DIR "/samples/sample.draw' -o '" + (dir / "x.job").string() + "'", 60, small);
  const std::string unmount = "umount '" + small.string() + "'";
  EXPECT_EQ(std::system(unmount.c_str()), 0);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_EQ(err.rfind("ztxplot: the driver cannot ", 0), 0u) << err;
  const std::string reason = ": No space left on device\n";
  EXPECT_TRUE(err.size() > reason.size() &&
              err.compare(err.size() - reason.size(), reason.size(), reason) == 0)
      << err;
  EXPECT_FALSE(fs::exists(dir / "x.job"));
}

// ---- a run as a command-line tool: signals, terminals, temporary folders, messages ----------

// A build with the address sanitizer: it reserves terabytes of address space and makes no cores.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// Every signal whose default action ends a process and that a program may catch.
constexpr int kEndingSignals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGPIPE, SIGALRM,   SIGTERM,
                                  SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF};

// The status a wait answers, as words for a failed expectation.
std::string said(int status) {
  if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
  return "status " + std::to_string(status);
}

// Waits for `pid` (a minute at most, then kills it); answers its wait status.
int wait_for(pid_t pid) {
  int status = 0;
  for (int i = 0; i < 6000; ++i) {
    if (::waitpid(pid, &status, WNOHANG) == pid) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  return status;
}

// Waits up to a minute for `ready`.
bool wait_until(const std::function<bool()>& ready) {
  for (int i = 0; i < 60000; ++i) {
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// ztxplot's command line and environment, made before a fork so the child only execs.
struct Exec {
  Exec(const std::vector<std::string>& args, const fs::path& tmpdir) {
    words.push_back(ZTXPLOT);
    words.insert(words.end(), args.begin(), args.end());
    env.push_back("TMPDIR=" + tmpdir.string());
    for (char** e = environ; *e; ++e)
      if (std::strncmp(*e, "TMPDIR=", 7) != 0) env.push_back(*e);
    for (std::string& w : words) argv.push_back(w.data());
    for (std::string& e : env) envp.push_back(e.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
  }
  // In the child: the ending signals as a caller leaves them (`ignored` ignored, the rest at
  // their defaults, none blocked), no core unless `prepare` (run last) asks for one, then the
  // program.
  [[noreturn]] void exec(const std::vector<int>& ignored, const std::function<void()>& prepare = {}) {
    for (int s : kEndingSignals) ::signal(s, SIG_DFL);
    for (int s : ignored) ::signal(s, SIG_IGN);
    rlimit core{};
    ::getrlimit(RLIMIT_CORE, &core);
    core.rlim_cur = 0;
    ::setrlimit(RLIMIT_CORE, &core);
    if (prepare) prepare();
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  std::vector<std::string> words, env;
  std::vector<char*> argv, envp;
};

// Starts ztxplot with its standard error into the file `err`.
pid_t start(const std::vector<std::string>& args, const fs::path& tmpdir, const fs::path& err,
            const std::vector<int>& ignored = {}, const std::function<void()>& prepare = {}) {
  Exec exec(args, tmpdir);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, STDERR_FILENO);
    exec.exec(ignored, prepare);
  }
  return pid;
}

// Runs ztxplot on a terminal of its own; answers what the terminal received and sets `status`.
// `watch` sees the text so far as it comes, with the child's id;
// `started` is given the child's id before anything is read.
std::string run_on_terminal(const std::vector<std::string>& args, const fs::path& tmpdir, int& status,
                            const std::function<void(pid_t, const std::string&)>& watch = {},
                            const std::function<void(pid_t)>& started = {}) {
  Exec exec(args, tmpdir);
  int master = -1;
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) exec.exec({});
  if (started) started(pid);
  std::string text;
  for (;;) {
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, 60000) <= 0) break;
    char buffer[4096];
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n <= 0) break;  // EIO once the child has gone
    text.append(buffer, static_cast<std::size_t>(n));
    if (watch) watch(pid, text);
  }
  ::close(master);
  status = wait_for(pid);
  return text;
}

// What a terminal shows after `text`: a carriage return goes back to the line's start and what
// follows writes over it. Blanks at line ends, and blank lines at the end, are dropped.
std::vector<std::string> screen(const std::string& text) {
  std::vector<std::string> lines(1);
  std::size_t column = 0;
  for (char c : text) {
    if (c == '\r') {
      column = 0;
    } else if (c == '\n') {
      lines.emplace_back();
      column = 0;
    } else {
      std::string& line = lines.back();
      if (line.size() <= column) line.resize(column + 1, ' ');
      line[column++] = c;
    }
  }
  for (std::string& line : lines) line.erase(line.find_last_not_of(' ') + 1);
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

class ZtxplotRun : public Ztxplot {
 protected:
  // A drawing whose picture plays for a second or more: 36 photograph-sized images.
  std::string long_drawing() {
    const int w = 1500, h = 1000;
    std::string image = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    image.reserve(image.size() + 3 * w * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        image.push_back(static_cast<char>(x * 7));
        image.push_back(static_cast<char>(y * 5));
        image.push_back(static_cast<char>(x ^ y));
      }
    std::ofstream(dir / "photo.ppm", std::ios::binary) << image;
    std::string text;
    for (int i = 0; i < 36; ++i)
      text +=
          "image " + std::to_string(i % 4 * 3200) + " " + std::to_string(i / 4 % 6 * 3000) + " photo.ppm\n";
    return write("long.draw", text);
  }
  std::string config() const { return ZTX_SOURCE_DIR "/samples/sample.cfg"; }
  std::vector<std::string> in(const fs::path& folder) const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    return names;
  }
};

// A long drawing's run, stopped while it plays: held there while a test does what a user or
// another program could do meanwhile.
class ZtxplotHeld : public ZtxplotRun {
 protected:
  // The spool's size once a picture has begun: its job header and colour tables, one dot, its end.
  std::uintmax_t begun() {
    const std::string one = write("one.draw", "dot 1 1\n");
    EXPECT_EQ(run("'" + one + "' -c '" + config() + "' -o '" + (dir / "one.job").string() + "'"), 0) << err;
    fs::remove(dir / "one.job");
    return fs::file_size(temp() / "Tamo.dat");
  }
  // Stops `pid` once its spool holds the first images of long_drawing() (which has 36): the picture
  // is then playing, well short of its end.
  void stop_while_playing(pid_t pid, std::uintmax_t begun) {
    ASSERT_TRUE(wait_until([&] {
      std::error_code ec;
      const std::uintmax_t size = fs::file_size(temp() / "Tamo.dat", ec);
      return !ec && size > begun + (2u << 20);
    }));
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, WUNTRACED), pid);
    ASSERT_TRUE(WIFSTOPPED(status)) << said(status);
  }
};

// kill and timeout, a closed terminal, Ctrl-C and Ctrl-\, the timers and limits end a playing
// run alike: one line, nothing left beside the job's path, and 128 + the signal, as a shell
// reports a program killed by it; a quit ends it by the quit itself, with a core where the user
// enabled one. Each run is held while it plays, its hidden partial job made.
TEST_F(ZtxplotHeld, ASignalEndsAPlayingRunInOneLineAndLeavesNoJob) {
  const std::uintmax_t size = begun();
  const std::string drawing = long_drawing();
  fs::create_directory(dir / "out");
  fs::create_directory(dir / "cores");
  std::ifstream pattern_file("/proc/sys/kernel/core_pattern");
  std::string pattern;
  std::getline(pattern_file, pattern);
  // A core the system writes beside the program, and so one the test can ask for.
  rlimit core{};
  ::getrlimit(RLIMIT_CORE, &core);
  const bool plain_core = !kAddressSanitizer && core.rlim_max == RLIM_INFINITY && !pattern.empty() &&
                          pattern[0] != '|' && pattern.find('/') == std::string::npos;
  const struct {
    int signal;
    const char* line;
  } cases[] = {
      {SIGTERM, "ztxplot: terminated (SIGTERM); no job written\n"},
      {SIGHUP, "ztxplot: hung up (SIGHUP); no job written\n"},
      {SIGINT, "ztxplot: cancelled; no job written\n"},
      {SIGQUIT, "ztxplot: quit (SIGQUIT); no job written\n"},
      {SIGPIPE, "ztxplot: the pipe's reader went away (SIGPIPE); no job written\n"},
      {SIGALRM, "ztxplot: alarm clock (SIGALRM); no job written\n"},
      {SIGUSR1, "ztxplot: ended by SIGUSR1; no job written\n"},
      {SIGUSR2, "ztxplot: ended by SIGUSR2; no job written\n"},
      {SIGXCPU, "ztxplot: CPU time limit exceeded (SIGXCPU); no job written\n"},
      {SIGXFSZ, "ztxplot: file-size limit reached: File too large (SIGXFSZ); no job written\n"},
      {SIGVTALRM, "ztxplot: virtual timer expired (SIGVTALRM); no job written\n"},
      {SIGPROF, "ztxplot: profiling timer expired (SIGPROF); no job written\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    fs::remove(temp() / "Tamo.dat");
    const bool quit = c.signal == SIGQUIT;
    const std::string cores = (dir / "cores").string();
    const pid_t pid =
        start({drawing, "-c", config(), "-o", (dir / "out" / "x.job").string()}, dir, dir / "err", {}, [&] {
          if (!quit) return;
          rlimit core{};
          ::getrlimit(RLIMIT_CORE, &core);
          core.rlim_cur = core.rlim_max;
          ::setrlimit(RLIMIT_CORE, &core);
          (void)!::chdir(cores.c_str());
        });
    stop_while_playing(pid, size);
    EXPECT_EQ(in(dir / "out").size(), 1u);  // the hidden partial job
    ::kill(pid, c.signal);
    ::kill(pid, SIGCONT);
    const int status = wait_for(pid);
    if (quit) {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGQUIT) << said(status);
      if (plain_core) {
        EXPECT_TRUE(WIFSIGNALED(status) && WCOREDUMP(status)) << said(status);
      }
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + c.signal) << said(status);
    }
    EXPECT_EQ(read(dir / "err"), c.line);
    EXPECT_EQ(in(dir / "out"), std::vector<std::string>{});
  }
}

// A run whose job goes to a named pipe that nobody has opened yet waits in the open, before any
// picture: the first Ctrl-C ends it.
TEST_F(ZtxplotRun, AFirstInterruptEndsARunWaitingForItsPipesReader) {
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  const pid_t pid =
      start({ZTX_SOURCE_DIR "/samples/sample.draw", "-o", (dir / "pipe").string()}, dir, dir / "err");
  const fs::path wchan = "/proc/" + std::to_string(pid) + "/wchan";
  // Until the run waits in the open, where the kernel tells it; else it is given a few seconds.
  for (int i = 0; i < 5000 && read(wchan) != "wait_for_partner"; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ::kill(pid, SIGINT);
  const int status = wait_for(pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 130) << said(status);
  EXPECT_EQ(read(dir / "err"), "ztxplot: cancelled; no job written\n");
}

// A file-size limit the spool outgrows ends the run by its signal; where the caller ignores the
// signal, the spool's write fails and the run names the file and the reason. Either way one
// line, and no job. The limit (1 MiB) takes the colour tables, not the long drawing's spool.
TEST_F(ZtxplotRun, AFileSizeLimitEndsTheRunNamingTheReason) {
  const std::string drawing = long_drawing();
  fs::create_directory(dir / "out");
  const struct {
    bool ignored;
    int exit;
    std::string line;
  } cases[] = {
      {false, 128 + SIGXFSZ, "ztxplot: file-size limit reached: File too large (SIGXFSZ); no job written\n"},
      {true, 1,
       "ztxplot: the driver cannot write its file \"" + (temp() / "Tamo.dat").string() +
           "\": File too large\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const pid_t pid = start({drawing, "-c", config(), "-o", (dir / "out" / "x.job").string()}, dir,
                            dir / "err", c.ignored ? std::vector<int>{SIGXFSZ} : std::vector<int>{}, [] {
                              const rlimit mib{1 << 20, 1 << 20};
                              ::setrlimit(RLIMIT_FSIZE, &mib);
                            });
    const int status = wait_for(pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.exit) << said(status);
    EXPECT_EQ(read(dir / "err"), c.line);
    EXPECT_EQ(in(dir / "out"), std::vector<std::string>{});
  }
}

// An exception that escapes the run is one line and exit 1, never an abort with a core: here the
// memory for a drawing's line of twelve million points, beyond a limit on the address space
// set once the run has started and waits for its drawing (a named pipe).
TEST_F(ZtxplotRun, AnExceptionEscapingTheRunIsOneLineAndExitOne) {
  if (kAddressSanitizer)
    GTEST_SKIP() << "the address sanitizer reserves more address space than any limit allows";
  ASSERT_EQ(::mkfifo((dir / "draw").c_str(), 0600), 0);
  const pid_t pid =
      start({(dir / "draw").string(), "-c", config(), "-o", (dir / "x.job").string()}, dir, dir / "err");
  const int writer = ::open((dir / "draw").c_str(), O_WRONLY);  // once the run, loaded, reads it
  ASSERT_GE(writer, 0);
  std::istringstream status_file(read("/proc/" + std::to_string(pid) + "/status"));
  rlim_t size_kib = 0;
  for (std::string line; std::getline(status_file, line);)
    if (line.rfind("VmSize:", 0) == 0) size_kib = std::stoull(line.substr(7));
  ASSERT_GT(size_kib, 0u);
  const rlimit limit{(size_kib + (128u << 10)) << 10, (size_kib + (128u << 10)) << 10};
  ASSERT_EQ(::prlimit(pid, RLIMIT_AS, &limit, nullptr), 0);
  // 48 MB of text, whose numbers take twice that and more while they are gathered.
  std::string points;
  for (int i = 0; i < 250000; ++i) points += " 1 1";
  bool written = ::write(writer, "polyline", 8) == 8;
  for (int i = 0; written && i < 48; ++i)
    written = ::write(writer, points.data(), points.size()) == static_cast<ssize_t>(points.size());
  written = written && ::write(writer, "\n", 1) == 1;
  ::close(writer);
  EXPECT_TRUE(written);
  const int status = wait_for(pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << said(status);
  EXPECT_EQ(read(dir / "err"), "ztxplot: stopped: out of memory\n");
  EXPECT_FALSE(fs::exists(dir / "x.job"));
}

// A job written to a pipe nobody reads holds the run inside its picture, writing.
class ZtxplotOnAPipe : public ZtxplotRun {
 protected:
  void SetUp() override {
    ZtxplotRun::SetUp();
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    reader = ::open((dir / "pipe").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    capacity = ::fcntl(reader, F_SETPIPE_SZ, 4096);
    ASSERT_GT(capacity, 0);
  }
  void TearDown() override {
    if (reader >= 0) ::close(reader);
    ZtxplotRun::TearDown();
  }
  // Starts the sample's run into the pipe and waits until the pipe is full.
  pid_t start_held(const std::vector<int>& ignored = {}) {
    const pid_t pid = start({ZTX_SOURCE_DIR "/samples/sample.draw", "-o", (dir / "pipe").string()}, dir,
                            dir / "err", ignored);
    EXPECT_TRUE(wait_until([&] {
      int queued = 0;
      return ::ioctl(reader, FIONREAD, &queued) == 0 && queued >= capacity;
    }));
    return pid;
  }
  int reader = -1, capacity = 0;
};

// The first Ctrl-C asks the driver to cancel; one that comes while it has not yet ended the run
// ends it at once, in the same one line.
TEST_F(ZtxplotOnAPipe, ASecondSignalEndsTheRunAtOnce) {
  const struct {
    int second;
    const char* line;
  } cases[] = {
      {SIGINT, "ztxplot: cancelled; no job written\n"},
      {SIGTERM, "ztxplot: terminated (SIGTERM); no job written\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const pid_t pid = start_held();
    ::kill(pid, SIGINT);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, WNOHANG), 0) << "the run did not wait on its pipe: " << said(status);
    ::kill(pid, c.second);
    status = wait_for(pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + c.second) << said(status);
    EXPECT_EQ(read(dir / "err"), c.line);
    char drain[4096];
    while (::read(reader, drain, sizeof drain) > 0) {
    }
  }
}

// A script's background run ignores Ctrl-C and a closed terminal; so does the program.
TEST_F(ZtxplotOnAPipe, ASignalTheCallerIgnoresStaysIgnored) {
  const pid_t pid = start_held({SIGINT, SIGHUP});
  ::kill(pid, SIGINT);
  ::kill(pid, SIGHUP);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  std::string job;
  for (;;) {
    char buffer[4096];
    const ssize_t n = ::read(reader, buffer, sizeof buffer);
    if (n > 0) {
      job.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0) {
      break;
    } else {
      ASSERT_EQ(errno, EAGAIN);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  const int status = wait_for(pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << said(status) << ": " << read(dir / "err");
  EXPECT_EQ(job, read(temp() / "JTRA.dat"));
  EXPECT_EQ(read(dir / "err"), "");
}

// A pipe whose reader goes away part-way fails the run in one line: by the signal, or where the
// caller ignores it, by the failed write.
TEST_F(ZtxplotOnAPipe, AReaderThatGoesAwayFailsTheRunInOneLine) {
  const struct {
    bool ignored;
    int exit;
    std::string line;
  } cases[] = {
      {false, 128 + SIGPIPE, "ztxplot: the pipe's reader went away (SIGPIPE); no job written\n"},
      {true, 1, "ztxplot: writing the job \"" + (dir / "pipe").string() + "\" failed: Broken pipe\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    if (reader < 0) {
      reader = ::open((dir / "pipe").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      ASSERT_GE(reader, 0);
      ASSERT_GT(::fcntl(reader, F_SETPIPE_SZ, capacity), 0);
    }
    const pid_t pid = start_held(c.ignored ? std::vector<int>{SIGPIPE} : std::vector<int>{});
    ::close(reader);
    reader = -1;
    const int status = wait_for(pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.exit) << said(status);
    EXPECT_EQ(read(dir / "err"), c.line);
  }
}

// Ctrl-C while a drawing is still being read and checked (here it comes down a pipe) ends the run
// in the same one line, before any job.
TEST_F(ZtxplotRun, ASignalWhileTheDrawingIsReadEndsTheRunInOneLine) {
  ASSERT_EQ(::mkfifo((dir / "draw").c_str(), 0600), 0);
  const pid_t pid =
      start({(dir / "draw").string(), "-c", config(), "-o", (dir / "x.job").string()}, dir, dir / "err");
  const int writer = ::open((dir / "draw").c_str(), O_WRONLY);  // waits for the run to open it
  ASSERT_GE(writer, 0);
  ASSERT_EQ(::write(writer, "dot 1 1\n", 8), 8);
  ::kill(pid, SIGINT);
  const int status = wait_for(pid);
  ::close(writer);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 130) << said(status);
  EXPECT_EQ(read(dir / "err"), "ztxplot: cancelled; no job written\n");
  EXPECT_FALSE(fs::exists(dir / "x.job"));
}

TEST_F(Ztxplot, AUsageErrorNamesTheArgument) {
  const struct {
    const char* args;
    const char* line;
  } cases[] = {
      {"--verbose d.draw -o x.job", "unknown option \"--verbose\""},
      {"d.draw e.draw -o x.job", "a second drawing \"e.draw\": a run plays one drawing"},
      {"d.draw -o", "\"-o\" needs a value"},
      // Each option is given once, as the drawing is.
      {"d.draw -o x.job -o y.job", "a second job \"y.job\" (-o): a run writes one job"},
      {"d.draw --output x.job -o x.job", "a second job \"x.job\" (-o): a run writes one job"},
      {"d.draw -c a.cfg --config b.cfg -o x.job",
       "a second configuration \"b.cfg\" (--config): a run reads one"},
      {"d.draw -d a -d b -o x.job", "a second printer-driver folder \"b\" (-d): a run uses one"},
      {"d.draw -l a.so -o x.job -l b.so", "a second driver library \"b.so\" (-l): a run loads one"},
      {"d.draw -c '' -o x.job", "\"-c\" needs a value"},
      {"d.draw", "no job given (-o JOB)"},
      {"-o x.job", "no drawing given"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run(c.args), 2) << c.args;
    EXPECT_EQ(err.rfind("ztxplot: " + std::string(c.line) + "\nusage: ztxplot [options] DRAWING -o JOB\n", 0),
              0u)
        << err;
  }
}

// What a run could not know was wrong ends it with a warning line, and the exit status it would
// have had: a custom item the driver never asked for (a misspelt name, which the driver takes as
// an item not given), and a page the drawing left blank.
TEST_F(Ztxplot, WhatTheRunMayHaveMissedIsWarnedOfAtItsEnd) {
  const std::string sample = read(ZTX_SOURCE_DIR "/samples/sample.cfg");
  auto with = [&](const std::string& from, const std::string& to) {
    std::string text = sample;
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
  };
  const std::string cfg = (dir / "plot.cfg").string();
  const std::string refused =
      "ztxplot: Illegal print setting: Media Type is not specified. Open Custom Properties and specify the "
      "Media type.\n";
  const struct {
    const char* what;
    std::string config, drawing;
    int status;
    std::string err;
  } cases[] = {
      {"all on the page", sample, "polyline 100 100 2000 2000\n", 0, ""},
      {"a misspelt key the driver needed", with("VornID", "VornId"), "polyline 100 100 2000 2000\n", 1,
       refused + "ztxplot: " + cfg +
           ":25: warning: the driver never asked for \"custom.long.VornId\": is the name "
           "misspelt?\n"},
      {"misspelt keys with defaults", with("Fill_Mode", "Fill_mode") + "capability.long.Optional_Cmds = 1\n",
       "polyline 100 100 2000 2000\n", 0,
       "ztxplot: " + cfg +
           ": warning: the driver never asked for \"custom.long.Fill_mode\" (line 22), "
           "\"capability.long.Optional_Cmds\" (line 29): are the names misspelt?\n"},
      // The sample's page: 13795 x 19630 dots from (0, 0).
      {"all outside the page", sample, "color 1 2 3\npolyline 20000 100 30000 100\ndot -1 5\n", 0,
       "ztxplot: warning: nothing of the drawing lies on the page: its 2 drawing calls all fall outside it "
       "(x 0 "
       "to 13794, y 0 to 19629, in device dots)\n"},
      {"one call outside the page", sample, "dot 5 19630\n", 0,
       "ztxplot: warning: nothing of the drawing lies on the page: its one drawing call falls outside it (x "
       "0 "
       "to 13794, y 0 to 19629, in device dots)\n"},
      {"one call of two on the page", sample, "dot 5 19630\ndot 13794 19629\n", 0, ""},
      {"no drawing call", sample, "# nothing yet\ncolor 1 2 3\n", 0,
       "ztxplot: warning: the drawing has no drawing call: the page is blank\n"},
      {"an empty file", sample, "", 0,
       "ztxplot: warning: the drawing has no drawing call: the page is blank\n"},
  };
  const std::string job = (dir / "x.job").string();
  for (const auto& c : cases) {
    write("plot.cfg", c.config);
    fs::remove(job);
    EXPECT_EQ(run("'" + write("plot.draw", c.drawing) + "' -o '" + job + "'"), c.status) << c.what;
    EXPECT_EQ(err, c.err) << c.what;
    EXPECT_EQ(fs::exists(job), c.status == 0) << c.what;
  }
}

// With no configuration beside the drawing and none named, the run plays on the sample's, built
// in, and says so: the spool is the one the sample configuration gives.
TEST_F(Ztxplot, ADrawingWithoutAConfigurationPlaysOnTheBuiltInOne) {
  const std::string drawing =
      write("plot.draw", "color 200 20 20\npolyline 100 100 5000 3000 9000 100\ndot 40 40\n");
  const std::string job = "'" + (dir / "x.job").string() + "'";
  ASSERT_EQ(run("'" + drawing + "' -c '" ZTX_SOURCE_DIR "/samples/sample.cfg' -o " + job), 0) << err;
  EXPECT_EQ(err, "");
  const std::string expected = spool();
  ASSERT_FALSE(expected.empty());
  fs::remove(temp() / "Tamo.dat");
  ASSERT_EQ(run("'" + drawing + "' -o " + job), 0) << err;
  EXPECT_EQ(err, "ztxplot: no configuration given and no \"" + (dir / "plot.cfg").string() +
                     "\": playing on the built-in one (ISO A1 roll paper, 600 dpi colour)\n");
  EXPECT_EQ(spool(), expected);
  EXPECT_TRUE(fs::exists(dir / "x.job"));
  // A configuration beside the drawing is taken without a word.
  fs::copy_file(ZTX_SOURCE_DIR "/samples/sample.cfg", dir / "plot.cfg");
  ASSERT_EQ(run("'" + drawing + "' -o " + job), 0) << err;
  EXPECT_EQ(err, "");
}

// A setting the driver's check refuses is the run's one failure: one line of the program's with
// the driver's text, and nothing after it that blames the drawing or the missing job.
TEST_F(Ztxplot, ASettingTheDriverRefusesIsTheOneLineOfTheRun) {
  const std::string sample = read(ZTX_SOURCE_DIR "/samples/sample.cfg");
  const struct {
    const char *line, *replacement, *text;
  } cases[] = {
      {"custom.long.VornID = 1", "custom.long.VornID = 999",
       "Illegal print setting: "
       "Media Type is not specified. Open Custom Properties and specify the Media type."},
      {"custom.long.VornPrintMethod = 2", "custom.long.VornPrintMethod = 4",
       "Illegal print setting: "
       "Printing cannot be performed on the specified paper with the current selections for resolution and "
       "the number of colors. Change the resolution or the number of colors."},
  };
  fs::copy_file(ZTX_SOURCE_DIR "/samples/sample_image.ppm", dir / "image.ppm");
  const std::string drawings[] = {"polyline 100 100 2000 2000\n",
                                  "dot 5 5\nimage 100 100 image.ppm\ndot 9 9\n"};
  for (const auto& c : cases)
    for (const std::string& drawing : drawings) {
      SCOPED_TRACE(std::string(c.replacement) + " / " + drawing);
      std::string text = sample;
      const std::size_t at = text.find(std::string(c.line) + "\n");
      ASSERT_NE(at, std::string::npos);
      text.replace(at, std::strlen(c.line), c.replacement);
      write("plot.cfg", text);
      EXPECT_EQ(run("'" + write("plot.draw", drawing) + "' -o '" + (dir / "x.job").string() + "'"), 1);
      EXPECT_EQ(err, "ztxplot: " + std::string(c.text) + "\n");
      EXPECT_EQ(files(), (std::vector<std::string>{"image.ppm", "plot.cfg", "plot.draw",
                                                   "ztxplot-" + std::to_string(getuid())}));
    }
}

// A temporary folder in which another user may rename the run's folders is refused before
// anything is made in it; a sticky one of the user's own serves.
TEST_F(Ztxplot, ATemporaryFolderOthersCanWriteInWithoutStickyIsRefused) {
  const std::string drawing = "'" ZTX_SOURCE_DIR "/samples/sample.draw'";
  const fs::path job = dir / "x.job";
  fs::create_directory(dir / "open");
  fs::permissions(dir / "open", fs::perms::all);
  const std::string refused = "ztxplot: the temporary folder \"" + (dir / "open").string() +
                              "\" can be written by other users and is not sticky\n";
  EXPECT_EQ(run(drawing + " -o '" + job.string() + "'", 600, dir / "open"), 1);
  EXPECT_EQ(err, refused);
  EXPECT_TRUE(fs::is_empty(dir / "open"));
  EXPECT_FALSE(fs::exists(job));
  // Said before the drawing is read: a bad line of it is not reached.
  EXPECT_EQ(run("'" + write("bad.draw", "polyline 1\n") + "' -o '" + job.string() + "'", 600, dir / "open"),
            1);
  EXPECT_EQ(err, refused);

  fs::permissions(dir / "open", fs::perms::all | fs::perms::sticky_bit);
  EXPECT_EQ(run(drawing + " -o '" + job.string() + "'", 600, dir / "open"), 0) << err;
  EXPECT_TRUE(fs::exists(job));
}

TEST_F(Ztxplot, ATemporaryFolderOfAnotherUserIsRefused) {
  const std::string drawing = "'" ZTX_SOURCE_DIR "/samples/sample.draw'";
  const fs::path job = dir / "x.job", theirs = dir / "theirs";
  fs::create_directory(theirs);
  if (::chown(theirs.c_str(), 65534, 65534) != 0) GTEST_SKIP() << "cannot give a folder to another user";
  for (const fs::perms mode : {fs::perms::owner_all, fs::perms::all | fs::perms::sticky_bit}) {
    fs::permissions(theirs, mode);
    EXPECT_EQ(run(drawing + " -o '" + job.string() + "'", 600, theirs), 1);
    EXPECT_EQ(err, "ztxplot: the temporary folder \"" + theirs.string() + "\" belongs to another user\n");
    EXPECT_TRUE(fs::is_empty(theirs));
    EXPECT_FALSE(fs::exists(job));
  }
}

// ---- what a run writes and reads, against a file changed under it -------------------------

// The hidden job is written through the descriptor that made it: another user who swaps its name
// for a link to a file of the runner's between the making and the writing redirects nothing.
TEST(PlotterOutput, AJobWrittenThroughItsDescriptorCannotBeSentElsewhereByItsName) {
  ztx_test::TempPattern pattern("ztxplot-io-XXXXXX");
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path dir = pattern;
  std::ofstream(dir / "victim") << "the runner's own";
  std::string hidden = (dir / ".x.job.XXXXXX").string();
  const int fd = ::mkstemp(hidden.data());
  ASSERT_GE(fd, 0);
  {
    HT_File_Plotter_IO io(fd);
    fs::remove(hidden);
    fs::create_symlink(dir / "victim", hidden);
    for (const std::string job : {"a first job, longer", "the job"}) {
      io.open_document(nullptr);
      ASSERT_TRUE(io.ready());
      EXPECT_EQ(io.write(job.data(), static_cast<int>(job.size())), static_cast<int>(job.size()));
      io.close();
      EXPECT_EQ(io.error(), 0);
      // Each document starts the file anew.
      char bytes[64] = {};
      EXPECT_EQ(::pread(fd, bytes, sizeof bytes, 0), static_cast<ssize_t>(job.size()));
      EXPECT_EQ(std::string(bytes), job);
    }
  }
  ::close(fd);
  std::ifstream victim(dir / "victim");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(victim), std::istreambuf_iterator<char>()),
            "the runner's own");
  fs::remove_all(dir);
}

// The progress line is for a terminal: a log gets none of it, and a terminal is left without a
// part-way percentage, whether the picture ends or is cancelled. Each run is held while it plays
// for longer than the half second after which the line shows, however fast the machine.
TEST_F(ZtxplotHeld, TheProgressLineIsOnlyForATerminalAndGoesAway) {
  const std::uintmax_t size = begun();
  const std::string drawing = long_drawing();
  const std::string job = (dir / "x.job").string();
  const std::vector<std::string> args = {drawing, "-c", config(), "-o", job};
  auto hold = [&](pid_t pid) {
    stop_while_playing(pid, size);
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    ::kill(pid, SIGCONT);
  };
  const pid_t logged = start(args, dir, dir / "err");
  hold(logged);
  int status = wait_for(logged);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << said(status);
  EXPECT_EQ(read(dir / "err"), "");

  std::string text = run_on_terminal(args, dir, status, {}, hold);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << said(status) << ": " << text;
  EXPECT_NE(text.find("ztxplot: drawing"), std::string::npos) << text;  // it was shown
  const std::vector<std::string> shown = screen(text);
  EXPECT_TRUE(shown.empty() || shown == std::vector<std::string>{"ztxplot: drawing 100%"}) << text;

  bool sent = false;
  text = run_on_terminal(
      args, dir, status,
      [&](pid_t pid, const std::string& so_far) {
        if (!sent && so_far.find("ztxplot: drawing") != std::string::npos) sent = ::kill(pid, SIGINT) == 0;
      },
      hold);
  ASSERT_TRUE(sent) << text;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 130) << said(status);
  EXPECT_EQ(screen(text), std::vector<std::string>{"ztxplot: cancelled; no job written"}) << text;
}

// A drawing saved again in place while it plays (here its images in another order, the same
// size) fails the run: no job of two drawings, not even with its modification time put back, and
// a pipe (which cannot take back what it was given) gets no byte of it. An image rewritten in
// place, its time put back, fails at its next line.
TEST_F(ZtxplotHeld, ADrawingSavedAgainWhileItPlaysFailsTheRun) {
  const std::uintmax_t size = begun();
  const std::string drawing = long_drawing();
  const std::string text = read(drawing), image = read(dir / "photo.ppm");
  std::string reordered;
  for (std::size_t end = text.size(); end > 0;) {
    const std::size_t start = text.rfind('\n', end - 2);
    const std::size_t from = start == std::string::npos ? 0 : start + 1;
    reordered += text.substr(from, end - from);
    end = from;
  }
  ASSERT_EQ(reordered.size(), text.size());
  ASSERT_NE(reordered, text);
  std::string negative = image;
  for (std::size_t i = negative.size() - 3 * 1500 * 1000; i < negative.size(); ++i)
    negative[i] = static_cast<char>(~negative[i]);
  // Rewrites `path` in place, and puts its times back when asked.
  auto save = [](const fs::path& path, const std::string& bytes, bool put_back) {
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (put_back) ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  };
  const std::string changed =
      "ztxplot: the drawing \"" + drawing + "\" was changed during the run; no job written\n";
  const struct {
    const char* what;
    bool pipe;  // the job goes into a pipe the test reads, else into a file in "out"
    std::function<void()> change;
    std::string line;  // the run's one line; the reason only, for an image
  } cases[] = {
      {"the drawing saved again", false, [&] { save(drawing, reordered, false); }, changed},
      {"the drawing saved again, its time put back", false, [&] { save(drawing, reordered, true); }, changed},
      {"the drawing saved again, the job into a pipe", true, [&] { save(drawing, reordered, false); },
       changed},
      {"the image saved again, its time put back", false, [&] { save(dir / "photo.ppm", negative, true); },
       ": the image \"" + (dir / "photo.ppm").string() + "\" changed since the drawing was checked\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write("long.draw", text);
    std::ofstream(dir / "photo.ppm", std::ios::binary | std::ios::trunc) << image;
    fs::remove(temp() / "Tamo.dat");  // the last case's, whose size would pass for this one's
    fs::remove_all(dir / "out");
    fs::create_directory(dir / "out");
    std::string job = (dir / "out" / "x.job").string();
    int reader = -1;
    if (c.pipe) {
      job = (dir / "pipe.job").string();
      fs::remove(job);
      ASSERT_EQ(::mkfifo(job.c_str(), 0600), 0);
      reader = ::open(job.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      ASSERT_GE(reader, 0);
    }
    // The pipe is read as the run writes, so that a job it was given could not hold the run.
    std::atomic<bool> ended{false};
    std::string received;
    std::thread reading([&] {
      if (reader < 0) return;
      for (bool last = false; !last;) {
        last = ended;
        char buffer[65536];
        for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;)
          received.append(buffer, static_cast<std::size_t>(n));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
    const pid_t pid = start({drawing, "-c", config(), "-o", job}, dir, dir / "err");
    stop_while_playing(pid, size);
    c.change();
    ::kill(pid, SIGCONT);
    const int status = wait_for(pid);
    ended = true;
    reading.join();
    if (reader >= 0) ::close(reader);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << said(status);
    const std::string said_text = read(dir / "err");
    if (c.line[0] == ':') EXPECT_EQ(said_text.rfind("ztxplot: " + drawing + ":", 0), 0u) << said_text;
    EXPECT_TRUE(said_text.size() >= c.line.size() &&
                said_text.compare(said_text.size() - c.line.size(), c.line.size(), c.line) == 0)
        << said_text;
    EXPECT_EQ(std::count(said_text.begin(), said_text.end(), '\n'), 1) << said_text;
    EXPECT_EQ(in(dir / "out"), std::vector<std::string>{});
    EXPECT_EQ(received.size(), 0u);
  }
}

// One saved again after it was checked and before it plays: the run waits for its configuration
// (a named pipe) after the check, and the drawing is saved again meanwhile.
TEST_F(ZtxplotRun, ADrawingSavedAgainBeforeItPlaysFailsTheRun) {
  const std::string drawing = write("plot.draw", "polyline 100 100 2000 2000\ndot 10 10\n");
  const std::string job = (dir / "x.job").string();
  ASSERT_EQ(::mkfifo((dir / "held.cfg").c_str(), 0600), 0);
  const pid_t pid = start({drawing, "-c", (dir / "held.cfg").string(), "-o", job}, dir, dir / "err");
  const int writer = ::open((dir / "held.cfg").c_str(), O_WRONLY);  // once the run reads it
  ASSERT_GE(writer, 0);
  // Past the file-system clock's tick, so the time tells the saves apart as it would a user's.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  std::ofstream(drawing) << "polyline 300 300 4000 4000\ndot 30 30\n";
  const std::string cfg = read(config());
  ASSERT_EQ(::write(writer, cfg.data(), cfg.size()), static_cast<ssize_t>(cfg.size()));
  ::close(writer);
  const int status = wait_for(pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << said(status);
  EXPECT_EQ(read(dir / "err"),
            "ztxplot: the drawing \"" + drawing + "\" was changed during the run; no job written\n");
  EXPECT_EQ(files(),
            (std::vector<std::string>{"held.cfg", "plot.draw", "ztxplot-" + std::to_string(getuid())}));
}

// A second signal while the first winds the picture down ends the run from the handler, which
// takes the hidden partial job away with it.
TEST_F(ZtxplotHeld, ASecondSignalLeavesNoPartialJobBesideARegularFile) {
  const std::uintmax_t size = begun();
  const std::string drawing = long_drawing();
  fs::create_directory(dir / "out");
  const pid_t pid =
      start({drawing, "-c", config(), "-o", (dir / "out" / "x.job").string()}, dir, dir / "err");
  stop_while_playing(pid, size);
  ASSERT_EQ(in(dir / "out").size(), 1u);  // the hidden partial job
  // Both wait while it is stopped; SIGINT comes first and cancels, SIGTERM then ends the run.
  ::kill(pid, SIGINT);
  ::kill(pid, SIGTERM);
  ::kill(pid, SIGCONT);
  const int status = wait_for(pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM) << said(status);
  EXPECT_EQ(read(dir / "err"), "ztxplot: terminated (SIGTERM); no job written\n");
  EXPECT_EQ(in(dir / "out"), std::vector<std::string>{});
}

// Another user who swaps the hidden job for a link to a file of the runner's while the job is
// written gets neither the job into that file nor the link put in the job's place: the rename
// only moves the file the run wrote.
TEST_F(ZtxplotHeld, AHiddenJobSwappedForALinkIsNotRenamedIntoPlace) {
  const std::uintmax_t size = begun();
  const std::string drawing = long_drawing();
  fs::create_directory(dir / "out");
  std::ofstream(dir / "victim") << "the runner's own";
  const pid_t pid =
      start({drawing, "-c", config(), "-o", (dir / "out" / "x.job").string()}, dir, dir / "err");
  stop_while_playing(pid, size);
  const std::vector<std::string> hidden = in(dir / "out");
  ASSERT_EQ(hidden.size(), 1u);
  fs::remove(dir / "out" / hidden[0]);
  fs::create_symlink(dir / "victim", dir / "out" / hidden[0]);
  ::kill(pid, SIGCONT);
  const int status = wait_for(pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << said(status);
  EXPECT_EQ(read(dir / "err"), "ztxplot: cannot write the job \"" + (dir / "out" / "x.job").string() +
                                   "\": its hidden file \"" + (dir / "out" / hidden[0]).string() +
                                   "\" was replaced while the job was written\n");
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "out" / "x.job")));
  EXPECT_EQ(read(dir / "victim"), "the runner's own");
}

// A signal that comes while the run writes its last line, on a cancel, is not a second ending: the
// line says what ended the run and the status agrees. Here the last line waits on a full pipe
// until the second signal has come.
TEST_F(ZtxplotHeld, ASignalWhileTheLastLineIsWrittenAddsNoSecondEnding) {
  const std::uintmax_t size = begun();
  const std::string drawing = long_drawing();
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  ASSERT_GT(::fcntl(fds[1], F_SETPIPE_SZ, 4096), 0);
  ::fcntl(fds[1], F_SETFL, O_NONBLOCK);
  const std::string filler(4096, 'f');
  std::size_t filled = 0;
  for (ssize_t n; (n = ::write(fds[1], filler.data(), filler.size())) > 0;)
    filled += static_cast<std::size_t>(n);
  ::fcntl(fds[1], F_SETFL, 0);
  Exec exec({drawing, "-c", config(), "-o", (dir / "x.job").string()}, dir);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(fds[1], STDERR_FILENO);
    exec.exec({});
  }
  ::close(fds[1]);
  stop_while_playing(pid, size);
  ::kill(pid, SIGINT);
  ::kill(pid, SIGCONT);
  const fs::path wchan = "/proc/" + std::to_string(pid) + "/wchan";
  // The kernel names where the run waits: a pipe's write, whatever its kind of pipe.
  const bool waits = wait_until([&] {
    const std::string at = read(wchan);
    return at.size() >= 10 && at.compare(at.size() - 10, 10, "pipe_write") == 0;
  });
  if (!waits && (read(wchan).empty() || read(wchan) == "0")) {
    ::kill(pid, SIGKILL);
    wait_for(pid);
    ::close(fds[0]);
    GTEST_SKIP() << "the kernel does not tell where a process waits";
  }
  EXPECT_TRUE(waits) << read(wchan);
  ::kill(pid, SIGTERM);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::string said_text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
    said_text.append(buffer, static_cast<std::size_t>(n));
  ::close(fds[0]);
  const int status = wait_for(pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 130) << said(status);
  EXPECT_EQ(said_text.substr(std::min(filled, said_text.size())), "ztxplot: cancelled; no job written\n");
  EXPECT_FALSE(fs::exists(dir / "x.job"));
}

// A run that fails, at any check or in the driver, leaves no earlier job's spool in the folder
// it took: what is found there is always the last run's own.
TEST_F(Ztxplot, AFailedRunLeavesNoEarlierJobsSpool) {
  const std::string drawing = write("plot.draw", "polyline 100 100 2000 2000\n");
  fs::copy_file(ZTX_SOURCE_DIR "/samples/sample.cfg", dir / "plot.cfg");
  std::string text = read(dir / "plot.cfg");
  const std::string line = "custom.long.VornID = 1\n";
  ASSERT_NE(text.find(line), std::string::npos);
  write("driver.cfg", text.replace(text.find(line), line.size(), "custom.long.VornID = 999\n"));
  write("bad.cfg", "media.size = ISO_A7\n");
  write("bad.draw", "polyline 1\n");
  const std::string job = " -o '" + (dir / "y.job").string() + "'";
  const struct {
    const char* at;
    std::string args;
  } cases[] = {
      {"the drawing", "'" + (dir / "bad.draw").string() + "'" + job},
      {"the configuration", "'" + drawing + "' -c '" + (dir / "bad.cfg").string() + "'" + job},
      {"the printer-driver folder", "'" + drawing + "' -d '" + (dir / "none").string() + "'" + job},
      {"the job", "'" + drawing + "' -o '" + (dir / "none" / "y.job").string() + "'"},
      {"the driver", "'" + drawing + "' -c '" + (dir / "driver.cfg").string() + "'" + job},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.at);
    ASSERT_EQ(run("'" + drawing + "' -o '" + (dir / "x.job").string() + "'"), 0) << err;
    ASSERT_TRUE(fs::exists(temp() / "Tamo.dat"));
    EXPECT_EQ(run(c.args), 1);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_FALSE(fs::exists(temp() / "Tamo.dat"));
    EXPECT_FALSE(fs::exists(temp() / "JTRA.dat"));
    EXPECT_FALSE(fs::exists(dir / "y.job"));
  }
}

// A job in the runs' own temporary folder, where a run would empty the folder it takes before
// writing it, is refused before any is touched: one line, and every file there stays as it was,
// whichever way the path leads there.
TEST_F(Ztxplot, AJobInTheRunsOwnTemporaryFolderIsRefusedBeforeItIsTouched) {
  const std::string drawing = write("plot.draw", "polyline 100 100 2000 2000\n");
  fs::copy_file(ZTX_SOURCE_DIR "/samples/sample.cfg", dir / "plot.cfg");
  ASSERT_EQ(run("'" + drawing + "' -o '" + (dir / "x.job").string() + "'"), 0) << err;
  const fs::path folder = fs::canonical(dir) / runs();
  fs::create_symlink(temp() / "JTRA.dat", dir / "link.job");
  fs::create_symlink(folder / "1", dir / "folder");
  const std::string spool = this->spool(), job = read(temp() / "JTRA.dat");
  const fs::path cases[] = {
      temp() / "JTRA.dat",
      temp() / "new.job",
      temp().parent_path() / "new.job",
      dir / runs() / "2" / ".." / "new.job",
      dir / "link.job",
      dir / "folder" / "new.job",
  };
  for (const fs::path& path : cases) {
    SCOPED_TRACE(path);
    EXPECT_EQ(run("'" + drawing + "' -o '" + path.string() + "'"), 1);
    EXPECT_EQ(err, "ztxplot: the job \"" + path.string() + "\" lies in the runs' own temporary folder \"" +
                       folder.string() + "\"; not written\n");
    EXPECT_TRUE(this->spool() == spool);
    EXPECT_TRUE(read(temp() / "JTRA.dat") == job);
    EXPECT_FALSE(fs::exists(temp() / "new.job"));
    EXPECT_FALSE(fs::exists(temp().parent_path() / "new.job"));
    EXPECT_FALSE(fs::exists(folder / "new.job"));
  }
}

// A drawing or configuration kept in the runs' own temporary folder would be removed when a run
// takes it, before it is read: refused, and left where it is.
TEST_F(Ztxplot, ADrawingOrConfigurationInTheRunsOwnFolderIsRefusedAndKept) {
  const std::string drawing = write("plot.draw", "polyline 100 100 2000 2000\n");
  fs::copy_file(ZTX_SOURCE_DIR "/samples/sample.cfg", dir / "plot.cfg");
  ASSERT_EQ(run("'" + drawing + "' -o '" + (dir / "x.job").string() + "'"), 0) << err;
  const fs::path folder = fs::canonical(dir) / runs();
  fs::copy_file(drawing, temp() / "kept.draw");
  fs::copy_file(dir / "plot.cfg", temp() / "kept.cfg");
  const struct {
    const char* what;
    fs::path path;
    std::string args;
  } cases[] = {
      {"drawing", temp() / "kept.draw", "'" + (temp() / "kept.draw").string() + "'"},
      {"configuration", temp() / "kept.cfg", "'" + drawing + "' -c '" + (temp() / "kept.cfg").string() + "'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(run(c.args + " -o '" + (dir / "y.job").string() + "'"), 1);
    EXPECT_EQ(err, std::string("ztxplot: the ") + c.what + " \"" + c.path.string() +
                       "\" lies in the runs' own temporary folder \"" + folder.string() + "\"; not read\n");
    EXPECT_TRUE(fs::exists(temp() / "kept.draw"));
    EXPECT_TRUE(fs::exists(temp() / "kept.cfg"));
    EXPECT_FALSE(fs::exists(dir / "y.job"));
  }
}

// A name with a newline or an escape in it is shown escaped, so every refusal stays one line and
// the terminal obeys nothing in it.
TEST_F(Ztxplot, ANameWithControlCharactersIsShownEscapedInOneLine) {
  const std::string drawing = write("a\nb.draw", "polyline 100 100 2000 2000\nbogus 1\n");
  EXPECT_EQ(run("'" + drawing + "' -o '" + (dir / "x.job").string() + "'"), 1);
  EXPECT_EQ(err, "ztxplot: " + (dir / "a\\nb.draw").string() + ":2: unknown verb \"bogus\"\n");
  EXPECT_EQ(run("'" + (dir / "gone\x1b[2J.draw").string() + "' -o '" + (dir / "x.job").string() + "'"), 1);
  EXPECT_EQ(err, "ztxplot: cannot read the drawing \"" + (dir / "gone\\033[2J.draw").string() +
                     "\": No such file or directory\n");
}

// ---- where the job goes: links, descriptors, pipes, the driver's files, the mode ------------

// Standard output (here through the test's own link to it) takes the job after what it already
// holds: a log appended to keeps its text, two runs into one redirection leave both jobs.
TEST_F(Ztxplot, StandardOutputTakesTheJobAfterWhatItHolds) {
  fs::copy_file(ZTX_SOURCE_DIR "/samples/sample.cfg", dir / "plot.cfg");
  const std::string drawing = write("plot.draw", "polyline 100 100 2000 2000\n");
  fs::create_symlink("/proc/self/fd/1", dir / "stdout");
  fs::create_symlink("/proc/self/fd/0", dir / "stdin");
  auto once = [&](const char* link) {
    return "TMPDIR='" + dir.string() + "' '" ZTXPLOT "' '" + drawing + "' -o '" + (dir / link).string() +
           "' 2>>'" + (dir / "err").string() + "'";
  };
  write("log.job", "earlier text\n");
  ASSERT_EQ(std::system((once("stdout") + " >>'" + (dir / "log.job").string() + "'").c_str()), 0)
      << read(dir / "err");
  const std::string job = read(temp() / "JTRA.dat");
  ASSERT_FALSE(job.empty());
  const std::string logged = read(dir / "log.job");
  EXPECT_EQ(logged, "earlier text\n" + job);
  const std::string both =
      "( " + once("stdout") + "; " + once("stdout") + " ) >'" + (dir / "both.job").string() + "'";
  ASSERT_EQ(std::system(both.c_str()), 0) << read(dir / "err");
  // The second run's job follows the first's whole (each carries the time it was made).
  const std::string jobs = read(dir / "both.job"), second = read(temp() / "JTRA.dat");
  ASSERT_EQ(jobs.size(), 2 * second.size());
  EXPECT_EQ(jobs.substr(second.size()), second);
  EXPECT_EQ(jobs.substr(0, 64), second.substr(0, 64));
  EXPECT_EQ(read(dir / "err"), "");
  // Standard input, open only for reading, is refused and left as it was.
  const int status = std::system((once("stdin") + " <'" + (dir / "log.job").string() + "'").c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  EXPECT_EQ(read(dir / "err"), "ztxplot: cannot write the job \"" + (dir / "stdin").string() +
                                   "\": descriptor 0 is open only for reading\n");
  EXPECT_EQ(read(dir / "log.job"), logged);
  EXPECT_TRUE(fs::is_symlink(dir / "stdout"));
}

// Another user's link in a shared sticky folder, to a file of the runner's or to none yet, is not
// followed: one line, exit 1, the file unchanged and nothing made. The runner's own link there is
// written through and stays a link.
TEST_F(Ztxplot, ALinkAnotherUserPlantedInASharedFolderIsRefused) {
  if (::getuid() != 0) GTEST_SKIP() << "only root may make links of other users";
  fs::copy_file(ZTX_SOURCE_DIR "/samples/sample.cfg", dir / "plot.cfg");
  const std::string drawing = write("plot.draw", "polyline 100 100 2000 2000\n");
  const fs::path shared = dir / "shared", thesis = dir / "thesis.txt";
  fs::create_directories(dir / "private");
  fs::create_directory(shared);
  fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
  write("thesis.txt", "the runner's thesis");
  fs::create_symlink(thesis, shared / "plot.job");
  fs::create_symlink(dir / "private" / "new.job", shared / "dangling.job");
  for (const char* link : {"plot.job", "dangling.job"})
    ASSERT_EQ(::lchown((shared / link).c_str(), 65534, 65534), 0);
  for (const char* link : {"plot.job", "dangling.job"}) {
    SCOPED_TRACE(link);
    EXPECT_EQ(run("'" + drawing + "' -o '" + (shared / link).string() + "'"), 1);
    EXPECT_EQ(err, "ztxplot: the job \"" + (shared / link).string() +
                       "\" is a link another user made in the shared folder \"" + shared.string() +
                       "\"; not followed\n");
    EXPECT_EQ(read(thesis), "the runner's thesis");
    EXPECT_TRUE(fs::is_empty(dir / "private"));
    EXPECT_EQ(files(),
              (std::vector<std::string>{"plot.cfg", "plot.draw", "private", "shared", "thesis.txt", runs()}));
  }
  fs::create_symlink(thesis, shared / "mine.job");
  ASSERT_EQ(run("'" + drawing + "' -o '" + (shared / "mine.job").string() + "'"), 0) << err;
  EXPECT_TRUE(fs::is_symlink(shared / "mine.job"));
  EXPECT_EQ(read(thesis), read(temp() / "JTRA.dat"));
}

// The driver's own files (the library given with -l, its resource library and resource file, every
// file of the printer-driver folder) are never the job: refused before anything plays, each left
// as it was, and the next run still plays.
TEST_F(Ztxplot, TheDriversOwnFilesAreNeverTheJob) {
  const std::string name = "lib" ZTX_DELIVERABLE;
  fs::create_directory(dir / "app");
  std::vector<std::pair<std::string, std::string>> cases = {
      {"app/" + name + ".so", "driver library \"" + (dir / "app" / (name + ".so")).string() + "\""},
      {"app/" + name + ".DRC", "driver's resource file \"" + (dir / "app" / (name + ".DRC")).string() + "\""},
      {"drivers/3/QDWZ54AM.VRN",
       "printer-driver folder's file \"" + (dir / "drivers" / "3" / "QDWZ54AM.VRN").string() + "\""},
      {"drivers/base.bin",
       "printer-driver folder's file \"" + (dir / "drivers" / "base.bin").string() + "\""},
      {"media.hard",
       "printer-driver folder's file \"" + (dir / "drivers" / "3" / "QDWZ54AM.VRN").string() + "\""},
  };
  std::vector<std::string> copied = {name + ".so", name + ".DRC"};
  if (ztx::build().resource_library) {
    copied.push_back(name + "Res.so");
    cases.push_back({"app/" + name + "Res.so",
                     "driver's resource library \"" + (dir / "app" / (name + "Res.so")).string() + "\""});
  }
  for (const std::string& file : copied)
    fs::copy_file(fs::path(ZTX_BINARY_DIR) / "bin" / file, dir / "app" / file);
  fs::copy(ZTX_BINARY_DIR "/samples/drivers", dir / "drivers", fs::copy_options::recursive);
  write("drivers/base.bin", "a file the driver may read");
  fs::create_hard_link(dir / "drivers" / "3" / "QDWZ54AM.VRN", dir / "media.hard");
  fs::copy_file(ZTX_SOURCE_DIR "/samples/sample.cfg", dir / "plot.cfg");
  const std::string drawing = write("plot.draw", "polyline 100 100 2000 2000\n");
  const std::string head = "'" + drawing + "' -l '" + (dir / "app" / (name + ".so")).string() + "' -d '" +
                           (dir / "drivers").string() + "' -o '";
  std::vector<std::string> kept;
  for (const auto& c : cases) kept.push_back(read(dir / c.first));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].first);
    EXPECT_EQ(run(head + (dir / cases[i].first).string() + "'"), 1);
    EXPECT_EQ(err, "ztxplot: the job \"" + (dir / cases[i].first).string() + "\" is the " + cases[i].second +
                       "; not overwritten\n");
    for (std::size_t k = 0; k < std::size(cases); ++k) EXPECT_EQ(read(dir / cases[k].first), kept[k]);
    EXPECT_EQ(files(),
              (std::vector<std::string>{"app", "drivers", "media.hard", "plot.cfg", "plot.draw", runs()}));
  }
  EXPECT_EQ(run(head + (dir / "x.job").string() + "'"), 0) << err;
}

// A job replaced keeps its mode (one made private stays private), and its owner and group where
// the runner may set them; a new one gets 0666 less the umask, never the hidden file's 0600.
TEST_F(Ztxplot, AJobKeepsItsModeAndANewOneGetsTheUmasks) {
  fs::copy_file(ZTX_SOURCE_DIR "/samples/sample.cfg", dir / "plot.cfg");
  const std::string drawing = write("plot.draw", "polyline 100 100 2000 2000\n");
  const fs::path job = dir / "x.job";
  auto mode = [&] { return fs::status(job).permissions() & fs::perms::mask; };
  const mode_t old = ::umask(027);
  EXPECT_EQ(run("'" + drawing + "' -o '" + job.string() + "'"), 0) << err;
  EXPECT_EQ(mode(), fs::perms(0640));
  ::umask(022);
  fs::remove(job);
  EXPECT_EQ(run("'" + drawing + "' -o '" + job.string() + "'"), 0) << err;
  EXPECT_EQ(mode(), fs::perms(0644));
  fs::permissions(job, fs::perms(0600));
  EXPECT_EQ(run("'" + drawing + "' -o '" + job.string() + "'"), 0) << err;
  EXPECT_EQ(mode(), fs::perms(0600));
  ::umask(old);
  if (::getuid() == 0) {
    ASSERT_EQ(::chown(job.c_str(), 65534, 65534), 0);
    EXPECT_EQ(run("'" + drawing + "' -o '" + job.string() + "'"), 0) << err;
    struct stat st {};
    ASSERT_EQ(::stat(job.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
  }
  EXPECT_EQ(read(job), read(temp() / "JTRA.dat"));
}

// A name as long as the folder takes is written: the hidden name beside it gives up its end.
TEST_F(Ztxplot, TheLongestNameAFolderTakesIsWritten) {
  fs::copy_file(ZTX_SOURCE_DIR "/samples/sample.cfg", dir / "plot.cfg");
  const std::string drawing = write("plot.draw", "polyline 100 100 2000 2000\n");
  for (const std::size_t length : {249, 255}) {
    const std::string name(length, 'n');
    EXPECT_EQ(run("'" + drawing + "' -o '" + (dir / name).string() + "'"), 0) << err;
    EXPECT_EQ(read(dir / name), read(temp() / "JTRA.dat"));
    EXPECT_EQ(files(), (std::vector<std::string>{name, "plot.cfg", "plot.draw",
                                                 "ztxplot-" + std::to_string(getuid())}));
    fs::remove(dir / name);
  }
}

// A pipe whose reader has gone (the caller ignores SIGPIPE): the write fails with the reason.
TEST_F(ZtxplotRun, AJobIntoAPipeWithoutAReaderFailsWithTheReason) {
  fs::create_symlink("/proc/self/fd/1", dir / "stdout");
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  ::close(fds[0]);
  Exec exec({ZTX_SOURCE_DIR "/samples/sample.draw", "-o", (dir / "stdout").string()}, dir);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int fd = ::open((dir / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, STDERR_FILENO);
    ::dup2(fds[1], STDOUT_FILENO);
    exec.exec({SIGPIPE});
  }
  ::close(fds[1]);
  const int status = wait_for(pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << said(status);
  EXPECT_EQ(read(dir / "err"),
            "ztxplot: writing the job \"" + (dir / "stdout").string() + "\" failed: Broken pipe\n");
}

// A named pipe without a reader holds the run before anything is made: the first Ctrl-C ends it,
// and a reader that comes gets the whole job.
TEST_F(ZtxplotRun, ANamedPipeWithoutAReaderWaitsForOne) {
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  const std::vector<std::string> args = {ZTX_SOURCE_DIR "/samples/sample.draw", "-o",
                                         (dir / "pipe").string()};
  auto wchan = [](pid_t pid) { return read("/proc/" + std::to_string(pid) + "/wchan"); };
  pid_t pid = start(args, dir, dir / "err");
  const bool waits = wait_until([&] { return wchan(pid) == "wait_for_partner"; });
  if (!waits && (wchan(pid).empty() || wchan(pid) == "0")) {
    ::kill(pid, SIGKILL);
    wait_for(pid);
    GTEST_SKIP() << "the kernel does not tell where a process waits";
  }
  EXPECT_TRUE(waits) << wchan(pid);
  ::kill(pid, SIGINT);
  int status = wait_for(pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 130) << said(status);
  EXPECT_EQ(read(dir / "err"), "ztxplot: cancelled; no job written\n");

  pid = start(args, dir, dir / "err");
  if (!wait_until([&] { return wchan(pid) == "wait_for_partner"; })) {
    ::kill(pid, SIGKILL);
    wait_for(pid);
    FAIL() << "the run did not wait for a reader: " << read(dir / "err");
  }
  const int reader = ::open((dir / "pipe").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  std::string job;
  char buffer[4096];
  for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;)
    job.append(buffer, static_cast<std::size_t>(n));
  ::close(reader);
  status = wait_for(pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << said(status) << read(dir / "err");
  EXPECT_EQ(job, read(temp() / "JTRA.dat"));
}

// The hidden job swapped for a link before the picture begins (the run held on its first line,
// which waits on a full pipe, after the hidden file is made): were the job written by its name, the
// link's target would get it.
TEST_F(ZtxplotRun, AHiddenJobSwappedBeforeThePictureBeginsWritesNothingThroughTheLink) {
  // No configuration beside the drawing: the run says it plays on the built-in one.
  const std::string drawing = write("plot.draw", "polyline 100 100 2000 2000\n");
  fs::create_directory(dir / "out");
  write("victim", "the runner's own");
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  ASSERT_GT(::fcntl(fds[1], F_SETPIPE_SZ, 4096), 0);
  ::fcntl(fds[1], F_SETFL, O_NONBLOCK);
  const std::string filler(4096, 'f');
  std::size_t filled = 0;
  for (ssize_t n; (n = ::write(fds[1], filler.data(), filler.size())) > 0;)
    filled += static_cast<std::size_t>(n);
  ::fcntl(fds[1], F_SETFL, 0);
  Exec exec({drawing, "-o", (dir / "out" / "x.job").string()}, dir);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(fds[1], STDERR_FILENO);
    exec.exec({});
  }
  ::close(fds[1]);
  if (!wait_until([&] { return in(dir / "out").size() == 1; })) {
    ::kill(pid, SIGKILL);
    ::close(fds[0]);
    wait_for(pid);
    FAIL() << "no hidden job was made";
  }
  const fs::path hidden = dir / "out" / in(dir / "out")[0];
  fs::remove(hidden);
  fs::create_symlink(dir / "victim", hidden);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<std::size_t>(n));
  ::close(fds[0]);
  const int status = wait_for(pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << said(status);
  EXPECT_EQ(text.substr(std::min(filled, text.size())),
            "ztxplot: no configuration given and no \"" + (dir / "plot.cfg").string() +
                "\": playing on the built-in one (ISO A1 roll paper, 600 dpi colour)\n"
                "ztxplot: cannot write the job \"" +
                (dir / "out" / "x.job").string() + "\": its hidden file \"" + hidden.string() +
                "\" was replaced while the job was written\n");
  EXPECT_EQ(read(dir / "victim"), "the runner's own");
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "out" / "x.job")));
}

}  // namespace
