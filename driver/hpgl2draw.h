// The drawing actions the device installs in the host's action table.
#pragma once

#include <cstdint>

#include "ht_image.h"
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
// Images. The handle actions place an image at a point (x mirrored as for vectors) and stream
// a shared image in bands; the block actions send a whole image of rows, bottom row first.
void draw_dc_image(HT_Renderer_Data* device, const HT_Rendition* rendition, const HT_Point* point,
                   const HT_Image* image);
void draw_dci_image(HT_Renderer_Data* device, const HT_Rendition* rendition, const HT_DCI_Point* point,
                    const HT_Image* image);
void place_dc_image(HT_Renderer_Data* device, const HT_Rendition* rendition, const HT_Point* point,
                    const HT_Image* image);
void place_dci_image(HT_Renderer_Data* device, const HT_Rendition* rendition, const HT_DCI_Point* point,
                     const HT_Image* image);
// Image actions installed by the colour system set-up.
void draw_dci_rgb32_image(HT_Renderer_Data* device, const HT_Rendition* rendition, const HT_DCI_Point* first,
                          const HT_DCI_Point* second, int row_bytes, const void* data);
void draw_dci_bitonal_image(HT_Renderer_Data* device, const HT_Rendition* rendition,
                            const HT_DCI_Point* first, const HT_DCI_Point* second, int row_bytes,
                            const void* data, int format);
void draw_dci_index8_image(HT_Renderer_Data* device, const HT_Rendition* rendition, const HT_DCI_Point* first,
                           const HT_DCI_Point* second, int row_bytes, const void* data);
// A shared image between corners a (upper right, mirrored) and b (lower left).
void draw_shared_image(HT_Renderer_Data* device, const HT_Rendition* rendition, const int32_t corner_a[2],
                       const int32_t corner_b[2], HT_Shared_Image* image);
void stream_image_direct(HT_Renderer_Data* device, const HT_Rendition* rendition, const int32_t corner_a[2],
                         const int32_t corner_b[2], HT_Shared_Image* image);
void stream_image_palette(HT_Renderer_Data* device, const HT_Rendition* rendition, const int32_t corner_a[2],
                          const int32_t corner_b[2], HT_Shared_Image* image);
void stream_image_rgb(HT_Renderer_Data* device, const HT_Rendition* rendition, const int32_t corner_a[2],
                      const int32_t corner_b[2], HT_Shared_Image* image);
// Nudges a scale just below the step up to it when the band's extent shows the host meant the
// step, so the host does not drop a row or column.
void fix_band_transform(HT_Image_Band_Request* request);
void reverse_row_bytes(uint8_t* bytes, int32_t n);
void reverse_row_pixels(uint32_t* pixels, int32_t n);
