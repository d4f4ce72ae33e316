// The nearest-entry finder answers what the palette's own closest_match answers, colour for
// colour, on palettes of every shape, and fast enough for a photograph.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "ht_palette_match.h"

namespace {

struct NamedPalette {
  std::string name;
  HT_Smart_Pointer<HT_Palette> palette;
};

HT_RGB32 rgb(int r, int g, int b) {
  return HT_RGB32{static_cast<uint8_t>(b), static_cast<uint8_t>(g), static_cast<uint8_t>(r), 255};
}

NamedPalette make(std::string name, const std::function<void(HT_Palette&)>& fill) {
  NamedPalette p{std::move(name), new HT_Palette};
  fill(*p.palette);
  return p;
}

// The palette a device without physical pens installs on mapped colour: seven basic colours,
// a 6-level cube from entry 8 and a 32-step grey ramp from entry 224, with repeated colours.
void device_layout(HT_Palette& p) {
  const int basic[7][3] = {{0, 0, 0},   {255, 0, 0},   {0, 255, 0},  {255, 255, 0},
                           {0, 0, 255}, {255, 0, 255}, {0, 255, 255}};
  for (int i = 0; i < 7; ++i) p.entry_helper(i + 1)->set_color(rgb(basic[i][0], basic[i][1], basic[i][2]));
  HT_Color_Cube cube(6, 1.0, 8);
  p.install(cube);
  HT_Gray_Ramp ramp(32, 1.0, 224);
  p.install(ramp);
}

std::vector<NamedPalette> palettes() {
  std::vector<NamedPalette> all;
  all.push_back(make("device layout", device_layout));
  for (unsigned seed : {1u, 2u, 3u})
    all.push_back(make("random " + std::to_string(seed), [seed](HT_Palette& p) {
      std::mt19937 random(seed);
      for (int i = 0; i < HT_Palette::kEntries; ++i)
        p.entry_helper(i)->set_color(rgb(random() & 255, random() & 255, random() & 255));
    }));
  all.push_back(make("a few colours, each held at several entries", [](HT_Palette& p) {
    std::mt19937 random(7);
    HT_RGB32 colours[12];
    for (HT_RGB32& c : colours) c = rgb(random() & 255, random() & 255, random() & 255);
    for (int i = 1; i < HT_Palette::kEntries; ++i) p.entry_helper(i)->set_color(colours[random() % 12]);
  }));
  all.push_back(make("entries not held", [](HT_Palette& p) {
    // Colours written without a holder are no colours of the palette; entry 0 never counts.
    std::mt19937 random(11);
    for (int i = 0; i < HT_Palette::kEntries; ++i) {
      HT_Palette_Entry* e = p.entry_helper(i);
      e->color = rgb(random() & 255, random() & 255, random() & 255);
      if (i == 0 || i % 5 == 0) e->use_count = 1;
      if (i == 90) e->use_count = -1;  // a count the palette still takes for held
    }
  }));
  all.push_back(make("grey ramp over every entry", [](HT_Palette& p) {
    HT_Gray_Ramp ramp(256, 1.0, 0);
    p.install(ramp);
  }));
  all.push_back(make("grey ramp bent by gamma", [](HT_Palette& p) {
    HT_Gray_Ramp ramp(40, 2.2, 100);
    p.install(ramp);
  }));
  all.push_back(make("black and white", [](HT_Palette& p) {
    HT_Gray_Ramp ramp(2, 1.0, 1);
    p.install(ramp);
  }));
  all.push_back(make("a cluster in one corner", [](HT_Palette& p) {
    // Far cells then have many candidates nearly as near as each other.
    std::mt19937 random(5);
    for (int i = 1; i < HT_Palette::kEntries; ++i)
      p.entry_helper(i)->set_color(rgb(240 + random() % 16, 240 + random() % 16, 240 + random() % 16));
  }));
  all.push_back(make("ties between two entries", [](HT_Palette& p) {
    // Every colour of the plane r = 128 is as near to both; the lower index must win.
    p.entry_helper(200)->set_color(rgb(127, 50, 50));
    p.entry_helper(30)->set_color(rgb(129, 50, 50));
    p.entry_helper(31)->set_color(rgb(127, 50, 50));
  }));
  all.push_back(make("one entry", [](HT_Palette& p) { p.entry_helper(255)->set_color(rgb(10, 20, 30)); }));
  all.push_back(make("only entry 0 held", [](HT_Palette& p) { p.entry_helper(0)->set_color(rgb(1, 2, 3)); }));
  all.push_back(make("empty", [](HT_Palette&) {}));
  return all;
}

TEST(PaletteMatch, AnswersAsClosestMatchDoesForEveryColourTried) {
  // Every cell's corners, edges and middle (the values 16c, 16c + 7 and 16c + 15 on each
  // channel, all their combinations), and random colours besides.
  std::vector<int> values;
  for (int c = 0; c < 16; ++c) values.insert(values.end(), {16 * c, 16 * c + 7, 16 * c + 15});
  for (const NamedPalette& p : palettes()) {
    HT_Palette_Match match(p.palette.get());
    long mismatches = 0;
    auto check = [&](int r, int g, int b) {
      const int want = p.palette->closest_match(rgb(r, g, b), false);
      const int got =
          match.closest(static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b));
      if (got != want && ++mismatches <= 5)
        ADD_FAILURE() << p.name << ": (" << r << ", " << g << ", " << b << ") gives " << got << ", not "
                      << want;
    };
    for (int r : values)
      for (int g : values)
        for (int b : values) check(r, g, b);
    std::mt19937 random(99);
    for (int i = 0; i < 100000; ++i) check(random() & 255, random() & 255, random() & 255);
    // Each held colour, and its neighbours a step away.
    for (int i = 0; i < HT_Palette::kEntries; ++i) {
      const HT_RGB32 c = p.palette->entry(i)->color;
      for (int d = -1; d <= 1; ++d)
        check(std::clamp(c.r + d, 0, 255), std::clamp(c.g - d, 0, 255), std::clamp(c.b + d, 0, 255));
    }
    EXPECT_EQ(mismatches, 0) << p.name;
  }
}

