// Colours and pens: the colour system and pen palette chosen when a definition is attached,
// the pen chosen for a rendition (re-colouring pens of the pool on demand in the direct colour
// system), and the line and fill state, each written only when it differs from the pen cache.
#include <cstdint>
#include <new>

#include "hpgl2.h"
#include "hpgl2draw.h"
#include "ht_standard.h"

namespace {

// The record's members start with blue, so the arguments are swapped here: rgb(255, 0, 0) becomes
// {0, 0, 255, 255}.
HT_RGB32 rgb(uint8_t r, uint8_t g, uint8_t b) { return HT_RGB32{b, g, r, 255}; }

// Alpha is left out, so a palette entry counts as an exact match whatever its alpha byte;
// whole_value below does include it.
bool same_rgb(HT_RGB32 a, HT_RGB32 b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

// The whole colour record, alpha byte included, as one value.
uint32_t whole_value(HT_RGB32 c) {
  // Opaque red (255, 0, 0, alpha 255) gives 0xFFFF0000.
  return static_cast<uint32_t>(c.b) | static_cast<uint32_t>(c.g) << 8 | static_cast<uint32_t>(c.r) << 16 |
         static_cast<uint32_t>(c.a) << 24;
}

// The draw functions go into the renderer's action table under one common pointer type. Calling
// through that type is defined only after a cast back to the function's real signature.
template <class F>
HT_Action_Function as_action(F* function) {
  return reinterpret_cast<HT_Action_Function>(function);
}

// Null when the driver has no definition or the definition has no plotter configuration, so
// callers must test the result.
HT_Phys_Pen_Configuration* pen_configuration(const HPGL2_Driver& d) {
  HT_Plotter_Configuration* config =
      d.plotter_definition() ? d.plotter_definition()->get_plotter_configuration() : nullptr;
  return config ? config->get_phys_pen_configuration() : nullptr;
}

HT_Pen_List* configured_pens(const HPGL2_Driver& d) {
  HT_Phys_Pen_Configuration* pens = pen_configuration(d);
  return pens ? pens->pen_list() : nullptr;
}

HT_Palette* pen_palette_of(const HPGL2_Driver& d) { return d.pen_palette ? d.pen_palette->palette : nullptr; }

// Entries 1 to 7 the basic colours, a 6-level colour cube from 8, a 32-step grey ramp from 224.
void fill_fixed_layout(HT_Palette& palette, HT_Color_Cube& cube, HT_Gray_Ramp& ramp) {
  // In palette order: 1 black, 2 red, 3 green, 4 yellow, 5 blue, 6 magenta, 7 cyan.
  static const uint8_t kFixed[7][3] = {{0, 0, 0},   {255, 0, 0},   {0, 255, 0},  {255, 255, 0},
                                       {0, 0, 255}, {255, 0, 255}, {0, 255, 255}};
  for (int i = 0; i < 7; ++i)
    if (HT_Palette_Entry* e = palette.entry_helper(i + 1))
      e->set_color(rgb(kFixed[i][0], kFixed[i][1], kFixed[i][2]));
  // Six levels for each of three components make 216 entries, 8 to 223, and the 32 greys from 224
  // end at 255. Changing one size or start makes the ranges overlap or run past the palette.
  cube.set_levels(6);
  cube.set_first_entry(8);
  cube.validate();
  palette.install(cube);
  ramp.set_steps(32);
  ramp.set_first_entry(224);
  ramp.validate();
  palette.install(ramp);
}

// The printer's pens are lighter for a device without physical pens when a gamma above 1 is
// configured.
HT_RGB32 with_gamma(const HPGL2_Driver& d, HT_RGB32 c) {
  // begin_picture builds the table, and only for a device without physical pens, which is why both
  // conditions are tested before it is read.
  if (d.no_physical_pens && d.gamma > 1.0f) {
    c.r = d.gamma_table[c.r];
    c.g = d.gamma_table[c.g];
    c.b = d.gamma_table[c.b];
  }
  return c;
}

void grey_on_monochrome(const HPGL2_Driver& d, uint8_t& r, uint8_t& g, uint8_t& b) {
  // Colours that are grey already keep their exact value. Otherwise the weights add up to 100, so
  // the result stays within 0 to 255: pure red gives 30 * 255 / 100 = 76.
  if (d.color_output != 0 || (r == g && g == b)) return;
  int v = (30 * r + 59 * g + 11 * b) / 100;
  uint8_t grey = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
  r = g = b = grey;
}

// Pen colours are converted only while the job still produces output.
void convert_if_printing(HPGL2_Driver& d, uint8_t& r, uint8_t& g, uint8_t& b) {
  if (!d.aborted && !d.output_suppressed) d.convert_pen_color(r, g, b);
}

// All three conditions must hold. select_rendition_pen then sends black_pen in place of the chosen
// number but still caches the chosen one.
bool black_pen_rule(const HPGL2_Driver& d) {
  return d.fill_mode == 1 && d.color_output == 0 && d.raster_bit_b == 0;
}

// pen_for_color and pen_for_second_color in one: `second` takes the background colour, pen 2
// and the pen cache's second colour.
int32_t pen_for(HPGL2_Driver& d, const HT_Rendition& rendition, bool second) {
  const HT_RGB32 value = second ? rendition.second_color : rendition.color;
  const int32_t index = second ? rendition.second_color_index : rendition.color_index;
  // The fallback when the palette offers nothing: the foreground still draws with pen 1, the
  // background gets pen 0.
  const int32_t no_match = second ? 0 : 1;
  const int system = d.color_system();

  if (system == HT_Color_Direct) {
    const HT_RGB32 colour = with_gamma(d, value);
    if (HT_Palette* palette = pen_palette_of(d)) {
      if (palette->closest_match(colour, false) == -1) return no_match;
      if (!d.dynamic_pens) return palette->closest_match(colour, false);
      int c = palette->closest_match(colour, true);
      const HT_Palette_Entry* entry = palette->entry(c);
      if (entry && same_rgb(entry->color, colour)) {
        // Only pens 1 to 7 are in the pool; the cube and grey entries from 8 up are never
        // re-coloured. Removing and appending moves the pen to the tail, which marks it as most
        // recently used.
        if (c > 0 && c < 8) {
          d.pen_pool.remove(static_cast<short>(c));
          d.pen_pool.append(static_cast<short>(c));
        }
        return c;
      }
      // No pen has the colour: the least recently used pen of the pool takes it.
      if (!d.pen_pool.head) return no_match;
      // The head is the pen unused for longest. The pool starts as 7, 6, 5, 4, 3, 2, 1, so with no
      // pen used yet, pen 7 is re-coloured first and pen 1 last.
      const short p = d.pen_pool.head->value;
      d.pen_pool.remove(p);
      d.pen_pool.append(p);
      // Release before assign keeps the use count level: an entry used once goes to 0 and back to
      // 1. The release stops at 0, so the entry ends with a count of at least 1 and is not taken
      // for unused.
      palette_release_entry(palette, p);
      palette_assign_entry(palette, p, colour);
      // Only this copy is turned grey and converted for the printer. The palette keeps the
      // requested colour, otherwise the next rendition with the same colour would find no exact
      // match and use up another pen.
      uint8_t r = colour.r, g = colour.g, b = colour.b;
      grey_on_monochrome(d, r, g, b);
      d.close_polyline_encoded();
      convert_if_printing(d, r, g, b);
      d.emit_PC(p, r, g, b);
      return p;
    }
    // Without a pen palette one pen takes every colour, re-coloured when it changes.
    uint32_t& last = second ? d.pen_cache.last_second_color : d.pen_cache.last_color;
    const int32_t pen = second ? 2 : 1;
    // The cached value is the colour after gamma, with its alpha byte, so a change of alpha alone
    // also sends the pen again.
    if (whole_value(colour) != last) {
      d.close_polyline_encoded();
      d.emit_PC(pen, colour.r, colour.g, colour.b);
      last = whole_value(colour);
    }
    return pen;
  }
  if (system == HT_Color_Bitonal) {
    if (second) return 0;
    // Without physical pens, pen 1 draws everything. Otherwise the number comes from the name of
    // the first configured pen: "3" gives pen 3, while a name without a leading number gives 0 and
    // so pen 1.
    if (d.no_physical_pens) return 1;
    HT_Pen_List* pens = configured_pens(d);
    HT_Pen* first = pens ? pens->at(0) : nullptr;
    int32_t n = first ? pen_number_of(first->name()) : 1;
    return n < 1 ? 1 : n;
  }
  // In the remaining colour system the rendition's index is itself the pen number, and nothing is
  // written to the job.
  return index;
}

}  // namespace

// ---- free helpers --------------------------------------------------------------------------

int32_t uniform_line_cap(const HT_Rendition& rendition) {
  // A result of -1 means the two ends differ; apply_line_weight turns that into the same line end
  // as any other value it does not list.
  return rendition.start_cap == rendition.end_cap ? rendition.start_cap : -1;
}

// The colour is overwritten even if the entry is in use, and the count goes up each time. A null
// palette or an index without an entry is ignored.
void palette_assign_entry(HT_Palette* palette, int32_t index, HT_RGB32 color) {
  HT_Palette_Entry* e = palette ? palette->entry_helper(index) : nullptr;
  if (!e) return;
  e->color = color;
  ++e->use_count;
}

// The colour stays in place; only the count drops, and it stops at 0 however often this is called.
void palette_release_entry(HT_Palette* palette, int32_t index) {
  HT_Palette_Entry* e = palette ? palette->entry_helper(index) : nullptr;
  if (e && e->use_count > 0) --e->use_count;
}

// Reads a leading number the way atoi does: white space, an optional sign, then digits up to the
// first other character. "12 Red" gives 12, "-3" gives -3, and "Red" or an empty name gives 0,
// which callers treat as no pen number.
int32_t pen_number_of(const HT_String& name) {
  const std::u16string& t = name.text();
  std::size_t i = 0;
  while (i < t.size() && (t[i] == u' ' || (t[i] >= u'\t' && t[i] <= u'\r'))) ++i;
  bool negative = false;
  if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) negative = t[i++] == u'-';
  int64_t v = 0;
  for (; i < t.size() && t[i] >= u'0' && t[i] <= u'9'; ++i) {
    // Because v is held at 2147483648 at most, the next multiplication by ten stays far inside 64
    // bits, however many digits the name has.
    v = v * 10 + (t[i] - u'0');
    if (v > INT32_MAX) v = int64_t{INT32_MAX} + 1;  // saturated; the sign decides the bound
  }
  // The held value 2147483648 maps to INT32_MIN, which is both the exact negative and the lower
  // bound.
  if (negative) return v > INT32_MAX ? INT32_MIN : static_cast<int32_t>(-v);
  return v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v);
}

