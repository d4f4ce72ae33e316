// Stand-in for the host's standard drawing routines, which a device hands a primitive it
// cannot draw itself, and for the host global HEIDI's line-pattern and fill-pattern tables.
// Like the host's, the routines draw what they are given through the device's own actions:
// curves become short segments, clipped lines are cut, patterned lines become dashes, refused
// polygons are hatched and outlined, images are converted to a form the device takes. What
// they still cannot draw is reported, never dropped in silence.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ht_renderer.h"

struct HT_Standard_Call {
  std::string routine;  // the routine's name, e.g. "HD_Standard_Draw_DCI_Polyline"
  int count = 0;        // points of the primitive (0 for dots, arcs and images)
  // HD_Fill_2DI_Polygon only: line weight, line spacing in line weights, line direction.
  int weight = 0, spacing = 0;
  bool horizontal = false;
};

// A test's recorder receives every call instead of the routine drawing it; null switches
// recording off and the routines draw again.
void HT_Set_Standard_Call_Recorder(std::function<void(const HT_Standard_Call&)> recorder);

// The host program hears of every primitive, or part of one, that the routines could not draw,
// in words ("an image of kind 3"); null switches reporting off.
void HT_Set_Not_Drawn_Reporter(std::function<void(const std::string& what)> reporter);

void HD_Standard_Draw_DCI_Polyline(HT_Renderer_Data* device, const HT_Rendition* rendition, int count,
                                   const HT_DCI_Point* points);
void HD_Standard_Draw_DCI_Polygon(HT_Renderer_Data* device, const HT_Rendition* rendition, int count,
                                  const HT_DCI_Point* points, const HT_RGB32* color);
void HD_Standard_Draw_DC_Polygon(HT_Renderer_Data* device, const HT_Rendition* rendition, int count,
                                 const HT_Point* points, const HT_RGB32* color);
void HD_Standard_Draw_DCI_Polytriangle(HT_Renderer_Data* device, const HT_Rendition* rendition, int count,
                                       const HT_DCI_Point* points);
void HD_Standard_Draw_DCI_Elliptical_Arc(HT_Renderer_Data* device, const HT_Rendition* rendition,
                                         const HT_DCI_Point* centre, const HT_DCI_Point* radii, double start,
                                         double end, double rotation, const HT_RGB32* color);
void HD_Standard_Draw_DC_Elliptical_Arc(HT_Renderer_Data* device, const HT_Rendition* rendition,
                                        const HT_Point* centre, const HT_Point* radii, double start,
                                        double end, double rotation, const HT_RGB32* color);

// A point of a curve before it is rounded to device units.
struct HT_Real_Point {
  double x, y;
};

// The points the arc routines draw an elliptical arc through: the ellipse of radii (rx, ry)
// turned by `rotation` about the centre, from parameter `start` to `end` (at most one turn), no
// chord more than half a device unit from the curve. The host program clips arcs with the same
// points, so an arc cut by the window keeps the segments an uncut one has.
std::vector<HT_Real_Point> HT_Arc_Points(double cx, double cy, double rx, double ry, double start, double end,
                                         double rotation);

// Fills a polygon with parallel lines of `weight` device units, `spacing` weights apart,
// horizontal or vertical. The lines are drawn back through the device's own polyline action
// with a solid rendition of that weight in the given colours, clipped by its contour set.
void HD_Fill_2DI_Polygon(HT_Renderer_Data* device, const HT_Rendition* rendition, int count,
                         const HT_DCI_Point* points, int weight, int spacing, bool horizontal, bool reserved);

// The standard image routines, installed by a device as the image actions of the forms it does
// not take: the image reaches the device's action of its colour system (RGB32, index-8 through
// the renderer's palette, or bits). Arguments as the block image actions: first corner (top
// left), second corner (bottom right), bytes per row, rows top first.
void HD_Standard_Draw_DC_Index8_Image(HT_Renderer_Data* device, const HT_Rendition* rendition,
                                      const HT_Point* first, const HT_Point* second, int row_bytes,
                                      const void* data);
void HD_Standard_Draw_DCI_Index8_Image(HT_Renderer_Data* device, const HT_Rendition* rendition,
                                       const HT_DCI_Point* first, const HT_DCI_Point* second, int row_bytes,
                                       const void* data);
void HD_Standard_Draw_DC_RGB32_Image(HT_Renderer_Data* device, const HT_Rendition* rendition,
                                     const HT_Point* first, const HT_Point* second, int row_bytes,
                                     const void* data);
void HD_Standard_Draw_DCI_RGB32_Image(HT_Renderer_Data* device, const HT_Rendition* rendition,
                                      const HT_DCI_Point* first, const HT_DCI_Point* second, int row_bytes,
                                      const void* data);

// The host global's pattern tables.
struct HT_Line_Pattern_Definition {
  uint16_t length;       // pattern length in 1/100 inch
  uint16_t segments[6];  // dash and gap lengths in percent of the length, 0 ends the list
};

struct HT_Heidi_Globals {
  static constexpr int kLinePatterns = 17;  // pattern types 0 (solid) to 16
  HT_Line_Pattern_Definition line_patterns[kLinePatterns];
  // 8 x 8 user fill pattern of a fill character: one byte per row, top row first.
  const uint8_t* user_fill_pattern(char fill) const { return user_fills[static_cast<unsigned char>(fill)]; }
  uint8_t user_fills[256][8];
};

extern const HT_Heidi_Globals HEIDI;
