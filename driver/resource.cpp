// The resource library's module handle and whether the driver's initialisation succeeded, kept
// here so that the device and the definition read them without reaching up into the user
// interface that loads the library.
#include "resource.h"

namespace {
HT_Module g_resource_library = nullptr;
bool g_initialised = true;  // until the library's load entry says otherwise
}  // namespace

HT_Module GetResourceDllHandle() { return g_resource_library; }

void SetResourceDllHandle(HT_Module module) { g_resource_library = module; }

bool driver_initialised() { return g_initialised; }

void SetDriverInitialised(bool initialised) { g_initialised = initialised; }
