// The job's output against what a path can be: files, links in shared folders, the process's own
// descriptors, named pipes, sockets and devices, each made in a private temporary folder.
#include "job_output.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "messages.h"
#include "test_temp.h"

namespace fs = std::filesystem;

namespace {

class JobOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ztx_test::TempPattern pattern("job-output-XXXXXX");
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    // A commit holds the ending signals until the program exits; the test process goes on.
    sigprocmask(SIG_SETMASK, nullptr, &signals);
  }
  void TearDown() override {
    sigprocmask(SIG_SETMASK, &signals, nullptr);
    for (const auto& e : fs::recursive_directory_iterator(dir, fs::directory_options::skip_permission_denied))
      if (e.is_directory() && !e.is_symlink())
        fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(dir);
  }

  struct Result {
    bool prepared = false, committed = false;
    int error = 0;     // the plotter output's
    std::string said;  // on standard error
  };
  // Prepares the job at `path`, writes `job` through its plotter output as the driver does (a
  // document opened, written, closed) and commits it.
  static Result write_job(const fs::path& path, const std::string& job,
                          const std::vector<Input>& inputs = {}) {
    Result result;
    ::testing::internal::CaptureStderr();
    {
      JobOutput output(path);
      result.prepared = output.prepare(inputs);
      if (result.prepared) {
        HT_Smart_Pointer<JobWriter> io = output.make_plotter_io();
        io->open_document(nullptr);
        EXPECT_TRUE(io->ready());
        io->write(job.data(), static_cast<int>(job.size()));
        io->close();
        result.error = io->error();
        result.committed = result.error == 0 && output.has_job() && output.commit();
      }
    }
    result.said = ::testing::internal::GetCapturedStderr();
    return result;
  }
  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static void write(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
  }
  static std::vector<std::string> names(const fs::path& folder) {
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(folder)) found.push_back(e.path().filename().string());
    std::sort(found.begin(), found.end());
    return found;
  }
  static Input input_of(const char* what, const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return {what, path, identity_of(st)};
  }
  static mode_t mode_of(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
  }
  static ino_t inode_of(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return st.st_ino;
  }
  static bool root() { return ::geteuid() == 0; }

  fs::path dir;
  sigset_t signals;
};

// ---- a regular file, new or replaced ----------------------------------------------------------

TEST_F(JobOutputTest, ANewJobIsMadeHiddenBesideItsNameAndRenamedThereWhenComplete) {
  const fs::path job = dir / "x.job";
  {
    JobOutput output(job);
    ASSERT_TRUE(output.prepare({}));
    const std::vector<std::string> hidden = names(dir);
    ASSERT_EQ(hidden.size(), 1u);
    EXPECT_EQ(hidden[0].rfind(".x.job.", 0), 0u) << hidden[0];
    HT_Smart_Pointer<JobWriter> io = output.make_plotter_io();
    // Each document starts the hidden job anew.
    for (const std::string text : {"a first, longer document", "the job"}) {
      io->open_document(nullptr);
      EXPECT_EQ(io->write(text.data(), static_cast<int>(text.size())), static_cast<int>(text.size()));
      io->close();
      EXPECT_EQ(read(dir / hidden[0]), text);
    }
    // A closed document takes no more.
    EXPECT_EQ(io->write("more", 4), 0);
    EXPECT_FALSE(fs::exists(job));
    ASSERT_TRUE(output.commit());
  }
  EXPECT_EQ(names(dir), std::vector<std::string>{"x.job"});
  EXPECT_EQ(read(job), "the job");
}

TEST_F(JobOutputTest, AJobNotCommittedLeavesNothing) {
  write(dir / "x.job", "the earlier job");
  for (const char* name : {"x.job", "new.job"}) {
    {
      JobOutput output(dir / name);
      ASSERT_TRUE(output.prepare({}));
      HT_Smart_Pointer<JobWriter> io = output.make_plotter_io();
      io->open_document(nullptr);
      io->write("half", 4);
    }
    EXPECT_EQ(names(dir), std::vector<std::string>{"x.job"}) << name;
    EXPECT_EQ(read(dir / "x.job"), "the earlier job");
  }
}

