// The output device object: construction, the host entry, the plotter output, the private
// definition copy and the renderer options.
#include "hpgl2.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "hpgl2draw.h"
#include "hpgl2msg.h"
#include "hpgl2pldef.h"
#include "resource.h"
#include "ztx_build.h"

namespace {

// The device's errors name ".\hpgl2"; hosts before 8.0 show the source file's build path.
[[noreturn]] void throw_memory_error(const char* expression) {
  throw HT_Error(GetResourceDllHandle(), kMsgMemoryAllocation, ztx::build().host >= 80 ? ".\\hpgl2" : __FILE__,
                 expression, kHpgl2Revision);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) HPGL2_Driver* HD_Create_Plotter_Device() {
  // Null when the host allocator fails, and when the driver's initialisation failed.
  return driver_initialised() ? new HPGL2_Driver : nullptr;
}

HPGL2_Driver::HPGL2_Driver() {
  register_driver_options(option_table(0), draw_rect_option, freeze_anchor_option);
  register_driver_options(option_table(1), draw_rect_option_2, freeze_anchor_option_2);

  HT_Renderer_Options& requested = renderer_options();
  requested.set_buffer_depth(8);
  requested.set_pixel_aspect(1.0);
  requested.set_window_origin(0, 0);
  requested.set_window_size(32767, 32767);

  set_standard_actions(false);
  set_renderer_action(HT_ACTION_IGNORE, reinterpret_cast<HT_Action_Function>(&ignore_action));
  set_renderer_action(HT_ACTION_DCI_POLYLINE, reinterpret_cast<HT_Action_Function>(&draw_dci_polyline));
  set_renderer_action(HT_ACTION_DCI_POLYGON, reinterpret_cast<HT_Action_Function>(&draw_dci_polygon));
  set_renderer_action(HT_ACTION_DC_POLYGON, reinterpret_cast<HT_Action_Function>(&draw_dc_polygon));
  set_renderer_action(HT_ACTION_DCI_POLYTRIANGLE, reinterpret_cast<HT_Action_Function>(&draw_dci_polytriangle));
  set_renderer_action(HT_ACTION_DCI_DOT, reinterpret_cast<HT_Action_Function>(&draw_dci_dot));
  set_renderer_action(HT_ACTION_DCI_ELLIPTICAL_ARC,
                      reinterpret_cast<HT_Action_Function>(&draw_dci_elliptical_arc));
  set_renderer_action(HT_ACTION_DC_IMAGE, reinterpret_cast<HT_Action_Function>(&draw_dc_image));
  set_renderer_action(HT_ACTION_DCI_IMAGE, reinterpret_cast<HT_Action_Function>(&draw_dci_image));
}

HPGL2_Driver::~HPGL2_Driver() {
  delete m_plotter_def;
  m_plotter_def = nullptr;
  if (pen_palette) {
    release_pen_palette(pen_palette);
    pen_palette = nullptr;
  }
  free_raster_rows();
  pen_pool.clear();
  // The colour objects of a picture the host never ended.
  release_color_objects();
  m_plotter_io.reset();
}

void HPGL2_Driver::register_driver_options(HT_Option_Table& table, HT_Option*& draw_rect,
                                           HT_Option*& freeze_anchor) {
  draw_rect = table.add(HT_Option(HT_String("DrawRectIfNoRasterSupport"), 0, false));
  freeze_anchor = table.add(HT_Option(HT_String("FreezeAnchor"), 0, false));
}

HT_Renderer_Options& HPGL2_Driver::renderer_options() { return HT_Plotter_Device_Data::renderer_options(); }
const HT_Renderer_Options& HPGL2_Driver::renderer_options() const {
  return HT_Plotter_Device_Data::renderer_options();
}
HT_Option_Table& HPGL2_Driver::device_option_table() { return HT_Plotter_Device_Data::device_option_table(); }
HT_Color_System HPGL2_Driver::color_system() { return current_options().color_system(); }

void HPGL2_Driver::create_plotter_io(HT_Smart_Pointer<HT_Error_Handler> handler) {
  m_error_handler = handler;
  auto* factory = new HT_Std_Plotter_Class_Factory;
  if (!factory) throw_memory_error("pCF");
  try {
    m_plotter_io = factory->HD_Create_Plotter_IO(handler);
  } catch (...) {
    delete factory;
    throw;
  }
  delete factory;
  if (!m_plotter_io) throw_memory_error("m_plotter_io");
}

void HPGL2_Driver::attach_definition_copy(HT_Plotter_Definition& host_definition) {
  // The new copy is made before the old one goes, so a constructor that throws leaves the
  // device with the copy it had.
  auto* copy = new HT_HPGL2_Plotter_Definition(m_error_handler);
  if (!copy) throw_memory_error("m_plotter_def");
  delete m_plotter_def;
  m_plotter_def = copy;

  if (auto* meta = host_definition.get_meta_capabilities()) copy->set_meta_capabilities(meta->clone());
  if (auto* caps = host_definition.get_plotter_capabilities()) copy->set_plotter_capabilities(caps->clone());
  if (auto* config = host_definition.get_plotter_configuration())
    copy->set_plotter_configuration(config->clone());
  copy->set_shoebox(host_definition.get_shoebox());

  abort_notify = nullptr;
  if (HT_Shoebox* shoebox = copy->get_shoebox())
    if (HT_Progress_Holder* holder = shoebox->progress_holder()) abort_notify = holder->progress();

  read_custom_settings();

  HT_Plotter_Capabilities* caps = copy->get_plotter_capabilities();
  HT_Plotter_Configuration* config = copy->get_plotter_configuration();
  HT_Phys_Pen_Capabilities* pens = caps ? caps->get_phys_pen_capabilities() : nullptr;
  no_physical_pens = !(pens && pens->physical_pen_count(16) > 0);

  HT_Res_Color_Mem_Configuration* rcm = config ? config->get_res_color_mem_configuration() : nullptr;
  if (no_physical_pens && rcm) {
    image_kind = rcm->image_kind();
    image_kind_alt = rcm->image_kind_alt();
    raster_level = rcm->raster_level();
  }
  HT_IO_Configuration* io = config ? config->get_io_configuration() : nullptr;
  pe_7bit = io && (io->port_code() == 4 || io->port_code() == 6);

  // The host is to create the plotter output first. One created after this attach is never
  // told of the copy; begin_picture refuses a picture (104) only while there is no plotter
  // output at all.
  if (m_plotter_io) m_plotter_io->set_definition(copy);

  static const std::u16string kVirtualPens = u"255_Virtual_Pens";
  virtual_pens = rcm && rcm->name().text().compare(0, kVirtualPens.size(), kVirtualPens) == 0;

  setup_color_system();
}

HT_Plotter_Definition* HPGL2_Driver::create_empty_definition() {
  auto* definition = new HT_HPGL2_Plotter_Definition(m_error_handler);
  if (!definition) throw_memory_error("newdef");
  return definition;
}

namespace {

// (mm x dots per inch) / 25.4, each step in single precision as the host computes it, rounded
// to the nearest integer with halves upward. A printable area the host gives as infinite, not a
// number or beyond the integer range is held to that range like any other host float.
int mm_to_dots(float mm, int32_t dpi) {
  float product = mm * static_cast<float>(dpi);
  float dots = static_cast<float>(static_cast<double>(product) / static_cast<double>(25.4f));
  return saturate_to_int32(std::floor(static_cast<double>(dots) + 0.5));
}

}  // namespace

int32_t saturate_to_int32(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return INT32_MAX;
  if (value <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(value);
}

int HPGL2_Driver::establish_renderer_options() {
  update_current_options();
  HT_Plotter_Configuration* config = m_plotter_def ? m_plotter_def->get_plotter_configuration() : nullptr;
  HT_Res_Color_Mem_Configuration* rcm = config ? config->get_res_color_mem_configuration() : nullptr;
  HT_Res_Color_Mem_Entry* entry = rcm ? rcm->current_entry() : nullptr;

  if (no_physical_pens && entry) {
    float x, y;
    entry->resolution(x, y);
    resolution_x = saturate_to_int32(x);
    resolution_y = saturate_to_int32(y);
  }

  HT_Renderer_Options& current = current_renderer_options();
  if (HT_Media_Configuration* media = config ? config->get_media_configuration() : nullptr) {
    HT_Float_Rectangle area = media->printable_area();
    // A window is a count of dots: an area whose maximum lies below its minimum (or a negative
    // resolution) gives an empty one.
    current.set_window_size(std::max(0, mm_to_dots(area.x1 - area.x0, resolution_x)),
                            std::max(0, mm_to_dots(area.y1 - area.y0, resolution_y)));
  }

  int code = entry ? entry->color_system_code() : 0;
  current.set_color_system(code == 1 || code == 2 ? code : 0);
  current.set_bitonal_format(2);
  current.set_pattern_scale(resolution_x / 2);
  plotter_options().set_true_arcs(2);
  return 0;
}

bool HPGL2_Driver::start_banding(int, int, int, int, int, int) {
  banding_active = false;
  return false;
}

bool HPGL2_Driver::next_raster_band(HT_Int_Rectangle&, HT_Int_Rectangle&) {
  // Nothing ever sets banding_active, so the device never bands.
  return false;
}
