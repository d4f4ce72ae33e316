// Reads the host program's plotter configuration file.
//
//   media.size = ISO_A1            media.printable = X0 X1 Y0 Y1 (mm; 0 <= minimum < maximum,
//                                    x up to the media size's width, y up to its height)
//   media.source = P0              media.type = NAME      media.flag = 0|1
//   media.copies = 1..32767        media.orientation = 0|1 (the orientation switch)
//   media.capability = NAME W H    (a size the media capabilities know, above 0 up to 100000 mm;
//                                    repeatable)
//   pens.physical = N              io.port = N            (N: a whole number from 0)
//   rcm.name = TEXT                rcm.value = N          rcm.image = KIND ALT LEVEL (kinds 0..6,
//                                                           level 0..100)
//   rcm.color = N                  rcm.color_system = 0|1|2 (mapped, direct, bitonal)
//   rcm.resolution = X Y           (whole dots per inch, 1..9600)
//   rcm.merge = 0|1
//   rcm.capability = NAME DITHERING...   (an entry and the dithering of each element; repeatable)
//   rcm.dithering = NAME CODE FLAG       (a dithering the capabilities know; repeatable)
//   custom.long.KEY = N            custom.bool.KEY = 0|1  custom.double.KEY = V
//   capability.long.KEY = N        capability.bool.KEY = 0|1   capability.double.KEY = V
//
// media.size, media.capability (naming that size), media.printable and rcm.color_system are
// required. A UTF-8 byte-order mark at the start of the file is read past.
#include "host_config.h"

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "win.h"
#include "ztx_build.h"
#include "ztx_generation.h"

