// The host's nearest-entry finder for converting whole images to palette indexes: it answers
// for every colour exactly what HT_Palette::closest_match answers (or a search of a colour
// list), in a few comparisons instead of a pass over the 255 entries.
#pragma once

#include <cstdint>
#include <vector>

#include "ht_image.h"
#include "ht_palette.h"

class HT_Palette_Match {
 public:
  // Takes the palette's held entries as they are now: a later change of the palette is not
  // seen. A null palette has no entries.
  explicit HT_Palette_Match(const HT_Palette* palette);
  // Takes entries `first` to `last` of a colour list, every one a colour, as they are now; the
  // answer is then the nearest of them, the lowest index on a tie, as a search of the list in
  // order finds it.
  HT_Palette_Match(const HT_RGB_Triple* list, int first, int last);

  // What palette->closest_match(colour, false) answers: the held entry of 1..255 nearest to
  // (r, g, b), the lowest index on a tie; -1 when no entry is held.
  int closest(uint8_t r, uint8_t g, uint8_t b) {
    Cell& cell = m_cells[(r >> kShift) << (2 * kBits) | (g >> kShift) << kBits | (b >> kShift)];
    if (cell.count < 0) build(cell, r >> kShift, g >> kShift, b >> kShift);
    const Candidate* c = m_candidates.data() + cell.first;
    const Candidate* end = c + cell.count;
    if (c == end) return -1;
    int best = c->index;
    int32_t best_distance = distance(*c, r, g, b);
    for (++c; c != end && c->nearest <= best_distance; ++c) {
      const int32_t d = distance(*c, r, g, b);
      if (d < best_distance || (d == best_distance && c->index < best)) best = c->index, best_distance = d;
    }
    return best;
  }

 private:
  // Cells of 16 x 16 x 16 colours, 16 along each channel.
  static constexpr int kBits = 4, kShift = 8 - kBits, kSide = 1 << kBits;

  struct Candidate {
    int16_t r, g, b;
    uint8_t index;
    int32_t nearest;  // the least squared distance from the entry to any colour of the cell
  };
  struct Cell {
    uint32_t first = 0;
    int32_t count = -1;  // -1 until the cell's candidates are worked out
  };

  static int32_t distance(const Candidate& c, int r, int g, int b) {
    const int32_t dr = c.r - r, dg = c.g - g, db = c.b - b;
    return dr * dr + dg * dg + db * db;
  }
  // Adds an entry unless an entry of a lower index has its colour: that one wins every tie.
  void add(int index, int r, int g, int b);
  // Lists the entries that can be nearest to some colour of the cell, nearest first.
  void build(Cell& cell, int cr, int cg, int cb);

  std::vector<Candidate> m_entries;  // held entries, one per colour (its lowest index)
  std::vector<Candidate> m_candidates;
  std::vector<Cell> m_cells;
  std::vector<Candidate> m_scratch;  // a cell's entries while it is built
};
