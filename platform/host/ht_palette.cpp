// Host palette stand-in.
#include "ht_palette.h"

#include <cmath>

namespace {

// Fills palette entries from an evenly spaced colour cube or grey ramp and finds the entry nearest
// to a colour. Both installers validate their source if needed, turn each level into a byte
// through one shared spacing function, and write with set_color, which also marks an unheld entry
// as held. The search passes over unheld entries, so a colour can be found only after its entry
// has been defined.
uint8_t spread(int i, int count, double gamma) {
  double t = count > 1 ? static_cast<double>(i) / (count - 1) : 0.0;
  // The ends stay at 0 and 255, only the values between move: the middle of three levels is 128 at
  // gamma 1 and 180 at gamma 2.
  if (gamma != 1.0) t = std::pow(t, 1.0 / gamma);
  return static_cast<uint8_t>(std::floor(t * 255.0 + 0.5));
}

HT_RGB32 rgb(uint8_t r, uint8_t g, uint8_t b) { return HT_RGB32{b, g, r, 255}; }

}  // namespace

void HT_Color_Cube::validate() {
  if (m_levels < 2) m_levels = 2;
  if (m_levels > 6) m_levels = 6;  // 216 colours fill what a 256-entry palette has room for
  // Written as a negation so that NaN is replaced too.
  if (!(m_gamma > 0)) m_gamma = 1.0;
  m_valid = true;
}

uint8_t HT_Color_Cube::level_value(int i) const { return spread(i, m_levels, m_gamma); }

void HT_Gray_Ramp::validate() {
  if (m_steps < 2) m_steps = 2;
  if (m_steps > HT_Palette::kEntries) m_steps = HT_Palette::kEntries;
  if (!(m_gamma > 0)) m_gamma = 1.0;
  m_valid = true;
}

uint8_t HT_Gray_Ramp::step_value(int i) const { return spread(i, m_steps, m_gamma); }

HT_Palette_Entry* HT_Palette::entry_helper(int index) {
  return index >= 0 && index < kEntries ? &m_entries[index] : nullptr;
}

const HT_Palette_Entry* HT_Palette::entry(int index) const {
  return index >= 0 && index < kEntries ? &m_entries[index] : nullptr;
}

void HT_Palette::install(HT_Color_Cube& cube) {
  if (!cube.valid()) cube.validate();
  const int n = cube.levels();
  // Blue runs fastest: with six levels from entry 1, colour (r, g, b) lands in entry 1 + 36r + 6g
  // + b, the last in 216.
  int index = cube.first_entry();
  for (int r = 0; r < n; ++r)
    for (int g = 0; g < n; ++g)
      for (int b = 0; b < n; ++b, ++index)
        if (HT_Palette_Entry* e = entry_helper(index))
          e->set_color(rgb(cube.level_value(r), cube.level_value(g), cube.level_value(b)));
}

void HT_Palette::install(HT_Gray_Ramp& ramp) {
  if (!ramp.valid()) ramp.validate();
  for (int i = 0; i < ramp.steps(); ++i)
    if (HT_Palette_Entry* e = entry_helper(ramp.first_entry() + i)) {
      uint8_t v = ramp.step_value(i);
      e->set_color(rgb(v, v, v));
    }
}

int HT_Palette::closest_match(HT_RGB32 color, bool exact) const {
  int best = -1;
  long best_distance = 0;
  for (int i = 1; i < kEntries; ++i) {
    const HT_Palette_Entry& e = m_entries[i];
    if (e.use_count == 0) continue;
    long dr = e.color.r - color.r, dg = e.color.g - color.g, db = e.color.b - color.b;
    long distance = dr * dr + dg * dg + db * db;
    if (exact && distance != 0) continue;
    // Strictly less, so the lower index keeps a tie.
    if (best < 0 || distance < best_distance) best = i, best_distance = distance;
  }
  return best;
}
