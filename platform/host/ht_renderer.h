// Stand-in for the host's renderer side: renderer options, option tables, the action table
// and the renderer/device data bases the output device derives from.
#pragma once

#include <deque>
#include <vector>

#include "ht_core.h"
#include "ht_palette.h"

struct HT_Int_Rectangle {
  int32_t left = 0, right = 0, bottom = 0, top = 0;
};
struct HT_Float_Rectangle {  // millimetres: x0, x1, y0, y1
  float x0 = 0, x1 = 0, y0 = 0, y1 = 0;
};
struct HT_DCI_Point {
  int32_t x = 0, y = 0, z = 0;
};
struct HT_Point {
  float x = 0, y = 0, z = 0;
};

enum HT_Color_System : int { HT_Color_Mapped = 0, HT_Color_Direct = 1, HT_Color_Bitonal = 2 };

class HT_Document_Info {
 public:
  explicit HT_Document_Info(HT_String document_name = {}) : m_name(std::move(document_name)) {}
  const HT_String& document_name() const { return m_name; }

 private:
  HT_String m_name;
};

class HT_Renderer_Options {
 public:
  void set_buffer_depth(int depth) { m_buffer_depth = depth; }
  int buffer_depth() const { return m_buffer_depth; }
  void set_pixel_aspect(double aspect) { m_pixel_aspect = aspect; }
  double pixel_aspect() const { return m_pixel_aspect; }
  void set_window_origin(int x, int y) { m_origin_x = x, m_origin_y = y; }
  int window_origin_x() const { return m_origin_x; }
  int window_origin_y() const { return m_origin_y; }
  void set_window_size(int width, int height) { m_width = width, m_height = height; }
  int window_width() const { return m_width; }
  int window_height() const { return m_height; }
  // The window in device units: [origin, origin + size - 1] on each axis.
  HT_Int_Rectangle window_extent() const {
    return {m_origin_x, m_origin_x + m_width - 1, m_origin_y, m_origin_y + m_height - 1};
  }
  void set_color_system(int system) { m_color_system = static_cast<HT_Color_System>(system); }
  HT_Color_System color_system() const { return m_color_system; }
  void set_bitonal_format(int format) { m_bitonal_format = format; }
  int bitonal_format() const { return m_bitonal_format; }
  void set_pattern_scale(int scale) { m_pattern_scale = scale; }
  int pattern_scale() const { return m_pattern_scale; }
  // The palette of the mapped colour system; the options hold a reference to it.
  void set_palette(HT_Palette* palette) { m_palette = palette; }
  HT_Palette* palette() const { return m_palette.get(); }

 private:
  int m_buffer_depth = 0;
  double m_pixel_aspect = 1.0;
  int m_origin_x = 0, m_origin_y = 0, m_width = 0, m_height = 0;
  HT_Color_System m_color_system = HT_Color_Mapped;
  int m_bitonal_format = 0;
  int m_pattern_scale = 0;
  HT_Smart_Pointer<HT_Palette> m_palette;
};

class HT_Option {
 public:
  HT_Option(HT_String name, int scope, bool value) : m_name(std::move(name)), m_scope(scope), m_value(value) {}
  const HT_String& name() const { return m_name; }
  int scope() const { return m_scope; }
  bool value() const { return m_value; }
  void set_value(bool value) { m_value = value; }

 private:
  HT_String m_name;
  int m_scope;
  bool m_value;
};

class HT_Option_Table {
 public:
  // Answers the table's own entry; entries never move while the table lives.
  HT_Option* add(const HT_Option& option);
  HT_Option* find(const HT_String& name);
  std::size_t size() const { return m_options.size(); }

 private:
  std::deque<HT_Option> m_options;
};

// A region bounded by closed contours; a point is inside by the even-odd rule.
class HT_Contour_Set_Data : public HT_Counted {
 public:
  void add_contour(std::vector<HT_Point> contour) { m_contours.push_back(std::move(contour)); }
  bool point_inside(const HT_Point& p) const;
  const std::vector<std::vector<HT_Point>>& contours() const { return m_contours; }
  std::size_t point_count() const {
    std::size_t n = 0;
    for (const auto& c : m_contours) n += c.size();
    return n;
  }

 private:
  std::vector<std::vector<HT_Point>> m_contours;
};

class HT_Renderer_Data;

// What the host draws a primitive with: colours, line and fill.
class HT_Rendition : public HT_Counted {
 public:
  HT_Rendition() = default;
  // A rendition made on a device: its colour index follows that device's palette.
  explicit HT_Rendition(HT_Renderer_Data* device) : m_device(device) {}

  HT_RGB32 color{};  // foreground colour value
  int32_t color_index = 0;
  HT_RGB32 second_color{};  // background colour value
  int32_t second_color_index = 0;
  int32_t line_pattern = 0;  // 0 solid
  int32_t start_cap = 0, end_cap = 0, line_join = 0;
  int32_t line_weight = 1;  // device units
  float pattern_scale = 1.0f;
  uint8_t pattern_flag = 0;
  char fill_char = '@';  // '@' solid, 'B' ... 'H' hatches
  int32_t fill_flags = 0;
  const HT_Contour_Set_Data* contour_set = nullptr;  // a clip region the device leaves to the host

