// Drawing actions: the functions the host's renderer calls with the device, the rendition and
// the geometry. Vectors become HP-GL/2 through the rendition state and the command writers; a
// primitive the device cannot write (a clip region, a pattern or fill it has no command for,
// too many points, an ellipse) goes back to the host's standard routine.
//
// Every x is mirrored on the renderer window (x' = xmax - x); y is written as it comes.
#include "hpgl2draw.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>

#include "hpgl2.h"
#include "ht_standard.h"

namespace {

// Larger polygons go to the host.
constexpr int kMaxDevicePolygon = 1024;

HPGL2_Driver& device_of(HT_Renderer_Data* device) { return *static_cast<HPGL2_Driver*>(device); }

int32_t window_xmax(const HPGL2_Driver& d) { return d.current_options().window_extent().right; }

// Coordinates stay within the window; one outside the 32-bit range wraps rather than overflow.
int32_t mirror(int32_t xmax, int64_t x) { return static_cast<int32_t>(static_cast<int64_t>(xmax) - x); }

// floor(v + 0.5): halves round up, negative values too. Out-of-range values saturate; NaN is 0.
int32_t round_half_up(double v) {
  double r = std::floor(v + 0.5);
  if (!(r == r)) return 0;
  if (r <= static_cast<double>(std::numeric_limits<int32_t>::min()))
    return std::numeric_limits<int32_t>::min();
  if (r >= static_cast<double>(std::numeric_limits<int32_t>::max()))
    return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(r);
}

// Truncation toward zero into at least `low`, saturating.
int32_t trunc_at_least(double v, int32_t low) {
  if (!(v == v) || v < low) return low;
  if (v >= static_cast<double>(std::numeric_limits<int32_t>::max()))
    return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(v) < low ? low : static_cast<int32_t>(v);
}

// Selects the pen of `rendition`, or of a rendition of the explicit `color` made on the device
// for the purpose.
void select_pen(HPGL2_Driver& d, const HT_Rendition& rendition, const HT_RGB32* color) {
  if (!color) {
    d.select_rendition_pen(rendition);
    return;
  }
  HT_Rendition temporary(&d);
  temporary.set_color(*color, false);
  d.select_rendition_pen(temporary);
}

// The line state hatch lines are drawn with: solid, one dot wide.
void apply_hatch_line_state(HPGL2_Driver& d) {
  HT_Rendition hatch(&d);
  hatch.line_pattern = 0;
  hatch.line_weight = 1;
  d.apply_line_weight(hatch);
  d.apply_line_pattern(hatch);
}

// Ends polygon mode with the outline closed and filled; the pen is then down at the first vertex.
void end_polygon(HPGL2_Driver& d, int32_t x0, int32_t y0) {
  d.close_polyline_encoded();
  d.emit_PM2FP();
  d.current_x = x0;
  d.current_y = y0;
  d.pen_is_up = false;
}

// The fill of a polygon the device has no fill type for, as hatch lines 0.1 inch apart, along
// the longer side of the polygon's box.
void fill_polygon_by_lines(HT_Renderer_Data* device, const HT_Rendition* rendition, int count,
                           const HT_DCI_Point* points) {
  HPGL2_Driver& d = device_of(device);
  if (count < 1) return;
  int64_t xmin = points[0].x, xmax = xmin, ymin = points[0].y, ymax = ymin;
  for (int i = 1; i < count; ++i) {
    xmin = std::min<int64_t>(xmin, points[i].x), xmax = std::max<int64_t>(xmax, points[i].x);
    ymin = std::min<int64_t>(ymin, points[i].y), ymax = std::max<int64_t>(ymax, points[i].y);
  }
  const bool horizontal = xmax - xmin > ymax - ymin;
  const int32_t w = d.pen_cache.line_weight > 0 ? d.pen_cache.line_weight : 1;
  const float f = static_cast<float>(w) / static_cast<float>(d.resolution_x);  // line width in inches
  int32_t spacing = f == 0 ? 1 : trunc_at_least(0.1f / f, 0);
  if (rendition->pattern_scale > 0) {
    const int64_t scaled = static_cast<int64_t>(spacing) * trunc_at_least(rendition->pattern_scale, 0);
    spacing = scaled > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                           : static_cast<int32_t>(scaled);
  }
  if (spacing < 1) spacing = 1;
  HD_Fill_2DI_Polygon(device, rendition, count, points, w, spacing, horizontal, false);
}

}  // namespace

void ignore_action(HT_Renderer_Data*) {}

