// The handle of the loaded resource library: the message module of every error the driver
// throws; null in builds without a resource library. The application object sets it.
#pragma once

#include "ht_core.h"

HT_Module GetResourceDllHandle();
// Called by the application object when it has loaded the resource library (the handle) and
// when it has freed it (null).
void SetResourceDllHandle(HT_Module module);

// False when the driver's initialisation failed (its resource library is missing): the driver
// then makes nothing for the host. True in programs that link the driver's code directly.
bool driver_initialised();
// Called only by the driver library's load entry, with what the application object's
// InitInstance answered.
void SetDriverInitialised(bool initialised);
