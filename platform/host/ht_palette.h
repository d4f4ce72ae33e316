// Stand-in for the host's palettes: a palette of 256 counted entries, and the colour cube and
// grey ramp the host installs into one.
#pragma once

#include <cstdint>

#include "ht_core.h"

struct HT_RGB32 {  // byte order of the host's colour records: blue, green, red, alpha
  uint8_t b = 0, g = 0, r = 0, a = 0;
};

// One palette entry: a colour and how many users hold it. An entry nobody holds (count 0)
// is no colour of the palette.
struct HT_Palette_Entry {
  HT_RGB32 color{};
  int32_t use_count = 0;
  // Setting a colour defines the entry: an unheld entry becomes held once.
  void set_color(HT_RGB32 c) {
    color = c;
    if (use_count == 0) use_count = 1;
  }
};

// A cube of `levels` values per channel, spread evenly over 0..255 and bent by `gamma`,
// red slowest, placed from `first_entry` on.
class HT_Color_Cube {
 public:
  HT_Color_Cube(int levels, double gamma, int first_entry)
      : m_levels(levels), m_gamma(gamma), m_first(first_entry) {}
  void set_levels(int levels) { m_levels = levels, m_valid = false; }
  void set_first_entry(int first) { m_first = first, m_valid = false; }
  // Brings the parameters into range (at least 2 levels, gamma above 0); installing needs it.
  void validate();
  bool valid() const { return m_valid; }
  int levels() const { return m_levels; }
  int first_entry() const { return m_first; }
  // Value of level i of a channel.
  uint8_t level_value(int i) const;

 private:
  int m_levels;
  double m_gamma;
  int m_first;
  bool m_valid = false;
};

// A ramp of `steps` greys from black to white, bent by `gamma`, placed from `first_entry` on.
class HT_Gray_Ramp {
 public:
  HT_Gray_Ramp(int steps, double gamma, int first_entry)
      : m_steps(steps), m_gamma(gamma), m_first(first_entry) {}
  void set_steps(int steps) { m_steps = steps, m_valid = false; }
  void set_first_entry(int first) { m_first = first, m_valid = false; }
  void validate();
  bool valid() const { return m_valid; }
  int steps() const { return m_steps; }
  int first_entry() const { return m_first; }
  uint8_t step_value(int i) const;

 private:
  int m_steps;
  double m_gamma;
  int m_first;
  bool m_valid = false;
};

class HT_Palette : public HT_Counted {
 public:
  static constexpr int kEntries = 256;

  // Prepares entry `index` for a change and answers it; null outside 0..255.
  HT_Palette_Entry* entry_helper(int index);
  // Entry `index` to read; null outside 0..255.
  const HT_Palette_Entry* entry(int index) const;
  // Puts the cube's or the ramp's colours into their entries (validating them first); entries
  // beyond the palette are left out.
  void install(HT_Color_Cube& cube);
  void install(HT_Gray_Ramp& ramp);
  // The held entry of 1..255 nearest to `color` (red, green and blue; the lowest index on a
  // tie); with `exact`, only an entry of exactly that colour. -1 when there is none.
  int closest_match(HT_RGB32 color, bool exact) const;

 private:
  HT_Palette_Entry m_entries[kEntries];
};
