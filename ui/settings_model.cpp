// Load and write-back of the custom-properties settings.
#include "settings_model.h"

#include <new>
#include <string>

#include "settings_rules.h"
#include "ztx_build.h"

// Holds the sheet's settings in one module-wide record and moves them between that record and the
// plotter definition. A load drops the items of the previous load, reads the host's media source,
// colour and resolution, then fetches each key's item and value in table order. Pages and dialogs
// change the fields in place, and a save puts them into the items that the last load found. A save
// therefore depends on an earlier load: without items it writes nothing.
CustomSettingsState g_custom_settings;

namespace {

// The fallback is the value used when either the capability or the stored data is absent. For
// example, kKeyBrightColor without a capability loads as 2 even if the configuration holds another
// number.
struct KeyFallback {
  int key;
  int32_t fallback;
};

// The load's order, with the value a key gets when its capability or item is missing.
constexpr KeyFallback kLoadOrder[] = {
    {kKeyDeviceId, 0},        {kKeyPaperKind, 0},    {kKeyVornId, 0},          {kKeyPriorityPicture, 0},
    {kKeyVornOptMode, 0},     {kKeyPrintQuality, 0}, {kKeyVornPrintMethod, 0}, {kKeyVornRes, 0},
    {kKeyPrintQuaDefault, 0}, {kKeyColorMode, 0},    {kKeySelectedColor, 1},   {kKeyCartrigeOpt, 0},
    {kKeySelectedMono, 1},    {kKeyStrongColor, 0},  {kKeyPrintEco, 0},        {kKeyProfile, 0},
    {kKeyStrongCad, 0},       {kKeyColorMatch, 0},   {kKeyBrightColor, 2},     {kKeyBrightCad, 2},
    {kKeyBrightMono, 2},      {kKeyBrightBkink, 2},  {kKeyPaperHeadEdge, 0},   {kKeyDryScan, 0},
    {kKeyDryPage, 0},         {kKeySaftyLead, 0},    {kKeyCutSpeed, 0},        {kKeyBoxMode, 0},
    {kKeyBoxId, 0},           {kKeySavePrint, 0}};

// Every key of the load except kKeyDeviceId, which is read but never written back. A key added
// here also needs a case in field(), because the write-back dereferences that result unchecked.
constexpr int kSaveOrder[] = {
    kKeyPaperKind,       kKeyVornId,        kKeyPriorityPicture, kKeyVornOptMode, kKeyPrintQuality,
    kKeyVornPrintMethod, kKeyVornRes,       kKeyPrintQuaDefault, kKeyColorMode,   kKeySelectedColor,
    kKeySelectedMono,    kKeyCartrigeOpt,   kKeyColorMatch,      kKeyStrongColor, kKeyStrongCad,
    kKeyBrightColor,     kKeyBrightCad,     kKeyBrightMono,      kKeyBrightBkink, kKeyPrintEco,
    kKeyProfile,         kKeyPaperHeadEdge, kKeyDryScan,         kKeyDryPage,     kKeySaftyLead,
    kKeyCutSpeed,        kKeyBoxMode,       kKeyBoxId,           kKeySavePrint};

// Gives the key's item a new long data object of `value`. This host counts the data an item
// holds, so the model drops its own reference instead of deleting the object.
void write_key(int key, int32_t value) {
  // The item is null when the last load found none for this key. Such a key is skipped, so no new
  // item is ever added to the configuration.
  HT_Custom_Item* item = g_custom_settings.ConfigItems[key].get();
  if (!item || g_custom_settings.LeaveStored[key]) return;
  HT_Smart_Pointer<HT_Custom_Data> data(new HT_Std_Long_Custom_Data(value));
  if (!data) return;
  item->set_data(data.get());
}

}  // namespace

