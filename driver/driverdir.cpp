// The printer-driver folder lookup shared by the device's settings check and the definition.
#include "driverdir.h"

#include "win.h"
#include "ztx_build.h"

int find_driver_directory(std::string& narrow_dir, std::u16string& wide_dir) {
  char16_t buffer[260];
  uint32_t needed = 0;
  if (!win::GetPrinterDriverDirectoryW(buffer, sizeof buffer, &needed)) return 0;
  std::u16string wide(buffer);
  std::string narrow = win::wide_to_code_page(wide, ztx::build().driver_folder_code_page);
  win::OSVERSIONINFOW version{};
  if (!win::GetVersionExW(&version)) return 0;
  // Windows NT 4 keeps the media files in the "2" subfolder, later NT versions in "3".
  if (version.platform_id == win::VER_PLATFORM_WIN32_NT) {
    const char16_t* sub = version.major == 4 ? u"/2" : u"/3";
    wide += sub;
    narrow += version.major == 4 ? "/2" : "/3";
  }
  narrow_dir = std::move(narrow);
  wide_dir = std::move(wide);
  return 1;
}

std::string media_file_system_path(const std::u16string& wide_path) { return win::utf16_to_utf8(wide_path); }

std::u16string not_installed_text(const char16_t* model) {
  // The one text of every language build so far; a translated build puts its own here.
  std::u16string text = u"The Vastaline Printer Driver for ";
  text += model ? model : u"";
  text += u" is either not installed correctly or not installed at all. Please install.";
  return text;
}
