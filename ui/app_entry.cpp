// Runs the application object while the system loads and unloads the driver library. Only the
// driver library carries this file; programs that link the driver's code run it themselves.
#include "app.h"

namespace {
// Windows would refuse to load a library whose initialisation fails; here it stays mapped, so
// its answer is kept for everything that makes the driver's objects.
__attribute__((constructor)) void driver_loaded() { SetDriverInitialised(theApp.InitInstance()); }
__attribute__((destructor)) void driver_unloaded() { theApp.ExitInstance(); }
}  // namespace