// Maps a key to the address of its member, so that load and save can run over key tables. The
// pointer refers into this record, and writing through it changes the setting at once. An unknown
// key gives null, which the load and save loops do not test.
int32_t* CustomSettingsState::field(int key) {
  switch (key) {
    case kKeyDeviceId:
      return &Device_ID;
    case kKeyPaperKind:
      return &Paper_Kind;
    case kKeyVornId:
      return &VornID;
    case kKeyCartrigeOpt:
      return &CartrigeOpt;
    case kKeyPaperHeadEdge:
      return &PaperHeadEdge;
    case kKeyDryScan:
      return &DryScan;
    case kKeyDryPage:
      return &DryPage;
    case kKeySaftyLead:
      return &SaftyLead;
    case kKeyCutSpeed:
      return &CutSpeed;
    case kKeyColorMatch:
      return &ColorMatch;
    case kKeyBrightColor:
      return &BrightColor;
    case kKeyBrightCad:
      return &BrightCAD;
    case kKeyBrightMono:
      return &BrightMono;
    case kKeyBrightBkink:
      return &BrightBkink;
    case kKeyStrongColor:
      return &StrongColor;
    case kKeyStrongCad:
      return &StrongCAD;
    case kKeyPriorityPicture:
      return &PriorityPicture;
    case kKeyPrintQuality:
      return &PrintQuality;
    case kKeyColorMode:
      return &ColorMode;
    case kKeyVornOptMode:
      return &VornOptMode;
    case kKeyVornPrintMethod:
      return &VornPrintMethod;
    case kKeyVornRes:
      return &VornRes;
    case kKeySelectedColor:
      return &SelectedColor;
    case kKeySelectedMono:
      return &SelectedMono;
    case kKeyPrintQuaDefault:
      return &PrintQuaDefault;
    case kKeyPrintEco:
      return &PrintEco;
    case kKeyProfile:
      return &Profile;
    case kKeyBoxMode:
      return &BoxMode;
    case kKeyBoxId:
      return &BoxID;
    case kKeySavePrint:
      return &SavePrint;
    default:
      return nullptr;
  }
}

void LoadCustomSettings(HT_Plotter_Definition* definition) {
  CustomSettingsState& s = g_custom_settings;
  // A positive count shows that others already hold the definition by reference. With a count of 0
  // the member stays null, yet the rest of the load still reads through the raw pointer.
  s.Definition = definition && definition->ref_count() > 0 ? definition : nullptr;
  for (auto& item : s.ConfigItems) item.reset();
  for (bool& leave : s.LeaveStored) leave = false;
  s.MediaSourceIndex = 0;
  // With a null definition the setting fields keep their earlier values, but the items are already
  // cleared, so a following save changes nothing.
  if (!definition) return;

  HT_Smart_Pointer<HT_Plotter_Capabilities> capabilities(definition->get_plotter_capabilities());
  HT_Smart_Pointer<HT_Plotter_Configuration> configuration(definition->get_plotter_configuration());
  // A missing capabilities or configuration object gives a null item list here. The key loop then
  // finds nothing to look up and uses the fallbacks.
  HT_Smart_Pointer<HT_Custom_Items> custom_caps(capabilities ? capabilities->get_custom_capabilities()
                                                             : nullptr);
  HT_Smart_Pointer<HT_Custom_Items> custom_config(configuration ? configuration->get_custom_configuration()
                                                                : nullptr);

  if (configuration) {
    if (HT_Smart_Pointer<HT_Media_Configuration> media{configuration->get_media_configuration()}) {
      const std::u16string& name = media->media_source_name().text();
      // The position in this list is the index: "P2" gives 2. A name that is not listed leaves the
      // 0 set above, the same index as "P0".
      static const char16_t* const kSources[] = {u"P0", u"P1", u"P2", u"P3"};
      for (int i = 0; i < 4; ++i)
        if (name == kSources[i]) s.MediaSourceIndex = i;
    }
    if (HT_Smart_Pointer<HT_Res_Color_Mem_Configuration> rcm{
            configuration->get_res_color_mem_configuration()}) {
      // The colour and the resolution both come from the current setting, the entry the device
      // reads its colour output from; the configuration's own value selects a dithering.
      int32_t colour = 0;
      float x = 0, y = 0;
      // Without a current entry, colour and resolution stay 0, and that 0 is stored as the host's
      // colour value. Only the x resolution is kept; y is fetched because the call returns both.
      if (HT_Smart_Pointer<HT_Res_Color_Mem_Entry> entry{rcm->current_entry()}) {
        colour = entry->color_code();
        entry->resolution(x, y);
      }
      s.HostColorValue = colour;
      s.HostResolutionX = x;
    }
  }

  // The order matters: kKeyColorMode must come before kKeyCartrigeOpt. The host colour check runs
  // once CartrigeOpt is loaded and may replace ColorMode; loaded later, the stored ColorMode would
  // undo that choice. With CartrigeOpt loaded as 0 and a host value of 5, ColorMode becomes 1;
  // with 5 loaded and a host value of 0, it becomes 0. Equal values leave the loaded ColorMode
  // alone.
  for (const KeyFallback& k : kLoadOrder) {
    const HT_String key(CustomKeyTable[k.key]);
    // The item is kept even when the capability is missing, so a later save still writes to it,
    // starting from the fallback.
    s.ConfigItems[k.key] = custom_config ? custom_config->lookup(key) : nullptr;
    HT_Smart_Pointer<HT_Custom_Item> capability = custom_caps ? custom_caps->lookup(key) : nullptr;
    HT_Custom_Data* data = s.ConfigItems[k.key] ? s.ConfigItems[k.key]->data() : nullptr;
    // A stored value outside its key's range is read as the device reads it.
    *s.field(k.key) = capability && data ? settings_rules::hold(k.key, data->long_value()) : k.fallback;
    // A colour setting of the host that changed since the last write-back picks the colour
    // mode line again.
    if (k.key == kKeyCartrigeOpt && s.HostColorValue != s.CartrigeOpt)
      s.ColorMode = s.HostColorValue > 0 ? 1 : 0;
  }
}

