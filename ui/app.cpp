// The application object: loads and frees the resource library whose handle the driver keeps.
#include "app.h"

#include <string>

#include "driver_resources.h"
#include "ui_strings.h"
#include "win.h"
#include "win_dialog.h"
#include "ztx_build.h"

CMfcdll1App theApp;

namespace {

// "<driver without its extension>Res.so" beside the driver; the extension is cut only within
// the file's own name.
std::u16string resource_library_path(const std::u16string& driver) {
  const std::size_t slash = driver.find_last_of(u"/\\");
  const std::size_t dot = driver.find_last_of(u'.');
  const bool has_extension = dot != std::u16string::npos && (slash == std::u16string::npos || dot > slash);
  return (has_extension ? driver.substr(0, dot) : driver) + u"Res.so";
}

}  // namespace

win::HINSTANCE driver_instance() {
  const win::ResourceTable& own = ztx_res::driver_table();
  // A module's handle is its load address.
  win::HINSTANCE module = const_cast<void*>(win::module_of(&own));
  // The file's resources are there as soon as it is mapped, whether or not the application
  // object has run (programs that link the driver's code run it themselves, or not at all).
  win::set_module_resources(module, &own);
  return module;
}

bool CMfcdll1App::InitInstance() {
  // The dialogs and their texts are the driver's own, in every build.
  win::set_resource_module(driver_instance());
  if (!ztx::build().resource_library) return true;
  char16_t path[260];
  const uint32_t n = win::GetModuleFileNameW(win::module_of(&theApp), path, 260);
  win::HINSTANCE library =
      n > 0 && n < 260 ? win::LoadLibraryW(resource_library_path(path).c_str()) : nullptr;
  if (!library) {
    win::MessageBoxW(nullptr, ztx::build().resource_missing_text, nullptr, win::MB_OK);
    return false;
  }
  SetResourceDllHandle(library);
  return true;
}

int CMfcdll1App::ExitInstance() {
  // The file is about to be unmapped: nothing may find its resources any longer.
  const win::HINSTANCE own = const_cast<void*>(win::module_of(&ztx_res::driver_table()));
  if (win::resource_module() == own) win::set_resource_module(nullptr);
  win::set_module_resources(own, nullptr);
  const win::HINSTANCE library = GetResourceDllHandle();
  if (!library) return 0;
  win::FreeLibrary(library);
  SetResourceDllHandle(nullptr);
  return 1;
}

std::u16string ui_text(int id) { return win::load_string(driver_instance(), id); }