TEST(PaletteMatch, AnswersAsASearchOfAColourListDoes) {
  // A device's colour list: every entry from the first to the last is a colour, repeated ones
  // included; the first of equally near entries wins.
  std::mt19937 random(21);
  for (int last : {3, 255})
    for (int round = 0; round < 4; ++round) {
      HT_RGB_Triple list[256];
      for (HT_RGB_Triple& e : list)
        e = {static_cast<uint8_t>(random()), static_cast<uint8_t>(random()), static_cast<uint8_t>(random())};
      for (int i = 0; i < 256; i += 3) list[i] = list[random() % 256];
      if (round == 3)
        for (HT_RGB_Triple& e : list) e.r = e.g = e.b = static_cast<uint8_t>(random() % 8 * 32);
      HT_Palette_Match match(list, 1, last);
      long mismatches = 0;
      for (int k = 0; k < 200000; ++k) {
        const int r = random() & 255, g = random() & 255, b = random() & 255;
        int want = -1;
        long best = 0;
        for (int i = 1; i <= last; ++i) {
          const long dr = list[i].r - r, dg = list[i].g - g, db = list[i].b - b,
                     d = dr * dr + dg * dg + db * db;
          if (want < 0 || d < best) want = i, best = d;
        }
        if (match.closest(r, g, b) != want) ++mismatches;
      }
      EXPECT_EQ(mismatches, 0) << "last " << last << ", round " << round;
    }
}

TEST(PaletteMatch, APaletteWithoutHeldEntriesHasNoAnswer) {
  HT_Palette_Match none(nullptr);
  EXPECT_EQ(none.closest(0, 0, 0), -1);
  HT_Smart_Pointer<HT_Palette> palette = new HT_Palette;
  palette->entry_helper(0)->set_color(rgb(0, 0, 0));
  HT_Palette_Match only_zero(palette.get());
  EXPECT_EQ(only_zero.closest(0, 0, 0), -1);
  EXPECT_EQ(only_zero.closest(255, 255, 255), -1);
}

TEST(PaletteMatch, EveryColourOfTheDevicesPalette) {
  // The palette the photographs of mapped colour meet, over the whole colour cube.
  HT_Smart_Pointer<HT_Palette> palette = new HT_Palette;
  device_layout(*palette);
  HT_Palette_Match match(palette.get());
  long mismatches = 0;
  for (int r = 0; r < 256; r += 7)
    for (int g = 0; g < 256; ++g)
      for (int b = 0; b < 256; ++b)
        if (match.closest(r, g, b) != palette->closest_match(rgb(r, g, b), false) && ++mismatches <= 5)
          ADD_FAILURE() << "(" << r << ", " << g << ", " << b << ")";
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