void draw_dci_polyline(HT_Renderer_Data* device, const HT_Rendition* rendition, int count,
                       const HT_DCI_Point* points) {
  HPGL2_Driver& d = device_of(device);
  if (count == 1) {
    draw_dci_dot(device, rendition, points, nullptr);
    return;
  }
  if (count < 1) return;
  if (rendition->contour_set) {
    HD_Standard_Draw_DCI_Polyline(device, rendition, count, points);
    return;
  }
  d.apply_line_weight(*rendition);
  if (!d.apply_line_pattern(*rendition)) {
    HD_Standard_Draw_DCI_Polyline(device, rendition, count, points);
    return;
  }
  d.select_rendition_pen(*rendition);
  const int32_t xmax = window_xmax(d);
  d.move_to(mirror(xmax, points[0].x), points[0].y, true);
  for (int i = 1; i < count; ++i) {
    d.move_to(mirror(xmax, points[i].x), points[i].y, false);
    if (i % 10 == 0 && d.abort_requested()) {
      d.abort_job();
      return;
    }
  }
}

void draw_dci_polygon(HT_Renderer_Data* device, const HT_Rendition* rendition, int count,
                      const HT_DCI_Point* points, const HT_RGB32* color) {
  HPGL2_Driver& d = device_of(device);
  if (count < 3) return;
  if (rendition->contour_set) {
    std::unique_ptr<HT_Point[]> copy(new (std::nothrow) HT_Point[count]);
    if (!copy) return;
    for (int i = 0; i < count; ++i)
      copy[i] = {static_cast<float>(points[i].x), static_cast<float>(points[i].y),
                 static_cast<float>(points[i].z)};
    HD_Standard_Draw_DC_Polygon(device, rendition, count, copy.get(), color);
    return;
  }
  if (count > kMaxDevicePolygon) {
    HD_Standard_Draw_DCI_Polygon(device, rendition, count, points, color);
    return;
  }
  d.apply_line_weight(*rendition);
  if (!d.apply_line_pattern(*rendition)) {
    HD_Standard_Draw_DCI_Polygon(device, rendition, count, points, color);
    return;
  }
  select_pen(d, *rendition, color);
  const int32_t xmax = window_xmax(d);
  const int32_t x0 = mirror(xmax, points[0].x), y0 = points[0].y;
  if (!d.apply_fill_pattern(*rendition, x0, y0, 0)) {
    apply_hatch_line_state(d);
    fill_polygon_by_lines(device, rendition, count, points);
    return;
  }
  d.move_to(x0, y0, true);
  d.close_polyline_encoded();
  d.emit_PM0();
  for (int i = 1; i < count; ++i) {
    d.add_polygon_vertex(mirror(xmax, points[i].x), points[i].y, false);
    if (i % 10 == 0 && d.abort_requested()) {
      end_polygon(d, x0, y0);
      d.abort_job();
      return;
    }
  }
  // No closing vertex: closing polygon mode closes the outline.
  end_polygon(d, x0, y0);
}

void draw_dc_polygon(HT_Renderer_Data* device, const HT_Rendition* rendition, int count,
                     const HT_Point* points, const HT_RGB32* color) {
  if (count < 3) return;
  if (count > kMaxDevicePolygon || rendition->contour_set) {
    HD_Standard_Draw_DC_Polygon(device, rendition, count, points, color);
    return;
  }
  // The largest polygon the device draws fits the stack: no allocation per polygon.
  HT_DCI_Point copy[kMaxDevicePolygon];
  for (int i = 0; i < count; ++i)
    copy[i] = {round_half_up(points[i].x), round_half_up(points[i].y), round_half_up(points[i].z)};
  draw_dci_polygon(device, rendition, count, copy, color);
}

