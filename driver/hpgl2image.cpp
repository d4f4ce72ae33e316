// Image actions: every image becomes one HP RTL raster block, closed again before the action
// returns, also when the user cancels. Plain images come as a block of rows, top row first, and
// go out bottom row first, each row mirrored; shared images are fetched from the host in bands sized to a
// byte budget and sent row by row, sub-sampled by the raster step.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "hpgl2.h"
#include "hpgl2draw.h"
#include "ht_standard.h"

namespace {

HPGL2_Driver& device_of(HT_Renderer_Data* device) { return *static_cast<HPGL2_Driver*>(device); }

int32_t saturate(int64_t v) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Truncation toward zero, saturating; NaN is 0.
int32_t truncate(double v) {
  if (!(v == v)) return 0;
  if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(v);
}

// A size in dots as decipoints at `dpi`.
int32_t decipoints(int64_t dots, int32_t dpi) {
  return dpi > 0 ? truncate(static_cast<double>(dots) / dpi * 720.0) : 0;
}

HT_RGB32 rgb(int32_t r, int32_t g, int32_t b) {
  return HT_RGB32{static_cast<uint8_t>(b), static_cast<uint8_t>(g), static_cast<uint8_t>(r), 255};
}

uint8_t gray_of(int r, int g, int b) {
  return static_cast<uint8_t>(std::clamp((30 * r + 59 * g + 11 * b) / 100, 0, 255));
}

// The palette images are drawn with: the pen palette, or the renderer's on the mapped colour
// system, with entry 0 white.
void copy_image_palette(HPGL2_Driver& d, HT_Palette& out) {
  const HT_Palette* source = d.color_system() != HT_Color_Mapped
                                 ? (d.pen_palette ? d.pen_palette->palette : nullptr)
                                 : d.renderer_options().palette();
  if (source) out = *source;
  out.entry_helper(0)->set_color(rgb(255, 255, 255));
}

// The printer sees through a transparent block's exact white, and entry 0 alone stands for
// see-through pixels. Any other entry that is white (a white pen, the end of a colour cube or a
// grey ramp, a colour the conversion made white) goes to the printer, and into RGB rows built
// from the palette, as the opaque white (255, 255, 254). Done once per palette, so no row pays.
void keep_white_for_see_through(HT_Palette& palette) {
  for (int i = 1; i < HT_Palette::kEntries; ++i) {
    HT_Palette_Entry* e = palette.entry_helper(i);
    if (e->use_count != 0 && (e->color.r & e->color.g & e->color.b) == 255) e->color.b = 254;
  }
}

// On monochrome output the palette a block carries holds what its colours print as: each entry
// in use from `first` on made grey and run through the colour objects as a pen colour is, so
// that an index prints the grey a vector of its colour prints. Converted also in an aborted or
// suppressed job, where the palette is dropped anyway.
void grey_for_print(HPGL2_Driver& d, HT_Palette& palette, int first) {
  if (d.color_output) return;
  for (int i = first; i < HT_Palette::kEntries; ++i) {
    HT_Palette_Entry* e = palette.entry_helper(i);
    if (e->use_count == 0) continue;
    const HT_RGB32 c = e->color;
    uint8_t v = c.r == c.g && c.g == c.b ? c.r : gray_of(c.r, c.g, c.b);
    uint8_t r = v, g = v, b = v;
    d.convert_palette_entry(r, g, b);
    e->set_color(rgb(r, g, b));
  }
}

// Every byte value with its eight bits in the opposite order.
constexpr auto kBitsReversed = [] {
  std::array<uint8_t, 256> t{};
  for (int v = 0; v < 256; ++v) {
    int r = 0;
    for (int bit = 0; bit < 8; ++bit)
      if (v & (1 << bit)) r |= 0x80 >> bit;
    t[v] = static_cast<uint8_t>(r);
  }
  return t;
}();

// Mirrors a row of `width` one-bit pixels held in n bytes, first pixel in the top bit: pixel x
// becomes pixel width - 1 - x. Reversing the bits of the whole row brings the row's padding to
// the front; shifting the row left by the padding puts the pixels back at bit 0 and leaves zero
// padding at the end.
void mirror_bit_row(uint8_t* bytes, int32_t n, int64_t width) {
  if (!bytes || n <= 0) return;
  std::reverse(bytes, bytes + n);
  for (int32_t i = 0; i < n; ++i) bytes[i] = kBitsReversed[bytes[i]];
  const int64_t bits = int64_t{n} * 8;
  const int64_t pad = width > 0 && width < bits ? bits - width : 0;
  if (pad == 0) return;
  const int32_t skip = static_cast<int32_t>(pad / 8);
  const int shift = static_cast<int>(pad % 8);
  // Each byte reads only from itself and later bytes, so the shift runs in place.
  for (int32_t i = 0; i < n; ++i) {
    const int32_t from = i + skip;
    const unsigned high = from < n ? bytes[from] : 0;
    const unsigned low = from + 1 < n ? bytes[from + 1] : 0;
    bytes[i] = static_cast<uint8_t>(shift ? (high << shift) | (low >> (8 - shift)) : high);
  }
}

void forget_last_pen(HPGL2_Driver& d) {
  d.pen_cache.last_pen = -1;
  d.pen_cache.last_color = 0;
}

enum class Block { Bitonal, Index8, Rgb32 };

void draw_block_image(HT_Renderer_Data* device, const HT_DCI_Point* first, const HT_DCI_Point* second,
                      int row_bytes, const void* data, Block kind) {
  HPGL2_Driver& d = device_of(device);
  if (!first || !second) return;
  const int64_t width = std::llabs(static_cast<int64_t>(first->x) - second->x) + 1;
  const int64_t height = static_cast<int64_t>(first->y) - second->y + 1;
  if (!d.raster_supported()) return;
  // Nothing to send; the raster block is not opened for an empty image.
  if (height <= 0 || row_bytes <= 0 || !data || width > std::numeric_limits<int32_t>::max() ||
      height > std::numeric_limits<int32_t>::max())
    return;

  // The printer puts pixel i of raster row r on the unit square from (X + i, Y + r) at the
  // point the block starts at, and x is mirrored on the page as for the vectors (x becomes
  // E - x). The image's last column covers x = right .. right + 1, which the mirror puts at
  // E - right - 1 .. E - right: the block starts there and at the image's bottom, sends the
  // bottom row first and each row right to left.
  const int64_t right = std::max(first->x, second->x);
  const int64_t bottom = static_cast<int64_t>(first->y) - height + 1;
  const int32_t xmax = d.current_options().window_extent().right;
  d.position_image(saturate(xmax - right - 1), saturate(bottom), false);
  const int32_t dest_w = decipoints(width, d.resolution_x), dest_h = decipoints(height, d.resolution_y);
  HT_Palette palette;
  if (kind == Block::Index8) {
    copy_image_palette(d, palette);
    grey_for_print(d, palette, 1);
  }
  static const int32_t kBlack[3] = {0, 0, 0};
  const int32_t mode = kind == Block::Bitonal ? 0 : kind == Block::Index8 ? 1 : 8;
  d.begin_raster_graphics(static_cast<int32_t>(width), static_cast<int32_t>(height), dest_w, dest_h, mode,
                          kBlack, false, true, &palette, false);
  d.alloc_raster_rows(row_bytes);

  const int32_t pixels = row_bytes / 4;
  uint32_t* pixel_row = nullptr;
  if (kind == Block::Rgb32 && pixels > 0)
    pixel_row = static_cast<uint32_t*>(std::malloc(static_cast<std::size_t>(pixels) * sizeof(uint32_t)));

  const auto* rows = static_cast<const uint8_t*>(data);
  for (int64_t row = height - 1; row >= 0; --row) {
    const uint8_t* source = rows + row * row_bytes;
    if (kind == Block::Rgb32) {
      if (pixel_row) {
        std::memcpy(pixel_row, source, static_cast<std::size_t>(pixels) * sizeof(uint32_t));
        reverse_row_pixels(pixel_row, pixels);
        d.send_rgb32_row(pixel_row, pixels);
      }
    } else if (d.work_row) {
      std::memcpy(d.work_row, source, static_cast<std::size_t>(row_bytes));
      // x is mirrored on the page: a one-bit row is mirrored pixel by pixel, not byte by byte.
      if (kind == Block::Bitonal) {
        mirror_bit_row(d.work_row, row_bytes, width);
        d.send_bitonal_row(d.work_row, row_bytes);
      } else {
        reverse_row_bytes(d.work_row, row_bytes);
        d.send_index8_row(d.work_row, row_bytes);
      }
    }
    if (d.abort_requested()) {
      d.free_raster_rows();
      d.end_raster_graphics();
      d.abort_job();
      std::free(pixel_row);
      return;
    }
  }
  d.free_raster_rows();
  d.end_raster_graphics();
  std::free(pixel_row);
}

// What the three streamers share: the corners, the sizes and the band loop.
struct Stream {
  HPGL2_Driver& d;
  const HT_Rendition& rendition;
  HT_Shared_Image& image;
  int32_t x0 = 0, y0 = 0;  // corner b
  int64_t w = 0, h = 0;    // pixels of the image area on the device
  int32_t sw = 0, sh = 0;  // pixels sent
  int32_t dest_w = 0, dest_h = 0;
  bool transparent = false;
  bool contour = false;
  HT_Image_Band_Request request;
  int32_t rows = 0, row_bytes = 0;
  int32_t* contour_points = nullptr;
  // The bands hold every row of their areas rather than rows the host has already sampled; the
  // device then takes the rows of the image's sampling grid itself.
  bool full_rows = false;
  // The raster block is open. A late palette opens it with the first band, so an image that
  // ends at its first band has none to end.
  bool opened = false;

