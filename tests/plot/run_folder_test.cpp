// Runs of the host program side by side: each holds a temporary folder of its own for the
// driver's fixed-name spool and job, so runs started together write the jobs they write alone.
#include "run_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "packet_reader.h"
#include "test_temp.h"

namespace fs = std::filesystem;

namespace {

class RunFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    ztx_test::TempPattern pattern("ztxplot-runs-XXXXXX");
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    fs::copy_file(ZTX_SOURCE_DIR "/samples/sample.cfg", dir / "plot.cfg");
  }
  void TearDown() override { fs::remove_all(dir); }

  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // ztxplot's command line for drawing `name` into `job`, standard error into `job`.err.
  std::string command(const std::string& name, const std::string& job) const {
    return "TMPDIR='" + dir.string() + "' '" ZTXPLOT "' '" + (dir / name).string() + "' -c '" +
           (dir / "plot.cfg").string() + "' -o '" + (dir / job).string() + "' 2>'" + (dir / job).string() +
           ".err'";
  }
  int run(const std::string& name, const std::string& job) {
    const int status = std::system(command(name, job).c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // The folder of run number n under the test's TMPDIR.
  fs::path run_folder(int n) const {
    return dir / ("ztxplot-" + std::to_string(getuid())) / std::to_string(n);
  }
  fs::path driver_folder(int n) const { return run_folder(n) / ("ztx540-" + std::to_string(getuid())); }

  // Drawing number i: lines, dots and a photograph-sized image of its own, so that runs of
  // different drawings last long enough to overlap and differ in every part of the job.
  void write_drawing(int i) {
    const int w = 240, h = 160;
    std::string image = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        image.push_back(static_cast<char>((x * (i + 1)) & 0xFF));
        image.push_back(static_cast<char>((y * 3 + i * 40) & 0xFF));
        image.push_back(static_cast<char>((x ^ y) + i));
      }
    std::ofstream(dir / ("d" + std::to_string(i) + ".ppm"), std::ios::binary) << image;
    std::ofstream out(dir / ("d" + std::to_string(i) + ".draw"));
    out << "document plan " << i << ".dwg\ncolor 200 30 " << 30 * i << "\nweight " << i + 1 << "\n";
    out << "polyline 100 " << 1000 * i << " 9000 " << 1000 * i + 700 << "\n";
    for (int k = 0; k < 100 * (i + 1); ++k) out << "dot " << 50 + 7 * k << " " << 300 + 40 * i << "\n";
    out << "image " << 2000 + 100 * i << " 3000 d" << i << ".ppm\n";
  }

  fs::path dir;
};

// The job's packets with its date and time (job-information item 0x0009) blanked: the only
// bytes in which two runs of one drawing at different times differ.
std::vector<jtra_test::Packet> timeless(const std::string& job) {
  std::string error;
  auto packets = jtra_test::read_packets(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(job.data()), job.size()), &error);
  EXPECT_TRUE(packets.has_value()) << error;
  if (!packets) return {};
  for (jtra_test::Packet& p : *packets) {
    if (p.command != 107) continue;
    jtra_test::Bytes& b = p.payload;
    for (std::size_t at = 2; at + 4 <= b.size(); at += 4 + (b[at + 2] << 8 | b[at + 3]))
      if ((b[at] << 8 | b[at + 1]) == 0x0009)
        for (std::size_t k = at + 4; k < std::min(b.size(), at + 12); ++k) b[k] = 0;
  }
  return *packets;
}

TEST_F(RunFolders, RunsStartedTogetherWriteTheJobsTheyWriteAlone) {
  constexpr int kRuns = 6;
  std::vector<std::vector<jtra_test::Packet>> alone(kRuns);
  for (int i = 0; i < kRuns; ++i) {
    write_drawing(i);
    const std::string name = "d" + std::to_string(i) + ".draw";
    ASSERT_EQ(run(name, "alone.job"), 0) << read(dir / "alone.job.err");
    alone[i] = timeless(read(dir / "alone.job"));
    ASSERT_GT(alone[i].size(), 3u);
  }
  for (int i = 1; i < kRuns; ++i) ASSERT_NE(alone[i], alone[0]) << "drawings " << i << " and 0 print alike";

  for (int round = 0; round < 3; ++round) {
    std::string script;
    for (int i = 0; i < kRuns; ++i)
      script += "(" + command("d" + std::to_string(i) + ".draw", "together" + std::to_string(i) + ".job") +
                "; echo $? >'" + (dir / ("status" + std::to_string(i))).string() + "') & ";
    script += "wait";
    ASSERT_EQ(std::system(script.c_str()), 0);
    for (int i = 0; i < kRuns; ++i) {
      const std::string job = "together" + std::to_string(i) + ".job";
      EXPECT_EQ(read(dir / ("status" + std::to_string(i))), "0\n") << read(dir / (job + ".err"));
      EXPECT_EQ(timeless(read(dir / job)), alone[i]) << "drawing " << i << ", round " << round;
    }
  }
}