// Gives back the reference taken with SPMP.add_ref in setup_color_system, then frees the holder.
// The caller's pointer is left dangling, so it must be cleared or replaced at once.
void release_pen_palette(HPGL2_Pen_Palette_Holder* holder) {
  if (!holder) return;
  if (holder->palette) SPMP.release(holder->palette);
  delete holder;
}

// ---- colour system and pen palette set-up ----------------------------------------------------

void HPGL2_Driver::setup_color_system() {
  HT_Gray_Ramp ramp(2, 1.0, 0);
  HT_Color_Cube cube(2, 1.0, 0);
  HT_Smart_Pointer<HT_Palette> local = new HT_Palette;
  // Only the branch for code 1 turns this on again, so a definition attached later does not
  // inherit re-colouring from the one before.
  dynamic_pens = false;

  HT_Plotter_Configuration* config = m_plotter_def ? m_plotter_def->get_plotter_configuration() : nullptr;
  HT_Res_Color_Mem_Configuration* rcm = config ? config->get_res_color_mem_configuration() : nullptr;
  HT_Res_Color_Mem_Entry* entry = rcm ? rcm->current_entry() : nullptr;
  // A missing definition, configuration or entry gives code 0 and ends in the last branch, which
  // takes its palette from the configured pens or the fixed layout.
  const int code = entry ? entry->color_system_code() : 0;
  HT_Renderer_Options& current = current_renderer_options();

  if (code == 1) {
    current.set_color_system(1);
    set_renderer_action(HT_ACTION_DC_INDEX8_IMAGE, as_action(&HD_Standard_Draw_DC_Index8_Image));
    set_renderer_action(HT_ACTION_DCI_INDEX8_IMAGE, as_action(&HD_Standard_Draw_DCI_Index8_Image));
    set_renderer_action(HT_ACTION_DCI_RGB32_IMAGE, as_action(&draw_dci_rgb32_image));
    // Setup can run again for another definition, so the earlier holder is released before a new
    // one takes its place.
    if (pen_palette) {
      release_pen_palette(pen_palette);
      pen_palette = nullptr;
    }
    // A failed allocation leaves the device without a pen palette; pens then take one colour
    // at a time.
    auto* holder = new (std::nothrow) HPGL2_Pen_Palette_Holder;
    HT_Palette* palette = holder ? new HT_Palette : nullptr;
    if (holder && palette) {
      // This is the holder's own counted reference; release_pen_palette gives it back.
      SPMP.add_ref(palette);
      holder->palette = palette;
      pen_palette = holder;
      fill_fixed_layout(*palette, cube, ramp);
    } else {
      delete holder;
    }
    dynamic_pens = true;
    pen_pool.clear();
    // Appended from 7 down, so pen 1, the black one, is at the tail and is the last to lose its
    // colour.
    for (short pen = 7; pen >= 1; --pen) pen_pool.append(pen);
  } else if (code == 2) {
    current.set_color_system(2);
    set_renderer_action(HT_ACTION_DC_INDEX8_IMAGE, as_action(&HD_Standard_Draw_DC_Index8_Image));
    set_renderer_action(HT_ACTION_DCI_INDEX8_IMAGE, as_action(&HD_Standard_Draw_DCI_Index8_Image));
    set_renderer_action(HT_ACTION_DC_RGB32_IMAGE, as_action(&HD_Standard_Draw_DC_RGB32_Image));
    set_renderer_action(HT_ACTION_DCI_RGB32_IMAGE, as_action(&HD_Standard_Draw_DCI_RGB32_Image));
    set_renderer_action(HT_ACTION_DCI_BITONAL_IMAGE, as_action(&draw_dci_bitonal_image));
  } else {
    current.set_color_system(0);
    if (local) {
      if (no_physical_pens) {
        fill_fixed_layout(*local, cube, ramp);
      } else if (HT_Pen_List* pens = configured_pens(*this); pens && !pens->empty()) {
        for (std::size_t i = 0; i < pens->size(); ++i) {
          HT_Pen* pen = pens->at(i);
          // The pen's name decides its palette entry, not its position in the list. Names without
          // a positive number are skipped, and if two pens share a number, the later one's colour
          // stays.
          int32_t n = pen ? pen_number_of(pen->name()) : 0;
          if (n >= 1) palette_assign_entry(local.get(), n, pen->color());
        }
      }
    }
    // download_pen_palette reads this palette back when a picture begins and sends its colours to
    // the printer.
    renderer_options().set_palette(local.get());
    set_renderer_action(HT_ACTION_DCI_INDEX8_IMAGE, as_action(&draw_dci_index8_image));
    set_renderer_action(HT_ACTION_DC_RGB32_IMAGE, as_action(&HD_Standard_Draw_DC_RGB32_Image));
    set_renderer_action(HT_ACTION_DCI_RGB32_IMAGE, as_action(&HD_Standard_Draw_DCI_RGB32_Image));
  }
}

