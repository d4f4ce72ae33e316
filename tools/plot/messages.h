// The host program's lines on standard error and its exit statuses, shared by its run, its job
// output and its signal handling.
#pragma once

#include <csignal>
#include <filesystem>
#include <string>
#include <string_view>

// Exit statuses: 1 a failure (nothing of it left at the job path), 2 bad use; a run ended by a
// signal exits with 128 + the signal, as a shell reports a program the signal killed (a quit
// ends it by the quit itself).
constexpr int kFailed = 1, kUsage = 2, kSignalled = 128;

extern volatile std::sig_atomic_t g_progress_shown;  // a progress line stands on the terminal
extern int g_stderr;  // standard error as the run began, for a signal handler's lines

// Takes the progress line off the terminal before another line is written; safe in a handler.
void clear_progress();

// One line of the program's on standard error, the progress line taken off first.
void say(const std::string& text);
// Says `text`; answers kFailed.
int fail(const std::string& text);
// `path` as a line of the program's shows it: in double quotes, with a control character (a
// newline, an escape) and a backslash or double quote in it written as a C escape, so that a
// refusal stays one line and the terminal takes nothing in the name as a command.
std::string quoted(const std::filesystem::path& path);

// The first control character other than tab and carriage return in `line`, written as "\xNN",
// or empty: a byte that shows as nothing would otherwise end up, unseen, in a word of a line.
std::string control_in(std::string_view line);
