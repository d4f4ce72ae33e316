// The ranges of the stored settings: the values the sheet offers for each key, and the default
// an out-of-range value falls back to. The device's default is taken where the sheet's load has
// a different one for a missing key (ColorMatch), as the device's is the one that prints.
#include "settings_rules.h"

#include <iterator>
#include <string>

#include "driverdir.h"

namespace settings_rules {
namespace {

// The values a key allows, as bits 0..31: every range lies within them.
constexpr uint32_t values(int low, int high) { return ((2u << high) - 1) & ~((1u << low) - 1); }

struct Rule {
  int key;
  uint32_t allowed;
  int32_t fallback;
};

constexpr Rule kRules[] = {
    {kKeySelectedColor, values(0, 1), 1},  // 0 "Color", 1 "Color (CAD)"
    {kKeySelectedMono, values(0, 1), 1},   // 0 "Monochrome (BK ink)", 1 "Monochrome"
    {kKeyStrongColor, values(0, 1), 0},
    {kKeyStrongCad, values(0, 1), 0},
    {kKeyPrintEco, values(0, 1), 0},
    {kKeyProfile, values(0, 5), 0},      // "Color (CAD) 1" .. "Color (CAD) 6"
    {kKeyColorMatch, values(0, 3), 1},   // Perceptual, Colorimetric, Saturation, None
    {kKeyBrightColor, values(0, 4), 2},  // Dark .. Light, Standard in the middle
    {kKeyBrightCad, values(0, 4), 2},
    {kKeyBrightMono, values(0, 4), 2},
    {kKeyBrightBkink, values(0, 4), 2},
    {kKeyPaperHeadEdge, values(0, 1), 0},
    {kKeyDryScan, values(0, 6), 0},  // rows of the job-option lists, 0 the printer's default
    {kKeyDryPage, values(0, 8), 0},
    {kKeySaftyLead, values(0, 2), 0},
    {kKeyCutSpeed, values(0, 3), 0},
    {kKeyBoxMode, values(0, 0) | values(2, 2), 0},  // print, or save in a mail box
    {kKeyBoxId, values(0, 9), 0},                   // mail boxes 1..9; 0 none chosen yet
    {kKeySavePrint, values(0, 1), 0},
};

}  // namespace

int32_t hold(int key, int32_t value) {
  for (const Rule& rule : kRules) {
    if (rule.key != key) continue;
    const bool allowed = value >= 0 && value < 32 && (rule.allowed >> value & 1u) != 0;
    return allowed ? value : rule.fallback;
  }
  return value;
}

int32_t hold_copies(int32_t copies) { return copies < 1 ? 1 : copies > kMaxCopies ? kMaxCopies : copies; }

bool model_known(int32_t device_id) {
  return device_id >= 0 && device_id < static_cast<int32_t>(std::size(kModelNameTable)) &&
         kModelNameTable[device_id][0] != u'\0';
}

std::u16string unknown_model_text(int32_t device_id) {
  const std::string id = std::to_string(device_id);
  std::u16string text =
      u"Device_ID " + std::u16string(id.begin(), id.end()) +
      u" in the plotter configuration names no printer model of the Vastaline Printer Driver.";
  for (int32_t model = 0; model < static_cast<int32_t>(std::size(kModelNameTable)); ++model) {
    if (!model_known(model)) continue;
    const std::string m = std::to_string(model);
    text +=
        u" Set it to " + std::u16string(m.begin(), m.end()) + u" for the " + kModelNameTable[model] + u".";
  }
  return text;
}

}  // namespace settings_rules
