// The driver's plotter definition. The device keeps a private copy of the host's definition
// made with this class.
#pragma once

#include "ht_plotter.h"

class HT_HPGL2_Plotter_Definition : public HT_Plotter_Definition {
 public:
  explicit HT_HPGL2_Plotter_Definition(HT_Smart_Pointer<HT_Error_Handler> handler);
  ~HT_HPGL2_Plotter_Definition() override;
};
