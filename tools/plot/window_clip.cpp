// Window clipping of the host program's player: segments by their parameter range inside the
// window, polygons side by side (Sutherland-Hodgman). The arithmetic is done in doubles, which
// hold every 32-bit coordinate and their differences exactly; a point made by a cut is rounded
// to device units and kept within the window.
#include "window_clip.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

bool empty(const ClipWindow& w) { return w.x1 < w.x0 || w.y1 < w.y0; }

// floor(v + 0.5), as the device rounds, held within [lo, hi].
int32_t to_device(double v, int64_t lo, int64_t hi) {
  const double r = std::clamp(std::floor(v + 0.5), static_cast<double>(lo), static_cast<double>(hi));
  return static_cast<int32_t>(r);
}

HT_DCI_Point device_point(ClipPoint p, const ClipWindow& w) {
  return {to_device(p.x, w.x0, w.x1), to_device(p.y, w.y0, w.y1), 0};
}

bool same(const HT_DCI_Point& a, const HT_DCI_Point& b) { return a.x == b.x && a.y == b.y; }

// The parameter range [t0, t1] of segment a-b inside the window (Liang-Barsky); false when
// the segment misses it.
bool clip_segment(ClipPoint a, ClipPoint b, const ClipWindow& w, double& t0, double& t1) {
  t0 = 0, t1 = 1;
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {a.x - static_cast<double>(w.x0), static_cast<double>(w.x1) - a.x,
                       a.y - static_cast<double>(w.y0), static_cast<double>(w.y1) - a.y};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0)
      t0 = std::max(t0, t);
    else
      t1 = std::min(t1, t);
    if (t0 > t1) return false;
  }
  return true;
}

ClipPoint at(ClipPoint a, ClipPoint b, double t) {
  if (t <= 0) return a;
  if (t >= 1) return b;
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

// One side of the window: `side` 0 left, 1 right, 2 bottom, 3 top.
bool inside_side(ClipPoint p, int side, double bound) {
  switch (side) {
    case 0:
      return p.x >= bound;
    case 1:
      return p.x <= bound;
    case 2:
      return p.y >= bound;
    default:
      return p.y <= bound;
  }
}

// Where segment a-b crosses the side's line; the crossed coordinate is the bound itself.
ClipPoint crossing(ClipPoint a, ClipPoint b, int side, double bound) {
  if (side < 2) {
    const double t = (bound - a.x) / (b.x - a.x);
    return {bound, a.y + (b.y - a.y) * t};
  }
  const double t = (bound - a.y) / (b.y - a.y);
  return {a.x + (b.x - a.x) * t, bound};
}

std::vector<ClipPoint> clip_polygon_points(std::vector<ClipPoint> polygon, const ClipWindow& w) {
  const double bounds[4] = {static_cast<double>(w.x0), static_cast<double>(w.x1), static_cast<double>(w.y0),
                            static_cast<double>(w.y1)};
  std::vector<ClipPoint> out;
  for (int side = 0; side < 4 && !polygon.empty(); ++side) {
    out.clear();
    ClipPoint previous = polygon.back();
    bool previous_in = inside_side(previous, side, bounds[side]);
    for (const ClipPoint& p : polygon) {
      const bool in = inside_side(p, side, bounds[side]);
      if (in != previous_in) out.push_back(crossing(previous, p, side, bounds[side]));
      if (in) out.push_back(p);
      previous = p, previous_in = in;
    }
    polygon.swap(out);
  }
  return polygon;
}

// The corners as device points, repeated corners dropped; empty when fewer than three remain.
std::vector<HT_DCI_Point> device_polygon(const std::vector<ClipPoint>& corners, const ClipWindow& w) {
  std::vector<HT_DCI_Point> out;
  for (const ClipPoint& c : corners) {
    const HT_DCI_Point p = device_point(c, w);
    if (out.empty() || !same(p, out.back())) out.push_back(p);
  }
  while (out.size() > 1 && same(out.front(), out.back())) out.pop_back();
  if (out.size() < 3) out.clear();
  return out;
}

// The float nearest `bound` on the window's side of it: a float corner never rounds outside.
float float_bound(int64_t bound, bool upper) {
  float f = static_cast<float>(bound);
  if (upper && static_cast<double>(f) > static_cast<double>(bound))
    f = std::nextafter(f, -std::numeric_limits<float>::infinity());
  if (!upper && static_cast<double>(f) < static_cast<double>(bound))
    f = std::nextafter(f, std::numeric_limits<float>::infinity());
  return f;
}

std::vector<ClipPoint> clip_points(const std::vector<HT_DCI_Point>& points) {
  std::vector<ClipPoint> out(points.size());
  for (std::size_t i = 0; i < points.size(); ++i)
    out[i] = {static_cast<double>(points[i].x), static_cast<double>(points[i].y)};
  return out;
}

}  // namespace

