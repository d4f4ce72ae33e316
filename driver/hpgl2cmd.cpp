// HP-GL/2 command writers. Each asks output_enabled() first: with Emulation off, no HP-GL/2
// command reaches the job, though the pen state the later commands rely on is still kept.
// Commands are printer bytes from start to end: the 8-bit digits of encoded points (0x80 and
// above) must reach the spool exactly as formed.
#include <locale.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "hpgl2.h"

namespace {

// Line type definitions by the number emit_UL takes; 5 has none.
const char* ul_definition(int32_t number) {
  switch (number) {
    case 1:
      return "3,30,20";
    case 2:
      return "3,0,20";
    case 3:
      return "3,26,12,0,12";
    case 4:
      return "3,25,75";
    case 6:
      return "3,75,25";
    case 7:
      return "3,60,40";
    case 8:
      return "6,40,12,12,12,12,12";
    default:
      return nullptr;
  }
}

// The sign goes into bit 0 so small negative values stay short. Held in 64 bits: the folded
// value of the most negative coordinate does not fit 32.
uint64_t fold_sign(int32_t value) {
  return value >= 0 ? 2u * static_cast<uint64_t>(value) : 2u * (0u - static_cast<uint64_t>(value)) + 1u;
}

// `bits` per digit; ordinary digits are offset by 63, the last one by `last_offset`.
void encode_pe_number(int32_t value, char* buffer, unsigned bits, unsigned last_offset) {
  const uint64_t base = uint64_t{1} << bits;
  uint64_t u = fold_sign(value);
  int n = 0;
  while (u >= base) {
    buffer[n++] = static_cast<char>((u & (base - 1)) + 63);
    u >>= bits;
  }
  buffer[n++] = static_cast<char>(u + last_offset);
  buffer[n] = '\0';
}

locale_t c_locale() {
  static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return loc;
}

}  // namespace

int32_t count_wide_chars(const char16_t* text) {
  int32_t n = 0;
  if (text)
    while (text[n]) ++n;
  return n;
}

int32_t count_narrow_chars(const char* text) { return text ? static_cast<int32_t>(std::strlen(text)) : 0; }

int HPGL2_Driver::write_command(const char* format, ...) {
  char text[kCommandMax];
  // The host may run under a locale with a decimal comma; the printer reads only points.
  locale_t loc = c_locale();
  locale_t previous = loc ? uselocale(loc) : static_cast<locale_t>(0);
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (loc) uselocale(previous);
  if (n <= 0) return 0;
  if (n >= static_cast<int>(sizeof text)) n = static_cast<int>(sizeof text) - 1;
  return write_job_bytes(text, n);
}

void HPGL2_Driver::encode_pe_number_7bit(int32_t value, char* buffer) {
  encode_pe_number(value, buffer, 5, 95);
}

void HPGL2_Driver::encode_pe_number_8bit(int32_t value, char* buffer) {
  encode_pe_number(value, buffer, 6, 191);
}

void HPGL2_Driver::emit_RP(int32_t count) {
  if (output_enabled() && count > 1) write_command("%s%d;", "RP", count - 1);
}

void HPGL2_Driver::emit_PG() {
  if (output_enabled()) write_command(";PUSP0;PG;");
}

void HPGL2_Driver::emit_PD() {
  if (output_enabled()) write_command("%s", "PD");
}

void HPGL2_Driver::emit_PU() {
  if (output_enabled()) write_command("%s", "PU");
}

void HPGL2_Driver::emit_SP(int32_t pen) {
  if (pen == current_pen) return;
  previous_pen = current_pen;
  current_pen = pen;
  if (output_enabled()) write_command("%s%d", "SP", pen);
}

void HPGL2_Driver::emit_LT(int32_t type, float length) {
  if (!output_enabled()) return;
  if (type == -100)
    write_command("%s", "LT");
  else
    write_command("%s%d,%f,1", "LT", type, static_cast<double>(length));
}

void HPGL2_Driver::move_to(int32_t x, int32_t y, bool pen_up) {
  if (polygon_mode == 0 && x == current_x && y == current_y && pen_up == pen_is_up) return;
  const bool enabled = output_enabled() != 0;

  if (optional_hpgl2_cmds & 0x01) {
    char prefix[8];
    int n = 0;
    auto append = [&](const char* s) {
      while (*s) prefix[n++] = *s++;
    };
    if (!pe_open) {
      if (enabled) append(pe_7bit ? "PE7" : "PE");
      pe_open = true;
    }
    if (pen_up) {
      if (enabled) append("<");
      pen_is_up = true;
    } else {
      pen_is_up = false;
    }
    // Every point is absolute: both numbers follow one "=".
    char numbers[2 * kPeNumberMax];
    numbers[0] = '\0';
    if (enabled) {
      append("=");
      if (pe_7bit) {
        encode_pe_number_7bit(x, numbers);
        encode_pe_number_7bit(y, numbers + std::strlen(numbers));
      } else {
        encode_pe_number_8bit(x, numbers);
        encode_pe_number_8bit(y, numbers + std::strlen(numbers));
      }
    }
    current_x = x;
    current_y = y;
    write_job_bytes(prefix, n);
    write_job_bytes(numbers, count_narrow_chars(numbers));
    return;
  }

  char text[kCommandMax];
  int n = 0;
  if (pen_up && !pen_is_up) {
    if (enabled) n += std::snprintf(text + n, sizeof text - n, "%s", "PU");
    pen_is_up = true;
  } else if (!pen_up && pen_is_up) {
    if (enabled) n += std::snprintf(text + n, sizeof text - n, "%s", "PD");
    pen_is_up = false;
  }
  if (x != current_x || y != current_y) {
    if (enabled) n += std::snprintf(text + n, sizeof text - n, "%s%d,%d", "PA", x, y);
    current_x = x;
    current_y = y;
  }
  pe_open = false;
  if (enabled) write_job_bytes(text, n);
}

