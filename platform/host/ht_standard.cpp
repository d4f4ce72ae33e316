// Host standard drawing routines and pattern tables, stand-in.
#include "ht_standard.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "ht_image.h"
#include "ht_image_source.h"
#include "ht_palette_match.h"

namespace {

std::function<void(const HT_Standard_Call&)>& recorder() {
  static std::function<void(const HT_Standard_Call&)> r;
  return r;
}

std::function<void(const std::string&)>& not_drawn_reporter() {
  static std::function<void(const std::string&)> r;
  return r;
}

void not_drawn(const std::string& what) {
  if (not_drawn_reporter()) not_drawn_reporter()(what);
}

// A recorder set by a test receives the call instead of the routine drawing it, so the test
// sees what the device handed back and nothing the host would have drawn.
bool recorded(const HT_Standard_Call& call) {
  if (!recorder()) return false;
  recorder()(call);
  return true;
}
bool recorded(const char* routine, int count = 0) { return recorded(HT_Standard_Call{routine, count}); }

// A hatch line of a fill is at most this many; a larger figure is left partly unfilled rather
// than flooding the job.
constexpr int64_t kMaxHatchLines = 100000;
// Points of one curve at most; a curve of a radius near 2^31 needs about 150000.
constexpr int64_t kMaxCurvePoints = int64_t{1} << 20;
constexpr double kPi = 3.14159265358979323846;
// An image the standard routines convert is held whole in the device's form: at most this much.
constexpr uint64_t kMaxConvertedImageBytes = uint64_t{1} << 30;

template <class F>
F action_of(HT_Renderer_Data* device, int index) {
  const HT_Renderer_Action& a = device->action(index);
  return a.enabled && a.function ? reinterpret_cast<F>(a.function) : nullptr;
}

int32_t to_device(double v) {
  if (!std::isfinite(v)) return 0;
  return static_cast<int32_t>(std::clamp(std::floor(v + 0.5), double{INT32_MIN}, double{INT32_MAX}));
}

// The rendition with an explicit colour, its index matched on the device's palette.
HT_Rendition with_color(HT_Renderer_Data* device, const HT_Rendition& rendition, const HT_RGB32* color) {
  HT_Rendition r(rendition);
  if (color) {
    r.color = *color;
    const HT_Palette* palette = device->renderer_options().palette();
    const int index = palette ? palette->closest_match(*color, false) : -1;
    if (index >= 0) r.color_index = index;
  }
  return r;
}

// Device units per inch: the device sets its pattern scale to half its resolution.
double dots_per_inch(HT_Renderer_Data* device) {
  int scale = device->current_options().pattern_scale();
  if (scale <= 0) scale = device->renderer_options().pattern_scale();
  return scale > 0 ? 2.0 * scale : 600.0;
}

using Real_Point = HT_Real_Point;

// Hands a line to the device's polyline action; the device hands back what it cannot draw.
void device_polyline(HT_Renderer_Data* device, const HT_Rendition& rendition,
                     const std::vector<Real_Point>& line, const char* what) {
  if (line.empty()) return;
  auto polyline = action_of<HT_DCI_Polyline_Action>(device, HT_ACTION_DCI_POLYLINE);
  if (!polyline) {
    not_drawn(std::string(what) + " (the device draws no lines)");
    return;
  }
  std::vector<HT_DCI_Point> points;
  points.reserve(line.size());
  for (const Real_Point& p : line) {
    HT_DCI_Point q{to_device(p.x), to_device(p.y), 0};
    if (points.empty() || q.x != points.back().x || q.y != points.back().y) points.push_back(q);
  }
  if (points.size() == 1 && line.size() > 1) points.push_back(points.back());  // a line shorter than a unit
  polyline(device, &rendition, static_cast<int>(points.size()), points.data());
}

// The pieces of a line inside a contour set (even-odd rule). Each segment is cut where it
// crosses a contour edge and the parts whose middle lies inside are kept.
std::vector<std::vector<Real_Point>> clip_line(const std::vector<Real_Point>& line,
                                               const HT_Contour_Set_Data& set) {
  std::vector<std::vector<Real_Point>> pieces;
  auto inside = [&](double x, double y) {
    return set.point_inside(HT_Point{static_cast<float>(x), static_cast<float>(y), 0});
  };
  if (line.size() == 1) {
    if (inside(line[0].x, line[0].y)) pieces.push_back(line);
    return pieces;
  }
  std::vector<Real_Point> run;
  std::vector<double> cuts;
  for (std::size_t i = 0; i + 1 < line.size(); ++i) {
    const Real_Point a = line[i], b = line[i + 1];
    const double dx = b.x - a.x, dy = b.y - a.y;
    cuts.assign({0.0, 1.0});
    for (const auto& contour : set.contours())
      for (std::size_t k = 0, j = contour.size() - 1; k < contour.size(); j = k++) {
        const double ex = double{contour[k].x} - contour[j].x, ey = double{contour[k].y} - contour[j].y;
        const double denominator = dx * ey - dy * ex;
        if (denominator == 0) continue;
        const double fx = contour[j].x - a.x, fy = contour[j].y - a.y;
        const double t = (fx * ey - fy * ex) / denominator, u = (fx * dy - fy * dx) / denominator;
        if (t > 0 && t < 1 && u >= 0 && u <= 1) cuts.push_back(t);
      }
    std::sort(cuts.begin(), cuts.end());
    for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
      const double t0 = cuts[k], t1 = cuts[k + 1];
      if (t1 - t0 <= 0) continue;
      const double tm = (t0 + t1) / 2;
      if (inside(a.x + dx * tm, a.y + dy * tm)) {
        if (run.empty()) run.push_back({a.x + dx * t0, a.y + dy * t0});
        run.push_back({a.x + dx * t1, a.y + dy * t1});
      } else if (!run.empty()) {
        pieces.push_back(std::move(run));
        run.clear();
      }
    }
  }
  if (!run.empty()) pieces.push_back(std::move(run));
  return pieces;
}

