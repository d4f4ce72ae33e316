// The settings model of the custom-properties sheet: one module-wide record that holds the
// driver's user settings while the sheet is open, filled from the plotter definition being
// edited and written back into it. The pages and dialogs read and change its fields directly.
#pragma once

#include <cstdint>

#include "ht_plotter.h"
#include "settings_keys.h"
#include "win_dialog.h"

class HT_HPGL2_Plotter_Definition;

struct CustomSettingsState {
  HT_Smart_Pointer<HT_Plotter_Definition> Definition;
  int32_t Device_ID = 0, Paper_Kind = 0, VornID = 0, PriorityPicture = 0, VornOptMode = 0, PrintQuality = 0,
          VornPrintMethod = 0, VornRes = 0, PrintQuaDefault = 0, ColorMode = 0, SelectedColor = 0,
          CartrigeOpt = 0, SelectedMono = 0, StrongColor = 0, PrintEco = 0, Profile = 0, StrongCAD = 0,
          ColorMatch = 0, BrightColor = 0, BrightCAD = 0, BrightMono = 0, BrightBkink = 0, PaperHeadEdge = 0,
          DryScan = 0, DryPage = 0, SaftyLead = 0, CutSpeed = 0, BoxMode = 0, BoxID = 0, SavePrint = 0;
  // The configuration item of each key (indexed as CustomKeyTable); null when there is none.
  HT_Smart_Pointer<HT_Custom_Item> ConfigItems[kCustomKeyCount];
  // Keys the write-back leaves as they are stored: the Main page list they are taken from had no
  // line, so their fields hold only what was loaded. Cleared by every load.
  bool LeaveStored[kCustomKeyCount] = {};
  int32_t MediaSourceIndex = 0;
  int32_t HostColorValue = 0;
  float HostResolutionX = 0;

  // The field of a key (entry 0 has none: null).
  int32_t* field(int key);
};

extern CustomSettingsState g_custom_settings;

// Fills the state from `definition`. The state keeps a counted reference to it only when the
// definition is itself held by counted references: taking one to an object nobody counts would
// delete it on release. An exception of a host call passes to the caller, with the state filled
// up to that point.
void LoadCustomSettings(HT_Plotter_Definition* definition);
// Writes 29 keys (all but Device_ID) into the configuration items found by the last load, but
// for those marked LeaveStored.
void SaveCustomSettings();

// The dialog whose construction is the load; nothing shows it.
class CDlgCustomSettings : public win::Dialog {
 public:
  CDlgCustomSettings(HT_Plotter_Definition* definition, void* parent);
  bool OnInitDialog() override;
  void OnOK() override;
  // WM_HELP: shows the help in the older builds; always handled.
  bool OnHelpInfo(const void* window, int context_id);
  void* parent;
};
