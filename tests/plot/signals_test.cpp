// The handler of the signals that end a run, each case in a child process of its own: what it
// removes, what it says and how the child ends.
#include "signals.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "messages.h"
#include "test_temp.h"

namespace fs = std::filesystem;

namespace {

constexpr int kEnding[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGPIPE, SIGALRM,   SIGTERM,
                           SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF};

// Each ending signal and the run's one line for it.
const struct {
  int signal;
  const char* line;
} kLines[] = {
    {SIGHUP, "ztxplot: hung up (SIGHUP); no job written\n"},
    {SIGINT, "ztxplot: cancelled; no job written\n"},
    {SIGQUIT, "ztxplot: quit (SIGQUIT); no job written\n"},
    {SIGPIPE, "ztxplot: the pipe's reader went away (SIGPIPE); no job written\n"},
    {SIGALRM, "ztxplot: alarm clock (SIGALRM); no job written\n"},
    {SIGTERM, "ztxplot: terminated (SIGTERM); no job written\n"},
    {SIGUSR1, "ztxplot: ended by SIGUSR1; no job written\n"},
    {SIGUSR2, "ztxplot: ended by SIGUSR2; no job written\n"},
    {SIGXCPU, "ztxplot: CPU time limit exceeded (SIGXCPU); no job written\n"},
    {SIGXFSZ, "ztxplot: file-size limit reached: File too large (SIGXFSZ); no job written\n"},
    {SIGVTALRM, "ztxplot: virtual timer expired (SIGVTALRM); no job written\n"},
    {SIGPROF, "ztxplot: profiling timer expired (SIGPROF); no job written\n"},
};

std::string said(int status) {
  if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
  return "status " + std::to_string(status);
}

// How a child ended: its wait status, the lines it said and whether its partial job is left.
struct Ended {
  int status = 0;
  std::string lines;
  bool partial_left = false;
};

class EndingSignals : public ::testing::Test {
 protected:
  void SetUp() override {
    ztx_test::TempPattern pattern("ztxplot-signals-XXXXXX");
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    partial = dir / ".x.job.AbCdEf";
  }
  void TearDown() override { fs::remove_all(dir); }

  // Runs `body` in a child whose ending signals are as a caller leaves them (`ignored` ignored,
  // the rest at their defaults, none blocked), then caught, with the partial job made and named
  // and the lines going into a pipe. `waiting`, when given, runs in the parent meanwhile.
  Ended in_child(const std::function<void()>& body, int ignored = 0,
                 const std::function<void(pid_t)>& waiting = {}) {
    std::ofstream(partial) << "part of a job";
    int fds[2];
    EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
      const rlimit no_core{0, 0};
      ::setrlimit(RLIMIT_CORE, &no_core);
      for (int s : kEnding) ::signal(s, s == ignored ? SIG_IGN : SIG_DFL);
      sigset_t none;
      sigemptyset(&none);
      ::sigprocmask(SIG_SETMASK, &none, nullptr);
      g_stderr = fds[1];
      catch_ending_signals();
      const sigset_t old = hold_ending_signals();
      set_partial_job(partial.c_str());
      release_ending_signals(old);
      body();
      ::_exit(0);
    }
    ::close(fds[1]);
    if (waiting) waiting(pid);
    Ended ended;
    char buffer[256];
    for (;;) {
      // A child the signal failed to end is ended after a while, and the case fails.
      pollfd p{fds[0], POLLIN, 0};
      if (::poll(&p, 1, 20000) <= 0) {
        ::kill(pid, SIGKILL);
        break;
      }
      const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
      if (n <= 0) break;
      ended.lines.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    ::waitpid(pid, &ended.status, 0);
    ended.partial_left = fs::exists(partial);
    return ended;
  }