// The dashes of a line in the host's line pattern `type`; the pattern runs on across vertices.
// A dash of length 0 is a dot (a one-point piece).
std::vector<std::vector<Real_Point>> dash_line(const std::vector<Real_Point>& line, int type, double scale,
                                               double dpi) {
  const HT_Line_Pattern_Definition& pattern = HEIDI.line_patterns[type];
  double period = pattern.length / 100.0 * dpi * (scale > 0 ? scale : 1.0);
  std::vector<double> marks;  // lengths: dash, gap, dash, gap ...
  int sum = 0;
  for (int i = 0; i < 6 && sum < 100; ++i) {
    marks.push_back(pattern.segments[i] * period / 100.0);
    sum += pattern.segments[i];
  }
  if (marks.size() % 2) marks.push_back(0);
  std::vector<std::vector<Real_Point>> pieces;
  if (period < 1 || marks.empty()) return {line};
  std::size_t mark = 0;
  double left = marks[0];  // of the current mark
  std::vector<Real_Point> dash;
  bool drawing = true;
  if (left <= 0) pieces.push_back({line[0]});
  if (left > 0) dash.push_back(line[0]);
  for (std::size_t i = 0; i + 1 < line.size(); ++i) {
    const Real_Point a = line[i], b = line[i + 1];
    const double length = std::hypot(b.x - a.x, b.y - a.y);
    double at = 0;
    while (length - at > left) {
      at += left;
      const Real_Point p{a.x + (b.x - a.x) * at / length, a.y + (b.y - a.y) * at / length};
      if (drawing) {
        dash.push_back(p);
        pieces.push_back(std::move(dash));
        dash.clear();
      }
      mark = (mark + 1) % marks.size();
      drawing = mark % 2 == 0;
      left = marks[mark];
      if (drawing) {
        if (left <= 0)
          pieces.push_back({p});
        else
          dash.push_back(p);
      }
    }
    left -= length - at;
    if (drawing && left > 0) dash.push_back(b);
  }
  if (dash.size() > 1) pieces.push_back(std::move(dash));
  return pieces;
}