// A new job gets what the kernel gives a new file, 0666 less the umask; never the 0600 its hidden
// file was made with.
TEST_F(JobOutputTest, ANewJobsModeIsAllLessTheUmask) {
  for (const mode_t mask : {022, 027, 002, 077, 0}) {
    SCOPED_TRACE(mask);
    const mode_t old = ::umask(mask);
    const Result r = write_job(dir / "x.job", "job");
    ::umask(old);
    ASSERT_TRUE(r.committed) << r.said;
    EXPECT_EQ(mode_of(dir / "x.job"), 0666 & ~mask);
    fs::remove(dir / "x.job");
  }
}

// A replaced job keeps the earlier file's permission bits whatever the umask, as an editor's save
// does: a job made private stays private.
TEST_F(JobOutputTest, AReplacedJobKeepsTheEarlierFilesMode) {
  const mode_t old = ::umask(0);
  for (const mode_t mode : {0600, 0640, 0604, 0664, 0666, 0700}) {
    SCOPED_TRACE(mode);
    write(dir / "x.job", "the earlier job");
    ASSERT_EQ(::chmod((dir / "x.job").c_str(), mode), 0);
    const ino_t earlier = inode_of(dir / "x.job");
    const Result r = write_job(dir / "x.job", "job");
    ASSERT_TRUE(r.committed) << r.said;
    EXPECT_EQ(mode_of(dir / "x.job"), mode);
    EXPECT_NE(inode_of(dir / "x.job"), earlier);  // replaced, not written over
    EXPECT_EQ(read(dir / "x.job"), "job");
  }
  ::umask(old);
}

