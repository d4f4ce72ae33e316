// The resource library's module handle, kept here so that the device and the definition read it
// without reaching up into the user interface that loads the library.
#include "resource.h"

namespace {
HT_Module g_resource_library = nullptr;
}  // namespace

HT_Module GetResourceDllHandle() { return g_resource_library; }

void SetResourceDllHandle(HT_Module module) { g_resource_library = module; }