// Draws a line as the host does: clipped by the rendition's contour set, dashed in its pattern
// when the device cannot write that pattern, and handed to the device piece by piece.
void draw_line(HT_Renderer_Data* device, const HT_Rendition& rendition, const std::vector<Real_Point>& line,
               const char* what) {
  HT_Rendition r(rendition);
  if (r.contour_set) {
    const HT_Contour_Set_Data& set = *r.contour_set;
    r.contour_set = nullptr;
    for (const auto& piece : clip_line(line, set)) device_polyline(device, r, piece, what);
  } else if (r.line_pattern > 0 && r.line_pattern < HT_Heidi_Globals::kLinePatterns) {
    const double scale = r.pattern_scale;
    const int type = r.line_pattern;
    r.line_pattern = 0;
    for (const auto& piece : dash_line(line, type, scale, dots_per_inch(device)))
      device_polyline(device, r, piece, what);
  } else if (r.line_pattern != 0) {
    // A pattern the host has no table for: drawn solid.
    r.line_pattern = 0;
    device_polyline(device, r, line, what);
  } else {
    // Nothing left to take away: the device refuses a plain line.
    not_drawn(what);
  }
}

std::vector<Real_Point> real_points(int count, const HT_DCI_Point* points) {
  std::vector<Real_Point> line(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) line[i] = {double(points[i].x), double(points[i].y)};
  return line;
}

void draw_arc(HT_Renderer_Data* device, const HT_Rendition* rendition, double cx, double cy, double rx,
              double ry, double start, double end, double rotation, const HT_RGB32* color) {
  if (!device || !rendition) return;
  if (!std::isfinite(start) || !std::isfinite(end) || !std::isfinite(rotation)) {
    not_drawn("an elliptical arc with angles that are not numbers");
    return;
  }
  const HT_Rendition r = with_color(device, *rendition, color);
  // The device draws the segments with the rendition's pattern, or hands them back.
  device_polyline(device, r, HT_Arc_Points(cx, cy, rx, ry, start, end, rotation), "an elliptical arc");
}

// A polygon the device refused: filled with the host's scan-line hatch in its fill, then
// outlined, both through the device's polyline action.
void fill_and_outline(HT_Renderer_Data* device, const HT_Rendition& rendition, const HT_RGB32* color,
                      int count, const HT_DCI_Point* points) {
  if (count < 3) return;
  const HT_Rendition r = with_color(device, rendition, color);
  int32_t x0 = points[0].x, x1 = x0, y0 = points[0].y, y1 = y0;
  for (int i = 1; i < count; ++i) {
    x0 = std::min(x0, points[i].x), x1 = std::max(x1, points[i].x);
    y0 = std::min(y0, points[i].y), y1 = std::max(y1, points[i].y);
  }
  if (r.fill_char != 'A') {
    const int weight = std::max(1, r.line_weight);
    // Solid: lines a weight apart cover the area. A pattern: hatch lines 0.1 inch apart.
    const int spacing =
        r.fill_char == '@' ? 1 : std::max(1, static_cast<int>(dots_per_inch(device) / 10 / weight));
    HD_Fill_2DI_Polygon(device, &r, count, points, weight, spacing, int64_t{x1} - x0 > int64_t{y1} - y0,
                        false);
  }
  std::vector<Real_Point> outline = real_points(count, points);
  outline.push_back(outline.front());
  device_polyline(device, r, outline, "a polygon outline");
}

// An image's rows, top first, as R, G, B bytes: `row`(y) answers row y, or null when it cannot
// be read.
using Rgb_Rows = std::function<const uint8_t*(std::size_t y)>;