std::vector<std::vector<HT_DCI_Point>> clip_polyline(const std::vector<ClipPoint>& points,
                                                     const ClipWindow& w) {
  std::vector<std::vector<HT_DCI_Point>> pieces;
  if (empty(w)) return pieces;
  std::vector<HT_DCI_Point> piece;
  // Whether the last segment stayed inside to its end, so that the next one continues its piece.
  bool open = false;
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    double t0, t1;
    if (!clip_segment(points[i], points[i + 1], w, t0, t1)) {
      open = false;
      continue;
    }
    if (!open || t0 > 0) {
      if (piece.size() >= 2) pieces.push_back(std::move(piece));
      piece.assign(1, device_point(at(points[i], points[i + 1], t0), w));
    }
    piece.push_back(device_point(at(points[i], points[i + 1], t1), w));
    open = t1 >= 1;
  }
  if (piece.size() >= 2) pieces.push_back(std::move(piece));
  return pieces;
}

std::vector<std::vector<HT_DCI_Point>> clip_polyline(const std::vector<HT_DCI_Point>& points,
                                                     const ClipWindow& w) {
  return clip_polyline(clip_points(points), w);
}

std::vector<HT_DCI_Point> clip_polygon(const std::vector<HT_DCI_Point>& points, const ClipWindow& w) {
  if (empty(w)) return {};
  return device_polygon(clip_polygon_points(clip_points(points), w), w);
}

std::vector<HT_Point> clip_polygon(const std::vector<HT_Point>& points, const ClipWindow& w) {
  if (empty(w)) return {};
  std::vector<ClipPoint> corners(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) corners[i] = {points[i].x, points[i].y};
  corners = clip_polygon_points(std::move(corners), w);
  const float x0 = float_bound(w.x0, false), x1 = float_bound(w.x1, true);
  const float y0 = float_bound(w.y0, false), y1 = float_bound(w.y1, true);
  std::vector<HT_Point> out;
  for (const ClipPoint& c : corners) {
    const HT_Point p{std::clamp(static_cast<float>(c.x), x0, x1), std::clamp(static_cast<float>(c.y), y0, y1),
                     0};
    if (out.empty() || p.x != out.back().x || p.y != out.back().y) out.push_back(p);
  }
  while (out.size() > 1 && out.front().x == out.back().x && out.front().y == out.back().y) out.pop_back();
  if (out.size() < 3) out.clear();
  return out;
}

std::vector<std::vector<HT_DCI_Point>> clip_triangle_strip(const std::vector<HT_DCI_Point>& points,
                                                           const ClipWindow& w) {
  std::vector<std::vector<HT_DCI_Point>> strips;
  if (empty(w) || points.size() < 3) return strips;
  auto inside = [&](const HT_DCI_Point& p) { return w.contains(p.x, p.y); };
  std::size_t run = 0, run_triangles = 0;  // first point and length of the current run
  auto flush = [&] {
    if (run_triangles)
      strips.emplace_back(points.begin() + static_cast<long>(run),
                          points.begin() + static_cast<long>(run + run_triangles + 2));
    run_triangles = 0;
  };
  for (std::size_t i = 0; i + 2 < points.size(); ++i) {
    if (inside(points[i]) && inside(points[i + 1]) && inside(points[i + 2])) {
      if (!run_triangles) run = i;
      ++run_triangles;
      continue;
    }
    flush();
    const std::vector<HT_DCI_Point> part = clip_polygon({points[i], points[i + 1], points[i + 2]}, w);
    if (part.empty()) continue;
    // A convex polygon as a strip zigzagging between its two chains of corners.
    std::vector<HT_DCI_Point> strip{part[0]};
    for (std::size_t lo = 1, hi = part.size() - 1; lo <= hi;) {
      strip.push_back(part[lo++]);
      if (lo <= hi) strip.push_back(part[hi--]);
    }
    strips.push_back(std::move(strip));
  }
  flush();
  return strips;
}
