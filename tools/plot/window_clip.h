// Clipping to the renderer's window, as a host does before it calls a device: the device takes
// coordinates inside its window only (it mirrors x on the window, and far coordinates wrap).
// A primitive wholly inside the window is left exactly as it is.
#pragma once

#include <cstdint>
#include <vector>

#include "ht_renderer.h"
#include "ht_standard.h"

struct ClipWindow {
  // Inclusive bounds in device units; empty when a maximum lies below its minimum.
  int64_t x0 = 0, x1 = -1, y0 = 0, y1 = -1;
  static ClipWindow of(const HT_Int_Rectangle& extent) {
    return {extent.left, extent.right, extent.bottom, extent.top};
  }
  bool contains(double x, double y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
};

// Arcs are clipped as the points the host's arc routines draw them through (HT_Arc_Points).
using ClipPoint = HT_Real_Point;

// The pieces of the polyline through `points` that lie in the window, in order, each of at
// least two points.
std::vector<std::vector<HT_DCI_Point>> clip_polyline(const std::vector<ClipPoint>& points,
                                                     const ClipWindow& window);
std::vector<std::vector<HT_DCI_Point>> clip_polyline(const std::vector<HT_DCI_Point>& points,
                                                     const ClipWindow& window);

// The part of the polygon inside the window, as one polygon (its edges along the window's
// sides where it was cut); empty when fewer than three corners remain.
std::vector<HT_DCI_Point> clip_polygon(const std::vector<HT_DCI_Point>& points, const ClipWindow& window);
// The same for float points; the corners stay within the window once rounded to device units.
std::vector<HT_Point> clip_polygon(const std::vector<HT_Point>& points, const ClipWindow& window);

// The triangle strips that draw the part of a triangle strip inside the window: runs of whole
// triangles inside it stay strips of the original points, each cut triangle becomes a strip
// covering its part inside.
std::vector<std::vector<HT_DCI_Point>> clip_triangle_strip(const std::vector<HT_DCI_Point>& points,
                                                           const ClipWindow& window);