// ---- palette download --------------------------------------------------------------------------

void HPGL2_Driver::download_pen_widths() {
  if (virtual_pens) return;
  HT_Pen_List* pens = configured_pens(*this);
  if (!pens || pens->empty()) return;
  // Selects metric pen widths and must come before the PW commands, whose numbers are then read as
  // millimetres.
  emit_WU(0);
  for (std::size_t i = 0; i < pens->size(); ++i) {
    HT_Pen* pen = pens->at(i);
    int32_t n = pen ? pen_number_of(pen->name()) : 0;
    if (n < 1) continue;
    // The division turns the configured width into millimetres, the unit apply_line_weight also
    // passes: a width of 3.5 is sent as 0.35.
    emit_PW(n, pen->width() / 10);
  }
}

void HPGL2_Driver::download_pen_palette() {
  if (virtual_pens) return;
  const int system = color_system();
  if (system == HT_Color_Bitonal) return;
  HT_Palette* pens = pen_palette_of(*this);
  // Without a pen palette there is nothing to download; pen_for then colours pens 1 and 2 as the
  // drawing needs them.
  if (system == HT_Color_Direct && !pens) return;
  HT_Palette* mapped = system == HT_Color_Direct ? nullptr : renderer_options().palette();

  emit_NP(256);
  // Pen 0 is left out, so pens 1 to 255 of the 256 announced are given a colour.
  for (int i = 1; i < 256; ++i) {
    uint8_t r, g, b;
    if (system == HT_Color_Direct) {
      const HT_Palette_Entry* e = pens->entry(i);
      HT_RGB32 c = e && e->use_count != 0 ? e->color : HT_RGB32{};
      r = c.r, g = c.g, b = c.b;
    } else {
      const HT_Palette_Entry* e = mapped ? mapped->entry(i) : nullptr;
      // Unused entries are still sent, as plain black and without conversion, so no pen keeps a
      // colour from before the job.
      if (!e || e->use_count == 0) {
        emit_PC(i, 0, 0, 0);
        continue;
      }
      r = e->color.r, g = e->color.g, b = e->color.b;
      // Pure white would be paper: the printer is to draw it.
      if (r == 255 && g == 255 && b == 255) r = g = b = 254;
    }
    grey_on_monochrome(*this, r, g, b);
    // Runs after the grey step, so it also catches colours that become almost black there: on a
    // monochrome device (2, 1, 1) gives 130 / 100 = 1 and is sent as 0, 0, 0.
    if (r == 1 && g == 1 && b == 1) r = g = b = 0;
    convert_if_printing(*this, r, g, b);
    emit_PC(i, r, g, b);
  }
}

