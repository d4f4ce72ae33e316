// The driver's plotter capabilities: the host's standard capabilities with every part present
// and empty; their contents come from the driver resource file through the capability loader.
#pragma once

#include "ht_plotter.h"

class __attribute__((visibility("default"))) HT_HPGL2_Plotter_Capabilities
    : public HT_Std_Plotter_Capabilities {
 public:
  // Throws HT_Error 100 when a part cannot be made; a setter's host exception passes on with
  // the constructor in its trace.
  HT_HPGL2_Plotter_Capabilities();
  ~HT_HPGL2_Plotter_Capabilities() override;
};
