// The driver's plotter configuration: the host's standard configuration with every part
// present and empty (no raster or line-type part); the definition adds its custom items.
#pragma once

#include "ht_plotter.h"

class __attribute__((visibility("default"))) HT_HPGL2_Plotter_Configuration
    : public HT_Std_Plotter_Configuration {
 public:
  // Throws HT_Error 100 when a part cannot be made; a setter's host exception passes on with
  // the constructor in its trace.
  HT_HPGL2_Plotter_Configuration();
  ~HT_HPGL2_Plotter_Configuration() override;
};