void draw_dci_polytriangle(HT_Renderer_Data* device, const HT_Rendition* rendition, int count,
                           const HT_DCI_Point* points) {
  HPGL2_Driver& d = device_of(device);
  if (rendition->contour_set) {
    HD_Standard_Draw_DCI_Polytriangle(device, rendition, count, points);
    return;
  }
  d.apply_line_weight(*rendition);
  if (!d.apply_line_pattern(*rendition)) {
    HD_Standard_Draw_DCI_Polytriangle(device, rendition, count, points);
    return;
  }
  d.select_rendition_pen(*rendition);
  if (count < 1) return;  // no first point to anchor the fill at
  const int32_t xmax = window_xmax(d);
  if (!d.apply_fill_pattern(*rendition, mirror(xmax, points[0].x), points[0].y, 0)) {
    apply_hatch_line_state(d);
    for (int i = 0; i + 2 < count; ++i) fill_polygon_by_lines(device, rendition, 3, points + i);
    return;
  }
  for (int i = 0; i + 2 < count; ++i) {
    const int32_t x = mirror(xmax, points[i].x), y = points[i].y;
    d.move_to(x, y, true);
    d.close_polyline_encoded();
    d.emit_PM0();
    d.add_polygon_vertex(mirror(xmax, points[i + 1].x), points[i + 1].y, false);
    d.add_polygon_vertex(mirror(xmax, points[i + 2].x), points[i + 2].y, false);
    end_polygon(d, x, y);
    if (i % 5 == 0 && d.abort_requested()) {
      d.abort_job();
      return;
    }
  }
}

void draw_dci_dot(HT_Renderer_Data* device, const HT_Rendition* rendition, const HT_DCI_Point* point,
                  const HT_RGB32* color) {
  HPGL2_Driver& d = device_of(device);
  if (rendition->contour_set) {
    HT_Point p{static_cast<float>(point->x), static_cast<float>(point->y), static_cast<float>(point->z)};
    if (!rendition->contour_set->point_inside(p)) return;
  }
  d.apply_line_weight(*rendition);
  d.apply_line_pattern(*rendition);
  select_pen(d, *rendition, color);
  d.move_to(mirror(window_xmax(d), point->x), point->y, true);
  d.close_polyline_encoded();
  if (d.resolution_x / 300 < 2) {
    d.emit_PD();  // a one-dot mark
    d.pen_is_up = false;
  } else {
    d.emit_RR(d.resolution_x / 300, d.resolution_y / 300);  // a filled square of 1/300 inch
  }
}

void draw_dci_elliptical_arc(HT_Renderer_Data* device, const HT_Rendition* rendition,
                             const HT_DCI_Point* centre, const HT_DCI_Point* radii, double start, double end,
                             double rotation, const HT_RGB32* color) {
  HPGL2_Driver& d = device_of(device);
  if (rendition->contour_set) {
    HT_Point c{static_cast<float>(centre->x), static_cast<float>(centre->y), static_cast<float>(centre->z)};
    HT_Point r{static_cast<float>(radii->x), static_cast<float>(radii->y), static_cast<float>(radii->z)};
    HD_Standard_Draw_DC_Elliptical_Arc(device, rendition, &c, &r, start, end, rotation, color);
    return;
  }
  if (rendition->line_pattern != 0 && rendition->pattern_flag) {
    HD_Standard_Draw_DCI_Elliptical_Arc(device, rendition, centre, radii, start, end, rotation, color);
    return;
  }
  d.apply_line_weight(*rendition);
  if (!d.apply_line_pattern(*rendition)) {
    HD_Standard_Draw_DCI_Elliptical_Arc(device, rendition, centre, radii, start, end, rotation, color);
    return;
  }
  select_pen(d, *rendition, color);
  const int32_t xmax = window_xmax(d);
  const int32_t cx = mirror(xmax, centre->x), cy = centre->y;
  if (radii->x != radii->y) {
    HD_Standard_Draw_DCI_Elliptical_Arc(device, rendition, centre, radii, start, end, rotation, color);
    return;
  }
  const int32_t r = radii->x;
  constexpr float kTwoPi = 6.2831854820251465f;
  constexpr float kPi = 3.1415927410125732f;
  if (std::fabs(end - start - static_cast<double>(kTwoPi)) < 1e-10) {
    d.move_to(cx, cy, true);
    d.close_polyline_encoded();
    d.emit_CI(cx, cy, r);
    return;
  }
  const float s = static_cast<float>(start + rotation);
  const float e = static_cast<float>(end + rotation);
  const double x0 = static_cast<double>(centre->x), y0 = static_cast<double>(centre->y);
  d.move_to(mirror(xmax, round_half_up(x0 + r * std::cos(static_cast<double>(s)))),
            round_half_up(y0 + r * std::sin(static_cast<double>(s))), true);
  d.close_polyline_encoded();
  const float sweep = (e - s) * 180.0f / kPi;
  d.emit_AA(cx, cy, -sweep);  // x is mirrored, so the arc turns the other way
  d.current_x = mirror(xmax, round_half_up(x0 + r * std::cos(static_cast<double>(e))));
  d.current_y = round_half_up(y0 + r * std::sin(static_cast<double>(e)));
  d.pen_is_up = false;
}
