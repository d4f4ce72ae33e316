// PLACEHOLDERS for steps of the job that are not written yet. Each function below keeps the
// name and contract its caller relies on and does the least that lets a job run end to end;
// each is replaced, and removed from this file, when its part of the driver is written.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "hpgl2.h"
#include "hpgl2pldef.h"
#include "resource.h"
#include "win.h"

// PLACEHOLDER (application object): no resource library is loaded yet.
HT_Module GetResourceDllHandle() { return nullptr; }

// PLACEHOLDER (custom-properties sheet): there is no sheet yet, so none is shown and the
// definition's custom items stay as they are; 0 is no modal result, so CustomConfigure
// answers false.
int run_custom_properties_sheet(HT_HPGL2_Plotter_Definition&, void*) { return 0; }

