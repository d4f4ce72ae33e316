// Win32 stand-in: private temporary folder, printer-driver folder setting, user and computer
// names, message boxes, the C runtime's error lines and code-page conversion.
#include "win.h"

#include <fcntl.h>
#include <iconv.h>
#include <limits.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <mutex>
#include <vector>

namespace win {
namespace {

// Settings live in the variables below under one mutex: setters replace a value, and readers copy
// it under the lock and use the copy after letting go. Names and folders pass from the
// environment, the system or a setting through utf8_to_utf16 into copy_out, which fills the
// caller's buffer or answers the room needed. Message boxes and error lines go to a recorder if
// one is set, otherwise to standard error. The conversions at the end share no state; they put a
// replacement mark for what they cannot convert and go on.
std::mutex g_mutex;
std::optional<std::filesystem::path> g_driver_dir;
std::function<void(const MessageBoxRecord&)> g_recorder;
std::function<void(const ErrorLineRecord&)> g_error_recorder;
// nullopt means the system is asked; a set but empty string counts as an answer and makes the name
// functions report that there is no name.
std::optional<std::u16string> g_user_name, g_computer_name;

// Copies `text` and a terminator into a Win32-style buffer; answers the length, or the size
// needed (terminator included) when it does not fit.
uint32_t copy_out(const std::u16string& text, char16_t* buffer, uint32_t size) {
  // Nothing is written on this path. The two answers cannot be confused: for "abc", 3 means copied
  // and 4 means the buffer must hold 4 units.
  if (!buffer || size < text.size() + 1) return static_cast<uint32_t>(text.size() + 1);
  std::memcpy(buffer, text.data(), text.size() * sizeof(char16_t));
  buffer[text.size()] = 0;
  return static_cast<uint32_t>(text.size());
}

// Code page 1252: 0x80..0x9F differ from Latin-1; the five bytes it leaves unassigned stand for
// the C1 controls of the same value, as Windows maps them.
constexpr char16_t kCp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char to_cp1252(char16_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
  // A control in 0x80..0x9F must pass through the table too: U+0081 sits at index 1 and gives
  // 0x81, while U+0080 is absent, since byte 0x80 belongs to U+20AC, and gives '?'.
  for (int i = 0; i < 32; ++i)
    if (kCp1252High[i] == c) return static_cast<char>(0x80 + i);
  return '?';
}

// The UTF-16 units of the character at `i`: two for a pair of surrogates, else one. A surrogate
// without its partner counts as a character of its own, which no code page holds.
std::size_t character_units(std::u16string_view text, std::size_t i) {
  // The bound is tested first, so a high surrogate at the very end does not read past the view.
  return i + 1 < text.size() && IS_SURROGATE_PAIR(text[i], text[i + 1]) ? 2 : 1;
}

// Code page 1252 is missing because both callers handle it by table before asking here. On nullptr
// wide_to_code_page falls back to ASCII, while code_page_to_wide gives up.
const char* iconv_name(unsigned code_page) {
  switch (code_page) {
    case 1251:
      return "CP1251";
    case 932:
      return "CP932";
    case 949:
      return "CP949";
    case 936:
      return "GBK";
    default:
      return nullptr;
  }
}

// The login name of the real user; empty when the password database has none. ZTX_USER_NAME
// (UTF-8) stands in for it, so that a script can play a user this machine does not have.
std::u16string system_user_name() {
  // A variable that is set but empty gives an empty name, not a lookup in the database.
  if (const char* given = std::getenv("ZTX_USER_NAME")) return utf8_to_utf16(given);
  long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf answers -1 when the system states no limit, hence the 1024 to start with.
  std::vector<char> buffer(hint > 0 ? static_cast<std::size_t>(hint) : 1024);
  struct passwd entry {};
  struct passwd* found = nullptr;
  int rc;
  // ERANGE means the entry did not fit, so the buffer doubles and the call is repeated. Growth
  // ends at about 1 MiB, which keeps a broken database from looping for good.
  while ((rc = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
         buffer.size() < (1u << 20))
    buffer.resize(buffer.size() * 2);
  // A missing user is not an error for getpwuid_r: it answers 0 and leaves `found` null, so both
  // are tested. pw_name points into `buffer` and must be converted before that goes away.
  if (rc != 0 || !found || !found->pw_name) return {};
  return utf8_to_utf16(found->pw_name);
}

std::u16string system_computer_name() {
  char name[HOST_NAME_MAX + 1] = {};
  // A host name that is cut may come without a terminator. The array starts zeroed and its last
  // byte is withheld from the call, so the text ends within it in any case.
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  return utf8_to_utf16(std::string_view(name, ::strnlen(name, sizeof name - 1)));
}

}  // namespace

std::optional<std::filesystem::path> temp_folder() {
  const char* base = std::getenv("TMPDIR");
  std::filesystem::path dir = (base && *base) ? base : "/tmp";
  // The user id keeps users apart under a shared base: user 1000 gets /tmp/ztx540-1000 when TMPDIR
  // is unset or empty.
  dir /= "ztx540-" + std::to_string(::getuid());
  // An existing entry is no failure yet; the checks below decide whether it can be used.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
  // Refuse a folder someone else prepared: it must be our own real folder, closed to others.
  struct stat st {};
  // lstat does not follow a symbolic link, so a link to a folder fails the S_ISDIR test; stat
  // would have looked at its target.
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return std::nullopt;
  // Our own folder with wider rights, such as 0755, is narrowed to 0700 and kept; it is refused if
  // that fails.
  if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0) return std::nullopt;
  return dir;
}

uint32_t GetTempPathW(uint32_t size, char16_t* buffer) {
  auto dir = temp_folder();
  if (!dir) return 0;
  // The slash counts: /tmp/ztx540-1000/ has 17 characters, so a `size` of 18 is the least that
  // works.
  return copy_out(utf8_to_utf16(dir->string() + "/"), buffer, size);
}

void set_user_name(std::optional<std::u16string> name) {
  std::lock_guard lock(g_mutex);
  g_user_name = std::move(name);
}

void set_computer_name(std::optional<std::u16string> name) {
  std::lock_guard lock(g_mutex);
  g_computer_name = std::move(name);
}

bool GetUserNameW(char16_t* buffer, uint32_t* size) {
  if (!size) return false;
  std::optional<std::u16string> fixed;
  {
    std::lock_guard lock(g_mutex);
    fixed = g_user_name;
  }
  // The system is asked outside the lock, so a slow lookup does not hold up the other settings.
  std::u16string name = fixed ? *fixed : system_user_name();
  if (name.empty()) {
    *size = 0;
    return false;
  }
  // The terminator is counted on success as well, unlike in GetComputerNameW: "anna" sets *size to
  // 5 here and to 4 there.
  const uint32_t need = static_cast<uint32_t>(name.size() + 1);
  if (!buffer || *size < need) {
    *size = need;
    return false;
  }
  copy_out(name, buffer, *size);
  *size = need;
  return true;
}

bool GetComputerNameW(char16_t* buffer, uint32_t* size) {
  if (!size) return false;
  std::optional<std::u16string> fixed;
  {
    std::lock_guard lock(g_mutex);
    fixed = g_computer_name;
  }
  std::u16string name = fixed ? *fixed : system_computer_name();
  if (name.empty()) {
    *size = 0;
    return false;
  }
  // A null buffer is a plain way to ask for the room needed, whatever *size holds.
  if (!buffer || *size < name.size() + 1) {
    *size = static_cast<uint32_t>(name.size() + 1);
    return false;
  }
  *size = copy_out(name, buffer, *size);
  return true;
}

void set_printer_driver_directory(std::optional<std::filesystem::path> folder) {
  std::lock_guard lock(g_mutex);
  g_driver_dir = std::move(folder);
}

std::optional<std::filesystem::path> printer_driver_directory() {
  std::lock_guard lock(g_mutex);
  return g_driver_dir;
}

bool GetPrinterDriverDirectoryW(char16_t* buffer, uint32_t size_in_bytes, uint32_t* needed_bytes) {
  auto dir = printer_driver_directory();
  if (!dir) return false;
  std::u16string text = utf8_to_utf16(dir->string());
  // Sizes here are in bytes, not characters: a folder name of 10 units needs 22.
  uint32_t need = static_cast<uint32_t>((text.size() + 1) * sizeof(char16_t));
  // Set on success and on a short buffer alike, but left untouched when no folder is set.
  if (needed_bytes) *needed_bytes = need;
  if (!buffer || size_in_bytes < need) return false;
  // copy_out counts in characters. An odd byte count rounds down and still fits: 23 bytes give 11
  // units, enough for 10 and the terminator.
  copy_out(text, buffer, size_in_bytes / sizeof(char16_t));
  return true;
}

void set_message_box_recorder(std::function<void(const MessageBoxRecord&)> recorder) {
  std::lock_guard lock(g_mutex);
  // An empty function brings back printing on standard error.
  g_recorder = std::move(recorder);
}

int MessageBoxW(void*, const char16_t* text, const char16_t* caption, unsigned type) {
  MessageBoxRecord box{text ? text : u"", caption ? caption : u"", type};
  std::function<void(const MessageBoxRecord&)> recorder;
  {
    std::lock_guard lock(g_mutex);
    // The recorder runs from this copy with the lock released. std::mutex is not recursive, so a
    // recorder that called a setter from inside the lock would hang.
    recorder = g_recorder;
  }
  if (recorder)
    recorder(box);
  else if (box.caption.empty())
    std::cerr << utf16_to_utf8(box.text) << '\n';
  else
    std::cerr << utf16_to_utf8(box.caption) << ": " << utf16_to_utf8(box.text) << '\n';
  // The answer does not depend on `type`, so a box that offers other buttons is still answered
  // with OK.
  return IDOK;
}

void set_error_line_recorder(std::function<void(const ErrorLineRecord&)> recorder) {
  std::lock_guard lock(g_mutex);
  g_error_recorder = std::move(recorder);
}

namespace {
void error_line(const ErrorLineRecord& line) {
  std::function<void(const ErrorLineRecord&)> recorder;
  {
    std::lock_guard lock(g_mutex);
    // Copied out for the same reason as in MessageBoxW: the recorder may itself change the
    // settings.
    recorder = g_error_recorder;
  }
  if (recorder)
    recorder(line);
  else
    std::fprintf(stderr, "ERROR!: %s\n", line.text.c_str());
}
}  // namespace

void report_error(const std::string& text) { error_line({text, {}, {}, 0}); }

// `verb` must not be null, as a string is built from it. It is also kept apart in the record, so a
// recorder need not parse the sentence.
void report_file_error(const char* verb, const std::string& path, int error) {
  error_line({"Can't " + std::string(verb) + " the file \"" + path + "\".", verb, path, error});
}

// Character by character, as WideCharToMultiByte does: one the code page lacks, a character
// beyond the 16-bit range or a lone surrogate among them, becomes one '?' and the rest goes on.
std::string wide_to_code_page(std::u16string_view text, unsigned code_page) {
  std::string out;
  out.reserve(text.size());
  if (code_page == 1252) {
    for (std::size_t i = 0, units; i < text.size(); i += units) {
      units = character_units(text, i);
      out.push_back(units == 1 ? to_cp1252(text[i]) : '?');
    }
    return out;
  }
  const char* name = iconv_name(code_page);
  // The byte order is named so that iconv expects no byte-order mark; it must match the
  // low-byte-first order in which `in` is filled below.
  iconv_t cd = name ? iconv_open(name, "UTF-16LE") : reinterpret_cast<iconv_t>(-1);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    // Without a converter ASCII still gets through and the rest becomes '?', so the caller gets
    // text and no error.
    for (std::size_t i = 0, units; i < text.size(); i += units) {
      units = character_units(text, i);
      out.push_back(units == 1 && text[i] < 0x80 ? static_cast<char>(text[i]) : '?');
    }
    return out;
  }
  for (std::size_t i = 0, units; i < text.size(); i += units) {
    units = character_units(text, i);
    // Half a pair is answered here, so iconv is not handed an incomplete character.
    if (units == 1 && (IS_HIGH_SURROGATE(text[i]) || IS_LOW_SURROGATE(text[i]))) {
      out.push_back('?');
      continue;
    }
    char in[4];
    for (std::size_t k = 0; k < units; ++k) {
      // Low byte first: U+3042 becomes 0x42, 0x30. A surrogate pair fills the four bytes.
      in[2 * k] = static_cast<char>(text[i + k] & 0xFF);
      in[2 * k + 1] = static_cast<char>(text[i + k] >> 8);
    }
    char buf[8];
    char* ip = in;
    char* op = buf;
    std::size_t il = units * 2, ol = sizeof buf;
    // One character goes in at a time with fresh pointers, so a failure costs that character
    // alone.
    if (iconv(cd, &ip, &il, &op, &ol) == static_cast<std::size_t>(-1)) {
      out.push_back('?');
      // Puts the converter back into its initial state, so the failed character leaves nothing
      // behind for the next.
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    } else {
      out.append(buf, op);
    }
  }
  iconv_close(cd);
  return out;
}

