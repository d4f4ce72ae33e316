// Raster set-up: the commands that open and close a raster block, the image configuration and
// palette, the render algorithm, the image corner, the raster mode of shared images and the
// band request. Expected bytes are worked out from the HP RTL command forms.
#include <string>
#include <vector>

#include "draw_fixture.h"
#include "ht_image.h"

namespace {

using writers_test::ESC;

// Every test first calls make() to attach the device and fix its command bits, then captures the
// bytes of a device call or reads the fields it left. make() may run several times in a test, once
// per case. The expected strings are built from kHead and configure(), so a test spells out only
// the commands it is about.
class RasterSetup : public draw_test::DrawFixture {
 protected:
  // Attaches with colour system `system` and the given optional RTL commands.
  void make(int system, uint32_t rtl_bits, bool old_printer = false) {
    // The colour system is set on the current entry before attach(). The fields below are assigned
    // after it, so the test's values replace whatever attach() left in them.
    rcm().current_entry()->set_color_system_code(system);
    attach();
    device->optional_rtl_cmds = rtl_bits;
    device->old_hpgl2_printer = old_printer;
    device->color_output = 1;
  }
  // Opens a block of 10 by 3 source pixels with a target size of 12 by 5. The first pair shows up
  // as "*r10s3T" and the second as "*t12h5V", the latter only when its command is enabled. The
  // block is opaque and negative motion is allowed, which gives "*v1N" and "&a0N" where those are
  // sent.
  std::string begin(int mode, const HT_Palette* palette = nullptr, const int32_t colour[3] = nullptr,
                    bool scaling = false) {
    static const int32_t kBlack[3] = {0, 0, 0};
    return capture([&] {
      device->begin_raster_graphics(10, 3, 12, 5, mode, colour ? colour : kBlack, false, true, palette,
                                    scaling);
    });
  }
  // The six data bytes announced by "*v6W" are a zero, the encoding, the bits and three eights.
  // The zero, and an encoding of 0, must be added as one-character strings: inside a literal a
  // zero byte would end the text there and shorten the expected command.
  static std::string configure(uint8_t encoding, uint8_t bits) {
    return ESC + "*v6W" + std::string(1, '\0') + std::string(1, static_cast<char>(encoding)) +
           std::string(1, static_cast<char>(bits)) + "\x08\x08\x08";
  }
  // Gives the device a dithering of `code` and `flag` as the configured one.
  void set_dithering(int code, int flag) {
    // The dithering is reached by name in two steps: the configuration names a capability entry,
    // and that entry lists the dithering's name. All three must agree, so both names are made here
    // and used for each part.
    auto& caps = *device->plotter_definition()->get_plotter_capabilities()->get_res_color_mem_capabilities();
    auto& config =
        *device->plotter_definition()->get_plotter_configuration()->get_res_color_mem_configuration();
    // The counter goes up in this line and is only read in the next, so both names end in the same
    // letter: the first call makes "ditherb" and "entryb". Swapping the two lines would give the
    // entry a different letter from its dithering.
    std::u16string name = u"dither" + std::u16string(1, static_cast<char16_t>(u'a' + ++ditherings));
    std::u16string entry = u"entry" + std::u16string(1, static_cast<char16_t>(u'a' + ditherings));
    caps.add_entry(new HT_Res_Color_Mem_Cap_Entry(entry, {name}));
    caps.add_dithering(new HT_Dithering(name, code, flag));
    config.set_name(entry);
    config.set_value(0);
  }
  // Counts the set_dithering() calls of one test, so that a second call adds new names instead of
  // repeating the first ones.
  int ditherings = 0;
  // The opening bytes that begin() gives while the bits behind "%3A", "*p0P", "*v1N" and "*t12h5V"
  // are off. Bits 0x10 and 0x20 leave this head unchanged and only add commands between it and the
  // "*r1A" that starts the rows. The 10 and 3 must match the size passed in begin().
  const std::string kHead = ESC + "%1A" + ESC + "&a0N" + ESC + "*t600R" + ESC + "*r10s3T";
};

TEST_F(RasterSetup, PlainRasterBlockWithoutOptionalCommands) {
  make(1, 0);
  EXPECT_EQ(begin(8), kHead + ESC + "*r1A");
  // The flag is set although no algorithm was written, since bit 0x20 is off. It records that the
  // first block has passed, not that a command went out.
  EXPECT_TRUE(device->render_algorithm_sent);
  // A scaling request alone asks the printer to scale.
  EXPECT_EQ(begin(8, nullptr, nullptr, true), kHead + ESC + "*r3A");
}

TEST_F(RasterSetup, EveryOptionalCommandInOrder) {
  // 0x7F turns on the seven low bits, 0x20 for the render algorithm among them. No "*t...J"
  // appears because no dithering is configured and the output is in colour, the same situation as
  // the case (-100, 0, 1) of RenderAlgorithmOnceByDithering.
  make(1, 0x7F);
  HT_Palette palette;
  // Only the entries given a colour are sent, each under its own index: 0 and 5 appear as "c0I"
  // and "c5I", with nothing for the indexes between them.
  palette.entry_helper(0)->set_color(rgb(255, 255, 255));
  palette.entry_helper(5)->set_color(rgb(1, 2, 3));
  EXPECT_EQ(begin(1, &palette), ESC + "%3A" + ESC + "*p0P" + ESC + "*v1N" + ESC + "&a0N" + ESC + "*t600R" +
                                    ESC + "*r10s3T" + ESC + "*t12h5V" + configure(1, 8) + ESC +
                                    "*v255a255b255c0I" + ESC + "*v1a2b3c5I" + ESC + "*r3A");
  // The transparency mode follows the caller; negative motion is refused when asked.
  const int32_t black[3] = {0, 0, 0};
  std::string t =
      capture([&] { device->begin_raster_graphics(1, 1, 0, 0, 3, black, true, false, nullptr, false); });
  EXPECT_NE(t.find(ESC + "*v0N"), std::string::npos);
  EXPECT_NE(t.find(ESC + "&a1N"), std::string::npos);
}

TEST_F(RasterSetup, OldPrinterGetsNoNegativeMotionAndNoConfiguration) {
  // The command bits are the same as in the test above, so the missing "&a0N" and "*v6W" come from
  // the old-printer flag alone.
  make(1, 0x7F, true);
  EXPECT_EQ(begin(8), ESC + "%3A" + ESC + "*p0P" + ESC + "*v1N" + ESC + "*t600R" + ESC + "*r10s3T" + ESC +
                          "*t12h5V" + ESC + "*r3A");
}

TEST_F(RasterSetup, ImageConfigurationByColourSystemAndMode) {
  HT_Palette palette;
  palette.entry_helper(2)->set_color(rgb(7, 8, 9));
  const std::string entry2 = ESC + "*v7a8b9c2I";
  const std::string one_bit = configure(0, 1), indexed = configure(1, 8), direct = configure(3, 3);
  const int32_t colour[3] = {10, 20, 30};
  struct Case {
    int system, mode;
    std::string expected;
  };
  // The palette and the colour are passed in every case, so a palette entry or colour missing from
  // the expected bytes means that the mode did not send it. System 2 gets the one-bit form even in
  // mode 8, which on systems 0 and 1 announces direct colour.
  const Case cases[] = {
      {2, 0, one_bit},
      {2, 8, one_bit},
      {1, 0, one_bit + ESC + "*v10a20b30c1I"},  // the colour through the (identity) gamma table
      {1, 1, indexed + entry2},
      {1, 2, indexed + entry2},
      {1, 8, direct},
      {1, 3, direct},
      {0, 1, indexed + entry2},
      {0, 2, indexed + entry2},
      // Rows of R, G, B are announced as such whatever the colour system, without a palette.
      {0, 8, direct},
      {0, 3, direct},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "system " << c.system << " mode " << c.mode);
    // Bit 0x10 alone enables the image configuration, which keeps kHead and "*r1A" the same for
    // all cases.
    make(c.system, 0x10);
    EXPECT_EQ(begin(c.mode, &palette, colour), kHead + c.expected + ESC + "*r1A");
  }
}

