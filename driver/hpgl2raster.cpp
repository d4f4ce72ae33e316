// HP RTL raster: opening and closing a raster block inside the HP-GL/2 job, the raster mode of
// shared images, the band request, and the rows themselves with their compression. Everything
// here is written whatever Emulation says.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "hpgl2.h"
#include "ht_image.h"

namespace {

constexpr uint64_t kOnes = 0x0101010101010101ull;

uint64_t load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// First index from `j` on where a and b differ, or n; eight bytes at a time.
int32_t skip_equal(const uint8_t* a, const uint8_t* b, int32_t j, int32_t n) {
  while (j + 8 <= n && load64(a + j) == load64(b + j)) j += 8;
  while (j < n && a[j] == b[j]) ++j;
  return j;
}

// First index from `j` on whose byte is not v, or n.
int32_t skip_value(const uint8_t* a, uint8_t v, int32_t j, int32_t n) {
  const uint64_t word = kOnes * v;
  while (j + 8 <= n && load64(a + j) == word) j += 8;
  while (j < n && a[j] == v) ++j;
  return j;
}

uint8_t gray_of(int r, int g, int b) {
  int v = (30 * r + 59 * g + 11 * b) / 100;
  return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

// Pixels of three bytes that are not grey become their grey. A blank row (one byte value
// throughout) is grey already.
void gray_pixels(uint8_t* p, int32_t pixels) {
  if (pixels <= 0 || skip_value(p, p[0], 1, 3 * pixels) == 3 * pixels) return;
  for (int32_t i = 0; i < pixels; ++i, p += 3)
    if (p[0] != p[1] || p[1] != p[2]) p[0] = p[1] = p[2] = gray_of(p[0], p[1], p[2]);
}

// The configured dithering, found as the colour mode finds it; null when there is none.
HT_Dithering* configured_dithering(HT_Plotter_Definition* d) {
  HT_Plotter_Capabilities* caps = d ? d->get_plotter_capabilities() : nullptr;
  HT_Plotter_Configuration* config = d ? d->get_plotter_configuration() : nullptr;
  HT_Res_Color_Mem_Configuration* rcm = config ? config->get_res_color_mem_configuration() : nullptr;
  HT_Res_Color_Mem_Capabilities* rcm_caps = caps ? caps->get_res_color_mem_capabilities() : nullptr;
  HT_Res_Color_Mem_Cap_Entry* entry = rcm_caps && rcm ? rcm_caps->find_entry(rcm->name()) : nullptr;
  const HT_String* name = entry ? entry->element_dithering(rcm->value()) : nullptr;
  return name ? rcm_caps->find_dithering(*name) : nullptr;
}

// The 8 x 8 core of the ordered-dither matrix, scaled to 0..31 per cell pair.
constexpr int kDitherCore[8] = {0, 26, 4, 30, 9, 19, 13, 23};
constexpr int kRowShift[4] = {0, 2, 1, 3};

// 16 x 16 ordered dither holding each of 1..256 once.
int dither_cell(int j, int k) {
  const int core = kDitherCore[k & 7];
  const int level = ((core / 8 + kRowShift[j & 3]) & 3) * 8 + core % 8;  // 0..31
  const int offset = (k >> 3) + 2 * kRowShift[(j >> 2) & 3];             // 0..7
  return 1 + 8 * level + offset;
}

uint8_t tone_of(int v) {
  static const uint8_t low[4] = {0, 3, 6, 12};
  if (v < 4) return low[v];
  return static_cast<uint8_t>(12 + (v - 3) * 243 / 252);
}

int32_t saturate(int64_t v) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

int32_t round_to_int(float v) {
  double r = std::floor(static_cast<double>(v) + 0.5);
  if (!(r == r)) return 0;
  return saturate(static_cast<int64_t>(std::clamp(r, -2147483648.0, 2147483647.0)));
}

}  // namespace

// ---- entering and leaving a raster block ----

void HPGL2_Driver::position_image(int32_t x, int32_t y, bool transparent) {
  move_to(x, y, true);
  close_polyline_encoded();
  write_command("%s%s", "MC", "0");
  pen_cache.merge_on = false;
  if (!(optional_hpgl2_cmds & 0x80)) return;
  if (transparent && !pen_cache.transparency_on) {
    write_command("%s%s", "TR", "1");
    pen_cache.transparency_on = true;
  } else if (!transparent && pen_cache.transparency_on) {
    write_command("%s%s", "TR", "0");
    pen_cache.transparency_on = false;
  }
}

void HPGL2_Driver::begin_raster_graphics(int32_t source_width, int32_t source_height, int32_t dest_width_dp,
                                         int32_t dest_height_dp, int32_t mode, const int32_t colour[3],
                                         bool transparent, bool negative_motion_allowed,
                                         const HT_Palette* palette, bool scaling) {
  // begin_picture builds the table only for a device without physical pens; the raster uses
  // one built by the same rule on every device.
  build_gamma_table();
  write_command("\x1b%s", optional_rtl_cmds & 0x04 ? "%3A" : "%1A");
  if (optional_rtl_cmds & 0x01) write_command("\x1b%s", "*p0P");
  if (optional_rtl_cmds & 0x08) write_command("\x1b%s%s", "*v", transparent ? "0N" : "1N");
  if (!old_hpgl2_printer) write_command("\x1b%s", negative_motion_allowed ? "&a0N" : "&a1N");
  write_command("\x1b%s%d%s", "*t", resolution_x, "R");
  write_command("\x1b%s%d%s%d%s", "*r", source_width, "s", source_height, "T");
  if (optional_rtl_cmds & 0x40)
    write_command("\x1b%s%d%s%d%s", "*t", dest_width_dp, "h", dest_height_dp, "V");

  if (!old_hpgl2_printer && (optional_rtl_cmds & 0x10)) {
    static const uint8_t kOneBit[6] = {0, 0, 1, 8, 8, 8};
    static const uint8_t kIndexed[6] = {0, 1, 8, 8, 8, 8};
    static const uint8_t kDirect[6] = {0, 3, 3, 8, 8, 8};
    auto configure = [&](const uint8_t* form) {
      write_command("\x1b%s", "*v6W");
      write_job_bytes(form, 6);
    };
    const int system = color_system();
    const int c[3] = {colour ? std::clamp(colour[0], 0, 255) : 0, colour ? std::clamp(colour[1], 0, 255) : 0,
                      colour ? std::clamp(colour[2], 0, 255) : 0};
    if (system == HT_Color_Bitonal) {
      configure(kOneBit);
    } else if (system == HT_Color_Direct) {
      if (mode == 0) {
        configure(kOneBit);
        write_command("\x1b%s%d%s%d%s%d%s%s%s", "*v", gamma_table[c[0]], "a", gamma_table[c[1]], "b",
                      gamma_table[c[2]], "c", "1", "I");
      } else if (mode == 1 || mode == 2) {
        configure(kIndexed);
        emit_raster_palette(palette);
      } else {
        configure(kDirect);
      }
    } else if (mode == 0) {
      configure(kOneBit);
      const HT_Palette* mapped = renderer_options().palette();
      HT_RGB32 want{static_cast<uint8_t>(c[2]), static_cast<uint8_t>(c[1]), static_cast<uint8_t>(c[0]), 255};
      const int match = mapped ? mapped->closest_match(want, false) : -1;
      if (match >= 0) {
        const HT_RGB32 e = mapped->entry(match)->color;
        write_command("\x1b%s%d%s%d%s%d%s%s%s", "*v", e.r, "a", e.g, "b", e.b, "c", "1", "I");
      }
    } else {
      configure(kIndexed);
      emit_raster_palette(palette);
    }
  }
  emit_render_algorithm();
  write_command("\x1b%s%s", "*r", (optional_rtl_cmds & 0x40) || scaling ? "3A" : "1A");
}

void HPGL2_Driver::emit_raster_palette(const HT_Palette* palette) {
  if (!palette) return;
  for (int i = 0; i < HT_Palette::kEntries; ++i) {
    const HT_Palette_Entry* e = palette->entry(i);
    if (!e || e->use_count == 0) continue;
    write_command("\x1b%s%d%s%d%s%d%s%d%s", "*v", e->color.r, "a", e->color.g, "b", e->color.b, "c", i, "I");
  }
}

void HPGL2_Driver::set_raster_palette_entry(int32_t r, int32_t g, int32_t b, int32_t index) {
  if (index < 0 || index > 255) return;
  raster_palette[index][0] = r;
  raster_palette[index][1] = g;
  raster_palette[index][2] = b;
}

int32_t HPGL2_Driver::count_used_palette_entries(const HT_Palette* palette) {
  if (!palette) return 0;
  int32_t n = 0;
  for (int i = 0; i < HT_Palette::kEntries; ++i)
    if (palette->entry(i)->use_count != 0) ++n;
  return n;
}

void HPGL2_Driver::emit_render_algorithm() {
  if (render_algorithm_sent) return;
  if (optional_rtl_cmds & 0x20) {
    if (HT_Dithering* dithering = configured_dithering(m_plotter_def)) {
      if (dithering->flag() == 0) {
        int number = 0;
        switch (dithering->code()) {
          case 2:
            number = 11;
            break;
          case 3:
            number = 7;
            break;
          case 8:
            number = 13;
            break;
          default:
            break;
        }
        if (number) write_command("\x1b%s%d%s", "*t", number, "J");
      }
    } else if (!color_output) {
      write_command("\x1b%s%d%s", "*t", 13, "J");
    }
  }
  render_algorithm_sent = true;
}

void HPGL2_Driver::end_raster_graphics() {
  write_command("\x1b%s", "*rC");
  leave_raster_mode();
  restore_vector_state();
  current_x = current_y = 0;
}

void HPGL2_Driver::leave_raster_mode() {
  if (optional_rtl_cmds & 0x01) write_command("\x1b%s", "*p1P");
  write_command("\x1b%s", "%0B");
}

void HPGL2_Driver::restore_vector_state() {
  if (!(optional_rtl_cmds & 0x01) && !virtual_pens) download_pen_palette();
#if ZTX_DEVICE_HAS_MERGE_TRANSPARENCY
  write_merge_transparency();
#else
  // Only with merge and transparency announced can the image placement have turned
  // transparency on: back to the state the page set-up gave.
  if (optional_hpgl2_cmds & 0x80) {
    write_command("%s", kMergeTransparencyOff);
    pen_cache.merge_on = false;
    pen_cache.transparency_on = false;
  }
#endif
}

void HPGL2_Driver::build_gamma_table() {
  for (int i = 0; i < 256; ++i) {
    if (gamma > 1.0f) {
      double v = std::pow(i / 255.0, 1.0 / static_cast<double>(gamma)) * 255.0 + 0.5;
      gamma_table[i] = static_cast<uint8_t>(std::clamp(static_cast<int>(v), 0, 255));
    } else {
      gamma_table[i] = static_cast<uint8_t>(i);
    }
  }
}

// ---- raster mode and band request of shared images ----

void HPGL2_Driver::choose_raster_mode(int32_t kind, const HT_Shared_Image& image) {
  raster_rgb_rows = false;
  if (kind < 1 || kind > 6) return;
  const int L = raster_level;
  const int column = L <= 32 ? 0 : L <= 65 ? 1 : 2;

  static const int kSteps[6][3] = {{11, 10, 9}, {9, 8, 7}, {7, 6, 5}, {5, 4, 3}, {3, 2, 1}, {1, 1, 1}};
  const int step = kSteps[kind - 1][column];
  if ((optional_rtl_cmds & 0x40) && step != 1) {
    raster_step = step;
    raster_scaling = true;
  } else {
    raster_step = 1.0;
    raster_scaling = false;
  }

  const int D = image.data_kind;
  const int S = color_system();
  const bool two_colour_transparent = image.color_count == 2 && image.transparent;
  int mode;
  if (D == 0 || S == HT_Color_Bitonal) {
    mode = 0;
  } else if (S == HT_Color_Mapped) {
    mode = 1;
  } else if (kind <= 3) {
    mode = 1;
  } else if (kind <= 5) {
    mode = L <= 32 ? (two_colour_transparent ? 1 : 3) : 1;
  } else {
    mode = (D == 1 || D == 2) && two_colour_transparent ? 1 : 3;
  }
  raster_mode = mode;

  // {RGB rows, late palette} by kind, level column and case: 0 false, 1 true, 2 keep.
  // Cases: D = 0 or bitonal; mapped; direct.
  static const uint8_t kFlags[6][3][3][2] = {
      {{{0, 2}, {0, 0}, {0, 0}}, {{0, 2}, {0, 0}, {0, 0}}, {{0, 2}, {0, 0}, {0, 0}}},
      {{{0, 2}, {0, 0}, {0, 1}}, {{0, 2}, {0, 0}, {0, 0}}, {{0, 2}, {0, 0}, {0, 0}}},
      {{{0, 2}, {0, 0}, {1, 1}}, {{0, 2}, {0, 0}, {0, 1}}, {{0, 2}, {0, 0}, {0, 0}}},
      {{{0, 2}, {0, 1}, {0, 0}}, {{0, 2}, {0, 1}, {1, 1}}, {{0, 2}, {0, 0}, {0, 1}}},
      {{{0, 2}, {0, 1}, {0, 0}}, {{0, 2}, {0, 1}, {1, 1}}, {{1, 2}, {1, 0}, {1, 1}}},
      {{{0, 1}, {0, 1}, {0, 1}}, {{0, 1}, {0, 1}, {0, 1}}, {{0, 1}, {0, 1}, {0, 1}}},
  };
  const int which = (D == 0 || S == HT_Color_Bitonal) ? 0 : S == HT_Color_Mapped ? 1 : 2;
  const uint8_t* f = kFlags[kind - 1][column][which];
  raster_rgb_rows = f[0] != 0;
  if (f[1] != 2) raster_late_palette = f[1] != 0;
}

void HPGL2_Driver::fill_image_band_request(const HT_Shared_Image& image, const HT_RGB32* colour, int32_t,
                                           int32_t, HT_RGB_Triple* colour_list, const HT_Palette* palette,
                                           const HT_Rendition& rendition, HT_Image_Band_Request* request,
                                           int32_t* rows, int32_t* row_bytes, int32_t** contour_points) {
  HT_Image_Band_Request& q = *request;
  for (int i = 0; i < 4; ++i) q.area[i] = q.area2[i] = image.area[i];
  q.image_value_a = image.value_a;
  q.format = 3;
  q.image_value_b = image.value_b;
  q.reserved_a = 0;
  q.step = raster_step;
  std::memcpy(q.transform, image.transform, sizeof q.transform);
  q.late_palette = 0;
  q.reserved_b[0] = q.reserved_b[1] = q.reserved_b[2] = 0;
  q.band_values[0] = q.band_values[1] = q.band_values[2] = 0.0f;
  q.color_list = nullptr;

  const bool contour = rendition.contour_set != nullptr;
  const bool two_colour_transparent = image.color_count == 2 && image.transparent;
  auto index_of = [&](int32_t r, int32_t g, int32_t b, int fallback) -> uint16_t {
    HT_RGB32 c{static_cast<uint8_t>(b), static_cast<uint8_t>(g), static_cast<uint8_t>(r), 255};
    const int match = palette ? palette->closest_match(c, false) : -1;
    return static_cast<uint16_t>(match >= 0 ? match : fallback);
  };

  if (raster_mode == 0) {
    if (!image.transparent && contour) {
      q.layout = 1, q.bits_per_pixel = 2;
      q.reserved_index = reserved_index();
      q.color_list = colour_list;
      q.foreground.index = 1, q.second.index = 0, q.background.index = 2;
    } else {
      q.layout = 0, q.bits_per_pixel = 1;
      q.foreground.index = 0, q.second.index = 0;
    }
  } else if (raster_mode == 1 || raster_mode == 2) {
    q.layout = 1;
    q.reserved_index = reserved_index();
    q.color_list = colour_list;
    q.second.index = 0;
    if (two_colour_transparent) {
      q.bits_per_pixel = 2, q.foreground.index = 1, q.background.index = 2;
    } else if (raster_late_palette) {
      q.bits_per_pixel = 8, q.foreground.index = 1, q.background.index = 2;
      q.late_palette = 1;
    } else {
      q.bits_per_pixel = 8;
      q.foreground.index = colour ? index_of(colour->r, colour->g, colour->b, 0) : 0;
      q.background.index = index_of(image.background[0], image.background[1], image.background[2], 1);
    }
  } else {
    q.layout = 3, q.bits_per_pixel = 32;
    q.foreground.rgb[0] = 0xFF, q.foreground.rgb[1] = 0xFF, q.foreground.rgb[2] = 0xFF;
    q.second.rgb[0] = 0xFF, q.second.rgb[1] = 0xF1, q.second.rgb[2] = 0xFA;
    for (int i = 0; i < 3; ++i) q.background.rgb[i] = static_cast<uint8_t>(image.background[i]);
    q.reserved_index = 0;
  }

  *rows = saturate(static_cast<int64_t>(image.area[3]) - image.area[1] + 1);
  *row_bytes = saturate((static_cast<int64_t>(image.area[2]) - image.area[0]) * 4);

  *contour_points = nullptr;
  q.contour_points = nullptr;
  q.contour_count = q.contour_point_count = 0;
  if (contour) {
    const std::size_t n = rendition.contour_set->point_count();
    auto* points = n ? static_cast<int32_t*>(std::malloc(2 * n * sizeof(int32_t))) : nullptr;
    if (points) {
      std::size_t k = 0;
      for (const auto& c : rendition.contour_set->contours())
        for (const HT_Point& p : c) points[k++] = round_to_int(p.x), points[k++] = round_to_int(p.y);
    }
    *contour_points = points;
    q.contour_points = points;
    q.contour_count = static_cast<uint32_t>(rendition.contour_set->contours().size());
    q.contour_point_count = points ? static_cast<uint32_t>(n) : 0;
  }
}

// ---- rows ----

void HPGL2_Driver::alloc_raster_rows(int32_t n) {
  free_raster_rows();
  if (n < 0) n = 0;
  const std::size_t size = static_cast<std::size_t>(n);
  work_row = static_cast<uint8_t*>(std::malloc(size ? size : 1));
  compressed_row = static_cast<uint8_t*>(std::malloc(size + 6));
  seed_row = static_cast<uint8_t*>(std::malloc(size + 6));
  if (!work_row || !compressed_row || !seed_row) {
    free_raster_rows();
    return;
  }
  std::memset(seed_row, 0, size + 1);
  raster_row_bytes = n;
}

void HPGL2_Driver::free_raster_rows() {
  std::free(work_row);
  std::free(compressed_row);
  std::free(seed_row);
  work_row = compressed_row = seed_row = nullptr;
  raster_row_bytes = 0;
}

void HPGL2_Driver::send_raster_row(const uint8_t* data, int32_t length, int32_t method) {
  const char* piece;
  switch (method) {
    case 2:
      piece = "1M";
      break;
    case 3:
      piece = "2M";
      break;
    case 4:
      piece = "3M";
      break;
    case 6:
      piece = "6M";
      break;
    case 7:
      piece = "7M";
      break;
    case 8:
      piece = "8M";
      break;
    default:
      piece = "0M";
      break;
  }
  write_command("\x1b%s%s", "*b", piece);
  write_command("\x1b%s%d%s", "*b", length > 0 ? length : 0, "W");
  if (length > 0 && data) write_job_bytes(data, length);
}

int32_t HPGL2_Driver::encode_delta_row(const uint8_t* row, int32_t n) {
  uint8_t* out = compressed_row;
  const uint8_t* seed = seed_row;
  int32_t o = 0;
  int32_t last = 0;     // the byte after the previous replacement
  int32_t run = 0;      // bytes of the current command, 0 when none is open
  int32_t command = 0;  // where the open command's byte is
  int32_t j = 0;
  while (j < n) {
    if (o >= n) return o;
    if (row[j] == seed[j]) {
      run = 0;
      j = skip_equal(row, seed, j + 1, n);
      continue;
    }
    if (run == 0 || run == 8) {
      const int32_t offset = j - last;
      command = o;
      if (offset < 31) {
        out[o++] = static_cast<uint8_t>(offset);
      } else {
        out[o++] = 31;
        int32_t rest = offset - 31;
        while (rest >= 255) {
          out[o++] = 255;
          rest -= 255;
          if (o >= n) return o;
        }
        out[o++] = static_cast<uint8_t>(rest);
      }
      run = 1;
    } else {
      out[command] = static_cast<uint8_t>(out[command] + 0x20);
      ++run;
    }
    out[o++] = row[j];
    last = ++j;
  }
  return o;
}

int32_t HPGL2_Driver::encode_rle_row(const uint8_t* row, int32_t n) {
  if (n <= 0) return 0;
  uint8_t* out = compressed_row;
  int32_t o = 0;
  uint8_t v = row[0];
  int32_t count = 1;
  int32_t j = 1;
  while (j < n) {
    if (o >= n) return o;
    if (row[j] != v) {
      out[o++] = static_cast<uint8_t>(count - 1);
      out[o++] = v;
      v = row[j++];
      count = 1;
      continue;
    }
    const int32_t end = skip_value(row, v, j + 1, n);
    int32_t len = end - j;
    while (count + len >= 257) {
      // The byte that would make the run 257 long starts the next run.
      const int32_t taken = 257 - count;
      out[o++] = 255;
      out[o++] = v;
      count = 1;
      len -= taken;
      j += taken;
      if (j < n && o >= n) return o;
    }
    count += len;
    j = end;
  }
  out[o++] = static_cast<uint8_t>(count - 1);
  out[o++] = v;
  return o;
}

void HPGL2_Driver::compress_and_send_row(const uint8_t* row, int32_t n) {
  if (!row || n <= 0 || !seed_row) return;
  if (n > raster_row_bytes) n = raster_row_bytes;
  if (n <= 0) return;
  // An unchanged row repeats the seed: no encoding work at all.
  if (std::memcmp(row, seed_row, static_cast<std::size_t>(n)) == 0) {
    send_raster_row(compressed_row, 0, 4);
    return;
  }
  const int32_t d = encode_delta_row(row, n);
  if (d < n) {
    send_raster_row(compressed_row, d, 4);
  } else {
    const int32_t r = encode_rle_row(row, n);
    if (r < n)
      send_raster_row(compressed_row, r, 2);
    else
      send_raster_row(row, n, 0);
  }
  if (row != seed_row) std::memmove(seed_row, row, static_cast<std::size_t>(n));
}

void HPGL2_Driver::send_index8_row(const uint8_t* row, int32_t length) { compress_and_send_row(row, length); }

void HPGL2_Driver::send_bitonal_row(const uint8_t* row, int32_t length) {
  compress_and_send_row(row, length);
}

void HPGL2_Driver::send_rgb24_row(uint8_t* row, int32_t length) {
  if (!work_row || !row) return;
  length = std::min(length, raster_row_bytes);
  if (length <= 0) return;
  const int32_t pixels = length / 3;
  const bool convert = !aborted && !output_suppressed;
  if (gamma > 1.0f) {
    for (int32_t i = 0; i < length; ++i) row[i] = gamma_table[row[i]];
    if (!color_output) gray_pixels(row, pixels);
  } else if (color_output) {
    if (convert) convert_raster_row(row, pixels);
  } else {
    gray_pixels(row, pixels);
    if (convert) convert_raster_row(row, pixels);
  }
  compress_and_send_row(row, length);
}

void HPGL2_Driver::send_rgb32_row(const uint32_t* pixels, int32_t count) {
  if (!work_row || !pixels || count <= 0) return;
  count = std::min(count, raster_row_bytes / 3);
  const uint8_t* in = reinterpret_cast<const uint8_t*>(pixels);
  uint8_t* out = work_row;
  const bool mapped = gamma > 1.0f;
  for (int32_t i = 0; i < count; ++i, in += 4, out += 3) {
    uint8_t r = in[2], g = in[1], b = in[0];
    if (mapped) r = gamma_table[r], g = gamma_table[g], b = gamma_table[b];
    if (!color_output && (r != g || g != b)) r = g = b = gray_of(r, g, b);
    out[0] = r, out[1] = g, out[2] = b;
  }
  if (!aborted && !output_suppressed) convert_raster_row(work_row, count);
  compress_and_send_row(work_row, 3 * count);
}

// ---- halftoning helpers ----

void HPGL2_Driver::build_threshold_table(uint16_t table[16][256]) {
  for (int j = 0; j < 16; ++j)
    for (int i = 0; i < 256; ++i) {
      uint16_t mask = 0;
      for (int k = 0; k < 16; ++k)
        if (i >= dither_cell(j, k)) mask = static_cast<uint16_t>(mask | (1u << (15 - k)));
      table[j][i] = mask;
    }
  for (int j = 0; j < 16; ++j) table[j][0] = 0, table[j][255] = 0xFFFF;
}

void HPGL2_Driver::rgb_row_to_gray(uint8_t* r, uint8_t* g, uint8_t* b, int32_t n) {
  for (int32_t i = 0; i < n; ++i) r[i] = g[i] = b[i] = gray_of(r[i], g[i], b[i]);
}

int32_t HPGL2_Driver::find_run(const uint8_t* data, int32_t n, int32_t start, int32_t limit) {
  if (!data || start < 0 || start >= n) return 0;
  const int32_t end = skip_value(data, data[start], start + 1, std::min<int64_t>(n, int64_t{start} + limit));
  return end - start;
}

void HPGL2_Driver::halftone_row(const uint16_t table[16][256], uint8_t* planes[3], uint16_t* bits[3],
                                int32_t row, int32_t n, bool already_gray) {
  if (n <= 0) return;
  if (!already_gray) rgb_row_to_gray(planes[0], planes[1], planes[2], n);
  const uint16_t* masks = table[row & 15];
  for (int p = 0; p < 3; ++p) {
    std::memset(bits[p], 0, static_cast<std::size_t>((n + 15) / 16) * sizeof(uint16_t));
    for (int32_t x = 0; x < n; ++x) {
      const uint16_t mask = masks[255 - tone_of(planes[p][x])];
      if (mask & (1u << (15 - (x & 15))))
        bits[p][x >> 4] = static_cast<uint16_t>(bits[p][x >> 4] | (1u << (15 - (x & 15))));
    }
  }
}

int32_t HPGL2_Driver::pack_row_runs(const uint8_t* row, int32_t n, uint8_t* out) {
  constexpr int32_t kGroup = 124;
  int32_t o = 0, j = 0;
  while (j < n) {
    const int32_t run = find_run(row, n, j, kGroup);
    if (run >= 2) {
      out[o++] = static_cast<uint8_t>(static_cast<int8_t>(1 - run));
      out[o++] = row[j];
      j += run;
      continue;
    }
    // A literal group runs up to the next repeat of two or more.
    int32_t end = j + 1;
    while (end < n && end - j < kGroup && find_run(row, n, end, 2) < 2) ++end;
    out[o++] = static_cast<uint8_t>(end - j - 1);
    std::memcpy(out + o, row + j, static_cast<std::size_t>(end - j));
    o += end - j;
    j = end;
  }
  return o;
}