  // The foreground colour; on a device with a palette the index becomes its closest entry
  // (only an exact one with `exact`), and stays when there is none.
  void set_color(HT_RGB32 c, bool exact);

 private:
  HT_Renderer_Data* m_device = nullptr;
};

// Every action is stored as this type and called through the signature of its index
// (see the typedefs below); the renderer knows which signature each index has.
using HT_Action_Function = void (*)();

struct HT_Renderer_Action {
  HT_Renderer_Data* owner = nullptr;
  HT_Action_Function function = nullptr;
  float value = 0.0f;
  bool enabled = false;
};

// Signatures of the drawing actions the output device installs.
using HT_DCI_Polyline_Action = void (*)(HT_Renderer_Data*, const HT_Rendition*, int, const HT_DCI_Point*);
using HT_DCI_Polygon_Action = void (*)(HT_Renderer_Data*, const HT_Rendition*, int, const HT_DCI_Point*,
                                       const HT_RGB32*);
using HT_DC_Polygon_Action = void (*)(HT_Renderer_Data*, const HT_Rendition*, int, const HT_Point*,
                                      const HT_RGB32*);
using HT_DCI_Polytriangle_Action = void (*)(HT_Renderer_Data*, const HT_Rendition*, int, const HT_DCI_Point*);
using HT_DCI_Dot_Action = void (*)(HT_Renderer_Data*, const HT_Rendition*, const HT_DCI_Point*, const HT_RGB32*);
using HT_DCI_Elliptical_Arc_Action = void (*)(HT_Renderer_Data*, const HT_Rendition*, const HT_DCI_Point*,
                                              const HT_DCI_Point*, double, double, double, const HT_RGB32*);

// Host action indexes the device installs.
enum HT_Action_Index : int {
  HT_ACTION_DCI_POLYTRIANGLE = 13,
  HT_ACTION_DCI_POLYLINE = 38,
  HT_ACTION_DC_POLYGON = 73,
  HT_ACTION_DCI_POLYGON = 75,
  HT_ACTION_DCI_ELLIPTICAL_ARC = 83,
  HT_ACTION_DCI_DOT = 87,
  HT_ACTION_DC_IMAGE = 89,
  HT_ACTION_DCI_IMAGE = 91,
  HT_ACTION_DC_RGB32_IMAGE = 96,
  HT_ACTION_DCI_RGB32_IMAGE = 97,
  HT_ACTION_DC_INDEX8_IMAGE = 100,
  HT_ACTION_DCI_INDEX8_IMAGE = 101,
  HT_ACTION_DCI_BITONAL_IMAGE = 105,
  HT_ACTION_IGNORE = 114,
  HT_ACTION_COUNT = 128
};

class HT_Renderer_Data : public HT_Counted {
 public:
  HT_Renderer_Data();
  ~HT_Renderer_Data() override;

  virtual void* null_query() { return nullptr; }
  virtual HT_Renderer_Options& renderer_options() { return m_requested_options; }
  virtual const HT_Renderer_Options& renderer_options() const { return m_requested_options; }
  virtual void optimize_current_renderer_options(HT_Renderer_Data&) {}
  virtual int establish_renderer_options() { return 0; }
  virtual void establish_all() { establish_renderer_options(); }
  virtual void begin_picture(HT_Document_Info*) {}
  virtual void begin_picture_all(HT_Document_Info* info) { begin_picture(info); }
  virtual void end_picture() {}
  virtual void end_picture_all() { end_picture(); }
  virtual void update(const HT_Int_Rectangle&) {}
  virtual void update_all(const HT_Int_Rectangle& area) { update(area); }
  virtual HT_Color_System color_system() { return m_current_options.color_system(); }

  const HT_Renderer_Action& action(int index) const;
  const HT_Renderer_Options& current_options() const { return m_current_options; }
  HT_Option_Table& option_table(int which) { return m_option_tables[which ? 1 : 0]; }

 protected:
  // owner := this, value 0; a null function only clears the enabled flag.
  void set_renderer_action(int index, HT_Action_Function function);
  // Switches the host's standard actions on or off for every index.
  void set_standard_actions(bool on);
  void update_current_options() { m_current_options = m_requested_options; }
  HT_Renderer_Options& current_renderer_options() { return m_current_options; }

 private:
  HT_Renderer_Action m_actions[HT_ACTION_COUNT];
  HT_Option_Table m_option_tables[2];
  HT_Renderer_Options m_current_options;
  HT_Renderer_Options m_requested_options;
};

class HT_Device_Data : public HT_Renderer_Data {
 public:
  virtual void optimize_current_options() {}
  virtual HT_Option_Table& device_option_table() { return m_device_options; }

 private:
  HT_Option_Table m_device_options;
};