  fs::path dir, partial;
};

// In the child: the signal comes from outside, as a kill would send it.
void receive(int signal) { ::kill(::getpid(), signal); }

// Whatever ends the run removes the partial job and says so; a quit ends it by the quit itself,
// so the shell sees it and a core is made where the user enabled one; the rest exit 128 + N.
TEST_F(EndingSignals, EachRemovesThePartialJobAndSaysItsLine) {
  for (const auto& c : kLines) {
    SCOPED_TRACE(c.line);
    const Ended ended = in_child([&] { receive(c.signal); });
    if (c.signal == SIGQUIT)
      EXPECT_TRUE(WIFSIGNALED(ended.status) && WTERMSIG(ended.status) == SIGQUIT) << said(ended.status);
    else
      EXPECT_TRUE(WIFEXITED(ended.status) && WEXITSTATUS(ended.status) == 128 + c.signal)
          << said(ended.status);
    EXPECT_EQ(ended.lines, c.line);
    EXPECT_FALSE(ended.partial_left);
  }
}

// A script's background run ignores some signals; each stays ignored, and the run goes on.
TEST_F(EndingSignals, OneTheCallerIgnoresStaysIgnored) {
  for (const int signal : kEnding) {
    SCOPED_TRACE(strsignal(signal));
    const Ended ended = in_child([&] { receive(signal); }, signal);
    EXPECT_TRUE(WIFEXITED(ended.status) && WEXITSTATUS(ended.status) == 0) << said(ended.status);
    EXPECT_EQ(ended.lines, "");
    EXPECT_TRUE(ended.partial_left);
  }
}

// While a picture plays, a first interrupt, terminate or hang-up is the user's cancel, left to
// the run to wind down; any other signal, and a second one, end the run at once.
TEST_F(EndingSignals, OnlyAFirstCancelWaitsForThePlayingPicture) {
  for (const int first : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(first));
    Ended ended = in_child([&] {
      g_playing = 1;
      receive(first);
      ::_exit(g_cancel == first ? 0 : 99);
    });
    EXPECT_TRUE(WIFEXITED(ended.status) && WEXITSTATUS(ended.status) == 0) << said(ended.status);
    EXPECT_EQ(ended.lines, "");
    EXPECT_TRUE(ended.partial_left);

    ended = in_child([&] {
      g_playing = 1;
      receive(first);
      receive(SIGINT);
    });
    EXPECT_TRUE(WIFEXITED(ended.status) && WEXITSTATUS(ended.status) == 128 + SIGINT) << said(ended.status);
    EXPECT_EQ(ended.lines, "ztxplot: cancelled; no job written\n");
    EXPECT_FALSE(ended.partial_left);
  }
  for (const int signal :
       {SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF}) {
    SCOPED_TRACE(strsignal(signal));
    const Ended ended = in_child([&] {
      g_playing = 1;
      receive(signal);
      ::_exit(99);
    });
    EXPECT_FALSE(WIFEXITED(ended.status) && WEXITSTATUS(ended.status) == 99) << said(ended.status);
    EXPECT_FALSE(ended.partial_left);
  }
}

// Held signals wait: the handler never sees the partial job's name half made; released, the one
// that waited ends the run.
TEST_F(EndingSignals, AHeldSignalWaitsForTheRelease) {
  const Ended ended = in_child([] {
    const sigset_t old = hold_ending_signals();
    receive(SIGUSR1);
    (void)!::write(g_stderr, "held\n", 5);
    release_ending_signals(old);
    ::_exit(99);
  });
  EXPECT_TRUE(WIFEXITED(ended.status) && WEXITSTATUS(ended.status) == 128 + SIGUSR1) << said(ended.status);
  EXPECT_EQ(ended.lines, "held\nztxplot: ended by SIGUSR1; no job written\n");
  EXPECT_FALSE(ended.partial_left);
}

// Opening a named pipe waits for its reader, and the handler's restart goes back to waiting: a
// run whose picture has not begun ends on the first Ctrl-C; once one plays, the first only asks
// for the cancel, and the open goes on.
TEST_F(EndingSignals, AWaitToOpenANamedPipeEndsOnTheFirstInterruptBeforeAPicture) {
  const fs::path fifo = dir / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Until the child waits in the open, as far as the kernel tells; else a moment.
  auto waits_in_open = [](pid_t pid) {
    const fs::path wchan = "/proc/" + std::to_string(pid) + "/wchan";
    for (int i = 0; i < 2000; ++i) {
      std::ifstream in(wchan);
      std::string at;
      std::getline(in, at);
      if (at == "wait_for_partner" || at == "fifo_open") return;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  };
  Ended ended = in_child([&] { ::open(fifo.c_str(), O_WRONLY); }, 0,
                         [&](pid_t pid) {
                           waits_in_open(pid);
                           std::this_thread::sleep_for(std::chrono::milliseconds(50));
                           ::kill(pid, SIGINT);
                         });
  EXPECT_TRUE(WIFEXITED(ended.status) && WEXITSTATUS(ended.status) == 130) << said(ended.status);
  EXPECT_EQ(ended.lines, "ztxplot: cancelled; no job written\n");
  EXPECT_FALSE(ended.partial_left);

  ended = in_child(
      [&] {
        g_playing = 1;
        const int fd = ::open(fifo.c_str(), O_WRONLY);
        ::_exit(fd >= 0 && g_cancel == SIGINT ? 0 : 99);
      },
      0,
      [&](pid_t pid) {
        waits_in_open(pid);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ::kill(pid, SIGINT);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        int status = 0;
        EXPECT_EQ(::waitpid(pid, &status, WNOHANG), 0) << said(status);
        const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        EXPECT_GE(reader, 0);
        ::close(reader);
      });
  EXPECT_TRUE(WIFEXITED(ended.status) && WEXITSTATUS(ended.status) == 0) << said(ended.status);
  EXPECT_EQ(ended.lines, "");
}

}  // namespace
