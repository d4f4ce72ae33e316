// The handle of the loaded resource library: the message module of every error the driver
// throws; null in builds without a resource library. The application object sets it.
#pragma once

#include "ht_core.h"

HT_Module GetResourceDllHandle();
// Called by the application object when it has loaded the resource library (the handle) and
// when it has freed it (null).
void SetResourceDllHandle(HT_Module module);
