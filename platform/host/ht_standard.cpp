// Host standard drawing routines and pattern tables, stand-in.
#include "ht_standard.h"

#include "ht_image.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

std::function<void(const HT_Standard_Call&)>& recorder() {
  static std::function<void(const HT_Standard_Call&)> r;
  return r;
}

void record(const char* routine, int count = 0) {
  if (recorder()) recorder()({routine, count});
}

// A hatch line of a fill is at most this many; a larger figure is left partly unfilled rather
// than flooding the job.
constexpr int64_t kMaxHatchLines = 100000;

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

const HT_Heidi_Globals HEIDI = make_heidi();

void HT_Set_Standard_Call_Recorder(std::function<void(const HT_Standard_Call&)> r) {
  recorder() = std::move(r);
}

void HD_Standard_Draw_DCI_Polyline(HT_Renderer_Data*, const HT_Rendition*, int count, const HT_DCI_Point*) {
  record("HD_Standard_Draw_DCI_Polyline", count);
}
void HD_Standard_Draw_DCI_Polygon(HT_Renderer_Data*, const HT_Rendition*, int count, const HT_DCI_Point*,
                                  const HT_RGB32*) {
  record("HD_Standard_Draw_DCI_Polygon", count);
}
void HD_Standard_Draw_DC_Polygon(HT_Renderer_Data*, const HT_Rendition*, int count, const HT_Point*,
                                 const HT_RGB32*) {
  record("HD_Standard_Draw_DC_Polygon", count);
}
void HD_Standard_Draw_DCI_Polytriangle(HT_Renderer_Data*, const HT_Rendition*, int count,
                                       const HT_DCI_Point*) {
  record("HD_Standard_Draw_DCI_Polytriangle", count);
}
void HD_Standard_Draw_DCI_Elliptical_Arc(HT_Renderer_Data*, const HT_Rendition*, const HT_DCI_Point*,
                                         const HT_DCI_Point*, double, double, double, const HT_RGB32*) {
  record("HD_Standard_Draw_DCI_Elliptical_Arc");
}
void HD_Standard_Draw_DC_Elliptical_Arc(HT_Renderer_Data*, const HT_Rendition*, const HT_Point*,
                                        const HT_Point*, double, double, double, const HT_RGB32*) {
  record("HD_Standard_Draw_DC_Elliptical_Arc");
}
void HD_Standard_Draw_DC_Index8_Image(HT_Renderer_Data*) { record("HD_Standard_Draw_DC_Index8_Image"); }
void HD_Standard_Draw_DCI_Index8_Image(HT_Renderer_Data*) { record("HD_Standard_Draw_DCI_Index8_Image"); }
void HD_Standard_Draw_DC_RGB32_Image(HT_Renderer_Data*) { record("HD_Standard_Draw_DC_RGB32_Image"); }
void HD_Standard_Draw_DCI_RGB32_Image(HT_Renderer_Data*) { record("HD_Standard_Draw_DCI_RGB32_Image"); }

void HD_Standard_Draw_DCI_Image(HT_Renderer_Data*, const HT_Rendition*, const HT_DCI_Point*, const HT_Image*) {
  record("HD_Standard_Draw_DCI_Image");
}
void HD_Standard_Draw_DCI_Bitonal_Image(HT_Renderer_Data*, const HT_Rendition*, const HT_DCI_Point*,
                                        const HT_DCI_Point*, int, const void*, int) {
  record("HD_Standard_Draw_DCI_Bitonal_Image");
}

void HD_Fill_2DI_Polygon(HT_Renderer_Data* device, const HT_Rendition* rendition, int count,
                         const HT_DCI_Point* points, int weight, int spacing, bool horizontal, bool) {
  if (recorder()) {
    HT_Standard_Call call{"HD_Fill_2DI_Polygon", count};
    call.weight = weight, call.spacing = spacing, call.horizontal = horizontal;
    recorder()(call);
  }
  if (!device || !rendition || !points || count < 3) return;
  const HT_Renderer_Action& action = device->action(HT_ACTION_DCI_POLYLINE);
  if (!action.enabled || !action.function) return;
  auto polyline = reinterpret_cast<HT_DCI_Polyline_Action>(action.function);

  HT_Rendition lines(*rendition);
  lines.line_weight = weight;
  lines.line_pattern = 0;
  lines.contour_set = nullptr;

  // Lines run along u; they are spaced along v. For horizontal lines u is x and v is y.
  auto u_of = [&](const HT_DCI_Point& p) -> int64_t { return horizontal ? p.x : p.y; };
  auto v_of = [&](const HT_DCI_Point& p) -> int64_t { return horizontal ? p.y : p.x; };
  int64_t vmin = v_of(points[0]), vmax = vmin;
  for (int i = 1; i < count; ++i)
    vmin = std::min(vmin, v_of(points[i])), vmax = std::max(vmax, v_of(points[i]));
  const int64_t step = std::max<int64_t>(1, static_cast<int64_t>(std::max(weight, 1)) * std::max(spacing, 1));
  std::vector<int64_t> crossings;
  int64_t lines_drawn = 0;
  for (int64_t v = vmin + step / 2; v <= vmax && lines_drawn < kMaxHatchLines; v += step, ++lines_drawn) {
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
}
