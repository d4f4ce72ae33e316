// Points the stand-ins at the build's sample driver files, as an installed driver finds them:
// the printer-driver folder holding the media-information file, and the driver's own file
// name beside the sample driver resource file.
#pragma once

#include <filesystem>
#include <string>

#include "win.h"
#include "ztx_build.h"

inline std::filesystem::path sample_driver_library() {
  return std::filesystem::path(ZTX_BINARY_DIR) / "bin" /
         ("lib" + std::string(ztx::build().deliverable) + ".so");
}

inline void use_sample_driver_files() {
  win::set_printer_driver_directory(std::filesystem::path(ZTX_BINARY_DIR) / "samples" / "drivers");
  win::set_module_file_name(sample_driver_library());
}
