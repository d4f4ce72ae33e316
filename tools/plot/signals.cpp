// The handler of the signals that end a run, and what it removes and says.
#include "signals.h"

#include <unistd.h>

#include <climits>
#include <cstring>

#include "messages.h"

volatile std::sig_atomic_t g_cancel = 0;
volatile std::sig_atomic_t g_playing = 0;

namespace {

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};
char g_partial_job[PATH_MAX];  // the handler removes it; empty when none

void on_signal(int signal) {
  if (g_playing && !g_cancel) {
    g_cancel = signal;
    return;
  }
  if (g_partial_job[0]) ::unlink(g_partial_job);
  say_stopped(signal);
  ::_exit(kSignalled + signal);
}

}  // namespace

sigset_t hold_ending_signals() {
  sigset_t set, old;
  sigemptyset(&set);
  for (int signal : kEndingSignals) sigaddset(&set, signal);
  sigprocmask(SIG_BLOCK, &set, &old);
  return old;
}

void release_ending_signals(const sigset_t& old) { sigprocmask(SIG_SETMASK, &old, nullptr); }

void set_partial_job(const char* path) {
  const std::size_t n = path ? std::strlen(path) : 0;
  if (n >= sizeof g_partial_job) return;
  std::memcpy(g_partial_job, path ? path : "", n);
  g_partial_job[n] = '\0';
}

void say_stopped(int signal) {
  const char* line = signal == SIGINT    ? "ztxplot: cancelled; no job written\n"
                     : signal == SIGTERM ? "ztxplot: terminated (SIGTERM); no job written\n"
                                         : "ztxplot: hung up (SIGHUP); no job written\n";
  clear_progress();
  (void)!::write(g_stderr, line, std::strlen(line));
}

void catch_ending_signals() {
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sa.sa_flags = SA_RESTART;
  sigemptyset(&sa.sa_mask);
  for (int signal : kEndingSignals) sigaddset(&sa.sa_mask, signal);
  for (int signal : kEndingSignals) {
    struct sigaction old {};
    if (sigaction(signal, nullptr, &old) == 0 && old.sa_handler != SIG_IGN) sigaction(signal, &sa, nullptr);
  }
}
