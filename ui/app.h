// The driver's application object: loads the resource library of the build's language when
// the driver is loaded (host 8.0 on) and frees it when the driver is unloaded.
#pragma once

#include "ht_core.h"
#include "resource.h"  // the handle of the library it loads
#include "win_dialog.h"

class CMfcdll1App {
 public:
  // True when the driver may stay loaded: the resource library loaded (or the build loads none).
  // Also makes the driver's own file the place its dialogs and texts are found.
  bool InitInstance();
  // 1 when a resource library was freed, else 0.
  int ExitInstance();
};

extern CMfcdll1App theApp;

// The driver library's own module, whose resources hold the dialogs and their texts.
win::HINSTANCE driver_instance();