TEST_F(JobOutputTest, AReplacedJobKeepsItsOwnerAndGroupWhereTheRunnerMaySetThem) {
  if (!root()) GTEST_SKIP() << "only root may give a file to another user";
  write(dir / "x.job", "the earlier job");
  ASSERT_EQ(::chown((dir / "x.job").c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chmod((dir / "x.job").c_str(), 0640), 0);
  const Result r = write_job(dir / "x.job", "job");
  ASSERT_TRUE(r.committed) << r.said;
  struct stat st {};
  ASSERT_EQ(::stat((dir / "x.job").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// Runs `body` in a child as user and group 65534 (root only); answers the child's exit status.
int as_another_user(const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
        ::setresuid(65534, 65534, 65534) != 0)
      ::_exit(100);
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Where the runner may not give the replacement the earlier file's group, the group's rights are
// not handed to the runner's own group: it gets the rights of others, as an editor's save does.
TEST_F(JobOutputTest, AGroupThatCannotBeKeptDoesNotPassItsRightsOn) {
  if (!root()) GTEST_SKIP() << "needs root to act as another user";
  fs::permissions(dir, fs::perms::owner_all | fs::perms::others_exec);
  fs::create_directory(dir / "theirs");
  ASSERT_EQ(::chown((dir / "theirs").c_str(), 65534, 65534), 0);
  write(dir / "theirs" / "x.job", "the earlier job");
  ASSERT_EQ(::chmod((dir / "theirs" / "x.job").c_str(), 0662), 0);  // root's, others may write
  const int status = as_another_user([&] {
    const Result r = write_job(dir / "theirs" / "x.job", "job");
    return r.committed ? 0 : 1;
  });
  ASSERT_EQ(status, 0);
  struct stat st {};
  ASSERT_EQ(::stat((dir / "theirs" / "x.job").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
  EXPECT_EQ(st.st_mode & 07777, 0622u);
  EXPECT_EQ(read(dir / "theirs" / "x.job"), "job");
}

// A folder that takes no new file refuses the job before anything plays, naming the folder: the
// file there could be written, but never replaced whole.
TEST_F(JobOutputTest, AFolderThatRefusesTheHiddenFileIsNamed) {
  fs::create_directory(dir / "closed");
  write(dir / "closed" / "x.job", "the earlier job");
  const fs::path job = dir / "closed" / "x.job";
  const std::string line = "ztxplot: cannot write the job \"" + job.string() +
                           "\": cannot make a file in its folder \"" + (dir / "closed").string() +
                           "\": Permission denied\n";
  auto attempt = [&] {
    const Result r = write_job(job, "job");
    return !r.prepared && r.said == line ? 0 : (std::fprintf(stderr, "%s", r.said.c_str()), 1);
  };
  if (root()) {
    fs::permissions(dir, fs::perms::owner_all | fs::perms::others_exec);
    ASSERT_EQ(::chown(job.c_str(), 65534, 65534), 0);  // theirs to write, in root's folder
    EXPECT_EQ(as_another_user(attempt), 0);
  } else {
    fs::permissions(dir / "closed", fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(attempt(), 0);
  }
  EXPECT_EQ(read(job), "the earlier job");
  fs::permissions(dir / "closed", fs::perms::owner_all);
  EXPECT_EQ(names(dir / "closed"), std::vector<std::string>{"x.job"});
}

// Another user's job in a shared sticky folder could be written but never replaced there: refused
// before anything is made, and left as it was.
TEST_F(JobOutputTest, AnotherUsersJobInASharedFolderIsRefusedBeforeAnythingIsMade) {
  if (!root()) GTEST_SKIP() << "needs root to act as another user";
  fs::permissions(dir, fs::perms::owner_all | fs::perms::others_exec);
  fs::create_directory(dir / "shared");
  fs::permissions(dir / "shared", fs::perms::all | fs::perms::sticky_bit);
  const fs::path job = dir / "shared" / "x.job";
  write(job, "root's job");
  fs::permissions(job, fs::perms(0666));
  const std::string line = "ztxplot: cannot write the job \"" + job.string() +
                           "\": it is another user's file in the shared folder \"" +
                           (dir / "shared").string() + "\", where only they may replace it\n";
  EXPECT_EQ(as_another_user([&] {
              const Result r = write_job(job, "job");
              return !r.prepared && r.said == line ? 0 : (std::fprintf(stderr, "%s", r.said.c_str()), 1);
            }),
            0);
  EXPECT_EQ(read(job), "root's job");
  EXPECT_EQ(names(dir / "shared"), std::vector<std::string>{"x.job"});
}

// The earlier job is looked at, not opened, until the new one replaces it: a program watching it
// sees no write that could make it take the earlier job for a new one.
TEST_F(JobOutputTest, TheEarlierJobIsNotOpenedForWriting) {
  write(dir / "x.job", "the earlier job");
  const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, (dir / "x.job").c_str(), IN_OPEN | IN_MODIFY | IN_CLOSE_WRITE), 0);
  {
    JobOutput output(dir / "x.job");
    ASSERT_TRUE(output.prepare({}));
  }
  char events[4096];
  EXPECT_EQ(::read(watch, events, sizeof events), -1);
  EXPECT_EQ(errno, EAGAIN);
  ::close(watch);
}

// A file the runner may not write is not replaced, though its folder would let the runner rename
// over it: the kernel's answer to writing it stands.
TEST_F(JobOutputTest, AJobTheRunnerMayNotWriteIsRefused) {
  const fs::path job = dir / "mine" / "x.job";
  fs::create_directory(dir / "mine");
  write(job, "a job kept from writing");
  fs::permissions(job, fs::perms(0444));
  const std::string line = "ztxplot: cannot write the job \"" + job.string() + "\": Permission denied\n";
  auto attempt = [&] {
    const Result r = write_job(job, "job");
    return !r.prepared && r.said == line ? 0 : (std::fprintf(stderr, "%s", r.said.c_str()), 1);
  };
  if (root()) {
    fs::permissions(dir, fs::perms::owner_all | fs::perms::others_exec);
    ASSERT_EQ(::chown((dir / "mine").c_str(), 65534, 65534), 0);
    EXPECT_EQ(as_another_user(attempt), 0);
  } else {
    EXPECT_EQ(attempt(), 0);
  }
  EXPECT_EQ(read(job), "a job kept from writing");
  EXPECT_EQ(names(dir / "mine"), std::vector<std::string>{"x.job"});
}

// The hidden name never makes a name the folder accepts too long: a long name gives up its end
// (between whole characters), and the job still lands at its own name.
TEST_F(JobOutputTest, ALongNameTheFolderAcceptsIsWritten) {
  std::string accented;
  while (accented.size() + 2 <= 254) accented += "\xC3\xA9";  // é
  accented += "x";
  for (const std::string& name : {std::string(247, 'n'), std::string(248, 'n'), std::string(250, 'n'),
                                  std::string(255, 'n'), accented}) {
    SCOPED_TRACE(name.size());
    ASSERT_LE(name.size(), 255u);
    JobOutput output(dir / name);
    ::testing::internal::CaptureStderr();
    const bool prepared = output.prepare({});
    const std::string said = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(prepared) << said;
    const std::vector<std::string> hidden = names(dir);
    ASSERT_EQ(hidden.size(), 1u);
    EXPECT_LE(hidden[0].size(), 255u);
    EXPECT_EQ(hidden[0][0], '.');
    // Cut between characters: what is kept of an accented name is whole "é"s.
    if (name == accented) {
      EXPECT_EQ((hidden[0].size() - 8) % 2, 0u) << hidden[0];
    }
    HT_Smart_Pointer<JobWriter> io = output.make_plotter_io();
    io->open_document(nullptr);
    io->write("job", 3);
    io->close();
    ASSERT_TRUE(output.commit());
    EXPECT_EQ(names(dir), std::vector<std::string>{name});
    fs::remove(dir / name);
  }
}

// The hidden job is written through the descriptor that made it: a name swapped for a link to a
// file of the runner's redirects nothing, and the rename, the one step by name, refuses to move
// the link into place.
TEST_F(JobOutputTest, AHiddenJobSwappedForALinkWritesNothingThroughIt) {
  write(dir / "victim", "the runner's own");
  JobOutput output(dir / "x.job");
  ASSERT_TRUE(output.prepare({}));
  const std::vector<std::string> hidden = names(dir);
  ASSERT_EQ(hidden.size(), 2u);  // the hidden job and the victim
  const fs::path swapped = dir / hidden[0];
  fs::remove(swapped);
  fs::create_symlink(dir / "victim", swapped);
  HT_Smart_Pointer<JobWriter> io = output.make_plotter_io();
  io->open_document(nullptr);
  EXPECT_EQ(io->write("the job", 7), 7);
  io->close();
  EXPECT_EQ(read(dir / "victim"), "the runner's own");
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(output.commit());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "ztxplot: cannot write the job \"" + (dir / "x.job").string() + "\": its hidden file \"" +
                swapped.string() + "\" was replaced while the job was written\n");
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "x.job")));
  EXPECT_EQ(read(dir / "victim"), "the runner's own");
}

// ---- links and shared folders -----------------------------------------------------------------

// A link elsewhere is written through, and stays a link: the job replaces what it points to, or
// is made where a dangling one points.
TEST_F(JobOutputTest, AJobThroughALinkGoesWhereItPointsAndTheLinkStays) {
  fs::create_directory(dir / "elsewhere");
  write(dir / "elsewhere" / "old.job", "an old job");
  fs::create_symlink(dir / "elsewhere" / "old.job", dir / "file.job");
  fs::create_symlink("elsewhere/new.job", dir / "dangling.job");
  fs::create_symlink("dangling.job", dir / "chain.job");
  for (const auto& [link, target] :
       {std::pair{"file.job", "elsewhere/old.job"}, {"chain.job", "elsewhere/new.job"}}) {
    SCOPED_TRACE(link);
    const Result r = write_job(dir / link, link);
    ASSERT_TRUE(r.committed) << r.said;
    EXPECT_TRUE(fs::is_symlink(dir / link));
    EXPECT_EQ(read(dir / target), link);
  }
  EXPECT_EQ(names(dir / "elsewhere"), (std::vector<std::string>{"new.job", "old.job"}));
}

// In a folder that is sticky and writable by all, a link is followed only when it belongs to the
// runner or to the folder's owner, as the kernel's protected-link rule would; anyone else's is
// refused in one line, and nothing is written anywhere.
TEST_F(JobOutputTest, ALinkAnotherUserPlantedInASharedFolderIsNotFollowed) {
  if (!root()) GTEST_SKIP() << "only root may make links of other users";
  const uid_t me = ::geteuid();
  const struct {
    mode_t folder_mode;
    uid_t folder_owner, link_owner;
    bool followed;
  } cases[] = {
      {01777, me, 65534, false}, {01777, 65534, 65533, false}, {01777, 65534, 65534, true},
      {01777, 65534, me, true},  {01777, me, me, true},        {0777, me, 65534, true},
      {01775, me, 65534, true},
  };
  fs::create_directory(dir / "private");
  for (const auto& c : cases) {
    for (const bool dangling : {false, true}) {
      SCOPED_TRACE(std::to_string(c.folder_mode) + " " + std::to_string(c.folder_owner) + " " +
                   std::to_string(c.link_owner) + (dangling ? " dangling" : ""));
      const fs::path shared = dir / "shared", target = dir / "private" / "thesis.txt";
      fs::remove_all(shared);
      fs::remove(target);
      fs::create_directory(shared);
      ASSERT_EQ(::chown(shared.c_str(), c.folder_owner, 0), 0);
      ASSERT_EQ(::chmod(shared.c_str(), c.folder_mode), 0);
      if (!dangling) write(target, "the runner's own");
      fs::create_symlink(target, shared / "plot.job");
      ASSERT_EQ(::lchown((shared / "plot.job").c_str(), c.link_owner, 0), 0);
      const Result r = write_job(shared / "plot.job", "job");
      EXPECT_TRUE(fs::is_symlink(shared / "plot.job"));
      EXPECT_EQ(names(shared), std::vector<std::string>{"plot.job"});
      if (c.followed) {
        EXPECT_TRUE(r.committed) << r.said;
        EXPECT_EQ(read(target), "job");
      } else {
        EXPECT_FALSE(r.prepared);
        EXPECT_EQ(r.said, "ztxplot: the job \"" + (shared / "plot.job").string() +
                              "\" is a link another user made in the shared folder \"" + shared.string() +
                              "\"; not followed\n");
        EXPECT_EQ(fs::exists(target), !dangling);
        if (!dangling) {
          EXPECT_EQ(read(target), "the runner's own");
        }
        EXPECT_EQ(names(dir / "private"),
                  dangling ? std::vector<std::string>{} : std::vector<std::string>{"thesis.txt"});
      }
    }
  }
  // The runner's own link that leads to another user's in a shared folder is refused there.
  fs::create_symlink(dir / "shared" / "plot.job", dir / "mine.job");
  ASSERT_EQ(::chown((dir / "shared").c_str(), me, 0), 0);
  ASSERT_EQ(::chmod((dir / "shared").c_str(), 01777), 0);
  ASSERT_EQ(::lchown((dir / "shared" / "plot.job").c_str(), 65534, 0), 0);
  write(dir / "private" / "thesis.txt", "the runner's own");
  const Result r = write_job(dir / "mine.job", "job");
  EXPECT_FALSE(r.prepared);
  EXPECT_EQ(r.said, "ztxplot: the job \"" + (dir / "mine.job").string() + "\" leads to \"" +
                        (dir / "shared" / "plot.job").string() +
                        "\", a link another user made in the shared folder \"" + (dir / "shared").string() +
                        "\"; not followed\n");
  EXPECT_EQ(read(dir / "private" / "thesis.txt"), "the runner's own");
}

// ---- the process's own descriptors ------------------------------------------------------------

// A path that names one of the process's descriptors is written through it as it stands: after
// what it holds, appending where it appends, never emptied nor replaced.
TEST_F(JobOutputTest, ADescriptorOfTheProcesssOwnTakesTheJobAsItStands) {
  write(dir / "log.job", "earlier text\n");
  const int appending = ::open((dir / "log.job").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(appending, 0);
  const std::string n = std::to_string(appending);
  fs::create_symlink("/proc/self/fd/" + n, dir / "own.link");
  fs::create_symlink("/dev/fd/" + n, dir / "dev.link");
  const ino_t inode = inode_of(dir / "log.job");
  std::string expected = "earlier text\n";
  for (const fs::path& path : {fs::path("/proc/self/fd/" + n), fs::path("/dev/fd/" + n),
                               fs::path("/proc/" + std::to_string(::getpid()) + "/fd/" + n),
                               fs::path("/proc/thread-self/fd/" + n), dir / "own.link", dir / "dev.link"}) {
    SCOPED_TRACE(path);
    // Between two runs, another writer moves the end on: the job goes after it.
    ASSERT_EQ(::write(appending, "and more\n", 9), 9);
    expected += "and more\n";
    const Result r = write_job(path, "job " + path.string() + "\n");
    ASSERT_TRUE(r.committed) << r.said;
    expected += "job " + path.string() + "\n";
    EXPECT_EQ(read(dir / "log.job"), expected);
    EXPECT_EQ(inode_of(dir / "log.job"), inode);
    EXPECT_EQ(names(dir), (std::vector<std::string>{"dev.link", "log.job", "own.link"}));
  }
  ::close(appending);

  // Without O_APPEND, each job goes where the last one ended, as two commands' output into one
  // redirection does.
  const int both = ::open((dir / "both.job").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(both, 0);
  for (const char* job : {"first job;", "second job"})
    ASSERT_TRUE(write_job("/dev/fd/" + std::to_string(both), job).committed);
  ::close(both);
  EXPECT_EQ(read(dir / "both.job"), "first job;second job");
}

TEST_F(JobOutputTest, ADescriptorThatCannotTakeTheJobIsRefused) {
  write(dir / "plot.draw", "dot 1 1\n");
  const int reading = ::open((dir / "plot.draw").c_str(), O_RDONLY | O_CLOEXEC);
  const int both_ways = ::open((dir / "plot.draw").c_str(), O_RDWR | O_CLOEXEC);
  // A number well above any the test or the output itself opens meanwhile.
  const int closed = ::fcntl(reading, F_DUPFD_CLOEXEC, 900);
  ASSERT_GE(reading, 0);
  ASSERT_GE(both_ways, 0);
  ASSERT_GE(closed, 0);
  ::close(closed);
  const struct {
    int fd;
    std::string why;
    std::vector<Input> inputs;
  } cases[] = {
      {reading,
       "cannot write the job \"/dev/fd/" + std::to_string(reading) + "\": descriptor " +
           std::to_string(reading) + " is open only for reading",
       {}},
      {closed, "cannot write the job \"/dev/fd/" + std::to_string(closed) + "\": Bad file descriptor", {}},
      {both_ways,
       "the job \"/dev/fd/" + std::to_string(both_ways) + "\" is the drawing \"" +
           (dir / "plot.draw").string() + "\"; not overwritten",
       {input_of("drawing", dir / "plot.draw")}},
  };
  for (const auto& c : cases) {
    const Result r = write_job("/dev/fd/" + std::to_string(c.fd), "job", c.inputs);
    EXPECT_FALSE(r.prepared);
    EXPECT_EQ(r.said, "ztxplot: " + c.why + "\n");
    EXPECT_EQ(read(dir / "plot.draw"), "dot 1 1\n");
  }
  ::close(reading);
  ::close(both_ways);
}

// ---- what is not a regular file ----------------------------------------------------------------

TEST_F(JobOutputTest, ANamedPipeIsWrittenDirectlyOnceItHasAReader) {
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  for (const bool reader_first : {true, false}) {
    SCOPED_TRACE(reader_first ? "a reader waits" : "the run waits for a reader");
    int reader = -1;
    if (reader_first) reader = ::open((dir / "pipe").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    std::thread late([&] {
      if (reader_first) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      reader = ::open((dir / "pipe").c_str(), O_RDONLY | O_CLOEXEC);  // meets the run's open
    });
    const Result r = write_job(dir / "pipe", "the job");
    late.join();
    ASSERT_GE(reader, 0);
    ASSERT_TRUE(r.committed) << r.said;
    char bytes[64] = {};
    EXPECT_EQ(::read(reader, bytes, sizeof bytes), 7);
    EXPECT_EQ(std::string(bytes), "the job");
    ::close(reader);
    EXPECT_EQ(names(dir), std::vector<std::string>{"pipe"});
  }
}

TEST_F(JobOutputTest, ASocketOrAFolderIsRefusedInOneLine) {
  const fs::path socket_path = dir / "socket";
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  fs::create_directory(dir / "folder");
  const struct {
    fs::path path;
    const char* why;
  } cases[] = {
      {socket_path, "it is a socket"},
      {dir / "folder", "it is a folder"},
      {dir / "none.job/", "it names a folder"},
  };
  for (const auto& c : cases) {
    const Result r = write_job(c.path, "job");
    EXPECT_FALSE(r.prepared);
    EXPECT_EQ(r.said, "ztxplot: cannot write the job \"" + c.path.string() + "\": " + c.why + "\n");
    EXPECT_EQ(names(dir), (std::vector<std::string>{"folder", "socket"}));
  }
  ::close(fd);
}

// A device is opened once and written directly, never replaced by a file: here the test's own
// nodes, made as the system's null and full devices are.
TEST_F(JobOutputTest, ADeviceIsWrittenDirectlyAndStaysADevice) {
  if (!root()) GTEST_SKIP() << "only root may make device nodes";
  const struct {
    const char* name;
    unsigned minor;
    int error;
  } cases[] = {{"null", 3, 0}, {"full", 7, ENOSPC}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path node = dir / c.name;
    ASSERT_EQ(::mknod(node.c_str(), S_IFCHR | 0600, makedev(1, c.minor)), 0);
    const int probe = ::open(node.c_str(), O_WRONLY | O_CLOEXEC);
    if (probe < 0 && errno == EACCES) GTEST_SKIP() << "the temporary folder's file system opens no devices";
    ::close(probe);
    const Result r = write_job(node, std::string(5000, 'j'));
    EXPECT_TRUE(r.prepared) << r.said;
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.committed, c.error == 0);
    struct stat st {};
    ASSERT_EQ(::lstat(node.c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_EQ(st.st_rdev, makedev(1, c.minor));
  }
  EXPECT_EQ(names(dir), (std::vector<std::string>{"full", "null"}));
}

// A reader that has gone: the write fails with the reason, and the plotter output takes no more.
TEST_F(JobOutputTest, APipeWithoutAReaderFailsTheWrite) {
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  ::close(fds[0]);
  struct sigaction ignore {
  }, old{};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &old);
  JobWriter io(fds[1], false);
  io.open_document(nullptr);
  EXPECT_EQ(io.write("job", 3), 0);
  EXPECT_EQ(io.error(), EPIPE);
  EXPECT_EQ(io.write("job", 3), 0);
  ::sigaction(SIGPIPE, &old, nullptr);
  ::close(fds[1]);
}

// ---- the run's inputs -------------------------------------------------------------------------

TEST_F(JobOutputTest, AJobThatIsAnInputIsRefusedAndTheInputKept) {
  write(dir / "plot.draw", "dot 1 1\n");
  fs::create_hard_link(dir / "plot.draw", dir / "hard.draw");
  fs::create_symlink("plot.draw", dir / "soft.job");
  const std::vector<Input> inputs = {input_of("drawing", dir / "plot.draw")};
  for (const char* name : {"plot.draw", "hard.draw", "soft.job"}) {
    const Result r = write_job(dir / name, "job", inputs);
    EXPECT_FALSE(r.prepared);
    EXPECT_EQ(r.said, "ztxplot: the job \"" + (dir / name).string() + "\" is the drawing \"" +
                          (dir / "plot.draw").string() + "\"; not overwritten\n");
    EXPECT_EQ(read(dir / "plot.draw"), "dot 1 1\n");
    EXPECT_EQ(names(dir), (std::vector<std::string>{"hard.draw", "plot.draw", "soft.job"}));
  }
}

// What the driver loads beside itself is found by the driver's own rule, and every file of the
// printer-driver folder, in subfolders and through links, without walking a loop for ever.
TEST_F(JobOutputTest, TheDriversFilesAreInputs) {
  fs::create_directories(dir / "app");
  fs::create_directories(dir / "drivers" / "3");
  for (const char* file : {"app/libdrv.so", "app/libdrvRes.so", "app/libdrv.DRC", "drivers/3/QDWZ54AM.VRN",
                           "drivers/base.bin", "outside.bin"})
    write(dir / file, file);
  fs::create_directory_symlink(dir / "drivers", dir / "drivers" / "3" / "loop");
  fs::create_symlink(dir / "outside.bin", dir / "drivers" / "linked.bin");
  auto found = [&](bool with_resource_library) {
    std::vector<Input> inputs;
    add_driver_inputs(inputs, dir / "app" / "libdrv.so", with_resource_library, dir / "drivers");
    std::vector<std::string> seen;
    for (const Input& input : inputs) {
      struct stat st {};
      EXPECT_EQ(::stat(input.path.c_str(), &st), 0);
      EXPECT_TRUE(input.identity.same_file(identity_of(st))) << input.path;
      seen.push_back(std::string(input.what) + ": " + input.path.lexically_relative(dir).string());
    }
    std::sort(seen.begin(), seen.end());
    return seen;
  };
  EXPECT_EQ(found(true), (std::vector<std::string>{
                             "driver library: app/libdrv.so",
                             "driver's resource file: app/libdrv.DRC",
                             "driver's resource library: app/libdrvRes.so",
                             "printer-driver folder's file: drivers/3/QDWZ54AM.VRN",
                             "printer-driver folder's file: drivers/base.bin",
                             "printer-driver folder's file: drivers/linked.bin",
                         }));
  // A build without a resource library loads none; a missing file is no input.
  fs::remove(dir / "app" / "libdrv.DRC");
  EXPECT_EQ(found(false), (std::vector<std::string>{
                              "driver library: app/libdrv.so",
                              "printer-driver folder's file: drivers/3/QDWZ54AM.VRN",
                              "printer-driver folder's file: drivers/base.bin",
                              "printer-driver folder's file: drivers/linked.bin",
                          }));
}

// ---- names in lines ---------------------------------------------------------------------------

TEST(JobOutputNames, AControlCharacterInANameIsShownEscaped) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain/x.job", "\"plain/x.job\""},
      {"a\nb", "\"a\\nb\""},
      {"tab\there\r", "\"tab\\there\\r\""},
      {"esc\x1b"
       "[2Jx",
       "\"esc\\033[2Jx\""},
      {"del\x7f", "\"del\\177\""},
      {"c1\xc2\x85", "\"c1\\302\\205\""},
      {"back\\slash \"quoted\"", "\"back\\\\slash \\\"quoted\\\"\""},
      {"caf\xc3\xa9", "\"caf\xc3\xa9\""},
  };
  for (const auto& [name, shown] : cases) EXPECT_EQ(quoted(fs::path(name)), shown);
}

TEST_F(JobOutputTest, ARefusalOfANameWithANewlineStaysOneLine) {
  fs::create_directory(dir / "two\nlines");
  const Result r = write_job(dir / "two\nlines", "job");
  EXPECT_FALSE(r.prepared);
  EXPECT_EQ(r.said, "ztxplot: cannot write the job \"" + dir.string() + "/two\\nlines\": it is a folder\n");
  const Result missing = write_job(dir /
                                       "no\x1b"
                                       "folder" /
                                       "x.job",
                                   "job");
  EXPECT_EQ(missing.said, "ztxplot: cannot write the job \"" + dir.string() +
                              "/no\\033folder/x.job\": cannot make a file in its folder \"" + dir.string() +
                              "/no\\033folder\": No such file or directory\n");
}

}  // namespace