TEST_F(RunFolders, ARunTakesTheLowestFolderNoOtherRunHolds) {
  std::string error;
  {
    RunFolder first;
    std::optional<RunFolder> second(std::in_place);
    ASSERT_TRUE(first.take(dir, error)) << error;
    ASSERT_TRUE(second->take(dir, error)) << error;
    EXPECT_EQ(first.path(), run_folder(1));
    EXPECT_EQ(second->path(), run_folder(2));

    // A program run while folder 1 is held by another keeps its files in folder 2.
    write_drawing(0);
    second.reset();
    ASSERT_EQ(run("d0.draw", "x.job"), 0) << read(dir / "x.job.err");
    EXPECT_EQ(read(dir / "x.job"), read(driver_folder(2) / "JTRA.dat"));
    EXPECT_FALSE(fs::exists(driver_folder(1)));
  }
  // Once released, folder 1 is the first again, and the next run's files replace the last's.
  RunFolder again;
  ASSERT_TRUE(again.take(dir, error)) << error;
  EXPECT_EQ(again.path(), run_folder(1));
}

// What an earlier run left in the folder (the driver's spool, job and colour tables, a stray
// file) goes when a run takes it, so a run that fails before writing its own leaves none of
// another job's; a link goes as a name, what it points at stays.
TEST_F(RunFolders, ARunStartsInAnEmptiedFolder) {
  const fs::path driver = driver_folder(1);
  fs::create_directories(driver / "deeper");
  fs::permissions(run_folder(1).parent_path(), fs::perms::owner_all);
  std::ofstream(dir / "victim") << "kept";
  for (const char* name : {"Tamo.dat", "JTRA.dat", "h_cad.dat", "h_cad.tbl", "deeper/kept"})
    std::ofstream(driver / name) << "an earlier job's";
  std::ofstream(run_folder(1) / "stray") << "x";
  fs::create_symlink(dir / "victim", driver / "link");
  std::string error;
  RunFolder folder;
  ASSERT_TRUE(folder.take(dir, error)) << error;
  ASSERT_EQ(folder.path(), run_folder(1));
  std::vector<std::string> left;
  for (const auto& e : fs::recursive_directory_iterator(run_folder(1)))
    left.push_back(fs::relative(e.path(), run_folder(1)).string());
  std::sort(left.begin(), left.end());
  const std::string user = "ztx540-" + std::to_string(getuid());
  // Folders stay, and what lies deeper than the driver's own folder is no run's.
  EXPECT_EQ(left, (std::vector<std::string>{user, user + "/deeper", user + "/deeper/kept"}));
  EXPECT_EQ(read(dir / "victim"), "kept");
}

