// The device object as the host sets it up: construction, the plotter output, the private
// definition copy, the renderer options and the custom settings.
#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>

#include "hpgl2draw.h"
#include "job_fixture.h"
#include "ztx_build.h"

namespace {

// Adds nothing to JobFixture, whose SetUp builds the host's definition but no device. A test can
// therefore change the definition first and then call make_device(), which creates the device,
// gives it a plotter output, attaches the definition and establishes the options, in that order.
// TearDown deletes whatever `device` points to.
class DeviceSetup : public JobFixture {};

// Uses the bare creation function instead of make_device(), so every value checked here is present
// before a plotter output or a definition is attached.
TEST_F(DeviceSetup, ConstructorInstallsActionsOptionsAndRequestedOptions) {
  device = HD_Create_Plotter_Device();
  ASSERT_NE(device, nullptr);
  const int installed[] = {HT_ACTION_IGNORE,     HT_ACTION_DCI_POLYLINE,        HT_ACTION_DCI_POLYGON,
                           HT_ACTION_DC_POLYGON, HT_ACTION_DCI_POLYTRIANGLE,    HT_ACTION_DCI_DOT,
                           HT_ACTION_DCI_ELLIPTICAL_ARC, HT_ACTION_DC_IMAGE, HT_ACTION_DCI_IMAGE};
  for (int index : installed) {
    const HT_Renderer_Action& a = device->action(index);
    EXPECT_TRUE(a.enabled) << index;
    EXPECT_EQ(a.owner, device);
    EXPECT_EQ(a.value, 0.0f);
  }
  // The action table stores handlers of different signatures under one function type, so the
  // drawing function has to be cast to that type before the addresses can be compared.
  EXPECT_EQ(device->action(HT_ACTION_DCI_POLYLINE).function,
            reinterpret_cast<HT_Action_Function>(&draw_dci_polyline));
  EXPECT_FALSE(device->action(HT_ACTION_DCI_RGB32_IMAGE).enabled);
  // Both tables carry the same two option names. The size check of 2 makes an extra registration
  // fail as well as a missing one.
  for (int t = 0; t < 2; ++t) {
    HT_Option_Table& table = device->option_table(t);
    EXPECT_EQ(table.size(), 2u);
    EXPECT_NE(table.find(HT_String("DrawRectIfNoRasterSupport")), nullptr);
    EXPECT_NE(table.find(HT_String("FreezeAnchor")), nullptr);
  }
  // The device keeps direct pointers into its tables: the plain member points into table 0, the
  // one ending in _2 into table 1. Equal addresses show that they are the table's own entries and
  // not copies.
  EXPECT_EQ(device->draw_rect_option, device->option_table(0).find(HT_String("DrawRectIfNoRasterSupport")));
  EXPECT_EQ(device->freeze_anchor_option_2, device->option_table(1).find(HT_String("FreezeAnchor")));
  const HT_Renderer_Options& requested = device->renderer_options();
  EXPECT_EQ(requested.buffer_depth(), 8);
  EXPECT_EQ(requested.window_width(), 32767);
  EXPECT_EQ(requested.window_height(), 32767);
  EXPECT_EQ(device->resolution_x, 1016);
  int dummy = 0;
  HT_Int_Rectangle r{};
  EXPECT_FALSE(device->start_banding(dummy, 1, 2, 3, 4, 5));
  EXPECT_FALSE(device->next_raster_band(r, r));
  EXPECT_FALSE(device->unused_query());
  EXPECT_EQ(device->null_query(), nullptr);
}

TEST_F(DeviceSetup, AllocationFailuresAreNullOrError100) {
  // An argument of 1 makes the very next allocation fail, here the device itself, and creation
  // reports that as null instead of throwing. The failure is used up by that one allocation, so
  // the creation below succeeds.
  HT_Fail_Allocation_After(1);
  EXPECT_EQ(HD_Create_Plotter_Device(), nullptr);

  device = HD_Create_Plotter_Device();
  // Created before the failure is armed; the allocation that fails must be one made inside
  // create_plotter_io.
  HT_Smart_Pointer<HT_Error_Handler> handler = new HT_Error_Handler;
  HT_Fail_Allocation_After(1);  // the temporary class factory
  try {
    device->create_plotter_io(handler);
    FAIL();
  } catch (const HT_Error& e) {
    EXPECT_EQ(e.number(), 100);
    // Hosts before 8.0 name the source file by its build path.
    if (ztx::build().host >= 80) {
      EXPECT_EQ(e.function(), ".\\hpgl2");
    } else {
      EXPECT_NE(e.function().find("hpgl2.cpp"), std::string::npos);
    }
    EXPECT_EQ(e.expression(), "pCF");
  }
  // This also drops the maker's reference to the recording output, which is what keeps `io` alive,
  // so `io` must not be used in the rest of this test.
  HT_Std_Plotter_Class_Factory::set_plotter_io_maker(nullptr);  // the factory makes nothing
  try {
    device->create_plotter_io(handler);
    FAIL();
  } catch (const HT_Error& e) {
    // The expression text tells the two failures of create_plotter_io apart: "pCF" when the class
    // factory can't be allocated, "m_plotter_io" when the factory returns no output.
    EXPECT_EQ(e.expression(), "m_plotter_io");
  }
}

// A failed attach must leave the device usable: the definition copy it already holds may not be
// released or replaced until the new one exists.
TEST_F(DeviceSetup, FailedReattachKeepsTheCopyItHad) {
  make_device();
  HT_Plotter_Definition* first = device->plotter_definition();
  ASSERT_NE(first, nullptr);
  HT_Fail_Allocation_After(1);
  try {
    device->attach_definition_copy(*definition);
    FAIL();
  } catch (const HT_Error& e) {
    EXPECT_EQ(e.number(), 100);
    EXPECT_EQ(e.expression(), "m_plotter_def");
  }
  EXPECT_EQ(device->plotter_definition(), first);
  HT_Fail_Allocation_After(1);
  EXPECT_THROW(device->create_empty_definition(), HT_Error);
  // The caller owns the returned definition, hence the delete. The call also shows that the armed
  // failure above is spent and creation works again.
  delete device->create_empty_definition();
}

TEST_F(DeviceSetup, AttachCopiesTheHostsPartsAndReadsTheSwitches) {
  custom().set_long(u"Emulation", 7);
  definition->get_plotter_capabilities()->get_custom_capabilities()->set_long(u"Optional_HPGL2_Cmds_Supported", 0x81);
  make_device();
  HT_Plotter_Definition* copy = device->plotter_definition();
  // The copy is deep for the configuration but shares the shoebox, so the progress object reached
  // through the shoebox is the host's own and its cancel answers get through to the device.
  EXPECT_NE(copy->get_plotter_configuration(), definition->get_plotter_configuration());
  EXPECT_EQ(copy->get_shoebox(), definition->get_shoebox());
  EXPECT_EQ(device->abort_notify, progress.get());
  EXPECT_EQ(device->emulation, 7);
  EXPECT_EQ(device->optional_hpgl2_cmds, 0x81u);
  // The output receives the device's private copy, not the host's definition. That depends on
  // make_device() creating the output before it attaches.
  EXPECT_EQ(io->definition, copy);
  // Changing the host's configuration afterwards does not reach the copy.
  custom().set_long(u"Emulation", 0);
  EXPECT_EQ(copy->get_plotter_configuration()->get_custom_configuration()->lookup(u"Emulation")->data()->long_value(), 7);
}

TEST_F(DeviceSetup, NoProgressObjectMeansNoCancel) {
  // Cuts just the link from the shoebox. The fixture still holds the progress object, so the null
  // seen below comes from the attach and not from a destroyed object.
  definition->get_shoebox()->set_progress(nullptr);
  make_device();
  EXPECT_EQ(device->abort_notify, nullptr);
  EXPECT_FALSE(device->abort_requested());
}

TEST_F(DeviceSetup, PensPortAndVirtualPenSwitches) {
  struct Case {
    int pens, port;
    const char16_t* rcm_name;
    bool no_pens, seven_bit, virtual_pens;
  };
  // The rows sit on the edges of three independent rules. A pen count below 1 means no physical
  // pens, so -1 counts like 0. Port codes 4 and 6 select seven-bit output, while 5 and 0 do not.
  // The name is matched as a prefix: text after "255_Virtual_Pens" is accepted, but the name
  // without its last letter is not.
  const Case cases[] = {
      {0, 4, u"255_Virtual_Pens", true, true, true},
      {1, 6, u"255_Virtual_Pens and more", false, true, true},
      {8, 5, u"255_Virtual_Pen", false, false, false},
      {-1, 0, u"", true, false, false},
  };
  for (const Case& c : cases) {
    definition->get_plotter_capabilities()->get_phys_pen_capabilities()->set_physical_pen_count(c.pens);
    config().get_io_configuration()->set_port_code(c.port);
    config().get_res_color_mem_configuration()->set_name(c.rcm_name);
    config().get_res_color_mem_configuration()->set_image_kinds(3, 4, 70);
    // make_device() overwrites the pointer without freeing the old device, so it is deleted here
    // first. In the first round the pointer is null and the delete does nothing.
    delete device;
    make_device();
    EXPECT_EQ(device->no_physical_pens, c.no_pens) << c.pens;
    EXPECT_EQ(device->pe_7bit, c.seven_bit) << c.port;
    EXPECT_EQ(device->virtual_pens, c.virtual_pens);
    // Without physical pens the raster level is the third value given to set_image_kinds, 70. With
    // pens it is 50 and that value is ignored.
    EXPECT_EQ(device->raster_level, c.no_pens ? 70 : 50);
  }
}

TEST_F(DeviceSetup, RendererOptionsFromPrintableAreaAndColourCode) {
  struct Case {
    int pens;
    // The members are ordered x0, x1, y0, y1, not as two corner points: {5, 589, 5, 836} is 584
    // wide and 831 high.
    HT_Float_Rectangle area;
    float dpi;
    // Codes 1 and 2 pass through as the colour system; the others tried here, 0, 3 and -1, give 0.
    int code;
    int width, height, system;
  };
  // width = round((x1 - x0) * dpi / 25.4) in single precision: 584 * 600 / 25.4 = 13795.27...;
  // 831 * 600 / 25.4 = 19629.92...; 100 * 1016 / 25.4 = 4000.00006 (25.4 as a float).
  const Case cases[] = {
      {0, {5, 589, 5, 836}, 600, 1, 13795, 19630, 1},
      {0, {0, 0, 0, 0}, 600, 2, 0, 0, 2},
      {1, {0, 100, 0, 50}, 300, 0, 4000, 2000, 0},  // physical pens: 1016 dpi stays
      {0, {0, 25.4f, 10, 10}, 600, 3, 600, 0, 0},
      {0, {0, 1, 0, 1}, 300, -1, 12, 12, 0},
  };
  for (const Case& c : cases) {
    definition->get_plotter_capabilities()->get_phys_pen_capabilities()->set_physical_pen_count(c.pens);
    media().set_printable_area(c.area);
    auto* entry = config().get_res_color_mem_configuration()->current_entry();
    entry->set_resolution(c.dpi, c.dpi);
    entry->set_color_system_code(c.code);
    delete device;
    make_device();
    const HT_Renderer_Options& current = device->current_options();
    EXPECT_EQ(current.window_width(), c.width) << c.code;
    EXPECT_EQ(current.window_height(), c.height) << c.code;
    EXPECT_EQ(current.color_system(), c.system);
    EXPECT_EQ(device->color_system(), c.system);
    EXPECT_EQ(current.bitonal_format(), 2);
    // Integer half of the resolution in force: 300 for a 600 dpi entry, but 508 for the row with a
    // physical pen, whose 300 dpi entry is ignored in favour of 1016.
    EXPECT_EQ(current.pattern_scale(), device->resolution_x / 2);
    EXPECT_EQ(device->plotter_options().true_arcs(), 2);
  }
}

// Floats the host hands over that have no integer value: held to the 32-bit range (a NaN gives
// 0) wherever they become integers, and a whole job still runs on them.
TEST_F(DeviceSetup, HostFloatsBeyondTheIntegerRangeAreHeldToIt) {
  constexpr float inf = std::numeric_limits<float>::infinity();
  constexpr float nan = std::numeric_limits<float>::quiet_NaN();
  // Sizes below zero become 0, not INT32_MIN: the upside-down area has a height of 0 - 1e20 and
  // gives 0. In the row from -3e38 to 3e38 both ends fit a float but their difference overflows to
  // infinity, so the width is INT32_MAX, while its height is 1 * 600 / 25.4 = 23.6, rounded to 24.
  struct Case {
    const char* name;
    float dpi;
    HT_Float_Rectangle area;
    double gamma;
    int32_t resolution, width, height;
    // Too large a gamma is held to FLT_MAX, but NaN and negative infinity fall back to the neutral
    // 1.0 rather than to the other end of the float range.
    float stored_gamma;
  };
  const Case cases[] = {
      {"infinite resolution", inf, {0, 100, 0, 50}, 1.0, INT32_MAX, INT32_MAX, INT32_MAX, 1.0f},
      {"negative infinite resolution", -inf, {0, 100, 0, 50}, 1.0, INT32_MIN, 0, 0, 1.0f},
      {"resolution not a number", nan, {0, 100, 0, 50}, 1.0, 0, 0, 0, 1.0f},
      {"huge resolution", 1e30f, {0, 100, 0, 50}, 1.0, INT32_MAX, INT32_MAX, INT32_MAX, 1.0f},
      {"infinite and NaN area", 600, {0, inf, 0, nan}, 1.0, 600, INT32_MAX, 0, 1.0f},
      {"area wider than a float", 600, {-3e38f, 3e38f, 0, 1}, 1.0, 600, INT32_MAX, 24, 1.0f},
      {"huge area, upside down", 600, {0, 1e20f, 1e20f, 0}, 1.0, 600, INT32_MAX, 0, 1.0f},
      {"infinite gamma", 600, {0, 100, 0, 50}, HUGE_VAL, 600, 2362, 1181, FLT_MAX},
      {"gamma beyond a float", 600, {0, 100, 0, 50}, 1e300, 600, 2362, 1181, FLT_MAX},
      {"gamma not a number", 600, {0, 100, 0, 50}, std::nan(""), 600, 2362, 1181, 1.0f},
      {"negative infinite gamma", 600, {0, 100, 0, 50}, -HUGE_VAL, 600, 2362, 1181, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The framework runs SetUp once per test, so the loop repeats the pair by hand. Each row then
    // starts with a new definition, reset job settings and its own temporary folder.
    TearDown();
    SetUp();
    definition->get_plotter_capabilities()->get_phys_pen_capabilities()->set_physical_pen_count(0);
    media().set_printable_area(c.area);
    config().get_res_color_mem_configuration()->current_entry()->set_resolution(c.dpi, c.dpi);
    custom().set_double(u"Gamma_Correction", c.gamma);
    make_device();
    EXPECT_EQ(device->resolution_x, c.resolution);
    EXPECT_EQ(device->resolution_y, c.resolution);
    EXPECT_EQ(device->current_options().window_width(), c.width);
    EXPECT_EQ(device->current_options().window_height(), c.height);
    EXPECT_EQ(device->gamma, c.stored_gamma);

    begin();
    // The last table entry has to stay 255 for every gamma in the table, even FLT_MAX.
    EXPECT_EQ(device->gamma_table[255], 255);
    HT_Rendition rendition;
    rendition.line_weight = 3;
    HT_DCI_Point points[3] = {{0, 0}, {100, 0}, {100, 100}};
    draw_dci_polyline(device, &rendition, 3, points);
    device->end_picture_all();
    // The job record carries the media size in tenths of a millimetre.
    EXPECT_LE(g_job_settings.paper_width_mm, INT32_MAX / 10);
    EXPECT_GE(g_job_settings.paper_height_mm, INT32_MIN / 10);
  }
}

// Reverses the usual order. The output gets its definition during the attach, so one created
// afterwards is left without it, yet the device can still print a picture.
TEST_F(DeviceSetup, ADefinitionAttachedBeforeThePlotterOutputIsNotHandedToIt) {
  device = HD_Create_Plotter_Device();
  device->attach_definition_copy(*definition);
  device->establish_all();
  EXPECT_THROW(begin(), HT_Error);  // no plotter output at all
  // A host calls its end even when begin threw, so this has to be harmless without an output and
  // must leave the device ready for the next begin.
  device->end_picture_all();
  device->create_plotter_io(new HT_Error_Handler);
  EXPECT_EQ(io->definition, nullptr);
  begin();
  EXPECT_FALSE(device->output_suppressed);
  device->end_picture_all();
  EXPECT_FALSE(io->blocks.empty());
}

TEST_F(DeviceSetup, MissingCapabilityItemsGiveZeroAndMissingSwitchesKeepTheirValue) {
  HT_Custom_Items& capabilities = *definition->get_plotter_capabilities()->get_custom_capabilities();
  capabilities.set_long(u"Optional_HPGL2_Cmds_Supported", 0x81);
  capabilities.set_long(u"Optional_RTL_Cmds_Supported", 0x5D);
  capabilities.set_bool(u"Old_HPGL2_Printer", true);
  custom().set_long(u"Fill_Mode", 3);
  custom().set_long(u"Line_Mode", 4);
  custom().set_long(u"Emulation", 5);
  custom().set_double(u"Gamma_Correction", 2.5);
  make_device();
  // The same device given a definition with none of the items.
  struct Case {
    const char* item;
    // Reads the device at the moment of the call, so one table serves before and after the second
    // attach. The numbers convert to double exactly; 2.5 was chosen for gamma's row with a value a
    // float can hold, so plain equality works.
    std::function<double()> value;
    double present, missing;
  };
  const Case cases[] = {
      {"Optional_HPGL2_Cmds_Supported", [&] { return device->optional_hpgl2_cmds; }, 0x81, 0},
      {"Optional_RTL_Cmds_Supported", [&] { return device->optional_rtl_cmds; }, 0x5D, 0},
      {"Old_HPGL2_Printer", [&] { return device->old_hpgl2_printer; }, 1, 0},
      {"Fill_Mode", [&] { return device->fill_mode; }, 3, 3},
      {"Line_Mode", [&] { return device->line_mode; }, 4, 4},
      {"Emulation", [&] { return device->emulation; }, 5, 5},
      {"Gamma_Correction", [&] { return device->gamma; }, 2.5, 2.5},
  };
  for (const Case& c : cases) EXPECT_EQ(c.value(), c.present) << c.item;
  definition->set_plotter_capabilities(new HT_Plotter_Capabilities);
  definition->set_plotter_configuration(new HT_Plotter_Configuration);
  // Attaches to the same device on purpose: the values from the first attach are still in it,
  // which separates items reset to 0 (the capabilities) from those left alone (the custom
  // switches).
  device->attach_definition_copy(*definition);
  for (const Case& c : cases) EXPECT_EQ(c.value(), c.missing) << c.item << " missing";
}

TEST_F(DeviceSetup, CustomSettingsDefaultsAndValues) {
  make_device();
  // A reference to the global record, so the checks after each later attach see the new values;
  // the array below is a snapshot taken after the first one.
  const HPGL2_Job_Settings& s = g_job_settings;
  const int32_t defaults[] = {s.vorn_opt_mode, s.print_quality, s.vorn_print_method, s.vorn_res,
                              s.selected_color, s.selected_mono, s.strong_color, s.print_eco,
                              s.profile, s.strong_cad, s.color_match, s.bright_color,
                              s.bright_cad, s.bright_mono, s.bright_bkink, s.box_mode,
                              s.box_id, s.save_print};
  const int32_t expected[] = {2, 1, 2, 2, 1, 1, 0, 0, 0, 0, 1, 2, 2, 2, 2, 0, 0, 0};
  // The comparison runs for the length of `defaults` and pairs by position, so a new setting needs
  // its expected value at the same place in the second array.
  EXPECT_TRUE(std::equal(std::begin(defaults), std::end(defaults), std::begin(expected)));
  EXPECT_EQ(device->optional_hpgl2_cmds, 0u);
  EXPECT_EQ(device->gamma, 1.0f);

  custom().set_long(u"StrongColor", 1);
  custom().set_long(u"StrongCAD", 0);
  custom().set_long(u"DryScan", 5);
  custom().set_double(u"Gamma_Correction", 2.2);
  device->attach_definition_copy(*definition);
  EXPECT_EQ(s.strong_color, 1);
  EXPECT_EQ(s.strong_cad, 0);
  EXPECT_EQ(s.dry_scan, 5);
  EXPECT_FLOAT_EQ(device->gamma, 2.2f);

  // Missing items: a key without a default keeps its value, a switch keeps the device's.
  custom().set_double(u"Gamma_Correction", 0.5);
  HT_Smart_Pointer<HT_Plotter_Configuration> fresh = new HT_Plotter_Configuration;
  fresh->get_custom_configuration()->set_double(u"Gamma_Correction", 0.5);
  definition->set_plotter_configuration(fresh.get());
  device->attach_definition_copy(*definition);
  EXPECT_EQ(s.dry_scan, 5);
  EXPECT_EQ(s.strong_color, 0);
  // Gamma is present here but 0.5 is not accepted: the result is 1.0, neither 0.5 nor the 2.2 from
  // the attach before. An absent item would have kept the 2.2.
  EXPECT_EQ(device->gamma, 1.0f);
}

TEST_F(DeviceSetup, MediaSourceNames) {
  // The match is exact and case-sensitive: "p1" and "P1 " with a trailing space give 0, as do an
  // unlisted "P4" and an empty name.
  const std::pair<const char16_t*, int> cases[] = {{u"P0", 0}, {u"P1", 1}, {u"P3", 3}, {u"p1", 0},
                                                   {u"P4", 0}, {u"P1 ", 0}, {u"", 0}};
  make_device();
  for (auto [name, kind] : cases) {
    device->plotter_definition()->get_plotter_configuration()->get_media_configuration()->set_media_source_name(name);
    // No case expects 9, so a call that fails to store a result shows up even where the expected
    // kind is 0.
    g_job_settings.media_source_kind = 9;
    device->read_media_source();
    EXPECT_EQ(g_job_settings.media_source_kind, kind);
  }
}

}  // namespace

namespace {

// These tests change the device's private copy after set-up and then call a single read method,
// since later edits of the host's definition would not reach the device.
class ColourMode : public JobFixture {};

TEST_F(ColourMode, DitheringCodeSetsTheRasterValues) {
  struct Case {
    int code, flag, a, b;
  };
  const Case cases[] = {{-1, 0, 2, 0}, {2, 0, 0, 0}, {3, 0, 2, 0}, {8, 0, 0, 0}, {0, 0, 0, 1}, {5, 0, 0, 1},
                        {3, 1, 0, 0}};  // a dithering answering non-zero to its flag is not used
  // The value is an index into the entry's list of elements. With 1, the dithering name is taken
  // from the second element, and "unused" at index 0 must be passed over.
  config().get_res_color_mem_configuration()->set_value(1);
  make_device();
  auto& caps = *device->plotter_definition()->get_plotter_capabilities()->get_res_color_mem_capabilities();
  auto& rcm = *device->plotter_definition()->get_plotter_configuration()->get_res_color_mem_configuration();
  int n = 0;
  for (const Case& c : cases) {
    // A fresh entry whose element 1 (the configuration's value) names this case's dithering.
    std::u16string entry = u"entry" + std::u16string(1, static_cast<char16_t>(u'a' + n));
    // Increments n only after the entry name above has used it, so both names of a round share a
    // letter. Fresh letters keep the lookup by name from finding an earlier round's entry or
    // dithering, which stay in the capabilities.
    std::u16string dithering = u"dither" + std::u16string(1, static_cast<char16_t>(u'a' + n++));
    caps.add_entry(new HT_Res_Color_Mem_Cap_Entry(entry, {u"unused", dithering}));
    caps.add_dithering(new HT_Dithering(dithering, c.code, c.flag));
    rcm.set_name(entry);
    device->raster_bit_a = device->raster_bit_b = 7;
    device->read_color_mode();
    EXPECT_EQ(device->raster_bit_a, c.a) << c.code;
    EXPECT_EQ(device->raster_bit_b, c.b) << c.code;
  }
  // An element the entry does not have, or no entry at all: both values 0.
  rcm.set_value(5);
  device->read_color_mode();
  EXPECT_EQ(device->raster_bit_a + device->raster_bit_b, 0);
  rcm.set_name(u"no such entry");
  device->read_color_mode();
  EXPECT_EQ(device->raster_bit_a + device->raster_bit_b, 0);
  // Colour output does not depend on finding a capability entry: it is still 1 with the unknown
  // name, and the current entry's colour code 3 is what turns it to 0.
  EXPECT_EQ(device->color_output, 1);
  rcm.current_entry()->set_color_code(3);
  device->read_color_mode();
  EXPECT_EQ(device->color_output, 0);
}

TEST_F(ColourMode, RollMediaOnlyForModelZeroAndTheExactTypeName) {
  make_device();
  auto& media = *device->plotter_definition()->get_plotter_configuration()->get_media_configuration();
  // Both conditions must hold. Unlike the virtual-pen name, the media type is compared whole, so
  // "Roll_Standard12" is not roll media although it begins with the right text.
  const std::tuple<int, const char16_t*, int> cases[] = {
      {0, u"Roll_Standard1", 1}, {1, u"Roll_Standard1", 0}, {0, u"Roll_Standard12", 0}, {0, u"", 0}};
  for (auto [model, type, roll] : cases) {
    g_job_settings.device_id = model;
    media.set_media_type_name(type);
    // Neither 0 nor 1, so the check proves that read_media_type stores an answer in the negative
    // cases too.
    device->roll_media = 5;
    device->read_media_type();
    EXPECT_EQ(device->roll_media, roll);
  }
}

}  // namespace