  Stream(HPGL2_Driver& device, const HT_Rendition& r, HT_Shared_Image& i)
      : d(device), rendition(r), image(i) {}

  // Positions the image; false when there is nothing to draw.
  bool start(const int32_t a[2], const int32_t b[2]) {
    if (!d.raster_supported()) return false;
    w = static_cast<int64_t>(a[0]) - b[0] + 1;
    h = static_cast<int64_t>(a[1]) - b[1] + 1;
    if (w <= 0 || h <= 0 || w > std::numeric_limits<int32_t>::max() ||
        h > std::numeric_limits<int32_t>::max())
      return false;
    contour = rendition.contour_set != nullptr;
    transparent = image.transparent || contour;
    x0 = b[0], y0 = b[1];
    d.position_image(b[0], b[1], transparent);
    dest_w = decipoints(w, d.resolution_x);
    dest_h = decipoints(h, d.resolution_y);
    const double step = d.raster_step >= 1.0 ? d.raster_step : 1.0;
    sw = truncate((static_cast<double>(w) + step - 1) / step);
    sh = truncate((static_cast<double>(h) + step - 1) / step);
    return true;
  }

  // Band height of a byte budget over rows of one bit per sent pixel, whole 32-bit words.
  int64_t one_bit_band_height() const {
    const int64_t bytes = ((static_cast<int64_t>(sw) + 31) / 32) * 4;
    return bytes > 0 ? 5120000 / bytes : 5120000;
  }