std::optional<std::u16string> code_page_to_wide(std::string_view bytes, unsigned code_page) {
  std::u16string out;
  if (code_page == 1252) {
    // Bytes outside 0x80..0x9F equal their code point: 0xE9 gives U+00E9, while 0x80 gives U+20AC.
    for (unsigned char b : bytes) out.push_back(b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : b);
    return out;
  }
  const char* name = iconv_name(code_page);
  if (!name) return std::nullopt;
  iconv_t cd = iconv_open("UTF-16LE", name);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string in(bytes);
  char* ip = in.data();
  std::size_t il = in.size();
  // Four output bytes for each input byte, so the whole input fits in one pass.
  std::string buf(4 * in.size() + 4, '\0');
  // A pass either uses up the input or fails and skips one byte, so the loop ends. In code page
  // 932 "A" followed by a lone lead byte 0x82 gives "A" and U+FFFD.
  while (il > 0) {
    char* op = buf.data();
    std::size_t ol = buf.size();
    std::size_t r = iconv(cd, &ip, &il, &op, &ol);
    // What was converted before a failure is kept, so it is added before the result is tested.
    for (char* p = buf.data(); p + 1 < op; p += 2)
      out.push_back(
          static_cast<char16_t>(static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[1]) << 8));
    if (r == static_cast<std::size_t>(-1)) {
      // An invalid or cut-off sequence: mark it and step over one byte.
      out.push_back(0xFFFD);
      ++ip;
      --il;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  iconv_close(cd);
  return out;
}

std::string utf16_to_utf8(std::u16string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    uint32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      // Ten bits come from each half: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c < 0xE000) {
      // A lone surrogate has no UTF-8 form and is written as U+FFFD, so it does not survive a
      // round trip.
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | c >> 6));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      // The lead byte holds the top four bits and the next two hold six each: U+20AC gives E2 82
      // AC.
      out.push_back(static_cast<char>(0xE0 | c >> 12));
      out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | c >> 18));
      out.push_back(static_cast<char>(0x80 | (c >> 12 & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

std::u16string utf8_to_utf16(std::string_view text) {
  std::u16string out;
  for (std::size_t i = 0; i < text.size();) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    uint32_t c;
    std::size_t n;
    if (b < 0x80)
      c = b, n = 1;
    else if ((b & 0xE0) == 0xC0)
      c = b & 0x1F, n = 2;
    else if ((b & 0xF0) == 0xE0)
      c = b & 0x0F, n = 3;
    else if ((b & 0xF8) == 0xF0)
      c = b & 0x07, n = 4;
    else
      c = 0xFFFD, n = 1;
    if (n > 1) {
      // The sequence runs past the end: mark its first byte and read the rest afresh.
      if (i + n > text.size()) {
        c = 0xFFFD, n = 1;
      } else {
        for (std::size_t k = 1; k < n; ++k) {
          unsigned char cb = static_cast<unsigned char>(text[i + k]);
          if ((cb & 0xC0) != 0x80) {
            // Dropping `n` to 1 skips the lead byte alone, so a good character after it is kept:
            // C3 41 gives U+FFFD and "A".
            c = 0xFFFD, n = 1;
            break;
          }
          c = c << 6 | (cb & 0x3F);
        }
      }
    }
    i += n;
    if (c >= 0x10000 && c < 0x110000) {
      // The reverse of the sum in utf16_to_utf8: 0x1F600 leaves 0xF600, which splits into D83D and
      // DE00.
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      // Four-byte forms can reach beyond 0x10FFFF, which UTF-16 cannot hold; F4 90 80 80 ends here
      // as U+FFFD.
      out.push_back(static_cast<char16_t>(c > 0xFFFF ? 0xFFFD : c));
    }
  }
  return out;
}

}  // namespace win
