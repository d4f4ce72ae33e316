// Stand-in for the few Win32 services the driver uses: the temporary and printer-driver
// folders, user and computer names, message boxes, the C runtime's error lines and code-page
// conversion. Paths are handed out as UTF-16 text, as Windows does; on this system they are UTF-8
// file names underneath.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace win {

// GetTempPathW: the user's private temporary folder, with a trailing separator, into `buffer`
// of `size` characters. Answers the length written, the size needed (terminator included)
// when `buffer` is too small, or 0 when the folder cannot be made safe. The folder lies under
// $TMPDIR (or /tmp), is created 0700 and must be a real folder owned by the user.
uint32_t GetTempPathW(uint32_t size, char16_t* buffer);
// The same folder as a path; nullopt when it cannot be made safe.
std::optional<std::filesystem::path> temp_folder();

// GetPrinterDriverDirectoryW, level 1: the printer-driver folder, a setting of the stand-in
// (the host program and tests set it). Answers false, like Windows, when it is not set.
bool GetPrinterDriverDirectoryW(char16_t* buffer, uint32_t size_in_bytes, uint32_t* needed_bytes);
void set_printer_driver_directory(std::optional<std::filesystem::path> folder);
std::optional<std::filesystem::path> printer_driver_directory();

// GetUserNameW: the current user's login name, from the password database, or the UTF-8 name in
// ZTX_USER_NAME when that is set. `size` is the room in characters going in; on success the
// characters written, terminator included. When the name does not fit (or there is none)
// answers false, with *size the room needed (0 when the system gives no name).
bool GetUserNameW(char16_t* buffer, uint32_t* size);
// GetComputerNameW: this computer's host name. On success *size is the length without the
// terminator; when it does not fit answers false with *size the room needed, terminator
// included (0 when the system gives no name).
bool GetComputerNameW(char16_t* buffer, uint32_t* size);
// Fixed names for tests; nullopt asks the system again. An empty name stands for "none".
void set_user_name(std::optional<std::u16string> name);
void set_computer_name(std::optional<std::u16string> name);

// MessageBoxW: never blocks. By default prints "caption: text" (the text alone when there is no
// caption) on standard error; a recorder set by a test receives the box instead. Answers IDOK.
constexpr unsigned MB_OK = 0x0, MB_ICONERROR = 0x10, MB_ICONWARNING = 0x30, MB_ICONINFORMATION = 0x40;
constexpr int IDOK = 1;
int MessageBoxW(void* owner, const char16_t* text, const char16_t* caption, unsigned type);
struct MessageBoxRecord {
  std::u16string text, caption;
  unsigned type;
};
void set_message_box_recorder(std::function<void(const MessageBoxRecord&)> recorder);

// The surrogate tests of winnls.h. A high surrogate with a low one after it is one character
// beyond the 16-bit range; a surrogate without its partner stands for no character.
constexpr bool IS_HIGH_SURROGATE(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
constexpr bool IS_LOW_SURROGATE(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
constexpr bool IS_SURROGATE_PAIR(char16_t high, char16_t low) {
  return IS_HIGH_SURROGATE(high) && IS_LOW_SURROGATE(low);
}

// The driver's error lines, which the C runtime shows on standard error as "ERROR!: TEXT"; a
// file it cannot open, read or write is "ERROR!: Can't VERB the file "PATH"." A recorder set by
// the host receives the line instead, with what failed and the errno value the failure left, so
// the host can say why without reading the English back.
struct ErrorLineRecord {
  std::string text;  // the line without "ERROR!: " and its newline
  std::string verb;  // "open", "read", "write" for a file's error; empty for another
  std::string path;  // the file, for a file's error
  int error = 0;     // errno at the failure; 0 when none was kept (a file that came up short)
};
void report_error(const std::string& text);
void report_file_error(const char* verb, const std::string& path, int error);
void set_error_line_recorder(std::function<void(const ErrorLineRecord&)> recorder);

// Code pages. 1252 has its own table; the others (1251, 932, 949, 936) go through iconv.
// Characters the code page lacks become '?', as WideCharToMultiByte's default character: one
// for each character, a pair of surrogates or a lone surrogate included.
std::string wide_to_code_page(std::u16string_view text, unsigned code_page);
// Bytes in a code page to UTF-16; invalid bytes become U+FFFD. nullopt for an unknown code page.
std::optional<std::u16string> code_page_to_wide(std::string_view bytes, unsigned code_page);

// UTF-16 <-> UTF-8 for file names.
std::string utf16_to_utf8(std::u16string_view text);
std::u16string utf8_to_utf16(std::string_view text);

// ---- modules, version information, operating-system version --------------------------------

// A loaded module (the driver library, or the program a test links it into).
using HMODULE = const void*;
// The module that holds `address` (what the class library's instance handle is); null when
// no loaded module holds it.
HMODULE module_of(const void* address);
// GetModuleFileNameW: the module's file name into `buffer` of `size` characters. Answers the
// characters written without the terminator; a name that does not fit is cut to size - 1
// characters and `size` is answered. 0 when the module is unknown.
uint32_t GetModuleFileNameW(HMODULE module, char16_t* buffer, uint32_t size);
// Tests: every module answers this file name instead of its own; nullopt ends that.
void set_module_file_name(std::optional<std::filesystem::path> name);

// Version information: a module's version resource carries the translations (low word
// language, high word code page) that "\VarFileInfo\Translation" answers. A module registers
// its own when it is loaded; the file functions find it by the module's file name.
// nullopt removes the module's version resource.
void set_module_translations(HMODULE module, std::optional<std::vector<uint32_t>> translations);
// GetFileVersionInfoSizeW: the size of the file's version block, 0 when it has none.
uint32_t GetFileVersionInfoSizeW(const char16_t* file);
// GetFileVersionInfoW: copies the block into `data` of `size` bytes; false when the file has
// none or `size` is too small.
bool GetFileVersionInfoW(const char16_t* file, uint32_t size, void* data);
// VerQueryValueW: only "\VarFileInfo\Translation" is known: points `value` into the block at
// the translation array and sets `length` to its size in bytes.
bool VerQueryValueW(const void* block, const char16_t* sub_block, const void** value, uint32_t* length);

// GetVersionExW, reduced to the fields the driver reads. The stand-in answers Windows NT 10.0
// unless a test sets another version; nullopt in set_os_version makes the call fail.
struct OSVERSIONINFOW {
  uint32_t major = 0, minor = 0, build = 0, platform_id = 0;
};
constexpr uint32_t VER_PLATFORM_WIN32_WINDOWS = 1, VER_PLATFORM_WIN32_NT = 2;
bool GetVersionExW(OSVERSIONINFOW* info);
void set_os_version(std::optional<OSVERSIONINFOW> version);
void reset_os_version();

}  // namespace win