  // Fetches and sends every band. `before_fetch`(band number) runs before each fetch;
  // `first_band`() once the first band has arrived whole; `send`(row, stride) sends one row
  // and answers false when the band has no more rows. False after a cancel, which has closed
  // everything already.
  template <class BeforeFetch, class FirstBand, class Send>
  bool bands(int64_t band_height, BeforeFetch before_fetch, FirstBand first_band, Send send) {
    int64_t H = band_height < 1 ? 1 : band_height;
    if (H > 32000 && image.transparent) H = 32000;
    const int64_t R = rows;
    if (R <= 0) return true;
    const int64_t count = (R + H - 1) / H;
    const int64_t row_step = std::max<int64_t>(1, static_cast<int64_t>(d.raster_step));
    const bool rotated = d.rotated != 0;
    int64_t start = rotated ? ((R - 1) / H) * H : 0;
    // The block was opened for sh rows: however the bands fall, no more go out.
    int64_t sent = 0;
    for (int64_t number = 1; number <= count; ++number) {
      int64_t n;
      int64_t above;  // rows of the image before this band's first row
      if (rotated) {
        const int64_t t = R - start;
        n = std::min(H, t);
        above = t - n;
        request.area[3] = saturate(image.area[1] + t);
        request.area[1] = saturate(static_cast<int64_t>(request.area[3]) - n);
      } else {
        above = (number - 1) * H;
        n = std::min(H, R - above);
        request.area[1] = saturate(image.area[1] + above);
        request.area[3] = saturate(static_cast<int64_t>(request.area[1]) + n);
      }
      if (!image.alternate) fix_band_transform(&request);
      request.band_values[0] = request.band_values[1] = request.band_values[2] = 0.0f;
      request.band_count = static_cast<uint16_t>(count);
      request.band_number = static_cast<uint16_t>(number);
      before_fetch(number);
      image.fetching = 1;
      const HT_Image_Band* band =
          image.fetch ? image.fetch(&request, image.user_data, &image.context) : nullptr;
      const bool ends = !band || band->end_a != 0 || band->end_b != 0;
      if (!ends) {
        if (number == 1) first_band();
        // A band of every row starts at its first row on the grid, counted from the image's top,
        // so that bands which do not divide by the step send no extra rows.
        int64_t r = full_rows ? (row_step - above % row_step) % row_step : 0;
        for (int64_t taken = 0; r < n && sent < sh; r += row_step, ++taken) {
          const int64_t at = full_rows ? r : taken;
          const uint8_t* row = band->first_row ? band->first_row + at * band->stride : nullptr;
          if (!send(row, band->stride)) break;
          ++sent;
          if (d.abort_requested()) {
            image.fetching = 0;
            if (image.release) image.release(band, image.user_data, image.context);
            d.free_raster_rows();
            close();
            d.abort_job();
            std::free(contour_points);
            contour_points = nullptr;
            return false;
          }
        }
      }
      image.fetching = 0;
      if (band && image.release) image.release(band, image.user_data, image.context);
      if (ends) break;
      if (rotated) {
        if (start == 0) break;
        start -= H;
      }
    }
    return true;
  }