// ---- rendition state -----------------------------------------------------------------------------

void HPGL2_Driver::apply_line_weight(const HT_Rendition& rendition) {
  if (virtual_pens) return;
  // At 600 dots per inch a dot is about 0.042 mm, so a weight of 8 dots is 0.339 mm and skips ends
  // and joins, while 9 dots is 0.381 mm and gets them.
  const float mm_per_dot = 25.4f / static_cast<float>(resolution_x);
  const int32_t w = rendition.line_weight;
  if (w != pen_cache.line_weight) {
    close_polyline_encoded();
    if (!pen_is_up) {
      emit_PU();
      pen_is_up = true;
    }
    emit_PW(-1, static_cast<float>(w) * mm_per_dot);
    pen_cache.line_weight = w;
  }
  // Ends and joins show only on lines thicker than 0.35 mm.
  if (!(static_cast<float>(pen_cache.line_weight) * mm_per_dot > 0.35f)) return;
  // The early return for thin lines leaves the cached cap and join alone, so a difference is still
  // noticed and sent with the next thick line.
  const int32_t cap = uniform_line_cap(rendition);
  if (cap == pen_cache.line_cap && rendition.line_join == pen_cache.line_join) return;
  close_polyline_encoded();
  // Zero stands for an attribute that has not changed; one LA command then carries both values.
  int32_t ends = 0, joins = 0;
  if (cap != pen_cache.line_cap) {
    pen_cache.line_cap = cap;
    ends = cap == 0 ? 1 : cap == 1 ? 2 : cap == 3 ? 3 : 4;
  }
  if (rendition.line_join != pen_cache.line_join) {
    pen_cache.line_join = rendition.line_join;
    joins = rendition.line_join == 0 ? 1 : rendition.line_join == 1 ? 5 : rendition.line_join == 3 ? 3 : 4;
  }
  emit_LA(ends, joins);
}

