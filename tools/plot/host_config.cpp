// Reads the host program's plotter configuration file: a key, '=' and its value on each line,
// '#' starting a comment. doc/host-config.md lists the keys of the table below for users, with
// their ranges; a test holds the two alike.
#include "host_config.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "decimal.h"
#include "messages.h"
#include "win.h"
#include "ztx_build.h"
#include "ztx_generation.h"

namespace {

constexpr double kNone = std::numeric_limits<double>::infinity();
// The largest media size: a 100 m roll. With the highest resolution the window and page sizes
// the device works out from it stay far inside int. The smallest: the device truncates the size
// to whole millimetres for the job's paper size, which below 1 mm is none.
constexpr double kMinMediaMm = 1, kMaxMediaMm = 100000;
constexpr double kMaxResolution = 9600;
constexpr double kMaxCopies = 32767;  // the job record's copies field is 16-bit
constexpr double kLongMin = INT32_MIN, kLongMax = INT32_MAX;
// Configuration files are a few dozen short lines; these bound what a file that is none (a
// device, a pipe without end) can make the reader hold.
constexpr std::size_t kMaxLineBytes = 16 * 1024;
constexpr std::size_t kMaxFileBytes = 1024 * 1024;

std::string trim(std::string_view s) {
  const std::size_t b = s.find_first_not_of(" \t\r");
  const std::size_t e = s.find_last_not_of(" \t\r");
  return b == std::string_view::npos ? std::string() : std::string(s.substr(b, e - b + 1));
}

// A decimal number as people write it, finite and not so small that it has no exact double.
bool parse_number(const std::string& word, double& out) { return read_decimal(word, out) == Decimal::Number; }

std::vector<std::string> words_of(std::string_view text) {
  std::vector<std::string> words;
  for (std::size_t at = 0;;) {
    at = text.find_first_not_of(" \t", at);
    if (at == std::string_view::npos) return words;
    const std::size_t end = std::min(text.find_first_of(" \t", at), text.size());
    words.emplace_back(text.substr(at, end - at));
    at = end;
  }
}

// A number for a message, as printf's %g writes it.
std::string shown(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

HT_String wide(const std::string& utf8) { return host_text(utf8); }

}  // namespace

// One line's value, taken apart as its key's kind says.
struct HostConfigValue {
  std::string key;   // as written
  std::string item;  // the custom item's name, for keys that go on with one
  std::string text;  // all of it
  std::string name;  // the leading name (Named and Words)
  std::vector<double> numbers;
  std::vector<std::string> words;  // after the name (Words)
  int line = 0;
};

struct HostConfigTarget {
  HT_Plotter_Capabilities& caps;
  HT_Plotter_Configuration& config;
  HT_Media_Configuration& media;
  HT_Res_Color_Mem_Configuration& rcm;
  // What must be known once the whole file is read: the media size named and where, whether
  // any media size and the colour system were given, the printable area's line and numbers.
  std::string size_name;
  int size_line = 0, printable_line = 0;
  std::vector<std::string> printable_text;  // as written, for the report
  std::vector<double> printable;            // the same numbers
  bool any_capability = false, color_system = false;
};

namespace {

using Target = HostConfigTarget;
using Value = HostConfigValue;

constexpr HostConfigNumber kSwitch{0, 1, true};
constexpr HostConfigNumber kFrom0{0, kLongMax, true};
constexpr HostConfigNumber kLong{kLongMin, kLongMax, true};

int32_t whole(double v) { return static_cast<int32_t>(v); }
float single(double v) { return static_cast<float>(v); }

// The printable area: the device works out a page of maximum minus minimum, which reversed would
// be negative and empty draws nothing. Whether it fits the media size, and spans a dot at the
// resolution, is known at the end.
std::string set_printable(Target& t, const Value& v) {
  const float f[4] = {single(v.numbers[0]), single(v.numbers[1]), single(v.numbers[2]), single(v.numbers[3])};
  const std::vector<std::string> text = words_of(v.text);
  for (int axis = 0; axis < 2; ++axis) {
    const std::string minimum =
        std::string("the printable area's minimum ") + "xy"[axis] + " (" + text[2 * axis] + ")";
    if (f[2 * axis] > f[2 * axis + 1]) return minimum + " exceeds its maximum (" + text[2 * axis + 1] + ")";
    if (f[2 * axis] == f[2 * axis + 1]) return minimum + " equals its maximum: it is empty";
  }
  t.media.set_printable_area({f[0], f[1], f[2], f[3]});
  t.printable_line = v.line;
  t.printable_text = text;
  t.printable = v.numbers;
  return {};
}

// A custom item of the configuration or of the capabilities.
template <class Kind>
std::string set_custom(HT_Custom_Items& items, const Value& v) {
  const HT_String key = wide(v.item);
  if constexpr (std::is_same_v<Kind, long>)
    items.set_long(key, whole(v.numbers[0]));
  else if constexpr (std::is_same_v<Kind, bool>)
    items.set_bool(key, v.numbers[0] != 0);
  else
    items.set_double(key, v.numbers[0]);
  return {};
}
template <class Kind>
std::string set_config_item(Target& t, const Value& v) {
  return set_custom<Kind>(*t.config.get_custom_configuration(), v);
}
template <class Kind>
std::string set_capability_item(Target& t, const Value& v) {
  return set_custom<Kind>(*t.caps.get_custom_capabilities(), v);
}

using Kind = HostConfigKind;

const std::vector<HostConfigKey> kKeys = {
    {"media.size",
     Kind::Text,
     {},
     "a media size's name",
     [](Target& t, const Value& v) {
       t.media.set_media_size_name(wide(v.text));
       t.size_name = v.text, t.size_line = v.line;
       return std::string();
     }},
    {"media.source",
     Kind::Text,
     {},
     "a media source's name",
     [](Target& t, const Value& v) {
       t.media.set_media_source_name(wide(v.text));
       return std::string();
     }},
    {"media.type",
     Kind::Text,
     {},
     "a media type's name",
     [](Target& t, const Value& v) {
       t.media.set_media_type_name(wide(v.text));
       return std::string();
     }},
    {"media.flag",
     Kind::Numbers,
     {kSwitch},
     "0 or 1",
     [](Target& t, const Value& v) {
       t.media.set_media_flag(v.numbers[0] != 0);
       return std::string();
     }},
    {"media.copies",
     Kind::Numbers,
     {{1, kMaxCopies, true}},
     "a whole number from 1 to 32767",
     [](Target& t, const Value& v) {
       t.media.set_copies(whole(v.numbers[0]));
       return std::string();
     }},
    {"media.orientation",
     Kind::Numbers,
     {kSwitch},
     "0 or 1",
     [](Target& t, const Value& v) {
       t.media.set_orientation(v.numbers[0] != 0);
       return std::string();
     }},
    {"media.printable",
     Kind::Numbers,
     {{0, kNone, false}, {-kNone, kMaxMediaMm, false}, {0, kNone, false}, {-kNone, kMaxMediaMm, false}},
     "X0 X1 Y0 Y1 in mm, each minimum from 0 and below its maximum, each maximum up to 100000",
     set_printable},
    {"media.capability",
     Kind::Named,
     {{kMinMediaMm, kMaxMediaMm, false}, {kMinMediaMm, kMaxMediaMm, false}},
     "a name, then a width and a height from 1 to 100000 mm",
     [](Target& t, const Value& v) {
       t.caps.get_media_capabilities()->add_size(wide(v.name), single(v.numbers[0]), single(v.numbers[1]));
       t.any_capability = true;
       return std::string();
     }},
    {"pens.physical",
     Kind::Numbers,
     {kFrom0},
     "a whole number from 0",
     [](Target& t, const Value& v) {
       t.caps.get_phys_pen_capabilities()->set_physical_pen_count(whole(v.numbers[0]));
       return std::string();
     }},
    {"io.port",
     Kind::Numbers,
     {kFrom0},
     "a whole number from 0",
     [](Target& t, const Value& v) {
       t.config.get_io_configuration()->set_port_code(whole(v.numbers[0]));
       return std::string();
     }},
    {"rcm.name",
     Kind::Text,
     {},
     "the name of an rcm.capability entry",
     [](Target& t, const Value& v) {
       t.rcm.set_name(wide(v.text));
       return std::string();
     }},
    {"rcm.value",
     Kind::Numbers,
     {kFrom0},
     "a whole number from 0",
     [](Target& t, const Value& v) {
       t.rcm.set_value(whole(v.numbers[0]));
       return std::string();
     }},
    // Kinds 1 to 6 pick the raster step and mode, 0 draws no image; the device compares the level
    // with 32 and 65, thirds of 0 to 100.
    {"rcm.image",
     Kind::Numbers,
     {{0, 6, true}, {0, 6, true}, {0, 100, true}},
     "an image kind and an alternate kind from 0 to 6, then a raster level from 0 to 100, all whole",
     [](Target& t, const Value& v) {
       t.rcm.set_image_kinds(whole(v.numbers[0]), whole(v.numbers[1]), whole(v.numbers[2]));
       return std::string();
     }},
    {"rcm.color",
     Kind::Numbers,
     {kFrom0},
     "a whole number from 0",
     [](Target& t, const Value& v) {
       t.rcm.current_entry()->set_color_code(whole(v.numbers[0]));
       return std::string();
     }},
    // The device would take any other code for mapped colour.
    {"rcm.color_system",
     Kind::Numbers,
     {{0, 2, true}},
     "0 mapped, 1 direct or 2 bitonal",
     [](Target& t, const Value& v) {
       t.rcm.current_entry()->set_color_system_code(whole(v.numbers[0]));
       t.color_system = true;
       return std::string();
     }},
    // The device divides by the resolution truncated to int.
    {"rcm.resolution",
     Kind::Numbers,
     {{1, kMaxResolution, true}, {1, kMaxResolution, true}},
     "whole dots per inch in x and y, from 1 to 9600",
     [](Target& t, const Value& v) {
       t.rcm.current_entry()->set_resolution(single(v.numbers[0]), single(v.numbers[1]));
       return std::string();
     }},
    {"rcm.merge",
     Kind::Numbers,
     {kSwitch},
     "0 or 1",
     [](Target& t, const Value& v) {
       t.rcm.set_merge(v.numbers[0] != 0);
       return std::string();
     }},
    {"rcm.capability",
     Kind::Words,
     {},
     "a name, then the dithering of each element",
     [](Target& t, const Value& v) {
       std::vector<HT_String> ditherings;
       for (const std::string& w : v.words) ditherings.push_back(wide(w));
       t.caps.get_res_color_mem_capabilities()->add_entry(
           new HT_Res_Color_Mem_Cap_Entry(wide(v.name), ditherings));
       return std::string();
     }},
    // The device reads a flag of 0 as the dithering in force and any other as not; of the codes
    // it tells -1, 2, 3 and 8 apart, and takes the others alike.
    {"rcm.dithering",
     Kind::Named,
     {{-1, kLongMax, true}, kSwitch},
     "a name, then a whole code from -1 and a flag 0 or 1",
     [](Target& t, const Value& v) {
       t.caps.get_res_color_mem_capabilities()->add_dithering(
           new HT_Dithering(wide(v.name), whole(v.numbers[0]), whole(v.numbers[1])));
       return std::string();
     }},
    {"custom.long.",
     Kind::Numbers,
     {kLong},
     "a whole number from -2147483648 to 2147483647",
     set_config_item<long>},
    {"custom.bool.", Kind::Numbers, {kSwitch}, "0 or 1", set_config_item<bool>},
    {"custom.double.", Kind::Numbers, {{-kNone, kNone, false}}, "a number", set_config_item<double>},
    {"capability.long.",
     Kind::Numbers,
     {kLong},
     "a whole number from -2147483648 to 2147483647",
     set_capability_item<long>},
    {"capability.bool.", Kind::Numbers, {kSwitch}, "0 or 1", set_capability_item<bool>},
    {"capability.double.", Kind::Numbers, {{-kNone, kNone, false}}, "a number", set_capability_item<double>},
};

// The key's entry, and for a key that goes on with an item's name, that name.
const HostConfigKey* key_of(const std::string& key, std::string& item) {
  for (const HostConfigKey& k : kKeys) {
    if (!k.name.ends_with('.')) {
      if (key == k.name) return &k;
    } else if (key.size() > k.name.size() && key.starts_with(k.name)) {
      item = key.substr(k.name.size());
      return &k;
    }
  }
  return nullptr;
}

// Takes `value` apart as `key` wants it: false when its words or numbers are not what it takes.
bool take_apart(const HostConfigKey& key, Value& value) {
  if (key.kind == Kind::Text) return true;
  std::vector<std::string> words = words_of(value.text);
  if (key.kind != Kind::Numbers) {
    if (words.empty()) return false;
    value.name = words.front();
    words.erase(words.begin());
  }
  if (key.kind == Kind::Words) {
    value.words = std::move(words);
    return true;
  }
  if (words.size() != key.numbers.size()) return false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    // Judged as written, before a float's rounding could hide a fraction or a step past a bound.
    const HostConfigNumber& range = key.numbers[i];
    double v;
    if (!parse_number(words[i], v) || v < range.lo || v > range.hi || (range.whole && v != std::trunc(v)))
      return false;
    value.numbers.push_back(v);
  }
  return true;
}

// Reads the next line into `line`: false at the end of `in`, or with `why` set when the line
// is too long or the file is.
bool next_line(std::istream& in, std::string& line, std::size_t& total, std::string& why) {
  line.clear();
  std::streambuf* buffer = in.rdbuf();
  if (!in || !buffer) return false;
  for (;;) {
    const int c = buffer->sbumpc();
    if (c == std::char_traits<char>::eof()) {
      in.setstate(std::ios::eofbit);
      return !line.empty();
    }
    if (++total > kMaxFileBytes) {
      why = "the configuration is longer than 1 MiB";
      return false;
    }
    if (c == '\n') return true;
    if (line.size() == kMaxLineBytes) {
      why = "the line is longer than 16 KiB";
      return false;
    }
    line.push_back(static_cast<char>(c));
  }
}

// What a line sets, for telling a second line that sets it again: the key; for a key that goes
// on with an item's name, the item among the configuration's or the capabilities' custom items;
// for a repeatable key (a name, then values), the key and that name.
std::string what_is_set(const HostConfigKey& key, const Value& value) {
  if (key.name.ends_with('.')) return std::string(key.name.substr(0, key.name.find('.'))) + " " + value.item;
  if (key.kind == Kind::Named || key.kind == Kind::Words) return value.key + " " + value.name;
  return value.key;
}

// The report of a line that sets again what line `first` set.
std::string given_twice(const HostConfigKey& key, const Value& value, int first) {
  const std::string lines =
      " twice, at lines " + std::to_string(first) + " and " + std::to_string(value.line);
  if (key.name.ends_with('.'))
    return "the " + std::string(key.name.substr(0, key.name.find('.'))) + " item \"" + value.item +
           "\" is given" + lines;
  if (key.kind == Kind::Named || key.kind == Kind::Words)
    return "\"" + value.key + "\" names \"" + value.name + "\"" + lines;
  return "\"" + value.key + "\" is given" + lines;
}

// The checks of the whole file, once it is read; false with `error` set.
bool check_whole(const Target& t, int last_line, HostConfigError& error) {
  // A missing key is reported at the file's last line, where it would be added.
  const int end = std::max(last_line, 1);
  if (!t.any_capability) {
    error = {end, "no \"media.capability\" line: the configuration names no media size the plotter knows"};
    return false;
  }
  if (!t.color_system) {
    error = {end,
             "no \"rcm.color_system\" line: the configuration must give the colour system (0 mapped, "
             "1 direct, 2 bitonal)"};
    return false;
  }
  const HT_Media_Size_Capability* size = t.caps.get_media_capabilities()->size_by_name(wide(t.size_name));
  if (!size) {
    error = {t.size_line ? t.size_line : end,
             t.size_line ? "unknown media size \"" + t.size_name + "\": no \"media.capability\" line names it"
                         : "no \"media.size\" line: the configuration names no media size"};
    return false;
  }
  if (!t.printable_line) {
    error = {end, "no \"media.printable\" line: the configuration gives no printable area"};
    return false;
  }
  // The page set-up sizes the page from the printable area alone and turns it by the area's
  // shape and the orientation switch, never by the medium's: an area fits a medium it fits
  // either way round.
  const HT_Float_Rectangle area = t.media.printable_area();
  const float w = size->width_mm, h = size->height_mm;
  if (!((area.x1 <= w && area.y1 <= h) || (area.x1 <= h && area.y1 <= w))) {
    error = {t.printable_line, "the printable area, up to " + t.printable_text[1] + " mm in x and " +
                                   t.printable_text[3] + " mm in y, fits the media size \"" + t.size_name +
                                   "\" (" + shown(w) + " x " + shown(h) + " mm) neither way round"};
    return false;
  }
  // The page is the area in dots of the resolution: less than one each way, and nothing is drawn.
  // An area written as exactly one dot (5 to 5.1 mm at 254 dpi) may differ by a hair in binary.
  float dpi[2] = {0, 0};
  t.rcm.current_entry()->resolution(dpi[0], dpi[1]);
  const double extent[2] = {t.printable[1] - t.printable[0], t.printable[3] - t.printable[2]};
  for (int axis = 0; axis < 2; ++axis)
    if (extent[axis] * dpi[axis] / 25.4 < 1 - 1e-9) {
      error = {t.printable_line, std::string("the printable area spans ") + shown(extent[axis]) + " mm in " +
                                     "xy"[axis] + ", less than one dot at " + shown(dpi[axis]) +
                                     " dots per inch (" + shown(25.4 / dpi[axis]) + " mm)"};
      return false;
    }
  return true;
}

}  // namespace

