// The driver's application object: loads the resource library of the build's language when
// the driver is loaded and frees it when the driver is unloaded.
#pragma once

#include "ht_core.h"

class CMfcdll1App {
 public:
  // True when the driver may stay loaded: the resource library loaded (or the build loads none).
  bool InitInstance();
  // 1 when a resource library was freed, else 0.
  int ExitInstance();
};

extern CMfcdll1App theApp;

// The loaded resource library, or null.
HT_Module GetResourceDllHandle();