  void open(int32_t mode, const HT_Palette* palette) {
    d.begin_raster_graphics(sw, sh, dest_w, dest_h, mode, image.background, transparent, true, palette,
                            d.raster_scaling);
    opened = true;
  }

  // Ends the raster block, or, when none was opened, undoes what the placement changed.
  void close() {
    if (opened)
      d.end_raster_graphics();
    else
      d.restore_merge_transparency();
    opened = false;
  }

  void finish() {
    d.free_raster_rows();
    std::free(contour_points);
    contour_points = nullptr;
    close();
  }
};

void set_triple(HT_RGB_Triple& t, int32_t r, int32_t g, int32_t b) {
  t.r = static_cast<uint8_t>(r), t.g = static_cast<uint8_t>(g), t.b = static_cast<uint8_t>(b);
}

}  // namespace

void reverse_row_bytes(uint8_t* bytes, int32_t n) {
  if (bytes && n > 1) std::reverse(bytes, bytes + n);
}

void reverse_row_pixels(uint32_t* pixels, int32_t n) {
  if (pixels && n > 1) std::reverse(pixels, pixels + n);
}

void draw_dci_bitonal_image(HT_Renderer_Data* device, const HT_Rendition* rendition,
                            const HT_DCI_Point* first, const HT_DCI_Point* second, int row_bytes,
                            const void* data, int format) {
  HPGL2_Driver& d = device_of(device);
  if (d.raster_supported() && d.current_options().bitonal_format() != format) {
    HD_Standard_Draw_DCI_Bitonal_Image(device, rendition, first, second, row_bytes, data, format);
    return;
  }
  draw_block_image(device, first, second, row_bytes, data, Block::Bitonal);
}

void draw_dci_index8_image(HT_Renderer_Data* device, const HT_Rendition*, const HT_DCI_Point* first,
                           const HT_DCI_Point* second, int row_bytes, const void* data) {
  draw_block_image(device, first, second, row_bytes, data, Block::Index8);
}

void draw_dci_rgb32_image(HT_Renderer_Data* device, const HT_Rendition*, const HT_DCI_Point* first,
                          const HT_DCI_Point* second, int row_bytes, const void* data) {
  draw_block_image(device, first, second, row_bytes, data, Block::Rgb32);
}

