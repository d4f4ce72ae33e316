// The drawing actions the device installs in the host's action table.
#pragma once

#include "ht_renderer.h"

void ignore_action(HT_Renderer_Data* device);
void draw_dci_polyline(HT_Renderer_Data* device, const HT_Rendition* rendition, int count,
                       const HT_DCI_Point* points);
void draw_dci_polygon(HT_Renderer_Data* device, const HT_Rendition* rendition, int count,
                      const HT_DCI_Point* points, const HT_RGB32* color);
void draw_dc_polygon(HT_Renderer_Data* device, const HT_Rendition* rendition, int count,
                     const HT_Point* points, const HT_RGB32* color);
void draw_dci_polytriangle(HT_Renderer_Data* device, const HT_Rendition* rendition, int count,
                           const HT_DCI_Point* points);
void draw_dci_dot(HT_Renderer_Data* device, const HT_Rendition* rendition, const HT_DCI_Point* point,
                  const HT_RGB32* color);
void draw_dci_elliptical_arc(HT_Renderer_Data* device, const HT_Rendition* rendition,
                             const HT_DCI_Point* centre, const HT_DCI_Point* radii, double start, double end,
                             double rotation, const HT_RGB32* color);
void draw_dc_image(HT_Renderer_Data* device);
void draw_dci_image(HT_Renderer_Data* device);
// Image actions installed by the colour system set-up.
void draw_dci_rgb32_image(HT_Renderer_Data* device);
void draw_dci_bitonal_image(HT_Renderer_Data* device);
void draw_dci_index8_image(HT_Renderer_Data* device);