// Links planted in a run's folder (to a file, to a folder, to nothing; in place of the driver's
// own folder) go as names when a run takes it, however they lead: left there, they would send
// the driver's files elsewhere or stop every later run. What they point at stays as it was.
TEST_F(RunFolders, LinksPlantedInARunsFolderGoAsNames) {
  const std::string user = "ztx540-" + std::to_string(getuid());
  fs::create_directories(dir / "elsewhere");
  std::ofstream(dir / "elsewhere" / "kept") << "kept";
  std::ofstream(dir / "victim") << "kept";
  const struct {
    const char* what;
    std::vector<std::string> real_folders;  // made in the run's folder first
    std::vector<std::pair<std::string, fs::path>> links;
  } cases[] = {
      {"beside the driver's folder and in it",
       {user},
       {{"file", dir / "victim"},
        {"folder", dir / "elsewhere"},
        {"dangling", dir / "nothing"},
        {user + "/Tamo.dat", dir / "victim"},
        {user + "/folder", dir / "elsewhere"},
        {user + "/JTRA.dat", dir / "nothing"}}},
      {"in place of the driver's folder", {}, {{user, dir / "elsewhere"}}},
      {"in place of the driver's folder, to nothing", {}, {{user, dir / "nothing"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(run_folder(1));
    fs::create_directories(run_folder(1));
    fs::permissions(run_folder(1).parent_path(), fs::perms::owner_all);
    fs::permissions(run_folder(1), fs::perms::owner_all);
    for (const std::string& folder : c.real_folders) fs::create_directory(run_folder(1) / folder);
    for (const auto& [name, target] : c.links) fs::create_symlink(target, run_folder(1) / name);
    {
      std::string error;
      RunFolder folder;
      ASSERT_TRUE(folder.take(dir, error)) << error;
      std::vector<std::string> left;
      for (const auto& e : fs::recursive_directory_iterator(run_folder(1)))
        left.push_back(fs::relative(e.path(), run_folder(1)).string());
      EXPECT_EQ(left, c.real_folders);
    }
    EXPECT_EQ(read(dir / "victim"), "kept");
    EXPECT_EQ(read(dir / "elsewhere" / "kept"), "kept");
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "nothing")));
    // And the next run plays as ever, its files in a folder of its own.
    write_drawing(0);
    ASSERT_EQ(run("d0.draw", "x.job"), 0) << read(dir / "x.job.err");
    EXPECT_FALSE(fs::is_symlink(driver_folder(1)));
    EXPECT_EQ(read(dir / "x.job"), read(driver_folder(1) / "JTRA.dat"));
    EXPECT_EQ(read(dir / "victim"), "kept");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "elsewhere"), fs::directory_iterator()), 1);
  }
}

// Whether a job would land in the runs' folder is told by where the file would be written, and by
// every link on the way there (one in the folder goes when a run empties it): each name's folder
// by its real path; a name that merely begins alike is elsewhere.
TEST_F(RunFolders, AJobIsInTheRunsFolderWhereverItsPathLeadsThere) {
  const fs::path runs = runs_folder(fs::canonical(dir));
  EXPECT_EQ(runs, fs::canonical(dir) / ("ztxplot-" + std::to_string(getuid())));
  fs::create_directories(runs / "1" / "deep");
  fs::create_directories(dir / (runs.filename().string() + "0"));
  fs::create_directory(dir / "out");
  fs::create_directory_symlink(runs / "1", dir / "folder-link");
  fs::create_symlink(runs / "1" / "x.job", dir / "out" / "job-link");
  fs::create_symlink("job-link", dir / "out" / "chain");
  fs::create_symlink(dir / "out" / "y.job", runs / "1" / "out-link");
  const struct {
    fs::path job;
    bool in;
  } cases[] = {
      {runs / "x.job", true},
      {runs / "1" / "x.job", true},
      {runs / "1" / "deep" / "x.job", true},
      {runs / "1", true},
      {dir / "out" / ".." / runs.filename() / "1" / "x.job", true},
      {dir / "folder-link" / "x.job", true},
      {dir / "out" / "job-link", true},
      {dir / "out" / "chain", true},
      {runs / "1" / "out-link", true},
      {runs, false},
      {dir / (runs.filename().string() + "0") / "x.job", false},
      {dir / "out" / "x.job", false},
      {runs / "2" / "x.job", true},  // not there yet
      {runs / "2" / ".." / "x.job", true},
      {runs / "2" / ".." / ".." / "x.job", false},
      {dir / "out" / "none" / ".." / "x.job", false},
  };
  for (const auto& c : cases) EXPECT_EQ(lands_in(c.job, runs), c.in) << c.job;
}