void HPGL2_Driver::emit_RR(int32_t dx, int32_t dy) {
  if (output_enabled()) write_command("%s%d,%d", "RR", dx, dy);
}

// The circle is centred on the pen: the centre is not written.
void HPGL2_Driver::emit_CI(int32_t, int32_t, int32_t radius) {
  if (output_enabled()) write_command("%s%d", "CI", radius);
}

// The rectangle starts at the pen: only the opposite corner is written.
void HPGL2_Driver::emit_EA(int32_t, int32_t, int32_t x1, int32_t y1) {
  if (output_enabled()) write_command("%s%d,%d", "EA", x1, y1);
}

void HPGL2_Driver::emit_AA(int32_t x, int32_t y, float sweep) {
  if (output_enabled()) write_command("%s%s%d,%d,%.1f", "PD", "AA", x, y, static_cast<double>(sweep));
}

void HPGL2_Driver::emit_AC(int32_t x, int32_t y) {
  if (output_enabled()) write_command("%s%d,%d", "AC", x, y);
}

void HPGL2_Driver::emit_PM0() {
  polygon_mode = 1;
  if (output_enabled()) write_command("%s%s", "PM", "0");
}

void HPGL2_Driver::add_polygon_vertex(int32_t x, int32_t y, bool pen_up) {
  if (output_enabled()) move_to(x, y, pen_up);
  polygon_mode = 0;
}

void HPGL2_Driver::emit_PM2FP() {
  polygon_mode = 0;
  if (output_enabled()) write_command("%s%s%s", "PM", "2", "FP");
}

void HPGL2_Driver::close_polyline_encoded() {
  if (!pe_open || !output_enabled()) return;
  write_command("%s", ";");
  pe_open = false;
}

void HPGL2_Driver::emit_LA(int32_t ends, int32_t joins) {
  if (!output_enabled() || (ends == 0 && joins == 0)) return;
  char text[kCommandMax];
  int n = std::snprintf(text, sizeof text, "%s", "LA");
  if (ends != 0) n += std::snprintf(text + n, sizeof text - n, "1,%d", ends);
  if (joins != 0) n += std::snprintf(text + n, sizeof text - n, ",2,%d", joins);
  write_job_bytes(text, n);
}

// A number without a definition writes nothing; no caller passes one.
void HPGL2_Driver::emit_UL(int32_t number) {
  const char* definition = ul_definition(number);
  if (definition && output_enabled()) write_command("%s%s", "UL", definition);
}

void HPGL2_Driver::emit_NP(int32_t count) {
  if (output_enabled()) write_command("%s%d%s0,255,0,255,0,255", "NP", count, "CR");
}

void HPGL2_Driver::emit_PC(int32_t pen, int32_t r, int32_t g, int32_t b) {
  if (r == 0 && g == 0 && b == 0) black_pen = pen;
  if (output_enabled()) write_command("%s%d,%d,%d,%d", "PC", pen, r, g, b);
}

void HPGL2_Driver::emit_PW(int32_t pen, float width) {
  if (!output_enabled()) return;
  if (pen == -1)
    write_command("%s%f", "PW", static_cast<double>(width));
  else
    write_command("%s%f,%d", "PW", static_cast<double>(width), pen);
}

void HPGL2_Driver::emit_WU(int32_t mode) {
  if (output_enabled()) write_command("%s", mode == -1 ? "WU0" : "WU1");
}

void HPGL2_Driver::emit_RF(int32_t index, int32_t width, int32_t height, const uint8_t rows[],
                           int32_t pen_set, int32_t pen_clear) {
  if (!output_enabled()) return;
  // Formed whole, so a pattern larger than the usual 8 x 8 is never cut short.
  std::string text;
  char cell[24];
  text.append(cell, std::snprintf(cell, sizeof cell, "%s%d,%d,%d", "RF", index, width, height));
  for (int32_t row = 0; rows && row < height; ++row) {
    for (int32_t bit = width - 1; bit >= 0; --bit) {
      // A row is one byte: cells beyond its 8 bits are clear.
      bool set = bit < 8 && ((rows[row] >> bit) & 1);
      text.append(cell, std::snprintf(cell, sizeof cell, ",%d", set ? pen_set : pen_clear));
    }
  }
  write_job_bytes(text.data(), static_cast<int>(text.size()));
}

void HPGL2_Driver::emit_FT() {
  if (output_enabled()) write_command("%s", "FT");
}

void HPGL2_Driver::emit_FT4() {
  if (output_enabled()) write_command("%s%d,%d", "FT", 4, 15);
}

void HPGL2_Driver::emit_FT3_0() {
  if (output_enabled()) write_command("%s%d,%d,%d", "FT", 3, 15, 0);
}

void HPGL2_Driver::emit_FT3_45() {
  if (output_enabled()) write_command("%s%d,%d,%d", "FT", 3, 15, 45);
}

void HPGL2_Driver::emit_FT3_135() {
  if (output_enabled()) write_command("%s%d,%d,%d", "FT", 3, 15, 135);
}

void HPGL2_Driver::emit_FT3_90() {
  if (output_enabled()) write_command("%s%d,%d,%d", "FT", 3, 15, 90);
}
