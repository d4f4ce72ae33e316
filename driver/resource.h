// The handle of the loaded resource library: the message module of every error the driver
// throws; null in builds without a resource library.
#pragma once

#include "ht_core.h"

HT_Module GetResourceDllHandle();