bool HPGL2_Driver::apply_line_pattern(const HT_Rendition& rendition) {
  if (virtual_pens) return true;
  const int32_t t = rendition.line_pattern;
  const bool flag = rendition.pattern_flag != 0;
  // The flag has no effect on pattern 0, so a change of flag alone writes nothing there.
  if (t == pen_cache.pattern_type && (t == 0 || flag == pen_cache.pattern_flag)) return true;
  close_polyline_encoded();
  // The unsigned cast rejects negative types as well: -1 becomes 4294967295. The cache is not
  // touched, so the next call still compares with the last pattern written.
  if (static_cast<uint32_t>(t) > 16) return false;

  // Line definition written first (0: none) and the line type, by pattern type.
  static const struct {
    int8_t definition, type;
  } kPatterns[17] = {{0, 0}, {1, 3}, {2, 3}, {3, 3}, {4, 3}, {0, 2}, {6, 3}, {4, 3}, {0, 2},
                     {6, 3}, {7, 3}, {0, 6}, {0, 5}, {0, 7}, {0, 4}, {0, 8}, {0, 1}};
  // The definition must precede the LT command that uses it. Pattern 1 writes definition 1 and
  // then type 3; pattern 5 has no definition and goes straight to type 2.
  if (kPatterns[t].definition) emit_UL(kPatterns[t].definition);
  pen_cache.pattern_type = t;
  pen_cache.pattern_flag = flag;
  if (t == 0) {
    emit_LT(-100, 0);
    return true;
  }
  // A set flag negates the type, so pattern 5 sends -2 instead of 2. In HP-GL/2 a negative type
  // fits whole repeats of the pattern into each line.
  const int32_t k = flag ? -kPatterns[t].type : kPatterns[t].type;
  // Table lengths are hundredths of an inch, turned into millimetres here: 50 gives 12.7, and a
  // pattern scale of 2 makes it 25.4. A scale of zero or less is ignored.
  float length = static_cast<float>(HEIDI.line_patterns[t].length) / 100.0f * 25.4f;
  if (rendition.pattern_scale > 0) length *= rendition.pattern_scale;
  emit_LT(k, length);
  return true;
}

