// Stand-in for the host's images: the image handle the renderer gives the image actions, the
// streaming record of a shared image, the band request by which a device asks that image for
// rows, and the band the image's fetch callback answers.
#pragma once

#include <cstdint>

#include "ht_renderer.h"

struct HT_RGB_Triple {
  uint8_t r = 0, g = 0, b = 0;
};

// An index (indexed layouts) or three bytes of colour (direct layouts).
union HT_Band_Color {
  uint16_t index;
  uint8_t rgb[3];
};

struct HT_Image_Band_Request {
  int32_t area[4] = {};   // x0, y0, x1, y1 of the rows asked for
  int32_t area2[4] = {};  // the same values
  uint32_t image_value_a = 0;
  uint32_t layout = 0;  // 0 one bit, 1 indexed, 3 direct colour
  uint32_t format = 3;
  uint16_t image_value_b = 0;
  uint16_t bits_per_pixel = 0;
  HT_Band_Color foreground{};
  HT_Band_Color second{};
  HT_Band_Color background{};
  int32_t reserved_index = 0;
  HT_RGB_Triple* color_list = nullptr;  // the caller's, 256 entries for indexed layouts
  uint16_t reserved_a = 0;
  double step = 1.0;  // source pixels per pixel wanted
  double transform[3][3] = {};
  uint8_t late_palette = 0;  // 1: the image fills the colour list from its own palette
  uint32_t reserved_b[3] = {};
  const int32_t* contour_points = nullptr;  // x, y pairs
  uint32_t contour_count = 0, contour_point_count = 0;
  float band_values[3] = {};
  uint16_t band_count = 0, band_number = 0;  // band_number counts from 1
};

// One band of rows, owned by the image until it is released.
struct HT_Image_Band {
  const uint8_t* first_row = nullptr;  // null: no rows
  int32_t stride = 0;                  // bytes from one row to the next
  int16_t end_a = 0, end_b = 0;        // any non-zero value ends the image
};

using HT_Image_Fetch = const HT_Image_Band* (*)(HT_Image_Band_Request* request, void* user_data,
                                                void** context);
using HT_Image_Release = void (*)(const HT_Image_Band* band, void* user_data, void* context);

// The streaming record of a shared image.
struct HT_Shared_Image {
  int32_t area[4] = {};  // x0, y0, x1, y1
  HT_Image_Fetch fetch = nullptr;
  HT_Image_Release release = nullptr;
  uint32_t value_a = 0;
  uint16_t value_b = 0;
  double transform[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  int32_t background[3] = {255, 255, 255};  // r, g, b
  uint8_t transparent = 0;
  int32_t data_kind = 3;  // 0 one bit per pixel, 1 or 2 indexed, other values direct colour
  void* user_data = nullptr;
  void* context = nullptr;  // its address goes to fetch, its value to release
  int32_t color_count = 0;
  uint8_t fetching = 0;   // 1 while a fetch is under way
  uint8_t alternate = 0;  // the device's alternate image kind applies
};

enum HT_Image_Kind : int32_t { HT_IMAGE_PLAIN = 0, HT_IMAGE_SHARED = 8 };

class HT_Image_Source;

// The image body a handle of the image actions leads to.
struct HT_Image {
  HT_Shared_Image* stream = nullptr;
  int32_t width = 0, height = 0;  // pixels
  int32_t kind = HT_IMAGE_PLAIN;
  HT_Image_Source* pixels = nullptr;  // a plain image's pixels, which the host converts itself
};

// Signatures of the image actions.
using HT_DCI_Image_Action = void (*)(HT_Renderer_Data*, const HT_Rendition*, const HT_DCI_Point*,
                                     const HT_Image*);
using HT_DC_Image_Action = void (*)(HT_Renderer_Data*, const HT_Rendition*, const HT_Point*, const HT_Image*);
// first corner (top left) and second corner (bottom right), bytes per row, the rows (top row
// first).
using HT_DCI_Block_Image_Action = void (*)(HT_Renderer_Data*, const HT_Rendition*, const HT_DCI_Point*,
                                           const HT_DCI_Point*, int, const void*);
using HT_DCI_Bitonal_Image_Action = void (*)(HT_Renderer_Data*, const HT_Rendition*, const HT_DCI_Point*,
                                             const HT_DCI_Point*, int, const void*, int);

// The host's own image routines, which record their calls like the other standard routines.
// An image that is not shared is converted from its pixels (its `pixels` source) into the form
// of the device's colour system and handed to that system's plain image action, `point` being
// its top left corner.
void HD_Standard_Draw_DCI_Image(HT_Renderer_Data* device, const HT_Rendition* rendition,
                                const HT_DCI_Point* point, const HT_Image* image);
void HD_Standard_Draw_DCI_Bitonal_Image(HT_Renderer_Data* device, const HT_Rendition* rendition,
                                        const HT_DCI_Point* first, const HT_DCI_Point* second, int row_bytes,
                                        const void* data, int format);