namespace {

std::string trim(const std::string& s) {
  std::size_t b = s.find_first_not_of(" \t\r");
  std::size_t e = s.find_last_not_of(" \t\r");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

bool parse_long(const std::string& text, int32_t& out) {
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(text.c_str(), &end, 10);
  if (errno || end == text.c_str() || *end || v < INT32_MIN || v > INT32_MAX) return false;
  out = static_cast<int32_t>(v);
  return true;
}

bool parse_double(const std::string& text, double& out) {
  errno = 0;
  char* end = nullptr;
  out = std::strtod(text.c_str(), &end);
  return !errno && end != text.c_str() && !*end && std::isfinite(out);
}

bool parse_floats(const std::string& text, std::vector<float>& out, std::size_t count) {
  std::istringstream in(text);
  std::string word;
  out.clear();
  while (in >> word) {
    double v;
    // The host holds these as floats: a value beyond a float's range has no float to become.
    if (!parse_double(word, v) || std::fabs(v) > FLT_MAX) return false;
    out.push_back(static_cast<float>(v));
  }
  return out.size() == count;
}

// `count` numbers, each whole and within its own [lo, hi]. The host stores these as floats and
// the device truncates them to int: a fraction would be dropped unseen, and a value beyond int
// cannot be converted at all. Each is judged as written, before a float's rounding could hide a
// small fraction.
bool parse_whole(const std::string& text, std::vector<float>& out, std::size_t count, const double* lo,
                 const double* hi) {
  std::istringstream in(text);
  std::string word;
  out.clear();
  for (double v; in >> word; out.push_back(static_cast<float>(v))) {
    const std::size_t i = out.size();
    if (i == count || !parse_double(word, v) || v != std::trunc(v) || v < lo[i] || v > hi[i]) return false;
  }
  return out.size() == count;
}

// The largest media size: a 100 m roll. With the highest resolution the window and page sizes
// the device works out from it stay far inside int.
constexpr double kMaxMediaMm = 100000;
constexpr double kMaxResolution = 9600;
constexpr int32_t kMaxCopies = 32767;  // the job record's copies field is 16-bit

HT_String wide(const std::string& utf8) { return host_text(utf8); }

// A custom item "long.KEY", "bool.KEY" or "double.KEY" into `items`.
bool set_custom(HT_Custom_Items& items, const std::string& typed_key, const std::string& value) {
  std::size_t dot = typed_key.find('.');
  if (dot == std::string::npos || dot + 1 == typed_key.size()) return false;
  std::string type = typed_key.substr(0, dot);
  HT_String key = wide(typed_key.substr(dot + 1));
  int32_t n;
  double d;
  if (type == "long" && parse_long(value, n))
    items.set_long(key, n);
  else if (type == "bool" && parse_long(value, n) && (n == 0 || n == 1))
    items.set_bool(key, n == 1);
  else if (type == "double" && parse_double(value, d))
    items.set_double(key, d);
  else
    return false;
  return true;
}

}  // namespace

HT_String host_text(std::string_view utf8) {
  const std::u16string text = win::utf8_to_utf16(utf8);
#if ZTX_WIDE_HOST_TEXT
  return HT_String(text);
#else
  // Hosts before 9.0 pass 8-bit text in their ANSI code page; HT_String holds it byte for byte.
  const std::string bytes = win::wide_to_code_page(text, ztx::build().ansi_code_page);
  std::u16string widened;
  for (unsigned char c : bytes) widened.push_back(c);
  return HT_String(widened);
#endif
}

HT_Plotter_Definition* make_host_definition() {
  auto* definition = new HT_Plotter_Definition;
  definition->set_meta_capabilities(new HT_Meta_Capabilities);
  definition->set_plotter_capabilities(new HT_Plotter_Capabilities);
  definition->set_plotter_configuration(new HT_Plotter_Configuration);
  definition->set_shoebox(new HT_Shoebox);
  return definition;
}

bool read_host_config(std::istream& in, HT_Plotter_Definition& definition, HostConfigError& error) {
  HT_Plotter_Capabilities& caps = *definition.get_plotter_capabilities();
  HT_Plotter_Configuration& config = *definition.get_plotter_configuration();
  HT_Media_Configuration& media = *config.get_media_configuration();
  HT_Res_Color_Mem_Configuration& rcm = *config.get_res_color_mem_configuration();
  // What must be known once the whole file is read: the media size named and where, whether
  // any media size and the colour system were given.
  std::string size_name;
  int size_line = 0, last_line = 0, printable_line = 0;
  std::string printable_text[4];  // as written, for the report
  bool any_capability = false, color_system = false;
  std::string raw;
  for (int line = 1; std::getline(in, raw); ++line) {
    last_line = line;
    // Editors that save UTF-8 with a byte-order mark put it before the first line.
    if (line == 1 && raw.rfind("\xEF\xBB\xBF", 0) == 0) raw.erase(0, 3);
    std::string text = trim(raw.substr(0, raw.find('#')));
    if (text.empty()) continue;
    std::size_t eq = text.find('=');
    if (eq == std::string::npos) {
      error = {line, "expected key = value"};
      return false;
    }
    std::string key = trim(text.substr(0, eq)), value = trim(text.substr(eq + 1));
    int32_t n = 0;
    std::vector<float> f;
    bool ok = true;
    std::string wanted;  // the range, said in the report of a bad value
    // A whole number from `lo` to `hi`.
    auto number = [&](int32_t lo = INT32_MIN, int32_t hi = INT32_MAX) {
      return ok = parse_long(value, n) && n >= lo && n <= hi;
    };
    auto switch01 = [&] {
      wanted = "0 or 1";
      return number(0, 1);
    };
    auto from0 = [&] {
      wanted = "a whole number from 0";
      return number(0);
    };
    auto floats = [&](std::size_t count) { return ok = parse_floats(value, f, count); };
    if (key == "media.size") {
      media.set_media_size_name(wide(value));
      size_name = value, size_line = line;
    } else if (key == "media.source")
      media.set_media_source_name(wide(value));
    else if (key == "media.type")
      media.set_media_type_name(wide(value));
    else if (key == "media.flag") {
      if (switch01()) media.set_media_flag(n != 0);
    } else if (key == "media.copies") {
      wanted = "a whole number from 1 to " + std::to_string(kMaxCopies);
      if (number(1, kMaxCopies)) media.set_copies(n);
    } else if (key == "media.orientation") {
      if (switch01()) media.set_orientation(n != 0);
    } else if (key == "media.printable") {
      if (floats(4)) {
        // The device works out a page of maximum minus minimum: reversed, it would be negative,
        // and an empty one draws nothing. Whether it fits the media size is known at the end.
        std::istringstream given(value);
        for (std::string& t : printable_text) given >> t;
        for (int axis = 0; axis < 2; ++axis) {
          const std::string minimum = std::string("the printable area's minimum ") + "xy"[axis] + " (" +
                                      printable_text[2 * axis] + ")";
          if (f[2 * axis] < 0)
            error = {line, minimum + " is below 0"};
          else if (f[2 * axis] > f[2 * axis + 1])
            error = {line, minimum + " exceeds its maximum (" + printable_text[2 * axis + 1] + ")"};
          else if (f[2 * axis] == f[2 * axis + 1])
            error = {line, minimum + " equals its maximum: it is empty"};
          else
            continue;
          return false;
        }
        media.set_printable_area({f[0], f[1], f[2], f[3]});
        printable_line = line;
      }
    } else if (key == "media.capability") {
      wanted = "a name, then a width and a height above 0 up to " + std::to_string(int(kMaxMediaMm)) + " mm";
      std::size_t sp = value.find_first_of(" \t");
      ok = sp != std::string::npos && parse_floats(value.substr(sp), f, 2) && f[0] > 0 && f[1] > 0 &&
           f[0] <= kMaxMediaMm && f[1] <= kMaxMediaMm;
      if (ok) caps.get_media_capabilities()->add_size(wide(value.substr(0, sp)), f[0], f[1]);
      any_capability = any_capability || ok;
    } else if (key == "pens.physical") {
      if (from0()) caps.get_phys_pen_capabilities()->set_physical_pen_count(n);
    } else if (key == "io.port") {
      if (from0()) config.get_io_configuration()->set_port_code(n);
    } else if (key == "rcm.name")
      rcm.set_name(wide(value));
    else if (key == "rcm.value") {
      if (from0()) rcm.set_value(n);
    } else if (key == "rcm.image") {
      // Kinds 1 to 6 pick the raster step and mode, 0 draws no image; the device compares the
      // level with 32 and 65, thirds of 0 to 100.
      static const double lo[] = {0, 0, 0}, hi[] = {6, 6, 100};
      wanted =
          "an image kind and an alternate kind from 0 to 6, then a raster level from 0 to 100, all whole";
      if ((ok = parse_whole(value, f, 3, lo, hi)))
        rcm.set_image_kinds(static_cast<int>(f[0]), static_cast<int>(f[1]), static_cast<int>(f[2]));
    } else if (key == "rcm.color") {
      if (from0()) rcm.current_entry()->set_color_code(n);
    } else if (key == "rcm.color_system") {
      // The device would take any other code for mapped colour.
      wanted = "0 mapped, 1 direct or 2 bitonal";
      if (number(0, 2)) rcm.current_entry()->set_color_system_code(n);
      color_system = true;
    } else if (key == "rcm.resolution") {
      // The device divides by the resolution truncated to int.
      static const double lo[] = {1, 1}, hi[] = {kMaxResolution, kMaxResolution};
      wanted = "whole dots per inch in x and y, from 1 to " + std::to_string(int(kMaxResolution));
      if ((ok = parse_whole(value, f, 2, lo, hi))) rcm.current_entry()->set_resolution(f[0], f[1]);
    } else if (key == "rcm.capability" || key == "rcm.dithering") {
      std::istringstream words(value);
      std::string name, word;
      std::vector<std::string> rest;
      words >> name;
      while (words >> word) rest.push_back(word);
      HT_Res_Color_Mem_Capabilities& rcm_caps = *caps.get_res_color_mem_capabilities();
      if (key == "rcm.capability") {
        std::vector<HT_String> ditherings;
        for (const auto& w : rest) ditherings.push_back(wide(w));
        ok = !name.empty();
        if (ok) rcm_caps.add_entry(new HT_Res_Color_Mem_Cap_Entry(wide(name), ditherings));
      } else {
        int32_t code = 0, flag = 0;
        ok = rest.size() == 2 && parse_long(rest[0], code) && parse_long(rest[1], flag);
        if (ok) rcm_caps.add_dithering(new HT_Dithering(wide(name), code, flag));
      }
    } else if (key == "rcm.merge") {
      if (switch01()) rcm.set_merge(n != 0);
    } else if (key.rfind("custom.", 0) == 0)
      ok = set_custom(*config.get_custom_configuration(), key.substr(7), value);
    else if (key.rfind("capability.", 0) == 0)
      ok = set_custom(*caps.get_custom_capabilities(), key.substr(11), value);
    else {
      error = {line, "unknown key \"" + key + "\""};
      return false;
    }
    if (!ok) {
      error = {line, "bad value for \"" + key + "\": \"" + value + "\""};
      if (!wanted.empty()) error.message += " (wanted: " + wanted + ")";
      return false;
    }
  }
  // A missing key is reported at the file's last line, where it would be added.
  const int end = std::max(last_line, 1);
  if (!any_capability) {
    error = {end, "no \"media.capability\" line: the configuration names no media size the plotter knows"};
    return false;
  }
  if (!color_system) {
    error = {end,
             "no \"rcm.color_system\" line: the configuration must give the colour system (0 mapped, "
             "1 direct, 2 bitonal)"};
    return false;
  }
  const HT_Media_Size_Capability* size = caps.get_media_capabilities()->size_by_name(wide(size_name));
  if (!size) {
    error = {size_line ? size_line : end,
             size_line ? "unknown media size \"" + size_name + "\": no \"media.capability\" line names it"
                       : "no \"media.size\" line: the configuration names no media size"};
    return false;
  }
  if (!printable_line) {
    error = {end, "no \"media.printable\" line: the configuration gives no printable area"};
    return false;
  }
  // The page set-up maps the printable area onto the medium: it cannot reach past its edges.
  const HT_Float_Rectangle area = media.printable_area();
  const float maximum[] = {area.x1, area.y1}, edge[] = {size->width_mm, size->height_mm};
  for (int axis = 0; axis < 2; ++axis)
    if (maximum[axis] > edge[axis]) {
      char mm[32];
      std::snprintf(mm, sizeof mm, "%g", double(edge[axis]));
      error = {printable_line, std::string("the printable area's maximum ") + "xy"[axis] + " (" +
                                   printable_text[2 * axis + 1] + ") lies beyond the media size's " +
                                   (axis ? "height" : "width") + " (" + mm + " mm)"};
      return false;
    }
  return true;
}
