// The driver's plotter class factory.
#include "hpgl2plfactory.h"

#include "hpgl2plcaps.h"
#include "hpgl2plcfg.h"
#include "hpgl2pldef.h"
#include "ht_pm.h"
#include "resource.h"

// Each creator's new-expression answers null without constructing when the host allocator
// fails, and frees the allocation itself when the constructor throws. A driver whose
// initialisation failed makes nothing: the host would not have loaded it at all.

HT_HPGL2_Plotter_Class_Factory::HT_HPGL2_Plotter_Class_Factory() { m_reserved.reset(); }

HT_HPGL2_Plotter_Class_Factory::~HT_HPGL2_Plotter_Class_Factory() { m_reserved.reset(); }

HT_Caps_Loader* HT_HPGL2_Plotter_Class_Factory::HD_Create_Caps_Loader(
    HT_Smart_Pointer<HT_Error_Handler> handler) const {
  return driver_initialised() ? new PM_DRC_Caps_Loader(handler) : nullptr;
}

HT_Plotter_Capabilities* HT_HPGL2_Plotter_Class_Factory::HD_Create_Plotter_Capabilities(
    const ztx::HostChar*, const ztx::HostChar*, const ztx::HostChar*) const {
  return driver_initialised() ? new HT_HPGL2_Plotter_Capabilities : nullptr;
}

HT_Plotter_Configuration* HT_HPGL2_Plotter_Class_Factory::HD_Create_Plotter_Configuration(
    const ztx::HostChar*, const ztx::HostChar*, const ztx::HostChar*) const {
  return driver_initialised() ? new HT_HPGL2_Plotter_Configuration : nullptr;
}

HT_Plotter_Definition* HT_HPGL2_Plotter_Class_Factory::HD_Create_Plotter_Definition(
    HT_Smart_Pointer<HT_Error_Handler> handler) const {
  return driver_initialised() ? new HT_HPGL2_Plotter_Definition(handler) : nullptr;
}
