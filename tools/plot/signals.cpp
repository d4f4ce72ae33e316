// The handler of the signals that end a run, and what it removes and says.
#include "signals.h"

#include <unistd.h>

#include <climits>
#include <cstring>

#include "messages.h"

// Number of the cancelling signal that arrived while g_playing was set; 0 means none has.
volatile std::sig_atomic_t g_cancel = 0;
volatile std::sig_atomic_t g_playing = 0;

namespace {

// Every signal whose default action ends the process and that may be caught.
constexpr int kEndingSignals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGPIPE, SIGALRM,   SIGTERM,
                                  SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF};
char g_partial_job[PATH_MAX];  // the handler removes it; empty when none

// The user's cancel and its kin: a picture playing may wind down for these.
bool cancels(int signal) { return signal == SIGINT || signal == SIGTERM || signal == SIGHUP; }

// Runs inside the handler, so it keeps to async-signal-safe calls and leaves by _exit, which runs
// no destructors or atexit functions. SIGINT (2) gives status 130.
[[noreturn]] void end_run(int signal) {
  // Removed before the message, which says that no job was written.
  if (g_partial_job[0]) ::unlink(g_partial_job);
  say_stopped(signal);
  if (signal == SIGQUIT) {
    // The shell sees the quit, and the system makes the core the user asked for.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(SIGQUIT, &dfl, nullptr);
    sigset_t quit;
    sigemptyset(&quit);
    sigaddset(&quit, SIGQUIT);
    ::kill(::getpid(), SIGQUIT);
    // SIGQUIT is blocked while its handler runs, so the one just sent stays pending until this
    // unblocks it; the default action set above then ends the process here, before _exit.
    sigprocmask(SIG_UNBLOCK, &quit, nullptr);
  }
  ::_exit(kSignalled + signal);
}

// While playing, the first cancel is only recorded and the picture goes on; a second one, or
// another ending signal, ends the run at once.
void on_signal(int signal) {
  if (g_playing && !g_cancel && cancels(signal)) {
    g_cancel = signal;
    return;
  }
  end_run(signal);
}

}  // namespace

sigset_t hold_ending_signals() {
  sigset_t set, old;
  sigemptyset(&set);
  for (int signal : kEndingSignals) sigaddset(&set, signal);
  sigprocmask(SIG_BLOCK, &set, &old);
  return old;
}

// Puts back the whole earlier mask, so a signal blocked before the hold stays blocked. One that
// arrived during the hold is delivered now.
void release_ending_signals(const sigset_t& old) { sigprocmask(SIG_SETMASK, &old, nullptr); }

// Null or an empty path means nothing to remove. The copy is not atomic: hold the ending signals
// around a call, or the handler could unlink a half-written name.
void set_partial_job(const char* path) {
  const std::size_t n = path ? std::strlen(path) : 0;
  if (n >= sizeof g_partial_job) return;
  std::memcpy(g_partial_job, path ? path : "", n);
  g_partial_job[n] = '\0';
}

// Fixed lines and a plain write, as stdio is not safe in a handler.
void say_stopped(int signal) {
  const char* line;
  switch (signal) {
    case SIGINT:
      line = "ztxplot: cancelled; no job written\n";
      break;
    case SIGTERM:
      line = "ztxplot: terminated (SIGTERM); no job written\n";
      break;
    case SIGHUP:
      line = "ztxplot: hung up (SIGHUP); no job written\n";
      break;
    case SIGQUIT:
      line = "ztxplot: quit (SIGQUIT); no job written\n";
      break;
    case SIGPIPE:
      line = "ztxplot: the pipe's reader went away (SIGPIPE); no job written\n";
      break;
    case SIGALRM:
      line = "ztxplot: alarm clock (SIGALRM); no job written\n";
      break;
    case SIGXCPU:
      line = "ztxplot: CPU time limit exceeded (SIGXCPU); no job written\n";
      break;
    case SIGXFSZ:
      line = "ztxplot: file-size limit reached: File too large (SIGXFSZ); no job written\n";
      break;
    case SIGVTALRM:
      line = "ztxplot: virtual timer expired (SIGVTALRM); no job written\n";
      break;
    case SIGPROF:
      line = "ztxplot: profiling timer expired (SIGPROF); no job written\n";
      break;
    case SIGUSR1:
      line = "ztxplot: ended by SIGUSR1; no job written\n";
      break;
    case SIGUSR2:
      line = "ztxplot: ended by SIGUSR2; no job written\n";
      break;
    default:
      line = "ztxplot: ended by a signal; no job written\n";
      break;
  }
  clear_progress();
  (void)!::write(g_stderr, line, std::strlen(line));
}

void catch_ending_signals() {
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  // After a recorded cancel, restartable system calls resume instead of failing with EINTR.
  sa.sa_flags = SA_RESTART;
  sigemptyset(&sa.sa_mask);
  // No ending signal interrupts the handling of another.
  for (int signal : kEndingSignals) sigaddset(&sa.sa_mask, signal);
  for (int signal : kEndingSignals) {
    struct sigaction old {};
    // A signal ignored at the start stays ignored, as SIGHUP is under nohup.
    if (sigaction(signal, nullptr, &old) == 0 && old.sa_handler != SIG_IGN) sigaction(signal, &sa, nullptr);
  }
}