void SaveCustomSettings() {
  // For kKeyCartrigeOpt the host's current colour value is written instead of the field. The next
  // load compares against it to notice that the host's colour setting has changed since this save.
  CustomSettingsState& s = g_custom_settings;
  for (int key : kSaveOrder) write_key(key, key == kKeyCartrigeOpt ? s.HostColorValue : *s.field(key));
}

// The load is done in the constructor, so the global record is ready for a sheet created after
// this object.
CDlgCustomSettings::CDlgCustomSettings(HT_Plotter_Definition* definition, void* p)
    : win::Dialog(101), parent(p) {
  LoadCustomSettings(definition);
}

bool CDlgCustomSettings::OnInitDialog() {
  win::Dialog::OnInitDialog();
  return true;
}

void CDlgCustomSettings::OnOK() {
  // When the transfer from the controls fails, nothing is written and the dialog stays open.
  if (!UpdateData(true)) return;
  CustomSettingsState& s = g_custom_settings;
  for (int key : kSaveOrder) {
    // These six keys keep their stored values here, which leaves 23 of the 29 to write.
    if (key == kKeyCartrigeOpt || key == kKeyPrintEco || key == kKeyProfile || key == kKeyBoxMode ||
        key == kKeyBoxId || key == kKeySavePrint)
      continue;
    write_key(key, *s.field(key));
  }
  EndDialog(win::IDOK);
}

// In builds with html_help set, the call shows nothing but still reports the message as handled.
// Otherwise the context id becomes the topic in decimal text, so 136 gives "136".
bool CDlgCustomSettings::OnHelpInfo(const void* window, int context_id) {
  if (!ztx::build().html_help) {
    const std::string file = ztx::build().hints_help_file;
    const std::string topic = std::to_string(context_id);
    // Each 8-bit character is widened on its own, which is right for the digits and for an ASCII
    // file name.
    win::DoHelp(window, std::u16string(file.begin(), file.end()), std::u16string(topic.begin(), topic.end()),
                8);
  }
  return true;
}