bool HPGL2_Driver::apply_fill_pattern(const HT_Rendition& rendition, int32_t x, int32_t y, int32_t) {
  if (virtual_pens) return true;
  // The anchor is not cached: unless the option freezes it, it is written on every call, even when
  // the fill itself is unchanged.
  if (!(freeze_anchor_option && freeze_anchor_option->value())) {
    close_polyline_encoded();
    emit_AC(x, y);
  }
  const int32_t fill = static_cast<unsigned char>(rendition.fill_char);
  if (fill == pen_cache.fill_char && rendition.fill_flags == pen_cache.fill_flags) return true;
  close_polyline_encoded();
  if (fill == '@') {
    emit_FT();
  } else {
    // A device without physical pens gets only the '@' fill. Every false return leaves the cached
    // fill as it was, since no fill command has been written.
    if (no_physical_pens) return false;
    switch (fill) {
      case 'B':
        emit_FT4();
        break;
      case 'D':
        emit_FT3_0();
        break;
      case 'E':
        emit_FT3_45();
        break;
      case 'F':
        emit_FT3_135();
        break;
      case 'H':
        emit_FT3_90();
        break;
      default:
        return false;
    }
  }
  pen_cache.fill_char = fill;
  pen_cache.fill_flags = rendition.fill_flags;
  return true;
}

