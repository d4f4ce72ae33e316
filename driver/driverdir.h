// The printer-driver folder where the media-information file lives, and the per-model tables
// that the device, the definition and the settings pages share.
#pragma once

#include <string>

// Model names and media-information file names by model index; only model 0 exists. A file
// name carries its leading separator, so it is appended to the folder as it stands.
inline constexpr char16_t kModelNameTable[4][64] = {u"ZTX540"};
inline constexpr char16_t kMediaInfoFileTable[4][64] = {u"/QDWZ54AM.VRN"};

// The printer-driver folder with its "2" (Windows NT 4) or "3" subfolder, as 8-bit text in the
// build's code page and as wide text. Answers 1, or 0 (both left as they were) when the folder
// or the Windows version cannot be had.
int find_driver_directory(std::string& narrow_dir, std::u16string& wide_dir);

// The media-information file's path as the file system takes it (UTF-8), from its wide form;
// every reader of the file opens it by this one form.
std::string media_file_system_path(const std::u16string& wide_path);

// The not-installed message with the model name in it.
std::u16string not_installed_text(const char16_t* model);
