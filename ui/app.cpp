// The application object and the resource-library handle.
#include "app.h"

#include <string>

#include "ui_strings.h"
#include "win.h"
#include "win_dialog.h"
#include "ztx_build.h"

CMfcdll1App theApp;

namespace {

win::HINSTANCE g_resource_library = nullptr;  // the message module of the driver's errors
win::HINSTANCE g_ui_texts = nullptr;          // where the pages' texts come from

// "<driver without its extension>Res.so" beside the driver; the extension is cut only within
// the file's own name.
std::u16string resource_library_path(const std::u16string& driver) {
  const std::size_t slash = driver.find_last_of(u"/\\");
  const std::size_t dot = driver.find_last_of(u'.');
  const bool has_extension = dot != std::u16string::npos && (slash == std::u16string::npos || dot > slash);
  return (has_extension ? driver.substr(0, dot) : driver) + u"Res.so";
}

}  // namespace

bool CMfcdll1App::InitInstance() {
  char16_t path[260];
  const uint32_t n = win::GetModuleFileNameW(win::module_of(&theApp), path, 260);
  win::HINSTANCE library =
      n > 0 && n < 260 ? win::LoadLibraryW(resource_library_path(path).c_str()) : nullptr;
  if (!ztx::build().resource_library) {
    // These builds hand no message module to their errors; the library only gives the pages
    // their texts, and the driver runs without it.
    g_ui_texts = library;
    win::set_resource_module(library);
    return true;
  }
  if (!library) {
    win::MessageBoxW(nullptr, ztx::build().resource_missing_text, nullptr, win::MB_OK);
    return false;
  }
  g_resource_library = g_ui_texts = library;
  win::set_resource_module(library);
  return true;
}

int CMfcdll1App::ExitInstance() {
  if (g_ui_texts && win::resource_module() == g_ui_texts) win::set_resource_module(nullptr);
  if (g_ui_texts) win::FreeLibrary(g_ui_texts);
  g_ui_texts = nullptr;
  if (!g_resource_library) return 0;
  g_resource_library = nullptr;
  return 1;
}

HT_Module GetResourceDllHandle() { return g_resource_library; }

std::u16string ui_text(int id) { return win::load_string(g_ui_texts, id); }
