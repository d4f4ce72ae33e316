// Nearest palette entry through a coarse grid of the colour cube. Each cell lists the entries
// that can be nearest to some colour in it: an entry whose least distance to the cell exceeds
// the greatest distance of some other entry to the cell never is. The true nearest entry of a
// colour, and every entry as near, therefore stay in its cell's list, which is searched in the
// order of those least distances and left once they exceed the best distance found.
#include "ht_palette_match.h"

#include <algorithm>

HT_Palette_Match::HT_Palette_Match(const HT_Palette* palette) : m_cells(kSide * kSide * kSide) {
  if (!palette) return;
  for (int i = 1; i < HT_Palette::kEntries; ++i) {
    const HT_Palette_Entry* e = palette->entry(i);
    if (e && e->use_count != 0) add(i, e->color.r, e->color.g, e->color.b);
  }
}

HT_Palette_Match::HT_Palette_Match(const HT_RGB_Triple* list, int first, int last)
    : m_cells(kSide * kSide * kSide) {
  if (!list) return;
  for (int i = std::max(first, 0); i <= std::min(last, 255); ++i) add(i, list[i].r, list[i].g, list[i].b);
}

void HT_Palette_Match::add(int index, int r, int g, int b) {
  const bool repeated = std::any_of(m_entries.begin(), m_entries.end(),
                                    [&](const Candidate& c) { return c.r == r && c.g == g && c.b == b; });
  if (!repeated)
    m_entries.push_back({static_cast<int16_t>(r), static_cast<int16_t>(g), static_cast<int16_t>(b),
                         static_cast<uint8_t>(index), 0});
}

void HT_Palette_Match::build(Cell& cell, int cr, int cg, int cb) {
  constexpr int kWidth = 1 << kShift;
  const int lo[3] = {cr * kWidth, cg * kWidth, cb * kWidth};
  std::vector<Candidate>& near = m_scratch;
  near = m_entries;
  int32_t reach = INT32_MAX;  // the least of the entries' greatest distances to the cell
  for (std::size_t i = 0; i < near.size(); ++i) {
    const int v[3] = {near[i].r, near[i].g, near[i].b};
    int32_t least = 0, most = 0;
    for (int axis = 0; axis < 3; ++axis) {
      const int a = lo[axis], z = lo[axis] + kWidth - 1;
      const int32_t in = v[axis] < a ? a - v[axis] : v[axis] > z ? v[axis] - z : 0;
      const int32_t out = std::max(v[axis] - a, z - v[axis]);
      least += in * in, most += out * out;
    }
    near[i].nearest = least;
    reach = std::min(reach, most);
  }
  near.erase(std::remove_if(near.begin(), near.end(), [&](const Candidate& c) { return c.nearest > reach; }),
             near.end());
  std::sort(near.begin(), near.end(),
            [](const Candidate& a, const Candidate& b) { return a.nearest < b.nearest; });
  cell.first = static_cast<uint32_t>(m_candidates.size());
  cell.count = static_cast<int32_t>(near.size());
  m_candidates.insert(m_candidates.end(), near.begin(), near.end());
}