void place_dci_image(HT_Renderer_Data* device, const HT_Rendition* rendition, const HT_DCI_Point* point,
                     const HT_Image* image) {
  HPGL2_Driver& d = device_of(device);
  if (!point || !image || !rendition) return;
  d.image_corner_x = point->x;
  d.image_corner_y = point->y;
  // Corner a is the device's unit square of the image's first pixel: the pixel covers x = p.x ..
  // p.x + 1, which the mirror (x becomes E - x) puts at E - p.x - 1 .. E - p.x.
  const int32_t right = d.current_options().window_extent().right;
  const int32_t a[2] = {saturate(static_cast<int64_t>(right) - point->x - 1), point->y};
  const int32_t b[2] = {saturate(static_cast<int64_t>(a[0]) - image->width + 1),
                        saturate(static_cast<int64_t>(point->y) - image->height + 1)};
  if (d.raster_supported()) {
    if (image->kind == HT_IMAGE_SHARED && image->stream)
      draw_shared_image(device, rendition, a, b, image->stream);
    else
      HD_Standard_Draw_DCI_Image(device, rendition, point, image);
    forget_last_pen(d);
  } else if (d.draw_rect_option && d.draw_rect_option->value()) {
    d.move_to(a[0], a[1], true);
    d.close_polyline_encoded();
    d.emit_SP(1);
    d.emit_EA(a[0], a[1], b[0], b[1]);
  }
}

void place_dc_image(HT_Renderer_Data* device, const HT_Rendition* rendition, const HT_Point* point,
                    const HT_Image* image) {
  if (!point) return;
  const HT_DCI_Point p{truncate(point->x), truncate(point->y), truncate(point->z)};
  place_dci_image(device, rendition, &p, image);
}

void draw_dci_image(HT_Renderer_Data* device, const HT_Rendition* rendition, const HT_DCI_Point* point,
                    const HT_Image* image) {
  place_dci_image(device, rendition, point, image);
}

void draw_dc_image(HT_Renderer_Data* device, const HT_Rendition* rendition, const HT_Point* point,
                   const HT_Image* image) {
  place_dc_image(device, rendition, point, image);
}

void draw_shared_image(HT_Renderer_Data* device, const HT_Rendition* rendition, const int32_t corner_a[2],
                       const int32_t corner_b[2], HT_Shared_Image* image) {
  HPGL2_Driver& d = device_of(device);
  if (!image || !rendition) return;
  const int32_t kind = image->alternate ? d.image_kind_alt : d.image_kind;
  if (kind == 0) return;
  d.choose_raster_mode(kind, *image);
  if (image->alternate) d.raster_late_palette = false;
  if (rendition->contour_set) {
    d.raster_step = 1.0;
    d.raster_scaling = d.raster_late_palette = d.raster_rgb_rows = false;
  }
  const int S = d.color_system();
  const int D = image->data_kind;
  const bool two_colour_transparent = image->color_count == 2 && image->transparent;
  if (S == HT_Color_Bitonal || D == 0 || ((D == 1 || D == 2) && two_colour_transparent))
    stream_image_direct(device, rendition, corner_a, corner_b, image);
  else if (S == HT_Color_Direct && d.raster_mode == 3)
    stream_image_rgb(device, rendition, corner_a, corner_b, image);
  else
    stream_image_palette(device, rendition, corner_a, corner_b, image);
}

void stream_image_direct(HT_Renderer_Data* device, const HT_Rendition* rendition, const int32_t corner_a[2],
                         const int32_t corner_b[2], HT_Shared_Image* image) {
  HPGL2_Driver& d = device_of(device);
  Stream s(d, *rendition, *image);
  if (!s.start(corner_a, corner_b)) return;
  const int D = image->data_kind;
  const bool contour_one_bit = s.contour && D == 0 && !image->transparent;

  HT_RGB_Triple colours[4];
  HT_Palette palette;
  if (D != 0 || contour_one_bit) {
    const bool two = D == 1 && image->color_count == 2;
    const int32_t x[3] = {two ? image->background[0] : 0, two ? image->background[1] : 0,
                          two ? image->background[2] : 0};
    set_triple(colours[0], 255, 241, 250);
    set_triple(colours[1], 255, 255, 255);
    set_triple(colours[2], x[0], x[1], x[2]);
    set_triple(colours[3], x[0], x[1], x[2]);
    palette.entry_helper(0)->set_color(rgb(255, 255, 255));
    palette.entry_helper(1)->set_color(rgb(255, 255, 254));
    palette.entry_helper(2)->set_color(rgb(x[0], x[1], x[2]));
    palette.entry_helper(3)->set_color(rgb(x[0], x[1], x[2]));
  }
  d.fill_image_band_request(*image, &rendition->color, static_cast<int32_t>(s.w), static_cast<int32_t>(s.h),
                            colours, &palette, *rendition, &s.request, &s.rows, &s.row_bytes,
                            &s.contour_points);
  grey_for_print(d, palette, 2);
  if (s.transparent) keep_white_for_see_through(palette);
  s.open(contour_one_bit ? 1 : d.raster_mode, &palette);
  d.alloc_raster_rows(static_cast<int32_t>(s.w));
  const bool bitonal_rows = D == 0 && !contour_one_bit;
  auto send = [&](const uint8_t* row, int32_t stride) {
    if (!row) return false;
    if (bitonal_rows)
      d.send_bitonal_row(row, stride);
    else
      d.send_index8_row(row, stride);
    return true;
  };
  if (!s.bands(
          s.one_bit_band_height(), [](int64_t) {}, [] {}, send))
    return;
  s.finish();
}

