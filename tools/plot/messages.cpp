// The host program's lines on standard error.
#include "messages.h"

#include <unistd.h>

#include <cstdio>

volatile std::sig_atomic_t g_progress_shown = 0;
int g_stderr = STDERR_FILENO;

namespace {
// Spaces over the widest progress line, "ztxplot: drawing 100%".
constexpr char kProgressClear[] = "\r                     \r";
}  // namespace

void clear_progress() {
  if (!g_progress_shown) return;
  g_progress_shown = 0;
  (void)!::write(g_stderr, kProgressClear, sizeof kProgressClear - 1);
}

void say(const std::string& text) {
  clear_progress();
  std::fprintf(stderr, "ztxplot: %s\n", text.c_str());
}

int fail(const std::string& text) {
  say(text);
  return kFailed;
}

std::string quoted(const std::filesystem::path& path) { return "\"" + path.string() + "\""; }