const std::vector<HostConfigKey>& host_config_keys() { return kKeys; }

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

bool read_host_config(std::istream& in, HT_Plotter_Definition& definition, HostConfigError& error,
                      std::vector<HostConfigItem>* items) {
  if (items) items->clear();
  HT_Plotter_Configuration& config = *definition.get_plotter_configuration();
  Target target{*definition.get_plotter_capabilities(),
                config,
                *config.get_media_configuration(),
                *config.get_res_color_mem_configuration(),
                {},
                0,
                0,
                {},
                {},
                false,
                false};
  std::map<std::string, int> given;  // what the lines so far set, and where
  std::string raw, why;
  std::size_t total = 0;
  int line = 0;
  while (next_line(in, raw, total, why)) {
    ++line;
    // Editors that save UTF-8 with a byte-order mark put it before the first line.
    if (line == 1 && raw.starts_with("\xEF\xBB\xBF")) raw.erase(0, 3);
    if (const std::string control = control_in(raw); !control.empty()) {
      error = {line, "a control character (" + control + ") in the line"};
      return false;
    }
    const std::string text = trim(std::string_view(raw).substr(0, raw.find('#')));
    if (text.empty()) continue;
    const std::size_t eq = text.find('=');
    if (eq == std::string::npos) {
      // A drawing given as the configuration shows itself in its first line.
      const std::string start = text.size() > 40 ? text.substr(0, 40) + "..." : text;
      error = {line, "expected key = value, not \"" + start + "\""};
      return false;
    }
    Value value;
    value.key = trim(std::string_view(text).substr(0, eq));
    value.text = trim(std::string_view(text).substr(eq + 1));
    value.line = line;
    const HostConfigKey* key = key_of(value.key, value.item);
    if (!key) {
      error = {line, "unknown key \"" + value.key + "\""};
      return false;
    }
    if (!take_apart(*key, value)) {
      error = {line, "bad value for \"" + value.key + "\": \"" + value.text +
                         "\" (wanted: " + std::string(key->takes) + ")"};
      return false;
    }
    if (const auto [at, first] = given.emplace(what_is_set(*key, value), line); !first) {
      error = {line, given_twice(*key, value, at->second)};
      return false;
    }
    if (std::string refused = key->set(target, value); !refused.empty()) {
      error = {line, std::move(refused)};
      return false;
    }
    if (items && key->name.ends_with('.'))
      items->push_back({line, value.key, value.item, key->name.starts_with("capability.")});
  }
  if (!why.empty()) {
    error = {line + 1, why};
    return false;
  }
  if (in.bad()) {
    error = {line + 1, "the configuration cannot be read"};
    return false;
  }
  return check_whole(target, line, error);
}

std::vector<HostConfigItem> host_config_items_never_asked(const HT_Plotter_Definition& definition,
                                                          const std::vector<HostConfigItem>& items) {
  const HT_Custom_Items* sets[2] = {definition.get_plotter_configuration()->get_custom_configuration(),
                                    definition.get_plotter_capabilities()->get_custom_capabilities()};
  std::vector<HostConfigItem> never;
  for (const HostConfigItem& item : items) {
    const HT_Custom_Items* set = sets[item.capability];
    if (set && set->any_looked_up() && !set->looked_up(wide(item.name))) never.push_back(item);
  }
  return never;
}