void stream_image_palette(HT_Renderer_Data* device, const HT_Rendition* rendition, const int32_t corner_a[2],
                          const int32_t corner_b[2], HT_Shared_Image* image) {
  HPGL2_Driver& d = device_of(device);
  Stream s(d, *rendition, *image);
  if (!s.start(corner_a, corner_b)) return;
  HT_RGB_Triple colours[256];
  HT_Palette palette;
  const bool late = d.raster_late_palette;
  const bool rgb_rows = d.raster_rgb_rows;
  const int32_t mode = rgb_rows ? 8 : d.raster_mode;
  auto open_block = [&] { s.open(mode, &palette); };
  if (!late) {
    if (image->transparent)
      set_triple(colours[0], 255, 241, 250);
    else
      set_triple(colours[0], 255, 255, 255);
    copy_image_palette(d, palette);
    // The host matches the image's colours against the palette's colours, also on monochrome
    // output: against greys a colour would find the grey nearest its mean rather than the grey
    // it prints as.
    for (int i = 1; i < 256; ++i) {
      const HT_Palette_Entry* e = palette.entry(i);
      int r = 0, g = 0, b = 0;
      if (e->use_count != 0) r = e->color.r, g = e->color.g, b = e->color.b;
      set_triple(colours[i], r, g, b);
    }
  }
  d.fill_image_band_request(*image, &rendition->color, static_cast<int32_t>(s.w), static_cast<int32_t>(s.h),
                            colours, &palette, *rendition, &s.request, &s.rows, &s.row_bytes,
                            &s.contour_points);
  // The host matches colours against the palette as it is; what the printer gets may differ.
  // RGB rows built from the palette go through the colour objects as rows; only a palette the
  // printer reads is converted here.
  if (!late) {
    if (!rgb_rows) grey_for_print(d, palette, 1);
    if (s.transparent) keep_white_for_see_through(palette);
    open_block();
  }
  const int64_t row_size = ((s.w & ~int64_t{3}) + 4) * (rgb_rows ? 3 : 1);
  d.alloc_raster_rows(saturate(row_size));

  auto before_fetch = [&](int64_t number) {
    if (late) s.request.late_palette = number == 1 ? 1 : 0;
  };
  auto first_band = [&] {
    if (!late) return;
    for (int i = 1; i < 256; ++i)
      palette.entry_helper(i)->set_color(rgb(colours[i].r, colours[i].g, colours[i].b));
    if (!rgb_rows) grey_for_print(d, palette, 1);
    if (image->transparent)
      palette.entry_helper(0)->set_color(rgb(255, 255, 255));
    else
      palette.entry_helper(0)->set_color(rgb(colours[0].r, colours[0].g, colours[0].b));
    if (s.transparent) keep_white_for_see_through(palette);
    open_block();
  };
  auto send = [&](const uint8_t* row, int32_t stride) {
    if (!row) return false;
    if (!rgb_rows) {
      d.send_index8_row(row, stride);
      return true;
    }
    if (!d.work_row) return true;
    const int32_t n = std::clamp(stride, 0, d.raster_row_bytes / 3);
    uint8_t* out = d.work_row;
    for (int32_t i = 0; i < n; ++i, out += 3) {
      const HT_Palette_Entry* e = palette.entry(row[i]);
      if (e->use_count != 0)
        out[0] = e->color.r, out[1] = e->color.g, out[2] = e->color.b;
      else
        out[0] = out[1] = out[2] = 0;
    }
    d.send_rgb24_row(d.work_row, n * 3);
    return true;
  };
  if (!s.bands(s.one_bit_band_height(), before_fetch, first_band, send)) return;
  s.finish();
}

