// Runs the application object while the system loads and unloads the driver library. Only the
// driver library carries this file; programs that link the driver's code run it themselves.
#include "app.h"

namespace {
__attribute__((constructor)) void driver_loaded() { theApp.InitInstance(); }
__attribute__((destructor)) void driver_unloaded() { theApp.ExitInstance(); }
}  // namespace
