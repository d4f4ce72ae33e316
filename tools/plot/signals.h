// The signals that end a run of the host program: the first interrupt, terminate or hang-up
// while a picture plays is the user's cancel, which the device winds down as it does the host's;
// any other ending signal, a second one, and one that comes before a picture plays end the run
// from the handler at once. Either way the run says so in one line, leaves no half-written job
// and exits with 128 + the signal; a quit ends it by the quit itself, so a core is made where
// the user enabled one.
#pragma once

#include <signal.h>

#include <csignal>

extern volatile std::sig_atomic_t g_cancel;   // the signal that cancelled the picture; 0 none
extern volatile std::sig_atomic_t g_playing;  // a picture plays: a first cancelling signal cancels it

// Installs the handler for the ending signals; a signal the caller ignores stays ignored.
void catch_ending_signals();

// Holds the ending signals off (answering the mask before), so the handler never sees the
// half-written job's name half made, nor says a second last line.
sigset_t hold_ending_signals();
void release_ending_signals(const sigset_t& old);

// The hidden partial job the handler removes; null or empty for none. Call with the ending
// signals held.
void set_partial_job(const char* path);

// The line of a run that `signal` ended; written with write() alone, as the handler does.
void say_stopped(int signal);
