// Colour system set-up, pen selection with the re-colourable pen pool, and the line and fill
// state the device writes only when it changes.
#include <climits>

#include "draw_fixture.h"

namespace draw_test {
namespace {

// Checks the device's pen, line and fill output byte for byte. A test first sets the colour system
// code, colour code or physical pens, then calls attach() so that the device builds its palette
// and pen pool from them; settings changed later need another attach(). It then runs device calls
// inside capture() and compares the text they wrote. The device remembers the last state it sent,
// so the order of calls within a test matters, and loops reset pen_cache wherever a case must
// start with nothing remembered.
class Pens : public DrawFixture {
 protected:
  // The colour output is read at the start of a picture; tests without one read it here.
  void attach() {
    DrawFixture::attach();
    device->read_color_mode();
  }
  // Pens named as given, coloured red, green, blue, ... in turn, widths 3.5 then 5 (tenths of
  // a millimetre).
  void configure_pens(std::vector<const char16_t*> names) {
    auto* list = new HT_Pen_List;
    // Four colours are shared out by position, not by pen name: the eighth pen has index 7, and 7
    // % 4 = 3 gives rgb(10, 20, 30). Widths alternate the same way, 3.5 at even indexes and 5.0 at
    // odd ones.
    const HT_RGB32 colours[] = {rgb(255, 0, 0), rgb(0, 255, 0), rgb(0, 0, 255), rgb(10, 20, 30)};
    for (std::size_t i = 0; i < names.size(); ++i)
      list->add(new HT_Pen(names[i], colours[i % 4], i % 2 ? 5.0f : 3.5f));
    config().get_phys_pen_configuration()->set_pen_list(list);
    // The count has to follow the list, and an empty list sets it to 0, which is how a test takes
    // its pens away again.
    caps().get_phys_pen_capabilities()->set_physical_pen_count(static_cast<int>(names.size()));
  }
  // Lists the pool from its head, which is the pen that the next new colour will take; a pen that
  // has just been used stands at the end.
  std::vector<short> pool() const {
    std::vector<short> v;
    for (auto* n = device->pen_pool.head; n; n = n->next) v.push_back(n->value);
    return v;
  }
  HT_Action_Function installed(int index) const { return device->action(index).function; }
  template <class F>
  static HT_Action_Function fn(F* f) {
    // The draw functions have different signatures, so they are cast to the table's type to be
    // compared. The result is only compared, never called through.
    return reinterpret_cast<HT_Action_Function>(f);
  }
  // Needs a pen palette: the pointer is null after attaching in a mapped colour system, or once a
  // test has released it.
  const HT_Palette_Entry& pen_entry(int i) const { return *device->pen_palette->palette->entry(i); }
};

// Compares the three colour channels and nothing else in the structure.
bool same(HT_RGB32 a, HT_RGB32 b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

// ---- colour system set-up ------------------------------------------------------------------

TEST_F(Pens, DirectColourBuildsThePenPaletteAndThePool) {
  attach();
  EXPECT_EQ(device->color_system(), HT_Color_Direct);
  EXPECT_TRUE(device->dynamic_pens);
  // Only pens 1 to 7 can be recoloured, and 7 goes first. Entries 8 to 223 hold the 6 x 6 x 6
  // colour cube and 224 to 255 the grey ramp, so those keep their colours.
  EXPECT_EQ(pool(), (std::vector<short>{7, 6, 5, 4, 3, 2, 1}));
  ASSERT_NE(device->pen_palette, nullptr);
  EXPECT_TRUE(same(pen_entry(2).color, rgb(255, 0, 0)));
  EXPECT_TRUE(same(pen_entry(7).color, rgb(0, 255, 255)));
  EXPECT_TRUE(same(pen_entry(8).color, rgb(0, 0, 0)));          // cube corner
  EXPECT_TRUE(same(pen_entry(9).color, rgb(0, 0, 51)));         // next blue level of 6
  EXPECT_TRUE(same(pen_entry(223).color, rgb(255, 255, 255)));  // last of 216 cube colours
  EXPECT_TRUE(same(pen_entry(255).color, rgb(255, 255, 255)));  // end of the 32-step ramp
  EXPECT_EQ(pen_entry(0).use_count, 0);
  EXPECT_EQ(installed(HT_ACTION_DC_INDEX8_IMAGE), fn(&HD_Standard_Draw_DC_Index8_Image));
  EXPECT_EQ(installed(HT_ACTION_DCI_INDEX8_IMAGE), fn(&HD_Standard_Draw_DCI_Index8_Image));
  EXPECT_EQ(installed(HT_ACTION_DCI_RGB32_IMAGE), fn(&draw_dci_rgb32_image));
  EXPECT_FALSE(device->action(HT_ACTION_DCI_BITONAL_IMAGE).enabled);
}

TEST_F(Pens, BitonalAfterDirectKeepsThePaletteAndInstallsTheStandardImages) {
  attach();
  // Kept to compare the address after the second attach(): the same holder must still be there,
  // not an equal one built anew.
  HPGL2_Pen_Palette_Holder* first = device->pen_palette;
  rcm().current_entry()->set_color_system_code(2);
  attach();
  EXPECT_EQ(device->color_system(), HT_Color_Bitonal);
  EXPECT_FALSE(device->dynamic_pens);
  EXPECT_EQ(device->pen_palette, first);
  EXPECT_EQ(installed(HT_ACTION_DC_RGB32_IMAGE), fn(&HD_Standard_Draw_DC_RGB32_Image));
  EXPECT_EQ(installed(HT_ACTION_DCI_RGB32_IMAGE), fn(&HD_Standard_Draw_DCI_RGB32_Image));
  EXPECT_EQ(installed(HT_ACTION_DC_INDEX8_IMAGE), fn(&HD_Standard_Draw_DC_Index8_Image));
  EXPECT_EQ(installed(HT_ACTION_DCI_INDEX8_IMAGE), fn(&HD_Standard_Draw_DCI_Index8_Image));
  EXPECT_EQ(installed(HT_ACTION_DCI_BITONAL_IMAGE), fn(&draw_dci_bitonal_image));
  EXPECT_EQ(device->renderer_options().palette(), nullptr);
}

TEST_F(Pens, MappedColourTakesNumberedPensIntoThePalette) {
  // All three codes must lead to the mapped system. Each round installs a fresh pen list, so the
  // use counts below also show that attaching again does not add to the counts of the round
  // before.
  for (int code : {0, 3, -1}) {
    SCOPED_TRACE(code);
    rcm().current_entry()->set_color_system_code(code);
    configure_pens({u"1", u"2", u"3", u"4", u"5", u"6", u"7", u"8", u"0", u"-2", u"pen", u"300"});
    attach();
    EXPECT_EQ(device->color_system(), HT_Color_Mapped);
    HT_Palette* palette = device->renderer_options().palette();
    ASSERT_NE(palette, nullptr);
    EXPECT_TRUE(same(palette->entry(1)->color, rgb(255, 0, 0)));
    EXPECT_TRUE(same(palette->entry(3)->color, rgb(0, 0, 255)));
    EXPECT_TRUE(same(palette->entry(8)->color, rgb(10, 20, 30)));
    for (int i = 1; i <= 8; ++i) EXPECT_EQ(palette->entry(i)->use_count, 1) << i;
    // Counting the held entries over the whole palette catches a skipped name that landed on some
    // entry the checks above don't look at.
    int held = 0;
    for (int i = 0; i < 256; ++i) held += palette->entry(i)->use_count != 0;
    EXPECT_EQ(held, 8);  // "0", "-2", "pen" and the number beyond the palette are skipped
    EXPECT_EQ(installed(HT_ACTION_DCI_INDEX8_IMAGE), fn(&draw_dci_index8_image));
    EXPECT_EQ(installed(HT_ACTION_DCI_RGB32_IMAGE), fn(&HD_Standard_Draw_DCI_RGB32_Image));
    EXPECT_EQ(installed(HT_ACTION_DC_RGB32_IMAGE), fn(&HD_Standard_Draw_DC_RGB32_Image));
    // Mapped colours live in the renderer options' palette, so no pen palette is built beside it.
    EXPECT_EQ(device->pen_palette, nullptr);
  }
}

TEST_F(Pens, MappedColourWithoutPhysicalPensHasTheFixedLayout) {
  rcm().current_entry()->set_color_system_code(0);
  attach();
  HT_Palette* palette = device->renderer_options().palette();
  ASSERT_NE(palette, nullptr);
  EXPECT_TRUE(same(palette->entry(4)->color, rgb(255, 255, 0)));
  EXPECT_TRUE(same(palette->entry(224)->color, rgb(0, 0, 0)));
  EXPECT_TRUE(same(palette->entry(225)->color, rgb(8, 8, 8)));  // 255 / 31 rounded
}

TEST_F(Pens, PenNumbersReadAsDecimal) {
  // Leading spaces and a sign are accepted, and reading stops at the first character that is not a
  // digit, so "5 Black" gives 5. Text without a leading number gives 0, and a number too large for
  // 32 bits is held at INT32_MAX instead of wrapping.
  const std::pair<const char16_t*, int32_t> cases[] = {
      {u"12", 12}, {u" 7", 7},      {u"+3", 3}, {u"-4", -4},
      {u"pen", 0}, {u"5 Black", 5}, {u"", 0},   {u"99999999999", INT32_MAX},
  };
  for (auto [name, n] : cases) EXPECT_EQ(pen_number_of(name), n) << HT_String(name).latin1();
}

// ---- pen selection -----------------------------------------------------------------------------

TEST_F(Pens, NewColoursRecolourTheLeastRecentlyUsedPen) {
  attach();
  HT_Rendition r;
  // Returns only what this one selection wrote. The rendition and the device carry over between
  // calls, so each expected text depends on the selections before it.
  auto select = [&](HT_RGB32 c) {
    r.color = c;
    return capture([&] { device->select_rendition_pen(r); });
  };
  EXPECT_EQ(select(rgb(200, 100, 50)), "PC7,200,100,50SP7");
  EXPECT_EQ(select(rgb(200, 100, 50)), "");  // pen 7 holds it now
  EXPECT_EQ(select(rgb(10, 20, 30)), "PC6,10,20,30SP6");
  EXPECT_EQ(select(rgb(0, 255, 0)), "SP3");  // green is pen 3: it moves to the end of the pool
  // Starting from 7 6 5 4 3 2 1, taking 7 and then 6 moves both to the end, giving 5 4 3 2 1 7 6;
  // selecting green then moves 3 behind them.
  EXPECT_EQ(pool(), (std::vector<short>{5, 4, 2, 1, 7, 6, 3}));
  EXPECT_EQ(select(rgb(51, 102, 153)), "SP59");  // a cube colour: 8 + 1*36 + 2*6 + 3
  // Pen 59 is outside the pool, so using it changes no order and uses up no pen that could be
  // recoloured.
  EXPECT_EQ(pool(), (std::vector<short>{5, 4, 2, 1, 7, 6, 3}));
  EXPECT_TRUE(same(pen_entry(7).color, rgb(200, 100, 50)));
  // Pen 7 was selected twice with this colour but counts one user, because the second selection
  // wrote and claimed nothing.
  EXPECT_EQ(pen_entry(7).use_count, 1);
}

TEST_F(Pens, MonochromeSendsNewColoursAsGrey) {
  rcm().current_entry()->set_color_code(1);  // monochrome output
  attach();
  HT_Rendition r;
  r.color = rgb(200, 100, 50);
  // (30 * 200 + 59 * 100 + 11 * 50) / 100 = 124
  EXPECT_EQ(capture([&] { device->select_rendition_pen(r); }), "PC7,124,124,124SP7");
  r.color = rgb(200, 10, 50);  // (6000 + 590 + 550) / 100 = 71
  // Integer division drops the remainder: 7140 / 100 gives 71. The new grey takes the next pen of
  // the pool, just as a new colour does.
  EXPECT_EQ(capture([&] { device->select_rendition_pen(r); }), "PC6,71,71,71SP6");
}

TEST_F(Pens, GammaTableLightensPenColoursOnlyWithoutPhysicalPens) {
  struct Case {
    float gamma;
    bool physical_pens;
    const char* text;
  } cases[] = {
      {1.5f, false, "PC7,100,50,25SP7"},  // each byte through the table: halved
      {1.0f, false, "PC7,200,100,50SP7"},
      {1.5f, true, "PC7,200,100,50SP7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Nothing in the loop removes the pens again, so the case with physical pens has to stay last.
    if (c.physical_pens) configure_pens({u"1"});
    attach();
    device->gamma = c.gamma;
    // Halving makes the table's effect easy to see: 200, 100, 50 becomes 100, 50, 25. The table is
    // the same in every case, so the second one shows that a gamma of 1.0 bypasses it.
    for (int i = 0; i < 256; ++i) device->gamma_table[i] = static_cast<uint8_t>(i / 2);
    // The device is shared by the cases. Without these two resets, the pen remembered from the
    // round before could suppress the output that this round expects.
    device->pen_cache.reset();
    device->current_pen = -1;  // as at the start of a page
    HT_Rendition r;
    r.color = rgb(200, 100, 50);
    EXPECT_EQ(capture([&] { device->select_rendition_pen(r); }), c.text);
  }
}

TEST_F(Pens, BlackPenRuleSelectsThePenLastMadeBlack) {
  rcm().current_entry()->set_color_code(1);
  set_config(u"Fill_Mode", 1);
  attach();
  device->raster_bit_b = 0;
  HT_Rendition r;
  r.color = rgb(255, 0, 0);
  EXPECT_EQ(capture([&] {
              // Makes pen 9 the last one set to black. With monochrome output, Fill_Mode 1 and
              // raster_bit_b 0, the red asked for next selects that pen and recolours none.
              device->emit_PC(9, 0, 0, 0);
              device->select_rendition_pen(r);
            }),
            "PC9,0,0,0SP9");
}

TEST_F(Pens, WithoutAPenPaletteOnePenIsRecolouredOnChange) {
  attach();
  release_pen_palette(device->pen_palette);
  // The pointer must be cleared after the release, since the device takes null to mean that there
  // is no pen palette and would otherwise go on using the released one.
  device->pen_palette = nullptr;
  HT_Rendition r;
  r.color = rgb(1, 2, 3);
  r.second_color = rgb(4, 5, 6);
  std::string bytes = capture([&] {
    device->select_rendition_pen(r);
    device->select_rendition_pen(r);
    // The main colour uses pen 1 and the second colour pen 2. The second one is only defined here,
    // with no SP, so pen 1 stays selected.
    EXPECT_EQ(device->pen_for_second_color(r), 2);
  });
  EXPECT_EQ(bytes, "PC1,1,2,3SP1PC2,4,5,6");
}

TEST_F(Pens, BitonalSelectsOnePenPerPage) {
  rcm().current_entry()->set_color_system_code(2);
  attach();
  HT_Rendition r;
  EXPECT_EQ(capture([&] { device->select_rendition_pen(r); }), "SP1");
  r.color = rgb(255, 0, 0);
  // The colour plays no part in a bitonal job: red asks for the same pen, which is already
  // selected, so nothing is written.
  EXPECT_EQ(capture([&] { device->select_rendition_pen(r); }), "");
  EXPECT_EQ(device->pen_for_second_color(r), 0);

  configure_pens({u"4 Black", u"2"});
  attach();
  device->pen_cache.reset();
  EXPECT_EQ(device->pen_for_color(r), 4);
  // 0 is not a usable pen number, so the choice falls back to pen 1.
  configure_pens({u"0"});
  attach();
  EXPECT_EQ(device->pen_for_color(r), 1);
}

TEST_F(Pens, MappedAndVirtualPensSelectByIndex) {
  rcm().current_entry()->set_color_system_code(0);
  attach();
  HT_Rendition r;
  // Only the index matters here. The second selection finds pen 12 current and writes nothing.
  r.color_index = 12;
  EXPECT_EQ(capture([&] {
              device->select_rendition_pen(r);
              device->select_rendition_pen(r);
            }),
            "SP12");

  // This name turns on virtual pens. Weight, pattern, fill and palette download then write
  // nothing, while the pattern and fill calls still answer true; the pen number alone carries the
  // style.
  rcm().set_name(u"255_Virtual_Pens colour");
  rcm().current_entry()->set_color_system_code(1);
  attach();
  device->pen_cache.reset();
  r.color_index = 40;
  r.line_weight = 30;
  r.line_pattern = 3;
  r.fill_char = 'C';
  EXPECT_EQ(capture([&] {
              device->apply_line_weight(r);
              EXPECT_TRUE(device->apply_line_pattern(r));
              EXPECT_TRUE(device->apply_fill_pattern(r, 1, 2, 0));
              device->select_rendition_pen(r);
              device->download_pen_palette();
            }),
            "SP40");
}

// ---- line and fill state -----------------------------------------------------------------------

TEST_F(Pens, LineWeightWritesEndsAndJoinsOnlyAboveAThirdOfAMillimetre) {
  attach();
  struct Case {
    // One unit of weight is 25.4 / 600 mm, so 8 gives 0.338667 and 9 gives 0.381. Between those
    // two lies the 0.35 mm limit from which ends and joins are written.
    int weight, start_cap, end_cap, join;
    const char* text;
  } cases[] = {
      {2, 0, 1, 0, "PW0.084667"},            // 0.085 mm: no ends and joins
      {8, 0, 0, 0, "PW0.338667"},            // still below 0.35 mm
      {9, 0, 0, 0, "PW0.381000LA1,1,2,1"},   // butt, mitre
      {20, 0, 1, 1, "PW0.846667LA1,4,2,5"},  // caps differ: round
      {20, 1, 1, 3, "PW0.846667LA1,2,2,3"},
      {20, 3, 3, 2, "PW0.846667LA1,3"},      // the join is the page's already
      {20, 2, 2, 1, "PW0.846667LA,2,5"},     // so are the ends
      {20, 4, 4, 7, "PW0.846667LA1,4,2,4"},  // other values: round
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    device->pen_cache.reset();
    // The cache holds the rendition's own values, not the LA numbers. That is why cap 1 is still
    // written as "1,2" in the fifth case, while cap 2 is left out in the seventh.
    device->pen_cache.line_cap = device->pen_cache.line_join = 2;  // as the page's line defaults leave them
    HT_Rendition r;
    r.line_weight = c.weight, r.start_cap = c.start_cap, r.end_cap = c.end_cap, r.line_join = c.join;
    EXPECT_EQ(capture([&] { device->apply_line_weight(r); }), c.text);
  }
  // Only what changed: the same weight with a new join.
  HT_Rendition r;
  // Follows on from the last case without a reset: weight 20 and caps of 4 are remembered, and
  // only the join differs from its 7.
  r.line_weight = 20, r.start_cap = 4, r.end_cap = 4, r.line_join = 0;
  EXPECT_EQ(capture([&] { device->apply_line_weight(r); }), "LA,2,1");
  EXPECT_EQ(capture([&] { device->apply_line_weight(r); }), "");
}

TEST_F(Pens, LineWeightLiftsALoweredPenFirst) {
  attach();
  // A pen width must not change in the middle of a stroke, so PU comes before PW and the device
  // records the pen as raised.
  device->pen_is_up = false;
  HT_Rendition r;
  EXPECT_EQ(capture([&] { device->apply_line_weight(r); }), "PUPW0.042333");
  EXPECT_TRUE(device->pen_is_up);
}

TEST_F(Pens, LinePatterns) {
  attach();
  struct Case {
    int type;
    uint8_t flag;
    float scale;
    bool drawn;
    const char* text;
  } cases[] = {
      // Lengths of the host's pattern table in 1/100 inch, times 25.4 / 100 in millimetres.
      {0, 0, 1, true, "LT"},
      {1, 0, 1, true, "UL3,30,20LT3,12.700000,1"},  // 50
      {1, 0, 2, true, "UL3,30,20LT3,25.400000,1"},  // scaled twice
      {1, 0, 0, true, "UL3,30,20LT3,12.700000,1"},  // no scale
      {4, 0, 1, true, "UL3,25,75LT3,25.400000,1"},  // 100
      {7, 0, 1, true, "UL3,25,75LT3,50.799999,1"},  // 200, the definition of 4
      {5, 0, 1, true, "LT2,12.700000,1"},           // 50
      {12, 1, 1, true, "LT-5,20.320000,1"},         // 80, flag: negative type
      {16, 0, 1, true, "LT1,7.620000,1"},           // 30
      {17, 0, 1, false, ""},
      {-2, 0, 1, false, ""},  // negative types compare as large unsigned ones
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // Neighbouring cases repeat type 1 with flag 0, and a remembered pattern would leave the later
    // ones with no output.
    device->pen_cache.reset();
    HT_Rendition r;
    r.line_pattern = c.type, r.pattern_flag = c.flag, r.pattern_scale = c.scale;
    bool drawn = true;
    EXPECT_EQ(capture([&] { drawn = device->apply_line_pattern(r); }), c.text);
    EXPECT_EQ(drawn, c.drawn);
  }
  // Cached: the same type and flag again writes nothing; a new flag rewrites it.
  device->pen_cache.reset();
  HT_Rendition r;
  r.line_pattern = 12;
  // Only fills the cache; its text is the concern of the table above.
  capture([&] { device->apply_line_pattern(r); });
  EXPECT_EQ(capture([&] { device->apply_line_pattern(r); }), "");
  r.pattern_flag = 1;
  EXPECT_EQ(capture([&] { device->apply_line_pattern(r); }), "LT-5,20.320000,1");
}

TEST_F(Pens, FillTypesAndTheAnchor) {
  // The hatch types need at least one physical pen; without it 'B' would be refused, as
  // HatchFillTypesNeedPhysicalPens shows.
  configure_pens({u"1"});
  attach();
  struct Case {
    char fill;
    bool drawn;
    const char* text;
  } cases[] = {
      {'@', true, "AC5,6FT"},        {'B', true, "AC5,6FT4,15"},     {'D', true, "AC5,6FT3,15,0"},
      {'E', true, "AC5,6FT3,15,45"}, {'F', true, "AC5,6FT3,15,135"}, {'H', true, "AC5,6FT3,15,90"},
      {'C', false, "AC5,6"},         {'G', false, "AC5,6"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fill);
    device->pen_cache.reset();
    HT_Rendition r;
    r.fill_char = c.fill;
    bool drawn = true;
    // The anchor is written before the fill type is looked at, so "AC5,6" goes out even for 'C'
    // and 'G', which are then refused.
    EXPECT_EQ(capture([&] { drawn = device->apply_fill_pattern(r, 5, 6, 0); }), c.text);
    EXPECT_EQ(drawn, c.drawn);
  }
  HT_Rendition r;
  r.fill_char = 'H';
  EXPECT_EQ(capture([&] { device->apply_fill_pattern(r, 7, 8, 0); }), "AC7,8FT3,15,90");
  EXPECT_EQ(capture([&] { device->apply_fill_pattern(r, 7, 8, 0); }), "AC7,8");  // unchanged fill
  // The flags count as part of the remembered fill, so changing them sends the same FT again.
  r.fill_flags = 1;
  EXPECT_EQ(capture([&] { device->apply_fill_pattern(r, 7, 8, 0); }), "AC7,8FT3,15,90");
  device->freeze_anchor_option->set_value(true);
  // With the anchor frozen, even the new position 9,9 sends no AC, and as the fill is unchanged
  // nothing is left to write.
  EXPECT_EQ(capture([&] { device->apply_fill_pattern(r, 9, 9, 0); }), "");
}

TEST_F(Pens, HatchFillTypesNeedPhysicalPens) {
  attach();
  HT_Rendition r;
  r.fill_char = 'B';
  EXPECT_FALSE(device->apply_fill_pattern(r, 0, 0, 0));
  // Solid fill does not depend on physical pens.
  r.fill_char = '@';
  EXPECT_TRUE(device->apply_fill_pattern(r, 0, 0, 0));
}

TEST_F(Pens, UserFillPatternPensByTheFillFlags) {
  rcm().current_entry()->set_color_system_code(0);
  attach();
  HT_Rendition r;
  r.fill_char = 'H';  // every row 0x88: cells 1 and 5 of 8 set
  r.color_index = 3;
  r.second_color_index = 6;
  // Builds half a row, one set cell and three clear ones, and repeats it 16 times: 8 rows of 8
  // cells, 64 pen numbers in all.
  auto rows = [](int set, int clear) {
    std::string row = "," + std::to_string(set) + "," + std::to_string(clear) + "," + std::to_string(clear) +
                      "," + std::to_string(clear);
    std::string all;
    for (int i = 0; i < 16; ++i) all += row;
    return "RF1,8,8" + all;
  };
  // Flag 1 puts the second pen, 6, in place of 0 for the clear cells, and flag 2 swaps set and
  // clear. With both, 3 and 6 change places to give 6 and 3.
  const std::pair<int, std::string> cases[] = {
      {0, rows(3, 0)}, {1, rows(3, 6)}, {2, rows(0, 3)}, {3, rows(6, 3)}};
  for (const auto& [flags, text] : cases) {
    r.fill_flags = flags;
    EXPECT_EQ(capture([&] { EXPECT_TRUE(device->apply_user_fill_pattern(r)); }), text) << flags;
  }
}

// ---- palette download --------------------------------------------------------------------------

int count_of(const std::string& text, const std::string& what) {
  int n = 0;
  // Each search starts one character after the last match, so the loop moves on until nothing more
  // is found.
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST_F(Pens, DirectPaletteDownloadSendsEveryPenWithItsRecolouring) {
  attach();
  HT_Rendition r;
  r.color = rgb(200, 100, 50);
  // Recolours pen 7 before the download, which must then send 200,100,50 for it and not the cyan
  // it was built with.
  capture([&] { device->select_rendition_pen(r); });
  std::string bytes = capture([&] { device->download_pen_palette(); });
  // Searching backwards from position 0 can match only at the start, so this tests a prefix.
  EXPECT_EQ(bytes.rfind("NP256CR0,255,0,255,0,255PC1,0,0,0PC2,255,0,0PC3,0,255,0", 0), 0u);
  // Pens 1 to 255 are sent; pen 0 gets no PC of its own.
  EXPECT_EQ(count_of(bytes, "PC"), 255);
  EXPECT_NE(bytes.find("PC7,200,100,50PC8,0,0,0PC9,0,0,51"), std::string::npos);
  EXPECT_NE(bytes.find("PC223,255,255,255PC224,0,0,0PC225,8,8,8"), std::string::npos);
  // 17 is the length of the expected last command, so nothing may follow pen 255.
  EXPECT_EQ(bytes.substr(bytes.size() - 17), "PC255,255,255,255");
}

TEST_F(Pens, MonochromeDownloadIsGrey) {
  rcm().current_entry()->set_color_code(1);
  attach();
  std::string bytes = capture([&] { device->download_pen_palette(); });
  // red: 30 * 255 / 100 = 76; green: 150; yellow: 226
  EXPECT_NE(bytes.find("PC2,76,76,76PC3,150,150,150PC4,226,226,226"), std::string::npos);
}

TEST_F(Pens, MappedDownloadSendsWhiteAsNearWhiteAndUnusedEntriesAsBlack) {
  rcm().current_entry()->set_color_system_code(0);
  auto* list = new HT_Pen_List;
  list->add(new HT_Pen(u"1", rgb(255, 255, 255), 3));
  // A near-black of 1,1,1 is sent as 0,0,0, whereas the 9,8,7 of the next pen goes out unchanged.
  list->add(new HT_Pen(u"2", rgb(1, 1, 1), 3));
  list->add(new HT_Pen(u"3", rgb(9, 8, 7), 3));
  config().get_phys_pen_configuration()->set_pen_list(list);
  caps().get_phys_pen_capabilities()->set_physical_pen_count(3);
  attach();
  std::string bytes = capture([&] { device->download_pen_palette(); });
  EXPECT_EQ(bytes.rfind("NP256CR0,255,0,255,0,255PC1,254,254,254PC2,0,0,0PC3,9,8,7PC4,0,0,0", 0), 0u);
  EXPECT_EQ(count_of(bytes, "PC"), 255);
}

TEST_F(Pens, NoDownloadInBitonalOrWithoutAPenPalette) {
  rcm().current_entry()->set_color_system_code(2);
  attach();
  EXPECT_EQ(capture([&] { device->download_pen_palette(); }), "");
  // Back in direct colour a palette would be sent, so the empty result below comes from its
  // removal and not from the colour system.
  rcm().current_entry()->set_color_system_code(1);
  attach();
  release_pen_palette(device->pen_palette);
  device->pen_palette = nullptr;
  EXPECT_EQ(capture([&] { device->download_pen_palette(); }), "");
}

TEST_F(Pens, PenWidthsByNumberedPens) {
  configure_pens({u"2", u"x", u"1"});
  attach();
  // Widths follow the order of the list, in millimetres: 3.5 tenths become 0.35. The pen named "x"
  // has no number, so its width of 5.0 is left out.
  EXPECT_EQ(capture([&] { device->download_pen_widths(); }), "WU1PW0.350000,2PW0.350000,1");
  configure_pens({});
  attach();
  // With no pens, not even the WU1 that opens the list is written.
  EXPECT_EQ(capture([&] { device->download_pen_widths(); }), "");
}

TEST_F(Pens, PaletteEntriesCountTheirUsers) {
  HT_Smart_Pointer<HT_Palette> palette = new HT_Palette;
  palette_assign_entry(palette.get(), 5, rgb(1, 2, 3));
  // Assigning to an entry in use replaces its colour and still adds a user.
  palette_assign_entry(palette.get(), 5, rgb(4, 5, 6));
  EXPECT_EQ(palette->entry(5)->use_count, 2);
  EXPECT_TRUE(same(palette->entry(5)->color, rgb(4, 5, 6)));
  palette_release_entry(palette.get(), 5);
  palette_release_entry(palette.get(), 5);
  // One release more than there were assignments: the count must stop at 0 and not go negative.
  palette_release_entry(palette.get(), 5);
  EXPECT_EQ(palette->entry(5)->use_count, 0);
  palette_assign_entry(palette.get(), 256, rgb(1, 1, 1));  // beyond the palette: ignored
  palette_assign_entry(palette.get(), -1, rgb(1, 1, 1));
  palette_assign_entry(nullptr, 1, rgb(1, 1, 1));
}

TEST_F(Pens, PageStartsWithThePaletteAndEachStateInFull) {
  attach();
  HT_Rendition r;
  r.color = rgb(200, 100, 50);
  std::string job = run_job([&](HPGL2_Driver&) { polyline(r, {{0, 0}, {10, 0}}); });
  // Pen palette, line defaults, pen and home, then the polyline's weight, pattern and pen.
  EXPECT_NE(job.find("NP256CR0,255,0,255,0,255PC1,0,0,0"), std::string::npos);
  // The line defaults made the solid pattern current: no "LT". The pen's colour is what the
  // job's colour objects made of it (their tests check the values).
  const std::size_t pen = job.find("SP1PUPA0,0PW0.042333PC7,");
  ASSERT_NE(pen, std::string::npos);
  // Searching on from the page's opening commands makes sure that the order is right: pen 7 is
  // coloured, selected and only then drawn with. The x axis runs the other way on the page, so 0
  // becomes 9999 and 10 becomes 9989.
  EXPECT_NE(job.find("SP7PA9999,0PDPA9989,0;PUSP0;PG;", pen), std::string::npos);
}

}  // namespace
}  // namespace draw_test