TEST_F(RasterSetup, MappedOneBitImagesTakeTheNearestRendererColour) {
  make(0, 0x10);
  HT_Smart_Pointer<HT_Palette> mapped(new HT_Palette);
  mapped->entry_helper(3)->set_color(rgb(200, 0, 0));
  mapped->entry_helper(4)->set_color(rgb(0, 0, 200));
  device->renderer_options().set_palette(mapped.get());
  // (190, 10, 10) is 10 away from entry 3 in each component, but 190 away from entry 4 in red and
  // in blue. Entry 3's colour (200, 0, 0) is sent in place of the requested one, and as index 1,
  // the set bit of a one-bit image, not as index 3.
  const int32_t colour[3] = {190, 10, 10};
  EXPECT_EQ(begin(0, nullptr, colour), kHead + configure(0, 1) + ESC + "*v200a0b0c1I" + ESC + "*r1A");
}

TEST_F(RasterSetup, GammaAppliesToTheOneBitColour) {
  make(1, 0x10);
  device->gamma = 2.2f;
  // Setting gamma does not refresh the table by itself. With 2.2, 64 becomes 255 x (64 / 255) to
  // the power 1 / 2.2, about 136.03, so 136; 128 becomes 186 and 255 stays.
  device->build_gamma_table();
  const int32_t colour[3] = {64, 128, 255};
  EXPECT_EQ(begin(0, nullptr, colour), kHead + configure(0, 1) + ESC + "*v136a186b255c1I" + ESC + "*r1A");
}

