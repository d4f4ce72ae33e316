// Host renderer stand-in: option tables and the action table.
#include "ht_renderer.h"

HT_Option* HT_Option_Table::add(const HT_Option& option) {
  m_options.push_back(option);
  return &m_options.back();
}

HT_Option* HT_Option_Table::find(const HT_String& name) {
  for (auto& o : m_options)
    if (o.name() == name) return &o;
  return nullptr;
}

HT_Renderer_Data::HT_Renderer_Data() = default;
HT_Renderer_Data::~HT_Renderer_Data() = default;

const HT_Renderer_Action& HT_Renderer_Data::action(int index) const {
  static const HT_Renderer_Action none{};
  return index >= 0 && index < HT_ACTION_COUNT ? m_actions[index] : none;
}

void HT_Renderer_Data::set_renderer_action(int index, HT_Action_Function function) {
  if (index < 0 || index >= HT_ACTION_COUNT) return;
  HT_Renderer_Action& a = m_actions[index];
  if (!function) {
    a.enabled = false;
    return;
  }
  a = {this, function, 0.0f, true};
}

void HT_Renderer_Data::set_standard_actions(bool on) {
  // The stand-in has no standard drawing routines of its own: switching them off clears every
  // action, switching them on leaves the table as it is.
  if (!on)
    for (auto& a : m_actions) a = {};
}

bool HT_Contour_Set_Data::point_inside(const HT_Point& p) const {
  bool inside = false;
  for (const auto& c : m_contours) {
    for (std::size_t i = 0, j = c.size() - 1; i < c.size(); j = i++) {
      const HT_Point &a = c[i], &b = c[j];
      if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) inside = !inside;
    }
  }
  return inside;
}

void HT_Rendition::set_color(HT_RGB32 c, bool exact) {
  color = c;
  HT_Palette* palette = m_device ? m_device->renderer_options().palette() : nullptr;
  int index = palette ? palette->closest_match(c, exact) : -1;
  if (index >= 0) color_index = index;
}