bool HPGL2_Driver::apply_user_fill_pattern(const HT_Rendition& rendition) {
  const uint8_t* pattern = HEIDI.user_fill_pattern(rendition.fill_char);
  int32_t pen_set, pen_clear;
  // Bit 0 brings in the second colour, with pen 0 standing in when it is clear; bit 1 swaps the
  // pens for set and clear pixels. Flags 2 therefore give pen 0 for set pixels and the rendition's
  // colour for the clear ones.
  switch (rendition.fill_flags & 3) {
    case 3:
      // Either lookup may re-colour a pen of the pool. The pen found first has just moved to the
      // tail, so the second lookup takes a different one.
      pen_set = pen_for_second_color(rendition);
      pen_clear = pen_for_color(rendition);
      break;
    case 1:
      pen_set = pen_for_color(rendition);
      pen_clear = pen_for_second_color(rendition);
      break;
    case 2:
      pen_set = 0;
      pen_clear = pen_for_color(rendition);
      break;
    default:
      pen_set = pen_for_color(rendition);
      pen_clear = 0;
      break;
  }
  // An open encoded run would swallow the pattern.
  close_polyline_encoded();
  // Written after both lookups because they may send PC commands of their own, and the pattern
  // refers to the resulting pens.
  emit_RF(1, 8, 8, pattern, pen_set, pen_clear);
  return true;
}

void HPGL2_Driver::select_rendition_pen(const HT_Rendition& rendition) {
  HPGL2_Pen_Cache& cache = pen_cache;
  if (virtual_pens) {
    const int32_t pen = rendition.color_index;
    if (pen != cache.last_pen) {
      close_polyline_encoded();
      emit_SP(pen);
      cache.last_pen = pen;
    }
    return;
  }
  const int system = color_system();
  if (system == HT_Color_Bitonal) {
    // One pen draws the whole page.
    if (cache.last_pen < 1) {
      close_polyline_encoded();
      const int32_t pen = pen_for_color(rendition);
      emit_SP(black_pen_rule(*this) ? black_pen : pen);
      // The 1 only records that a pen has been selected; the number sent may be another, such as
      // black_pen or a configured pen.
      cache.last_pen = 1;
    }
    return;
  }
  if (system == HT_Color_Direct) {
    // This may re-colour a pen without changing its number. The new PC command is then enough, and
    // no SP follows.
    int32_t pen = pen_for_color(rendition);
    if (pen == 0) pen = 1;
    if (pen != cache.last_pen) {
      close_polyline_encoded();
      emit_SP(black_pen_rule(*this) ? black_pen : pen);
      cache.last_pen = pen;
    }
    return;
  }
  const int32_t pen = rendition.color_index;
  if (pen != cache.last_pen) {
    close_polyline_encoded();
    emit_SP(pen);
    cache.last_pen = pen;
  }
}

#if ZTX_DEVICE_HAS_CLEAR_PEN_CACHE
void HPGL2_Driver::clear_pen_cache() {
  // The selected pen, line and fill state stay cached; only these three fields are cleared.
  pen_cache.reserved_a = pen_cache.reserved_b = pen_cache.reserved_c = 0;
}
#endif

// More than a lookup: in the direct colour system it can close an open polyline, write a PC
// command and reorder the pool, so call it before writing the command that uses the pen.
int32_t HPGL2_Driver::pen_for_color(const HT_Rendition& rendition) {
  return pen_for(*this, rendition, false);
}

int32_t HPGL2_Driver::pen_for_second_color(const HT_Rendition& rendition) {
  return pen_for(*this, rendition, true);
}