TEST_F(RasterSetup, RenderAlgorithmOnceByDithering) {
  struct Case {
    int code, flag, colour;  // code -100: no dithering
    std::string expected;
  };
  // A configured dithering decides by its code: 2, 3 and 8 give 11, 7 and 13, while 5 gives no
  // command. Without a dithering the output decides: monochrome takes 13 and colour sends nothing.
  const Case cases[] = {
      {2, 0, 1, ESC + "*t11J"},
      {3, 0, 1, ESC + "*t7J"},
      {8, 0, 0, ESC + "*t13J"},
      {5, 0, 1, ""},
      {2, 1, 1, ""},  // a dithering answering its state test: nothing
      {-100, 0, 0, ESC + "*t13J"},
      {-100, 0, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    make(1, 0x20);
    if (c.code != -100) set_dithering(c.code, c.flag);
    device->color_output = c.colour;
    EXPECT_EQ(capture([&] { device->emit_render_algorithm(); }), c.expected);
    EXPECT_TRUE(device->render_algorithm_sent);
    // The second call is silent in every case, also where the first one wrote nothing.
    EXPECT_EQ(capture([&] { device->emit_render_algorithm(); }), "");
    // The sent flag lives in the device and would silence a later case, so each case ends by
    // replacing the device. The new one needs its plotter io before make() attaches it at the top
    // of the loop.
    delete device;
    device = HD_Create_Plotter_Device();
    device->create_plotter_io(new HT_Error_Handler);
  }
  // Without the command bit nothing is written, and the first block still counts as sent.
  make(1, 0);
  // Code 2 would give "*t11J" with bit 0x20 on, as in the first case above, so the silence below
  // is due to the bit.
  set_dithering(2, 0);
  EXPECT_EQ(capture([&] { device->emit_render_algorithm(); }), "");
  EXPECT_TRUE(device->render_algorithm_sent);
}

TEST_F(RasterSetup, SecondImageGetsNoRenderAlgorithm) {
  make(1, 0x20);
  set_dithering(3, 0);
  // The algorithm goes after the head and before the start of the rows. The second begin() on the
  // same device differs only by its absence.
  EXPECT_EQ(begin(8), kHead + ESC + "*t7J" + ESC + "*r1A");
  EXPECT_EQ(begin(8), kHead + ESC + "*r1A");
}

TEST_F(RasterSetup, ImageCornerSetsMergeAndTransparencyOnlyOnChange) {
  make(1, 0);
  device->optional_hpgl2_cmds = 0x80;
  EXPECT_EQ(capture([&] { device->position_image(100, 200, true); }), "PA100,200MC0TR1");
  // The same corner and transparency again: the move and TR are dropped because the device
  // remembers them, but MC0 is written on each call. The third call changes only the transparency,
  // so only TR0 joins it.
  EXPECT_EQ(capture([&] { device->position_image(100, 200, true); }), "MC0");
  EXPECT_EQ(capture([&] { device->position_image(100, 200, false); }), "MC0TR0");
  EXPECT_FALSE(device->pen_cache.merge_on);
  device->optional_hpgl2_cmds = 0;
  // Transparency changes from off to on here, yet no TR follows, because bit 0x80 is now clear.
  EXPECT_EQ(capture([&] { device->position_image(5, 6, true); }), "PA5,6MC0");
  // Emulation off: the move is not written, merge control is.
  device->emulation = 0;
  EXPECT_EQ(capture([&] { device->position_image(7, 8, true); }), "MC0");
}

TEST_F(RasterSetup, EndingTheBlockReturnsToHpgl2) {
  make(1, 0x01);
  device->current_x = 50;
  EXPECT_EQ(capture([&] { device->end_raster_graphics(); }), ESC + "*rC" + ESC + "*p1P" + ESC + "%0B");
  EXPECT_EQ(device->current_x, 0);
  // Without the palette push the pen palette goes out again, and merge and transparency follow.
  make(1, 0);
  device->optional_hpgl2_cmds = 0x80;
  // The flag starts as the opposite of the state expected at the end, whichever way the macro is
  // set, so the restoring command has to be written and the check of the flag below cannot pass by
  // itself.
  device->pen_cache.transparency_on = !ZTX_DEVICE_HAS_MERGE_TRANSPARENCY;  // as a transparent image leaves it
  std::string bytes = capture([&] { device->end_raster_graphics(); });
  // "*rC" and "%0B" with their escapes are four bytes each, hence 8. The pen palette that follows
  // is not spelled out; only the start and the end of the output are compared.
  EXPECT_EQ(bytes.substr(0, 8), ESC + "*rC" + ESC + "%0B");
#if ZTX_DEVICE_HAS_MERGE_TRANSPARENCY
  const std::string restored = "MC1TR1";  // the merge switch is off
  EXPECT_TRUE(device->pen_cache.transparency_on);
#else
  const std::string restored = "TR0MC0;";  // host 6.0: the page set-up's state again
  EXPECT_FALSE(device->pen_cache.transparency_on);
#endif
  EXPECT_EQ(bytes.substr(bytes.size() - restored.size()), restored);
}

TEST_F(RasterSetup, RasterModeAndStepOfSharedImages) {
  struct Case {
    int kind, level;
    bool bit40;
    int data_kind, system, colours;
    bool transparent;
    double step;
    bool scaling;
    int mode;
    bool rgb;
    int late;  // 0 false, 1 true, 2 kept
  };
  // The rows with late 2 are those that end in mode 0, through data kind 0 or colour system 2:
  // there the late-palette flag is left alone. The step comes from kind and level but applies only
  // with bit 0x40: kind 3 at level 50 gives 6.0 with it, and 1.0 without it.
  const Case cases[] = {
      {3, 50, true, 3, 1, 256, false, 6.0, true, 1, false, 1},
      {3, 50, false, 3, 1, 256, false, 1.0, false, 1, false, 1},
      {1, 10, true, 3, 1, 256, false, 11.0, true, 1, false, 0},
      {5, 70, true, 3, 1, 256, false, 1.0, false, 1, true, 1},  // step 1: no scaling
      {6, 50, true, 3, 1, 256, false, 1.0, false, 3, false, 1},
      {6, 50, true, 1, 1, 2, true, 1.0, false, 1, false, 1},
      {4, 20, false, 3, 1, 2, true, 1.0, false, 1, false, 0},
      {4, 20, false, 3, 1, 256, false, 1.0, false, 3, false, 0},
      {4, 40, false, 3, 1, 256, false, 1.0, false, 1, true, 1},
      {4, 40, false, 3, 0, 256, false, 1.0, false, 1, false, 1},
      {4, 70, false, 3, 0, 256, false, 1.0, false, 1, false, 0},
      {2, 20, false, 0, 1, 256, false, 1.0, false, 0, false, 2},
      {5, 70, false, 0, 1, 256, false, 1.0, false, 0, true, 2},
      {3, 20, false, 3, 2, 256, false, 1.0, false, 0, false, 2},
      {3, 20, false, 3, 1, 256, false, 1.0, false, 1, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " level " << c.level << " D " << c.data_kind
                                    << " S " << c.system);
    make(c.system, c.bit40 ? 0x40 : 0);
    device->raster_level = c.level;
    HT_Shared_Image image;
    image.data_kind = c.data_kind;
    image.color_count = c.colours;
    image.transparent = c.transparent;
    // Running each case from both values of the late-palette flag tells "kept" from "set to the
    // same value". The RGB flag starts as true, so a case expecting false shows that the call
    // cleared it.
    for (bool before : {false, true}) {
      device->raster_late_palette = before;
      device->raster_rgb_rows = true;
      device->choose_raster_mode(c.kind, image);
      EXPECT_EQ(device->raster_step, c.step);
      EXPECT_EQ(device->raster_scaling, c.scaling);
      EXPECT_EQ(device->raster_mode, c.mode);
      EXPECT_EQ(device->raster_rgb_rows, c.rgb);
      EXPECT_EQ(device->raster_late_palette, c.late == 2 ? before : c.late == 1);
    }
  }
  // A kind outside 1..6 only clears the RGB rows.
  device->raster_rgb_rows = true;
  device->raster_step = 3.0;
  device->choose_raster_mode(7, HT_Shared_Image{});
  EXPECT_FALSE(device->raster_rgb_rows);
  EXPECT_EQ(device->raster_step, 3.0);
}

TEST_F(RasterSetup, RasterLevelsChangeAt33And66) {
  // Levels up to 32 are the first column of the step and flag tables, 33 to 65 the second, from
  // 66 the third; the direct-colour raster mode of kinds 4 and 5 changes at 33 too. Printer
  // scaling is on, so every step above 1 applies.
  struct Case {
    int kind, level, system;
    double step;
    int mode;
    bool rgb, late;
  };
  // Both changes are approached from each side. Kind 3 steps 7 at level 32, 6 at 33 and 65, and 5
  // at 66. Kind 4 leaves mode 3 for mode 1 with RGB rows between 32 and 33. Kind 5 falls to step 1
  // at 66, the one case here without scaling.
  const Case cases[] = {
      {3, 32, 1, 7.0, 1, true, true},   {3, 33, 1, 6.0, 1, false, true},  {3, 65, 1, 6.0, 1, false, true},
      {3, 66, 1, 5.0, 1, false, false}, {4, 32, 1, 5.0, 3, false, false}, {4, 33, 1, 4.0, 1, true, true},
      {4, 65, 1, 4.0, 1, true, true},   {4, 66, 1, 3.0, 1, false, true},  {5, 65, 0, 2.0, 1, false, true},
      {5, 66, 0, 1.0, 1, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " level " << c.level << " S " << c.system);
    make(c.system, 0x40);
    device->raster_level = c.level;
    HT_Shared_Image image;
    image.data_kind = 3;
    image.color_count = 256;
    device->choose_raster_mode(c.kind, image);
    EXPECT_EQ(device->raster_step, c.step);
    EXPECT_EQ(device->raster_scaling, c.step > 1.0);
    EXPECT_EQ(device->raster_mode, c.mode);
    EXPECT_EQ(device->raster_rgb_rows, c.rgb);
    EXPECT_EQ(device->raster_late_palette, c.late);
  }
}

TEST_F(RasterSetup, BandRequestByRasterMode) {
  make(1, 0);
  HT_Shared_Image image;
  // The area's corners are inclusive: rows 20 to 69 make 69 - 20 + 1 = 50.
  image.area[0] = 10, image.area[1] = 20, image.area[2] = 109, image.area[3] = 69;
  image.value_a = 0xABCD, image.value_b = 77;
  image.background[0] = 1, image.background[1] = 2, image.background[2] = 3;
  image.transform[0][2] = 5.5;
  HT_Palette palette;
  palette.entry_helper(9)->set_color(rgb(200, 0, 0));
  palette.entry_helper(12)->set_color(rgb(0, 0, 0));
  HT_RGB_Triple list[256];
  HT_Rendition rendition;
  rendition.color = rgb(250, 5, 5);
  int32_t rows = 0, row_bytes = 0;
  // A non-null start value that is never dereferenced: the null check after the first call passes
  // only if the call itself clears the pointer when there is no contour.
  int32_t* contour = reinterpret_cast<int32_t*>(1);
  HT_Image_Band_Request q;

  device->raster_mode = 3;
  device->raster_step = 2.0;
  device->fill_image_band_request(image, &rendition.color, 0, 0, list, &palette, rendition, &q, &rows,
                                  &row_bytes, &contour);
  EXPECT_EQ(rows, 50);
  EXPECT_EQ(row_bytes, 396);
  EXPECT_EQ(contour, nullptr);
  EXPECT_EQ(q.area[0], 10);
  EXPECT_EQ(q.area2[2], 109);
  EXPECT_EQ(q.image_value_a, 0xABCDu);
  EXPECT_EQ(q.image_value_b, 77);
  EXPECT_EQ(q.layout, 3u);
  EXPECT_EQ(q.bits_per_pixel, 32);
  // 0xF1 is 241, the green of the colour (255, 241, 250) that heads the four-colour list in the
  // last test.
  EXPECT_EQ(q.second.rgb[1], 0xF1);
  EXPECT_EQ(q.background.rgb[2], 3);
  EXPECT_EQ(q.reserved_index, 0);
  EXPECT_EQ(q.color_list, nullptr);
  EXPECT_EQ(q.step, 2.0);
  EXPECT_EQ(q.transform[0][2], 5.5);

  // Indexed: the nearest palette entries of the rendition and background colours.
  device->raster_mode = 1;
  // Without the late palette the colours are looked up: (250, 5, 5) lies nearest to entry 9, (200,
  // 0, 0), and the background (1, 2, 3) nearest to entry 12, black.
  device->raster_late_palette = false;
  device->fill_image_band_request(image, &rendition.color, 0, 0, list, &palette, rendition, &q, &rows,
                                  &row_bytes, &contour);
  EXPECT_EQ(q.layout, 1u);
  EXPECT_EQ(q.bits_per_pixel, 8);
  EXPECT_EQ(q.foreground.index, 9);
  EXPECT_EQ(q.background.index, 12);
  EXPECT_EQ(q.reserved_index, -1);
  EXPECT_EQ(q.color_list, list);
  EXPECT_EQ(q.late_palette, 0);
  // With the late palette no nearest entry is taken: the indexes are 1 and 2, although the palette
  // and the colours are the same as before.
  device->raster_late_palette = true;
  device->fill_image_band_request(image, &rendition.color, 0, 0, list, &palette, rendition, &q, &rows,
                                  &row_bytes, &contour);
  EXPECT_EQ(q.late_palette, 1);
  EXPECT_EQ(q.foreground.index, 1);
  EXPECT_EQ(q.background.index, 2);

  // One bit with a cut-off contour: two bits per pixel, and the contour's points rounded.
  HT_Smart_Pointer<HT_Contour_Set_Data> clip(new HT_Contour_Set_Data);
  // 2.5 becomes 3, so this half goes up and not to the even neighbour, and -3.6 becomes -4. The
  // output holds x and y in turn: four integers for a point count of 2.
  clip->add_contour({{1.4f, 2.5f, 0}, {-3.6f, 4.0f, 0}});
  rendition.contour_set = clip.get();
  device->raster_mode = 0;
  device->fill_image_band_request(image, &rendition.color, 0, 0, list, &palette, rendition, &q, &rows,
                                  &row_bytes, &contour);
  EXPECT_EQ(q.layout, 1u);
  EXPECT_EQ(q.bits_per_pixel, 2);
  ASSERT_NE(contour, nullptr);
  EXPECT_EQ(std::vector<int32_t>(contour, contour + 4), (std::vector<int32_t>{1, 3, -4, 4}));
  EXPECT_EQ(q.contour_points, contour);
  EXPECT_EQ(q.contour_point_count, 2u);
  // The caller owns the contour and releases it with free(). The request holds the same pointer,
  // so its points must not be read after this; the next call fills the request anew.
  std::free(contour);
  rendition.contour_set = nullptr;
  device->fill_image_band_request(image, &rendition.color, 0, 0, list, &palette, rendition, &q, &rows,
                                  &row_bytes, &contour);
  EXPECT_EQ(q.layout, 0u);
  EXPECT_EQ(q.bits_per_pixel, 1);
  EXPECT_EQ(q.color_list, nullptr);
}

// On a one-bit renderer (colour system 2) every shared image goes to the direct streamer. An
// opaque image under a cut-off contour gets two bits a pixel and the streamer's four-colour list:
// (255, 241, 250), white, and X twice, X the image's background for a two-colour image of data
// kind 1 and black for every other image.
TEST_F(RasterSetup, OneBitRendererColourListOfSharedImages) {
  // Plays the image's source: the draw call reaches fetch() through the record, and user_data
  // leads back to the probe, which must therefore live until the draw returns.
  struct Probe {
    HT_Shared_Image record;
    bool fetched = false;
    std::vector<HT_RGB_Triple> list;  // the request's colour list, 4 entries, or none
    static const HT_Image_Band* fetch(HT_Image_Band_Request* q, void* user, void**) {
      auto& self = *static_cast<Probe*>(user);
      self.fetched = true;
      // The four entries, one for each value of two bits, are copied during the callback, so the
      // check after the draw does not depend on how long the request's list lives.
      if (q->color_list) self.list.assign(q->color_list, q->color_list + 4);
      return nullptr;  // no band: the image ends quietly
    }
    static void release(const HT_Image_Band*, void*, void*) {}
  };
  using T = HT_RGB_Triple;
  // The background must equal the numbers put into the record below; otherwise the first case
  // could not match.
  const T mark{255, 241, 250}, white{255, 255, 255}, black{0, 0, 0}, background{9, 8, 7};
  struct Case {
    const char* what;
    int data_kind, colours;
    bool contour;
    std::vector<T> list;
  };
  // The first case alone gets the background. The others each change one of its conditions: the
  // colour count to 256, 1 or 0, the data kind to 2, 3 or 0, or the contour to none, which leaves
  // no list at all.
  const Case cases[] = {
      {"kind 1, two colours", 1, 2, true, {mark, white, background, background}},
      {"kind 1, 256 colours", 1, 256, true, {mark, white, black, black}},
      {"kind 1, one colour", 1, 1, true, {mark, white, black, black}},
      {"kind 1, no colour count", 1, 0, true, {mark, white, black, black}},
      {"kind 2, two colours", 2, 2, true, {mark, white, black, black}},
      {"direct colour, two colours", 3, 2, true, {mark, white, black, black}},
      {"one bit", 0, 2, true, {mark, white, black, black}},
      {"kind 1, two colours, no contour", 1, 2, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    make(2, 0);
    device->image_kind = 6;
    Probe probe;
    probe.record.area[2] = 7, probe.record.area[3] = 3;
    probe.record.fetch = &Probe::fetch;
    probe.record.release = &Probe::release;
    probe.record.user_data = &probe;
    probe.record.data_kind = c.data_kind;
    probe.record.color_count = c.colours;
    probe.record.background[0] = 9, probe.record.background[1] = 8, probe.record.background[2] = 7;
    HT_Smart_Pointer<HT_Contour_Set_Data> clip(new HT_Contour_Set_Data);
    // The square reaches from 0 to 10, beyond the corners (7, 3) and (0, 0) given to the draw:
    // having a contour is enough for the list, even one this large.
    clip->add_contour({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}});
    HT_Rendition rendition;
    if (c.contour) rendition.contour_set = clip.get();
    const int32_t a[2] = {7, 3}, b[2] = {0, 0};
    capture([&] { draw_shared_image(device, &rendition, a, b, &probe.record); });
    // Without this check the last case, which expects an empty list, would also pass if the image
    // were never fetched.
    ASSERT_TRUE(probe.fetched);
    // Flattens the triples into plain integers, so a mismatch prints the colour components.
    auto numbers = [](const std::vector<T>& list) {
      std::vector<int> out;
      for (const T& t : list) out.insert(out.end(), {t.r, t.g, t.b});
      return out;
    };
    EXPECT_EQ(numbers(probe.list), numbers(c.list));
  }
}

}  // namespace
