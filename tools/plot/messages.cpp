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
  // A control character that came in a text (a name, a driver's message) is shown, not obeyed: the
  // line stays one line, and the terminal takes nothing in it as a command.
  std::string line;
  for (const char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c >= 0x20 && c != 0x7F) {
      line += ch;
    } else {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\%03o", c);
      line += c == '\n' ? "\\n" : c == '\t' ? "\\t" : escaped;
    }
  }
  clear_progress();
  std::fprintf(stderr, "ztxplot: %s\n", line.c_str());
}

int fail(const std::string& text) {
  say(text);
  return kFailed;
}

std::string quoted(const std::filesystem::path& path) {
  const std::string& name = path.native();
  std::string shown = "\"";
  auto octal = [&shown](unsigned char c) {
    char text[5];
    std::snprintf(text, sizeof text, "\\%03o", c);
    shown += text;
  };
  for (std::size_t i = 0; i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    switch (c) {
      case '\n':
        shown += "\\n";
        continue;
      case '\t':
        shown += "\\t";
        continue;
      case '\r':
        shown += "\\r";
        continue;
      case '\\':
        shown += "\\\\";
        continue;
      case '"':
        shown += "\\\"";
        continue;
      default:
        break;
    }
    // The C1 controls too, which a terminal may take as commands: U+0080 to U+009F.
    const bool c1 = c == 0xC2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) >= 0x80 &&
                    static_cast<unsigned char>(name[i + 1]) <= 0x9F;
    if (c1) {
      octal(c);
      octal(static_cast<unsigned char>(name[++i]));
    } else if (c < 0x20 || c == 0x7F) {
      octal(c);
    } else {
      shown += static_cast<char>(c);
    }
  }
  return shown + "\"";
}

std::string control_in(std::string_view line) {
  for (unsigned char c : line)
    if ((c < 0x20 && c != '\t' && c != '\r') || c == 0x7F) {
      char text[8];
      std::snprintf(text, sizeof text, "\\x%02x", c);
      return text;
    }
  return {};
}
