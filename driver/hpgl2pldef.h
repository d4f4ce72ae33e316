// The driver's plotter definition: meta capabilities (version with the media database's
// banner, driver path, model and family from the driver resource file), empty capabilities, a
// configuration with the driver's three custom items, and the shoebox. The device keeps a
// private copy made with this class. The five services below are exported by name.
#pragma once

#include <string>

#include "ht_plotter.h"

class __attribute__((visibility("default"))) HT_HPGL2_Plotter_Definition : public HT_Std_Plotter_Definition {
 public:
  // Throws HT_Error (100 or 103) when a part cannot be made or the driver's files are not
  // usable; a missing or outdated media-information file only warns.
  explicit HT_HPGL2_Plotter_Definition(HT_Smart_Pointer<HT_Error_Handler> handler);
  ~HT_HPGL2_Plotter_Definition() override;

  bool Custom_Config_UI_Available() override;
  // Runs the custom-properties sheet on this definition; true when it ended with OK.
  bool CustomConfigure(void* window) override;
  bool Longplot_UI_Available() override;
  bool get_driver_hints_helpfile(HT_String& file, HT_String& topic) override;
  // Cyan, magenta, yellow and black in entries 0-3 for a colour device, else black in entry 0.
  // False, with the palette untouched, for a null palette or no res/colour/memory capabilities.
  bool get_true_device_colors(HT_Smart_Pointer<HT_Palette> palette) const override;

 private:
  void initMetaCaps();
  void initPlotterCaps();
  void initPlotterConfig();
  void initShoebox();
  HT_Std_Plotter_Class_Factory* factory() const;
};

// The driver's own file name (the module's), into `path`; false, with `path` empty, when
// Windows gives none. Throws HT_Error 100 when there is no module or no memory.
bool getDriverPathName(std::u16string& path);
// Appends the translations of the module's version resource to `locale` ("%X", then ",%X").
bool getDriverLocale(const std::u16string& module_path, std::u16string& locale);

// Tests: forgets that the media-file warning was shown.
void reset_media_file_warning();

// The custom-properties sheet on `definition`, owned by `window`: the sheet's modal result.
int run_custom_properties_sheet(HT_HPGL2_Plotter_Definition& definition, void* window);