void stream_image_rgb(HT_Renderer_Data* device, const HT_Rendition* rendition, const int32_t corner_a[2],
                      const int32_t corner_b[2], HT_Shared_Image* image) {
  HPGL2_Driver& d = device_of(device);
  Stream s(d, *rendition, *image);
  if (!s.start(corner_a, corner_b)) return;
  const int64_t budget = image->transparent && !s.contour ? 512000 : 5120000;
  HT_Palette empty;
  s.open(d.raster_mode, &empty);
  d.fill_image_band_request(*image, &rendition->color, static_cast<int32_t>(s.w), static_cast<int32_t>(s.h),
                            nullptr, &empty, *rendition, &s.request, &s.rows, &s.row_bytes,
                            &s.contour_points);
  if (s.transparent) s.request.step = 1.0;
  s.full_rows = s.transparent;
  d.alloc_raster_rows(saturate(((s.w & ~int64_t{3}) + 4) * 3));

  const double step = d.raster_step >= 1.0 ? d.raster_step : 1.0;
  const int64_t bits =
      static_cast<int64_t>((32.0 * static_cast<double>(s.w) + step - 1) / step + 31) & ~int64_t{31};
  const int64_t row_bytes = bits / 8;
  const int64_t H = row_bytes > 0 ? budget / row_bytes : budget;
  // Bands of whole rows are sampled across as well: every step-th pixel, sw of them.
  const int64_t pixel_step = s.full_rows ? std::max<int64_t>(1, static_cast<int64_t>(d.raster_step)) : 1;
  const int64_t sent_pixels = pixel_step > 1 ? s.sw : s.w;
  const int32_t send_bytes = static_cast<int32_t>(std::min<int64_t>(sent_pixels * 3, d.raster_row_bytes));
  const bool transparent = s.transparent;

  auto send = [&](const uint8_t* row, int32_t stride) {
    if (!d.work_row) return true;
    uint8_t* out = d.work_row;
    if (!row) {
      std::memset(out, 255, static_cast<std::size_t>(send_bytes));
    } else {
      const int64_t available = std::max(stride / 4, 0);
      const int32_t n =
          static_cast<int32_t>(std::min<int64_t>((available + pixel_step - 1) / pixel_step, send_bytes / 3));
      if (!transparent) {
        pack_rgb_pixels(row, out, n);
      } else {
        for (int32_t i = 0; i < n; ++i, out += 3) {
          const uint8_t* p = row + 4 * pixel_step * i;
          if (p[3] == 0) {
            out[0] = out[1] = out[2] = 255;
          } else if (p[0] == 255 && p[1] == 255 && p[2] == 255) {
            out[0] = out[1] = 255, out[2] = 254;
          } else {
            out[0] = p[0], out[1] = p[1], out[2] = p[2];
          }
        }
      }
      // A band row narrower than the sent row leaves no stale or unset bytes behind it.
      if (3 * n < send_bytes)
        std::memset(d.work_row + 3 * n, 255, static_cast<std::size_t>(send_bytes - 3 * n));
    }
    d.send_rgb24_row(d.work_row, send_bytes);
    return true;
  };
  if (!s.bands(
          H, [](int64_t) {}, [] {}, send))
    return;
  s.finish();
}

void fix_band_transform(HT_Image_Band_Request* request) {
  if (!request) return;
  double(&m)[3][3] = request->transform;
  const double s = request->step;
  constexpr double e = 0.00001;
  const bool axis = std::fabs(m[0][1]) < e && std::fabs(m[1][0]) < e;
  const bool quarter = std::fabs(m[0][0]) < e && std::fabs(m[1][1]) < e;
  if (!axis && !quarter) return;
  auto fix = [&](double& scale, double extent) {
    const double a = std::fabs(scale);
    if (a == 0 || !(a < s)) return;
    if (extent == std::floor(extent / a * s + 0.5)) scale = std::copysign(s + 0.000000000001, scale);
  };
  const double bx = static_cast<double>(request->area[2]) - request->area[0];
  const double by = static_cast<double>(request->area[3]) - request->area[1];
  fix(axis ? m[0][0] : m[0][1], bx);
  fix(axis ? m[1][1] : m[1][0], by);
}