// The image into the form of the device's colour system, handed to that system's plain image
// action: RGB32 pixels, palette indexes (the renderer palette's nearest entry) or bits (1
// black, first pixel in the high bit); rows top first. `first` is the top left corner.
void convert_image(HT_Renderer_Data* device, const HT_Rendition* rendition, const HT_DCI_Point* first,
                   const HT_DCI_Point* second, const Rgb_Rows& rgb_rows, HT_Action_Function self,
                   const std::string& what) {
  const int64_t w = std::llabs(int64_t{first->x} - second->x) + 1, h = int64_t{first->y} - second->y + 1;
  if (h < 1) return;
  const HT_Palette* palette = device->renderer_options().palette();
  const std::size_t width = static_cast<std::size_t>(w), height = static_cast<std::size_t>(h);
  const HT_Color_System system = device->color_system();
  const int target = system == HT_Color_Direct   ? HT_ACTION_DCI_RGB32_IMAGE
                     : system == HT_Color_Mapped ? HT_ACTION_DCI_INDEX8_IMAGE
                                                 : HT_ACTION_DCI_BITONAL_IMAGE;
  const HT_Renderer_Action& action = device->action(target);
  if (!action.enabled || !action.function || action.function == self) {
    not_drawn(what + " (the device takes no image of its colour system)");
    return;
  }
  const std::size_t row_bytes = system == HT_Color_Direct   ? 4 * width
                                : system == HT_Color_Mapped ? width
                                                            : (width + 7) / 8;
  if (static_cast<uint64_t>(row_bytes) * height > kMaxConvertedImageBytes) {
    not_drawn(what + " (over 1 GiB in the device's form)");
    return;
  }
  std::vector<uint8_t> rows(row_bytes * height);
  HT_Palette_Match nearest(system == HT_Color_Mapped ? palette : nullptr);
  for (std::size_t y = 0; y < height; ++y) {
    const uint8_t* in = rgb_rows(y);
    if (!in) {
      not_drawn(what + " (its rows could not be read)");
      return;
    }
    uint8_t* out = &rows[y * row_bytes];
    for (std::size_t x = 0; x < width; ++x, in += 3) {
      const uint8_t r = in[0], g = in[1], b = in[2];
      if (system == HT_Color_Direct) {
        uint8_t* q = out + 4 * x;
        q[0] = b, q[1] = g, q[2] = r, q[3] = 0;
      } else if (system == HT_Color_Mapped) {
        const int i = nearest.closest(r, g, b);
        out[x] = static_cast<uint8_t>(i > 0 ? i : 0);
      } else if ((30 * r + 59 * g + 11 * b) / 100 < 128) {
        out[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
      }
    }
  }
  if (system == HT_Color_Bitonal)
    reinterpret_cast<HT_DCI_Bitonal_Image_Action>(action.function)(
        device, rendition, first, second, static_cast<int>(row_bytes), rows.data(),
        device->current_options().bitonal_format());
  else
    reinterpret_cast<HT_DCI_Block_Image_Action>(action.function)(device, rendition, first, second,
                                                                 static_cast<int>(row_bytes), rows.data());
}

// Index-8 rows through the renderer's palette (no palette: the indexes are a grey ramp), or
// RGB32 rows (blue, green, red, unused), as R, G, B rows.
void convert_block_image(HT_Renderer_Data* device, const HT_Rendition* rendition, const HT_DCI_Point* first,
                         const HT_DCI_Point* second, int row_bytes, const void* data, bool index8,
                         HT_Action_Function self, const char* what) {
  if (!device || !rendition || !first || !second || !data) return;
  const int64_t w = std::llabs(int64_t{first->x} - second->x) + 1;
  if (row_bytes < w * (index8 ? 1 : 4)) {
    not_drawn(std::string(what) + " with rows shorter than its width");
    return;
  }
  const HT_Palette* palette = device->renderer_options().palette();
  std::vector<uint8_t> rgb(3 * static_cast<std::size_t>(w));
  const auto* bytes = static_cast<const uint8_t*>(data);
  auto rows = [&](std::size_t y) -> const uint8_t* {
    const uint8_t* in = bytes + y * static_cast<std::size_t>(row_bytes);
    for (int64_t x = 0; x < w; ++x) {
      uint8_t* o = &rgb[3 * static_cast<std::size_t>(x)];
      if (index8) {
        const HT_Palette_Entry* e = palette ? palette->entry(in[x]) : nullptr;
        if (e && e->use_count > 0)
          o[0] = e->color.r, o[1] = e->color.g, o[2] = e->color.b;
        else
          o[0] = o[1] = o[2] = in[x];
      } else {
        o[0] = in[4 * x + 2], o[1] = in[4 * x + 1], o[2] = in[4 * x];
      }
    }
    return rgb.data();
  };
  convert_image(device, rendition, first, second, rows, self, what);
}

HT_DCI_Point truncated(const HT_Point& p) {
  auto t = [](float v) {
    return static_cast<int32_t>(std::clamp(std::trunc(double{v}), double{INT32_MIN}, double{INT32_MAX}));
  };
  return {t(p.x), t(p.y), t(p.z)};
}

HT_Heidi_Globals make_heidi() {
  HT_Heidi_Globals h{};
  // Lengths in 1/100 inch: dashes, dots and their mixtures as a CAD host offers them.
  const HT_Line_Pattern_Definition lines[HT_Heidi_Globals::kLinePatterns] = {{0, {}},
                                                                             {50, {60, 40}},
                                                                             {25, {0, 100}},
                                                                             {75, {50, 25, 0, 25}},
                                                                             {100, {25, 75}},
                                                                             {50, {50, 50}},
                                                                             {100, {75, 25}},
                                                                             {200, {25, 75}},
                                                                             {100, {50, 50}},
                                                                             {200, {75, 25}},
                                                                             {60, {60, 40}},
                                                                             {150, {40, 12, 12, 12, 12, 12}},
                                                                             {80, {40, 10, 10, 10, 10, 20}},
                                                                             {120, {70, 10, 10, 10}},
                                                                             {40, {50, 50}},
                                                                             {160, {30, 10, 30, 30}},
                                                                             {30, {80, 20}}};
  std::copy(std::begin(lines), std::end(lines), h.line_patterns);
  // '@' solid, 'A' empty, 'B' ... 'H' the hatches and grids; the other characters hold a
  // light dot screen.
  for (int c = 0; c < 256; ++c)
    for (int row = 0; row < 8; ++row) h.user_fills[c][row] = row % 4 == 0 ? 0x88 : 0x00;
  const struct {
    char c;
    uint8_t rows[8];
  } fills[] = {
      {'@', {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {'A', {0, 0, 0, 0, 0, 0, 0, 0}},
      {'B', {0xFF, 0x88, 0x88, 0x88, 0xFF, 0x88, 0x88, 0x88}},
      {'C', {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81}},
      {'D', {0xFF, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00}},
      {'E', {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80}},
      {'F', {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01}},
      {'G', {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55}},
      {'H', {0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88}},
  };
  for (const auto& f : fills)
    std::copy(std::begin(f.rows), std::end(f.rows), h.user_fills[static_cast<unsigned char>(f.c)]);
  return h;
}

}  // namespace

// The parameter step h keeps every chord within half a device unit of the curve: a chord strays
// at most h^2/8 times the largest curvature bound max(rx, ry), so h = sqrt(4 / max(rx, ry)).
std::vector<HT_Real_Point> HT_Arc_Points(double cx, double cy, double rx, double ry, double start, double end,
                                         double rotation) {
  double sweep = end - start;
  if (std::fabs(sweep) > 2 * kPi) sweep = std::copysign(2 * kPi, sweep);
  const double radius = std::max(std::fabs(rx), std::fabs(ry));
  const double step = radius > 0 ? std::min(kPi / 4, std::sqrt(4.0 / radius)) : kPi / 4;
  const int64_t n =
      std::clamp<int64_t>(static_cast<int64_t>(std::ceil(std::fabs(sweep) / step)), 1, kMaxCurvePoints - 1);
  const double c = std::cos(rotation), s = std::sin(rotation);
  std::vector<HT_Real_Point> line(static_cast<std::size_t>(n + 1));
  for (int64_t i = 0; i <= n; ++i) {
    const double t = start + sweep * static_cast<double>(i) / static_cast<double>(n);
    const double x = rx * std::cos(t), y = ry * std::sin(t);
    line[static_cast<std::size_t>(i)] = {cx + x * c - y * s, cy + x * s + y * c};
  }
  return line;
}

const HT_Heidi_Globals HEIDI = make_heidi();

void HT_Set_Standard_Call_Recorder(std::function<void(const HT_Standard_Call&)> r) {
  recorder() = std::move(r);
}

void HT_Set_Not_Drawn_Reporter(std::function<void(const std::string&)> r) {
  not_drawn_reporter() = std::move(r);
}

void HD_Standard_Draw_DCI_Polyline(HT_Renderer_Data* device, const HT_Rendition* rendition, int count,
                                   const HT_DCI_Point* points) {
  if (recorded("HD_Standard_Draw_DCI_Polyline", count)) return;
  if (!device || !rendition || !points || count < 1) return;
  draw_line(device, *rendition, real_points(count, points), "a polyline");
}

void HD_Standard_Draw_DCI_Polygon(HT_Renderer_Data* device, const HT_Rendition* rendition, int count,
                                  const HT_DCI_Point* points, const HT_RGB32* color) {
  if (recorded("HD_Standard_Draw_DCI_Polygon", count)) return;
  if (!device || !rendition || !points) return;
  fill_and_outline(device, *rendition, color, count, points);
}

void HD_Standard_Draw_DC_Polygon(HT_Renderer_Data* device, const HT_Rendition* rendition, int count,
                                 const HT_Point* points, const HT_RGB32* color) {
  if (recorded("HD_Standard_Draw_DC_Polygon", count)) return;
  if (!device || !rendition || !points || count < 3) return;
  std::vector<HT_DCI_Point> rounded(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) rounded[i] = {to_device(points[i].x), to_device(points[i].y), 0};
  fill_and_outline(device, *rendition, color, count, rounded.data());
}

void HD_Standard_Draw_DCI_Polytriangle(HT_Renderer_Data* device, const HT_Rendition* rendition, int count,
                                       const HT_DCI_Point* points) {
  if (recorded("HD_Standard_Draw_DCI_Polytriangle", count)) return;
  if (!device || !rendition || !points) return;
  // Each triangle of the strip is a polygon; the device draws it or hands it back again.
  auto polygon = action_of<HT_DCI_Polygon_Action>(device, HT_ACTION_DCI_POLYGON);
  for (int i = 0; i + 2 < count; ++i) {
    if (polygon)
      polygon(device, rendition, 3, points + i, nullptr);
    else
      fill_and_outline(device, *rendition, nullptr, 3, points + i);
  }
}

void HD_Standard_Draw_DCI_Elliptical_Arc(HT_Renderer_Data* device, const HT_Rendition* rendition,
                                         const HT_DCI_Point* centre, const HT_DCI_Point* radii, double start,
                                         double end, double rotation, const HT_RGB32* color) {
  if (recorded("HD_Standard_Draw_DCI_Elliptical_Arc")) return;
  if (!centre || !radii) return;
  draw_arc(device, rendition, centre->x, centre->y, radii->x, radii->y, start, end, rotation, color);
}

void HD_Standard_Draw_DC_Elliptical_Arc(HT_Renderer_Data* device, const HT_Rendition* rendition,
                                        const HT_Point* centre, const HT_Point* radii, double start,
                                        double end, double rotation, const HT_RGB32* color) {
  if (recorded("HD_Standard_Draw_DC_Elliptical_Arc")) return;
  if (!centre || !radii) return;
  draw_arc(device, rendition, centre->x, centre->y, radii->x, radii->y, start, end, rotation, color);
}

void HD_Standard_Draw_DCI_Index8_Image(HT_Renderer_Data* device, const HT_Rendition* rendition,
                                       const HT_DCI_Point* first, const HT_DCI_Point* second, int row_bytes,
                                       const void* data) {
  if (recorded("HD_Standard_Draw_DCI_Index8_Image")) return;
  convert_block_image(device, rendition, first, second, row_bytes, data, true,
                      reinterpret_cast<HT_Action_Function>(&HD_Standard_Draw_DCI_Index8_Image),
                      "an index-8 image");
}

void HD_Standard_Draw_DC_Index8_Image(HT_Renderer_Data* device, const HT_Rendition* rendition,
                                      const HT_Point* first, const HT_Point* second, int row_bytes,
                                      const void* data) {
  if (recorded("HD_Standard_Draw_DC_Index8_Image")) return;
  if (!first || !second) return;
  const HT_DCI_Point a = truncated(*first), b = truncated(*second);
  convert_block_image(device, rendition, &a, &b, row_bytes, data, true,
                      reinterpret_cast<HT_Action_Function>(&HD_Standard_Draw_DCI_Index8_Image),
                      "an index-8 image");
}

void HD_Standard_Draw_DCI_RGB32_Image(HT_Renderer_Data* device, const HT_Rendition* rendition,
                                      const HT_DCI_Point* first, const HT_DCI_Point* second, int row_bytes,
                                      const void* data) {
  if (recorded("HD_Standard_Draw_DCI_RGB32_Image")) return;
  convert_block_image(device, rendition, first, second, row_bytes, data, false,
                      reinterpret_cast<HT_Action_Function>(&HD_Standard_Draw_DCI_RGB32_Image),
                      "an RGB32 image");
}

void HD_Standard_Draw_DC_RGB32_Image(HT_Renderer_Data* device, const HT_Rendition* rendition,
                                     const HT_Point* first, const HT_Point* second, int row_bytes,
                                     const void* data) {
  if (recorded("HD_Standard_Draw_DC_RGB32_Image")) return;
  if (!first || !second) return;
  const HT_DCI_Point a = truncated(*first), b = truncated(*second);
  convert_block_image(device, rendition, &a, &b, row_bytes, data, false,
                      reinterpret_cast<HT_Action_Function>(&HD_Standard_Draw_DCI_RGB32_Image),
                      "an RGB32 image");
}

void HD_Standard_Draw_DCI_Image(HT_Renderer_Data* device, const HT_Rendition* rendition,
                                const HT_DCI_Point* point, const HT_Image* image) {
  if (recorded("HD_Standard_Draw_DCI_Image")) return;
  // The host hands its own images over as plain (kind 0) or shared (kind 8); say which in words.
  const int32_t kind = image ? image->kind : HT_IMAGE_PLAIN;
  const std::string what = kind == HT_IMAGE_PLAIN    ? "a plain image"
                           : kind == HT_IMAGE_SHARED ? "a shared image"
                                                     : "an image of kind " + std::to_string(kind);
  if (!device || !rendition || !point || !image) return;
  HT_Image_Source* source = image->pixels;
  if (!source || source->width() != image->width || source->height() != image->height) {
    not_drawn(what + " (the host has no pixels for it)");
    return;
  }
  if (image->width < 1 || image->height < 1) return;
  // The point is the image's top left corner; the plain actions take that and the bottom right.
  const int64_t right = int64_t{point->x} + image->width - 1, bottom = int64_t{point->y} - image->height + 1;
  if (right > INT32_MAX || bottom < INT32_MIN) {
    not_drawn(what + " (it does not fit the device's coordinates)");
    return;
  }
  const HT_DCI_Point first{point->x, point->y, 0};
  const HT_DCI_Point second{static_cast<int32_t>(right), static_cast<int32_t>(bottom), 0};
  convert_image(
      device, rendition, &first, &second,
      [source](std::size_t y) { return source->rgb_row(static_cast<int32_t>(y)); },
      reinterpret_cast<HT_Action_Function>(&HD_Standard_Draw_DCI_Image), what);
}

void HD_Standard_Draw_DCI_Bitonal_Image(HT_Renderer_Data*, const HT_Rendition*, const HT_DCI_Point*,
                                        const HT_DCI_Point*, int, const void*, int format) {
  if (recorded("HD_Standard_Draw_DCI_Bitonal_Image")) return;
  not_drawn("a bitonal image in format " + std::to_string(format) + ", which the device does not take");
}

void HD_Fill_2DI_Polygon(HT_Renderer_Data* device, const HT_Rendition* rendition, int count,
                         const HT_DCI_Point* points, int weight, int spacing, bool horizontal, bool) {
  HT_Standard_Call call{"HD_Fill_2DI_Polygon", count};
  call.weight = weight, call.spacing = spacing, call.horizontal = horizontal;
  if (recorded(call)) return;
  if (!device || !rendition || !points || count < 3) return;
  const HT_Renderer_Action& action = device->action(HT_ACTION_DCI_POLYLINE);
  if (!action.enabled || !action.function) {
    not_drawn("a polygon fill (the device draws no lines)");
    return;
  }
  auto polyline = reinterpret_cast<HT_DCI_Polyline_Action>(action.function);

  HT_Rendition lines(*rendition);
  lines.line_weight = weight;
  lines.line_pattern = 0;

  // Lines run along u; they are spaced along v. For horizontal lines u is x and v is y.
  auto u_of = [&](const HT_DCI_Point& p) -> int64_t { return horizontal ? p.x : p.y; };
  auto v_of = [&](const HT_DCI_Point& p) -> int64_t { return horizontal ? p.y : p.x; };
  int64_t vmin = v_of(points[0]), vmax = vmin;
  for (int i = 1; i < count; ++i)
    vmin = std::min(vmin, v_of(points[i])), vmax = std::max(vmax, v_of(points[i]));
  const int64_t step = std::max<int64_t>(1, static_cast<int64_t>(std::max(weight, 1)) * std::max(spacing, 1));
  std::vector<int64_t> crossings;
  int64_t lines_drawn = 0;
  int64_t v = vmin + step / 2;
  for (; v <= vmax && lines_drawn < kMaxHatchLines; v += step, ++lines_drawn) {
    crossings.clear();
    for (int i = 0, j = count - 1; i < count; j = i++) {
      int64_t va = v_of(points[i]), vb = v_of(points[j]);
      if ((va > v) == (vb > v)) continue;
      int64_t ua = u_of(points[i]), ub = u_of(points[j]);
      // In floating point: the product of two coordinate spans may not fit 64 bits.
      double t = static_cast<double>(v - va) / static_cast<double>(vb - va);
      crossings.push_back(ua + std::llround(static_cast<double>(ub - ua) * t));
    }
    std::sort(crossings.begin(), crossings.end());
    for (std::size_t k = 0; k + 1 < crossings.size(); k += 2) {
      HT_DCI_Point line[2];
      for (int e = 0; e < 2; ++e) {
        int32_t u = static_cast<int32_t>(crossings[k + e]), vv = static_cast<int32_t>(v);
        line[e] = horizontal ? HT_DCI_Point{u, vv, 0} : HT_DCI_Point{vv, u, 0};
      }
      polyline(device, &lines, 2, line);
    }
  }
  if (v <= vmax)
    not_drawn("the part of a polygon fill beyond " + std::to_string(kMaxHatchLines) + " hatch lines");
}
