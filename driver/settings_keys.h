// The custom-item keys of the driver's user settings, as the plotter configuration names them.
// The output device reads them and the custom-properties sheet loads and writes them back.
#pragma once

// Entry 0 is read and written by no code; the others are indexed by CustomKey.
inline constexpr int kCustomKeyCount = 31;
extern const char16_t* const CustomKeyTable[kCustomKeyCount];

enum CustomKey {
  kKeyRasterRgbBackColor,
  kKeyDeviceId,
  kKeyPaperKind,
  kKeyVornId,
  kKeyCartrigeOpt,
  kKeyPaperHeadEdge,
  kKeyDryScan,
  kKeyDryPage,
  kKeySaftyLead,
  kKeyCutSpeed,
  kKeyColorMatch,
  kKeyBrightColor,
  kKeyBrightCad,
  kKeyBrightMono,
  kKeyBrightBkink,
  kKeyStrongColor,
  kKeyStrongCad,
  kKeyPriorityPicture,
  kKeyPrintQuality,
  kKeyColorMode,
  kKeyVornOptMode,
  kKeyVornPrintMethod,
  kKeyVornRes,
  kKeySelectedColor,
  kKeySelectedMono,
  kKeyPrintQuaDefault,
  kKeyPrintEco,
  kKeyProfile,
  kKeyBoxMode,
  kKeyBoxId,
  kKeySavePrint,
};