TEST_F(RunFolders, RefusesFoldersItCannotTrust) {
  const fs::path user = dir / ("ztxplot-" + std::to_string(getuid()));
  std::string error;
  // A link in place of the user's folder is not followed, even to a folder of the user's own.
  fs::create_directory(dir / "elsewhere");
  fs::create_directory_symlink(dir / "elsewhere", user);
  {
    RunFolder f;
    EXPECT_FALSE(f.take(dir, error));
    EXPECT_EQ(error, "the temporary folder \"" + user.string() + "\" is not a folder");
    EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
  }
  fs::remove(user);
  // Nor in place of a run's folder; a file there is refused too.
  fs::create_directory(user);
  fs::create_directory_symlink(dir / "elsewhere", user / "1");
  {
    RunFolder f;
    error.clear();
    EXPECT_FALSE(f.take(dir, error));
    EXPECT_EQ(error, "the temporary folder \"" + (user / "1").string() + "\" is not a folder");
  }
  fs::remove(user / "1");
  std::ofstream(user / "1") << "x";
  {
    RunFolder f;
    error.clear();
    EXPECT_FALSE(f.take(dir, error));
    EXPECT_NE(error.find("is not a folder"), std::string::npos) << error;
  }
  fs::remove(user / "1");
  // Folders others may enter are closed to them before use.
  fs::permissions(user, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_exec);
  {
    RunFolder f;
    error.clear();
    ASSERT_TRUE(f.take(dir, error)) << error;
    EXPECT_EQ(fs::status(user).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(fs::status(f.path()).permissions() & fs::perms::all, fs::perms::owner_all);
  }
  // The program says so in one line, and writes no job.
  fs::remove_all(user);
  fs::create_directory_symlink(dir / "elsewhere", user);
  write_drawing(0);
  EXPECT_EQ(run("d0.draw", "x.job"), 1);
  EXPECT_EQ(read(dir / "x.job.err"),
            "ztxplot: the temporary folder \"" + user.string() + "\" is not a folder\n");
  EXPECT_FALSE(fs::exists(dir / "x.job"));
}

// The base of the folders must be one in which no other user can rename what the run makes
// there, nor in any folder above it: otherwise that user can swap the run's folder between the
// run's checks and the driver opening its files by name. Nothing is made in a refused one.
TEST_F(RunFolders, RefusesABaseOthersCanWriteInWithoutSticky) {
  const fs::path open = dir / "open", group = dir / "group", inner = dir / "open" / "inner",
                 link = dir / "link";
  fs::create_directories(inner);
  fs::create_directory(group);
  fs::permissions(open, fs::perms::all);
  fs::permissions(group, fs::perms::owner_all | fs::perms::group_all);
  fs::create_directory_symlink(open, link);
  const std::string why = " can be written by other users and is not sticky";
  const struct {
    fs::path base;
    std::string error;
  } cases[] = {
      {open, "the temporary folder \"" + open.string() + "\"" + why},
      {group, "the temporary folder \"" + group.string() + "\"" + why},
      {inner,
       "the temporary folder \"" + inner.string() + "\" lies in \"" + open.string() + "\", which" + why},
      {link, "the temporary folder \"" + link.string() + "\" (\"" + open.string() + "\")" + why},
  };
  for (const auto& c : cases) {
    RunFolder f;
    std::string error;
    EXPECT_FALSE(f.take(c.base, error)) << c.base;
    EXPECT_EQ(error, c.error);
    EXPECT_TRUE(f.path().empty());
  }
  EXPECT_TRUE(fs::is_empty(inner));
  EXPECT_TRUE(fs::is_empty(group));

  // Sticky, only the user and root rename what the user makes there: /tmp's case.
  fs::permissions(open, fs::perms::all | fs::perms::sticky_bit);
  const std::string user = "ztxplot-" + std::to_string(getuid());
  for (const fs::path& base : {open, inner, link}) {
    RunFolder f;
    std::string error;
    ASSERT_TRUE(f.take(base, error)) << base << ": " << error;
    // Through the link, the path handed on is the folder it leads to.
    EXPECT_EQ(f.path(), (base == link ? open : base) / user / "1");
  }
}

TEST_F(RunFolders, RefusesABaseOfAnotherUser) {
  const fs::path theirs = dir / "theirs", mine = dir / "theirs" / "mine";
  fs::create_directories(mine);
  if (::chown(theirs.c_str(), 65534, 65534) != 0) GTEST_SKIP() << "cannot give a folder to another user";
  const struct {
    fs::path base;
    fs::perms mode;  // of theirs
    std::string error;
  } cases[] = {
      {theirs, fs::perms::owner_all,
       "the temporary folder \"" + theirs.string() + "\" belongs to another user"},
      // Sticky does not keep a folder's owner from renaming in it.
      {theirs, fs::perms::all | fs::perms::sticky_bit,
       "the temporary folder \"" + theirs.string() + "\" belongs to another user"},
      {mine, fs::perms::owner_all | fs::perms::others_exec,
       "the temporary folder \"" + mine.string() + "\" lies in \"" + theirs.string() +
           "\", which belongs to another user"},
  };
  for (const auto& c : cases) {
    fs::permissions(theirs, c.mode);
    RunFolder f;
    std::string error;
    EXPECT_FALSE(f.take(c.base, error)) << c.base;
    EXPECT_EQ(error, c.error);
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(theirs), fs::directory_iterator()), 1);
  EXPECT_TRUE(fs::is_empty(mine));
}

}  // namespace
