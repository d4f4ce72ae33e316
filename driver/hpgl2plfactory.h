// The driver's plotter class factory: the host's standard factory with the driver's own
// capabilities, configuration, definition and capability loader. Exported: the host builds it.
// While the driver's initialisation has failed its creators make nothing and answer null.
#pragma once

#include "ht_plotter.h"

class __attribute__((visibility("default"))) HT_HPGL2_Plotter_Class_Factory
    : public HT_Std_Plotter_Class_Factory {
 public:
  HT_HPGL2_Plotter_Class_Factory();
  ~HT_HPGL2_Plotter_Class_Factory() override;
  // A PM_DRC_Caps_Loader for the handler; null when allocation fails.
  HT_Caps_Loader* HD_Create_Caps_Loader(HT_Smart_Pointer<HT_Error_Handler> handler) const override;
  // The names are not used. Null when allocation fails; a constructor's HT_Error passes on.
  HT_Plotter_Capabilities* HD_Create_Plotter_Capabilities(const ztx::HostChar* name1,
                                                          const ztx::HostChar* name2,
                                                          const ztx::HostChar* name3) const override;
  HT_Plotter_Configuration* HD_Create_Plotter_Configuration(const ztx::HostChar* name1,
                                                            const ztx::HostChar* name2,
                                                            const ztx::HostChar* name3) const override;
  HT_Plotter_Definition* HD_Create_Plotter_Definition(
      HT_Smart_Pointer<HT_Error_Handler> handler) const override;

 private:
  HT_Smart_Pointer<HT_Counted> m_reserved;  // always null
};
