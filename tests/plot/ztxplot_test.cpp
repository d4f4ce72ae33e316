// The host program end to end: it loads the driver library, plays a drawing and writes the job,
// and when anything fails it says why, exits non-zero and leaves no job behind.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "win.h"
#include "win_dialog.h"
#include "ztx_build.h"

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

  // Runs ztxplot with `args`; answers its exit status and keeps its standard error. A run that
  // outlasts `seconds` is stopped (status 124).
  int run(const std::string& args, int seconds = 600) {
    std::string cmd = "TMPDIR='" + dir.string() + "' timeout " + std::to_string(seconds) + " '" ZTXPLOT "' " +
                      args + " 2>'" + (dir / "err").string() + "'";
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
      {"dot 1 1\nweight x\n", "bad.draw:2: bad number"},
      {"dot 1 1\nimage 0 0 missing.ppm\n", "bad.draw:2: cannot read the image"},
  };
  for (const auto& c : cases) {
    const std::string drawing = write("bad.draw", c.drawing);
    EXPECT_EQ(run("'" + drawing + "' -o '" + (dir / "x.job").string() + "'"), 1) << c.drawing;
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    // Nothing began: no job beside the drawing, no spool in the temporary folder.
    EXPECT_EQ(files(), std::vector<std::string>{"bad.draw"}) << c.drawing;
  }
}

TEST_F(Ztxplot, AJobThatCannotBeWrittenFailsAndLeavesNothing) {
  const std::string drawing = "'" ZTX_SOURCE_DIR "/samples/sample.draw'";
  EXPECT_EQ(run(drawing + " -o /dev/full"), 1);
  EXPECT_NE(err.find("writing the job \"/dev/full\" failed: No space left on device"), std::string::npos)
      << err;

  // An output the plotter output cannot open (a socket): the driver's error, in its message
  // module's text.
  const fs::path socket_path = dir / "socket";
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  EXPECT_EQ(run(drawing + " -o '" + socket_path.string() + "'"), 1);
  ::close(fd);
  std::u16string text;
  if (ztx::build().resource_library)
    text = win::load_string(dlopen(ZTX_BINARY_DIR "/bin/lib" ZTX_DELIVERABLE "Res.so", RTLD_NOW), 104);
  if (text.empty())
    text = win::load_string(dlopen(ZTX_BINARY_DIR "/bin/lib" ZTX_DELIVERABLE ".so", RTLD_NOW), 104);
  const std::string line =
      text.empty() ? "ztxplot: error 104\n" : "ztxplot: " + win::utf16_to_utf8(text) + " (104)\n";
  EXPECT_NE(err.find(line), std::string::npos) << line << " in " << err;

  // A job path in a folder that does not exist: said at once, nothing written.
  EXPECT_EQ(run(drawing + " -o '" + (dir / "none" / "x.job").string() + "'"), 1);
  EXPECT_NE(err.find("cannot write the job"), std::string::npos) << err;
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
      EXPECT_EQ(err.find(missing + "\n"), 0u) << err;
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

TEST_F(Ztxplot, AMissingTemporaryFolderIsNamedBeforeThePicture) {
  const std::string job = (dir / "x.job").string();
  const std::string cmd = "TMPDIR='" + (dir / "gone").string() +
                          "' '" ZTXPLOT "' '" ZTX_SOURCE_DIR "/samples/sample.draw' -o '" + job + "' 2>'" +
                          (dir / "err").string() + "'";
  const int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(read(dir / "err"),
            "ztxplot: the temporary folder \"" + (dir / "gone").string() + "\" (TMPDIR) does not exist\n");
  EXPECT_FALSE(fs::exists(job));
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
    EXPECT_EQ(files(), (std::vector<std::string>{"plot.cfg", "plot.draw"})) << c.replacement;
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

}  // namespace
