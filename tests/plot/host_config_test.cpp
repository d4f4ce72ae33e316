// The host program's configuration file: every number it takes is held to the range the device
// can use, and a file saved with a byte-order mark reads as one without.
#include "host_config.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "test_temp.h"

namespace {

using namespace std::string_literals;

// A configuration the device takes; the printable area comes before the media size it must fit.
const std::vector<std::string> kGood = {
    "media.printable = 5 589 5 836",      // 1
    "media.size = ISO_A1",                // 2
    "media.capability = ISO_A1 594 841",  // 3
    "rcm.color_system = 1",               // 4
    "rcm.resolution = 600 600",           // 5
    "rcm.image = 6 6 50",                 // 6
    "media.copies = 1",                   // 7
    "media.flag = 1",                     // 8
    "media.orientation = 0",              // 9
    "rcm.merge = 0",                      // 10
    "pens.physical = 0",                  // 11
    "io.port = 0",                        // 12
    "rcm.value = 0",                      // 13
    "rcm.color = 4",                      // 14
    "rcm.dithering = Ordered 8 0",        // 15
};

struct Result {
  bool ok;
  HostConfigError error;
  HT_Smart_Pointer<HT_Plotter_Definition> definition;
};

Result read_text(const std::string& text) {
  Result r{false, {}, make_host_definition()};
  std::istringstream in(text);
  r.ok = read_host_config(in, *r.definition, r.error);
  return r;
}

// kGood with line `at` (from 1) replaced by `line`.
std::string good_with(int at, const std::string& line) {
  std::string text;
  for (std::size_t i = 0; i < kGood.size(); ++i) text += (int(i) + 1 == at ? line : kGood[i]) + "\n";
  return text;
}

TEST(HostConfigRange, EveryNumberIsHeldToItsRange) {
  const int last = static_cast<int>(kGood.size());
  const struct {
    int at;
    const char* line;
    int error_line;       // 0: accepted
    const char* message;  // the start of the report
  } cases[] = {
      // Image kinds 0 (none) to 6, raster level 0 to 100, all whole.
      {6, "rcm.image = 0 0 0", 0, ""},
      {6, "rcm.image = 6 6 100", 0, ""},
      {6, "rcm.image = 1e10 6 50", 6, "bad value for \"rcm.image\": \"1e10 6 50\" (wanted: "},
      {6, "rcm.image = 6.7 6 50", 6, "bad value for \"rcm.image\""},
      {6, "rcm.image = -1 6 50", 6, "bad value for \"rcm.image\""},
      {6, "rcm.image = 7 6 50", 6, "bad value for \"rcm.image\""},
      {6, "rcm.image = 6 7 50", 6, "bad value for \"rcm.image\""},
      {6, "rcm.image = 6 -1 50", 6, "bad value for \"rcm.image\""},
      {6, "rcm.image = 6 6 101", 6, "bad value for \"rcm.image\""},
      {6, "rcm.image = 6 6 -1", 6, "bad value for \"rcm.image\""},
      {6, "rcm.image = 6 6 50.5", 6, "bad value for \"rcm.image\""},
      // A fraction too small for a float to hold is still a fraction.
      {6, "rcm.image = 6 6 49.999999999", 6, "bad value for \"rcm.image\""},
      // Resolutions: whole dots per inch, 1 to 9600.
      {5, "rcm.resolution = 1 9600", 0, ""},
      {5, "rcm.resolution = 300 600", 0, ""},
      {5, "rcm.resolution = 0 600", 5, "bad value for \"rcm.resolution\": \"0 600\" (wanted: "},
      {5, "rcm.resolution = 600 0.5", 5, "bad value for \"rcm.resolution\""},
      {5, "rcm.resolution = 600.5 600", 5, "bad value for \"rcm.resolution\""},
      {5, "rcm.resolution = -600 600", 5, "bad value for \"rcm.resolution\""},
      {5, "rcm.resolution = 600 9601", 5, "bad value for \"rcm.resolution\""},
      {5, "rcm.resolution = 1e10 600", 5, "bad value for \"rcm.resolution\""},
      {5, "rcm.resolution = 600.00001 600", 5, "bad value for \"rcm.resolution\""},
      // The printable area: from 0, not empty, inside the media size (x across its width).
      {1, "media.printable = 0 594 0 841", 0, ""},
      {1, "media.printable = 593.5 594 840 841", 0, ""},
      {1, "media.printable = 5 5 5 5", 1,
       "the printable area's minimum x (5) equals its maximum: it is empty"},
      {1, "media.printable = 5 589 836 836", 1,
       "the printable area's minimum y (836) equals its maximum: it is empty"},
      {1, "media.printable = -1 589 5 836", 1,
       "bad value for \"media.printable\": \"-1 589 5 836\" (wanted: X0 X1 Y0 Y1 in mm, each minimum from 0"},
      {1, "media.printable = 5 589 -0.5 836", 1, "bad value for \"media.printable\""},
      {1, "media.printable = 0 100000 0 100000", 1,
       "the printable area, up to 100000 mm in x and 100000 mm in y, fits the media size \"ISO_A1\" (594 x "
       "841 mm) neither way round"},
      {1, "media.printable = 5 594.5 5 836", 1, "the printable area, up to 594.5 mm in x and 836 mm in y"},
      {1, "media.printable = 5 589 5 842", 1, "the printable area, up to 589 mm in x and 842 mm in y"},
      // The page set-up turns a landscape area onto a portrait medium: it fits either way round,
      // but not beyond the medium's longer side, nor its shorter one across.
      {1, "media.printable = 5 836 5 589", 0, ""},
      {1, "media.printable = 0 841 0 594", 0, ""},
      {1, "media.printable = 0 841.5 0 594", 1, "the printable area, up to 841.5 mm in x and 594 mm in y"},
      {1, "media.printable = 0 841 0 594.5", 1, "the printable area, up to 841 mm in x and 594.5 mm in y"},
      // At least one dot of the resolution each way: 600 dpi, so a dot is 0.0423 mm (25.4 / 600).
      {1, "media.printable = 0 0.01 0 0.01", 1,
       "the printable area spans 0.01 mm in x, less than one dot at 600 dots per inch (0.0423333 mm)"},
      {1, "media.printable = 5 5.043 5 836", 0, ""},
      {1, "media.printable = 5 5.042 5 836", 1, "the printable area spans 0.042"},
      {1, "media.printable = 5 589 800 800.043", 0, ""},
      {1, "media.printable = 5 589 800 800.042", 1, "the printable area spans 0.042"},
      {1, "media.printable = 5 589 inf 836", 1, "bad value for \"media.printable\""},
      {1, "media.printable = 0 1e39 0 836", 1, "bad value for \"media.printable\""},  // beyond a float
      {1, "# no printable area", last, "no \"media.printable\" line"},
      // Media sizes: above 0, up to 100 m.
      {3, "media.capability = ISO_A1 594 100000", 0, ""},
      {3, "media.capability = ISO_A1 0 841", 3,
       "bad value for \"media.capability\": \"ISO_A1 0 841\" (wanted: "},
      {3, "media.capability = ISO_A1 594 -841", 3, "bad value for \"media.capability\""},
      {3, "media.capability = ISO_A1 594 100001", 3, "bad value for \"media.capability\""},
      {3, "media.capability = ISO_A1 594 0", 3, "bad value for \"media.capability\""},
      {3, "media.capability = ISO_A1 100000.1 841", 3, "bad value for \"media.capability\""},
      {3, "media.capability = ISO_A1 100000 841", 0, ""},
      // Resolutions on both axes.
      {5, "rcm.resolution = 600 0", 5, "bad value for \"rcm.resolution\""},
      {5, "rcm.resolution = 9601 600", 5, "bad value for \"rcm.resolution\""},
      // Copies as the host counts them, switches 0 or 1, counts, indexes and codes from 0.
      {7, "media.copies = 32767", 0, ""},
      {7, "media.copies = 0", 7,
       "bad value for \"media.copies\": \"0\" (wanted: a whole number from 1 to 32767)"},
      {7, "media.copies = 32768", 7, "bad value for \"media.copies\""},
      {8, "media.flag = 0", 0, ""},
      {8, "media.flag = 2", 8, "bad value for \"media.flag\": \"2\" (wanted: 0 or 1)"},
      {9, "media.orientation = 1", 0, ""},
      {9, "media.orientation = -1", 9, "bad value for \"media.orientation\": \"-1\" (wanted: 0 or 1)"},
      {10, "rcm.merge = 1", 0, ""},
      {10, "rcm.merge = 2", 10, "bad value for \"rcm.merge\": \"2\" (wanted: 0 or 1)"},
      {11, "pens.physical = 16", 0, ""},
      {11, "pens.physical = -1", 11,
       "bad value for \"pens.physical\": \"-1\" (wanted: a whole number from 0)"},
      {12, "io.port = -1", 12, "bad value for \"io.port\""},
      {13, "rcm.value = -1", 13, "bad value for \"rcm.value\""},
      {14, "rcm.color = 1", 0, ""},
      {14, "rcm.color = -4", 14, "bad value for \"rcm.color\""},
      {4, "rcm.color_system = 3", 4,
       "bad value for \"rcm.color_system\": \"3\" (wanted: 0 mapped, 1 direct or 2 bitonal)"},
      // The device gives -1 a meaning of its own among the dithering codes; its flag is a switch.
      {15, "rcm.dithering = D -1 0", 0, ""},
      {15, "rcm.dithering = D 2147483647 1", 0, ""},
      {15, "rcm.dithering = D -1 -1", 15,
       "bad value for \"rcm.dithering\": \"D -1 -1\" (wanted: a name, then a whole code from -1 and a flag 0 "
       "or 1)"},
      {15, "rcm.dithering = D -2 0", 15, "bad value for \"rcm.dithering\""},
      {15, "rcm.dithering = D 0 2", 15, "bad value for \"rcm.dithering\""},
      {15, "rcm.dithering = D 0", 15, "bad value for \"rcm.dithering\""},
      // Numbers as people write them: no hexadecimal.
      {7, "media.copies = 0x10", 7, "bad value for \"media.copies\""},
      {7, "media.copies = 1e1", 0, ""},
      // As many numbers as the key takes, no more.
      {5, "rcm.resolution = 600 600 600", 5,
       "bad value for \"rcm.resolution\": \"600 600 600\" (wanted: whole dots per inch in x and y, from 1 to "
       "9600)"},
      {7, "media.copies = 1 1", 7, "bad value for \"media.copies\""},
      // A number too near 0 for a double is not taken as 0.
      {1, "media.printable = 1e-400 589 5 836", 1, "bad value for \"media.printable\""},
      {1, "media.printable = 0 589 5 836", 0, ""},
  };
  for (const auto& c : cases) {
    const Result r = read_text(good_with(c.at, c.line));
    EXPECT_EQ(r.ok, c.error_line == 0) << c.line << ": " << r.error.message;
    if (c.error_line == 0) continue;
    EXPECT_EQ(r.error.line, c.error_line) << c.line;
    EXPECT_EQ(r.error.message.rfind(c.message, 0), 0u) << c.line << ": " << r.error.message;
  }
}

// A value of `key` with each number at its bound nearest zero (or at zero when it has none).
struct Walk {
  const HostConfigKey& key;
  std::vector<double> numbers;
  std::string line() const {
    std::string text = std::string(key.name) + (key.name.ends_with('.') ? "Item" : "") + " = ";
    if (key.kind == HostConfigKind::Named) text += "ISO_A1 ";
    for (std::size_t i = 0; i < numbers.size(); ++i) {
      char word[48];
      std::snprintf(word, sizeof word, key.numbers[i].whole ? "%.0f" : "%.10g", numbers[i]);
      text += (i ? " " : "") + std::string(word);
    }
    return text;
  }
};

// kGood with `line` in place of the line of its key, or added when kGood has none. A media size
// at its least takes a printable area that small, and a printable area at its largest a medium
// that large.
std::string good_with_line(const std::string& line) {
  const std::string key = line.substr(0, line.find(' '));
  std::vector<std::string> lines = kGood;
  if (key == "media.capability") lines[0] = "media.printable = 0 1 0 1";
  if (key == "media.printable") lines[2] = "media.capability = ISO_A1 100000 100000";
  bool replaced = false;
  for (std::string& l : lines)
    if (l.substr(0, l.find(' ')) == key) l = line, replaced = true;
  if (!replaced) lines.push_back(line);
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  return text;
}

// Every bound of every number of every key the reader takes, walked from its table: the bound
// itself is taken, and a step beyond it (1 for whole numbers, a millionth of the bound for
// others) is refused at its line with the key's words for what it takes.
TEST(HostConfigRange, EveryBoundOfEveryKeyHoldsOnBothSides) {
  std::size_t bounds = 0;
  for (const HostConfigKey& key : host_config_keys()) {
    if (key.kind != HostConfigKind::Numbers && key.kind != HostConfigKind::Named) continue;
    Walk base{key, {}};
    for (const HostConfigNumber& n : key.numbers)
      base.numbers.push_back(std::isfinite(n.lo) && n.lo >= 0   ? n.lo
                             : std::isfinite(n.hi) && n.hi <= 0 ? n.hi
                             : std::isfinite(n.hi)              ? n.hi
                                                                : 0);
    {
      const Result r = read_text(good_with_line(base.line()));
      EXPECT_TRUE(r.ok) << base.line() << ": " << r.error.line << ": " << r.error.message;
    }
    for (std::size_t i = 0; i < key.numbers.size(); ++i) {
      const HostConfigNumber& n = key.numbers[i];
      for (const double bound : {n.lo, n.hi}) {
        if (!std::isfinite(bound)) continue;
        ++bounds;
        const double step = n.whole ? 1 : std::max(1.0, std::fabs(bound)) * 1e-6;
        const double beyond = bound == n.lo ? bound - step : bound + step;
        Walk inside = base, outside = base;
        inside.numbers[i] = bound;
        outside.numbers[i] = beyond;
        const Result in = read_text(good_with_line(inside.line()));
        EXPECT_TRUE(in.ok) << inside.line() << ": " << in.error.line << ": " << in.error.message;
        const std::string text = good_with_line(outside.line());
        const Result out = read_text(text);
        EXPECT_FALSE(out.ok) << outside.line();
        const int at = [&] {
          std::istringstream lines(text);
          int n = 1;
          for (std::string l; std::getline(lines, l) && l != outside.line(); ++n) {
          }
          return n;
        }();
        EXPECT_EQ(out.error.line, at) << outside.line();
        const std::string written = outside.line();
        const std::string key_written = written.substr(0, written.find(' '));
        EXPECT_EQ(out.error.message, "bad value for \"" + key_written + "\": \"" +
                                         written.substr(written.find('=') + 2) +
                                         "\" (wanted: " + std::string(key.takes) + ")")
            << outside.line();
      }
    }
  }
  // Two bounds for each of the 22 numbers with both ends, one for each of the printable area's
  // four, none for the unbounded custom numbers.
  EXPECT_EQ(bounds, 2u * 22 + 4);
}

// The users' table of keys (doc/host-config.md) names each key of the reader's table, and no
// other, each with the reader's own words for what it takes, ranges included.
TEST(HostConfigKeys, TheUsersTableIsTheReadersTable) {
  std::ifstream doc(ZTX_SOURCE_DIR "/doc/host-config.md");
  ASSERT_TRUE(doc) << "doc/host-config.md";
  // A row: | `key` | takes | notes |
  std::vector<std::pair<std::string, std::string>> listed;
  auto cell = [](const std::string& row, std::size_t& at) {
    const std::size_t end = row.find('|', at);
    std::string text = row.substr(at, end - at);
    at = end + 1;
    const std::size_t b = text.find_first_not_of(' '), e = text.find_last_not_of(' ');
    return b == std::string::npos ? std::string() : text.substr(b, e - b + 1);
  };
  for (std::string row; std::getline(doc, row);) {
    if (!row.starts_with("| `")) continue;
    std::size_t at = 1;
    const std::string key = cell(row, at);
    listed.emplace_back(key.substr(1, key.size() - 2), cell(row, at));
  }
  std::vector<std::pair<std::string, std::string>> keys;
  for (const HostConfigKey& key : host_config_keys())
    keys.emplace_back(std::string(key.name) + (key.name.ends_with('.') ? "KEY" : ""), std::string(key.takes));
  std::sort(listed.begin(), listed.end());
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(listed, keys);
}

// The resolution may come after the printable area: the area is judged against it, each axis
// against its own, once the whole file is read. One dot is enough, as written in decimal.
TEST(HostConfigRange, ThePrintableAreaSpansADotAtTheResolutionGivenLater) {
  const struct {
    const char* printable;
    const char* resolution;  // kGood's line 5, after the area's line 1
    const char* message;     // the start of the report; nullptr: accepted
  } cases[] = {
      // 0.05 mm is 1.18 dots at 600 dpi, 0.59 at 300.
      {"media.printable = 5 5.05 5 836", "rcm.resolution = 600 300", nullptr},
      {"media.printable = 5 5.05 5 836", "rcm.resolution = 300 600",
       "the printable area spans 0.05 mm in x, less than one dot at 300 dots per inch (0.0846667 mm)"},
      {"media.printable = 5 589 5 5.05", "rcm.resolution = 300 600", nullptr},
      {"media.printable = 5 589 5 5.05", "rcm.resolution = 600 300",
       "the printable area spans 0.05 mm in y, less than one dot at 300 dots per inch (0.0846667 mm)"},
      // Exactly one dot: 25.4 mm at 1 dpi; 0.1 mm at 254 dpi, which in binary falls a hair short.
      {"media.printable = 0 25.4 5 836", "rcm.resolution = 1 600", nullptr},
      {"media.printable = 5 5.1 5 836", "rcm.resolution = 254 600", nullptr},
      {"media.printable = 5 589 5 5.1", "rcm.resolution = 600 254", nullptr},
      {"media.printable = 5 5.0999 5 836", "rcm.resolution = 254 600",
       "the printable area spans 0.0999 mm in x, less than one dot at 254 dots per inch (0.1 mm)"},
  };
  for (const auto& c : cases) {
    std::string text = good_with(1, c.printable);
    text.replace(text.find(kGood[4]), kGood[4].size(), c.resolution);
    const Result r = read_text(text);
    EXPECT_EQ(r.ok, c.message == nullptr) << c.printable << ", " << c.resolution << ": " << r.error.message;
    if (!c.message) continue;
    EXPECT_EQ(r.error.line, 1);
    EXPECT_EQ(r.error.message, c.message);
  }
}

TEST(HostConfigRange, AcceptedNumbersReachTheConfiguration) {
  std::string text = good_with(6, "rcm.image = 3 0 100");
  text.replace(text.find(kGood[4]), kGood[4].size(), "rcm.resolution = 300 1200");
  const Result r = read_text(text);
  ASSERT_TRUE(r.ok) << r.error.message;
  const HT_Res_Color_Mem_Configuration& rcm =
      *r.definition->get_plotter_configuration()->get_res_color_mem_configuration();
  EXPECT_EQ(rcm.image_kind(), 3);
  EXPECT_EQ(rcm.image_kind_alt(), 0);
  EXPECT_EQ(rcm.raster_level(), 100);
  float x = 0, y = 0;
  rcm.current_entry()->resolution(x, y);
  EXPECT_EQ(x, 300.0f);
  EXPECT_EQ(y, 1200.0f);
}

TEST(HostConfigByteOrderMark, IsReadPastAtTheStartOnly) {
  const std::string bom = "\xEF\xBB\xBF";
  std::string good;
  for (const std::string& line : kGood) good += line + "\n";
  // A comment or a key right behind the mark reads as if the mark were not there.
  for (const std::string& text : {bom + "# saved by an editor that marks UTF-8\n" + good, bom + good}) {
    const Result r = read_text(text);
    EXPECT_TRUE(r.ok) << r.error.line << ": " << r.error.message;
    EXPECT_EQ(r.definition->get_plotter_configuration()->get_media_configuration()->printable_area().x1,
              589.0f);
  }
  // Elsewhere the three bytes are part of the line.
  const Result r = read_text(good + bom + "media.copies = 2\n");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error.line, static_cast<int>(kGood.size()) + 1);
  EXPECT_EQ(r.error.message, "unknown key \"" + bom + "media.copies\"");
}

// A byte that belongs in no text, a line or a file longer than any configuration: each stops
// the reading at its line, so a device or an endless pipe given as the configuration is not
// read without end.
TEST(HostConfigRead, ControlCharactersAndEndlessInputStopAtTheirLine) {
  const std::string nul("\0", 1);
  const struct {
    std::string text;
    int line;
    const char* message;
  } cases[] = {
      {good_with(7, "media.copies = 1" + nul + "2"), 7, "a control character (\\x00) in the line"},
      {good_with(7, "media.copies = 1 # a" + nul), 7, "a control character (\\x00) in the line"},
      {good_with(7, "media.copies = 1\x1b"), 7, "a control character (\\x1b) in the line"},
      {good_with(7, "media.copies = 1\x1f"), 7, "a control character (\\x1f) in the line"},
      {good_with(7, "media.copies = 1\x7f"), 7, "a control character (\\x7f) in the line"},
      {good_with(7, "media.copies = 1 # \x01"), 7, "a control character (\\x01) in the line"},
      {good_with(7, "media.copies = 1 # \x20\x7e"), 0, ""},
      {good_with(7, "media.copies = 1\r"), 0, ""},
      {good_with(7, "media.copies =\t1"), 0, ""},
      {good_with(7, "# " + std::string(16 * 1024 - 2, 'x')), 0, ""},
      {good_with(7, "# " + std::string(16 * 1024 - 1, 'x')), 7, "the line is longer than 16 KiB"},
      {std::string(100000, '\0'), 1, "the line is longer than 16 KiB"},
      // A line that is no setting is shown, up to 40 bytes (a drawing given as the configuration).
      {good_with(7, "polyline 1 2 3 4"), 7, "expected key = value, not \"polyline 1 2 3 4\""},
      {good_with(7, "document C:\\Projects\\Site Plan\\site plan.dwg"), 7,
       "expected key = value, not \"document C:\\Projects\\Site Plan\\site plan...\""},
      // A last line without its newline is read: here the colour system, which must be there.
      {good_with(4, "# moved to the end") + "rcm.color_system = 1", 0, ""},
  };
  for (const auto& c : cases) {
    const Result r = read_text(c.text);
    EXPECT_EQ(r.ok, c.line == 0) << c.message << ": " << r.error.message;
    if (c.line == 0) continue;
    EXPECT_EQ(r.error.line, c.line) << c.message;
    EXPECT_EQ(r.error.message, c.message);
  }
  // A file of 1 MiB is read; one byte more is not, whatever its lines.
  std::string good;
  for (const std::string& line : kGood) good += line + "\n";
  std::string full = good;
  int lines = static_cast<int>(kGood.size());
  for (; full.size() < 1024 * 1024; ++lines)
    full += "#" + std::string(std::min<std::size_t>(1022, 1024 * 1024 - full.size() - 2), ' ') + "\n";
  ASSERT_EQ(full.size(), 1024u * 1024);
  EXPECT_TRUE(read_text(full).ok);
  const Result r = read_text(full + "\n");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error.line, lines + 1);
  EXPECT_EQ(r.error.message, "the configuration is longer than 1 MiB");
}

// A key given twice would have its last line win unseen: the second is refused, naming both
// lines. A repeatable key may come again with another name, not with the same one; a custom item
// is one item whatever kind its key gives it.
TEST(HostConfigRead, WhatIsGivenTwiceIsRefusedWithBothLines) {
  const int next = static_cast<int>(kGood.size()) + 1;  // the first line after kGood's
  const struct {
    std::vector<std::string> added;
    const char* message;  // nullptr: accepted
  } cases[] = {
      {{"media.copies = 2"}, "\"media.copies\" is given twice, at lines 7 and 16"},
      {{"media.copies=1"}, "\"media.copies\" is given twice, at lines 7 and 16"},
      {{"media.size = ISO_A1"}, "\"media.size\" is given twice, at lines 2 and 16"},
      {{"media.capability = ISO_A1 594 841"},
       "\"media.capability\" names \"ISO_A1\" twice, at lines 3 and 16"},
      {{"media.capability = ISO_A2 420 594"}, nullptr},
      {{"rcm.dithering = Ordered 3 0"}, "\"rcm.dithering\" names \"Ordered\" twice, at lines 15 and 16"},
      {{"rcm.capability = E a", "rcm.capability = E b"},
       "\"rcm.capability\" names \"E\" twice, at lines 16 and 17"},
      {{"rcm.capability = E a", "rcm.capability = F a"}, nullptr},
      {{"custom.long.X = 1", "custom.long.X = 1"},
       "the custom item \"X\" is given twice, at lines 16 and 17"},
      {{"custom.long.X = 1", "custom.bool.X = 1"},
       "the custom item \"X\" is given twice, at lines 16 and 17"},
      {{"capability.double.X = 1", "capability.long.X = 1"},
       "the capability item \"X\" is given twice, at lines 16 and 17"},
      // The configuration's items and the capabilities' are two sets; names differ by case.
      {{"custom.long.X = 1", "capability.long.X = 1", "custom.long.x = 1"}, nullptr},
  };
  for (const auto& c : cases) {
    std::string text;
    for (const std::string& line : kGood) text += line + "\n";
    for (const std::string& line : c.added) text += line + "\n";
    const Result r = read_text(text);
    EXPECT_EQ(r.ok, c.message == nullptr) << c.added.back() << ": " << r.error.message;
    if (!c.message) continue;
    EXPECT_EQ(r.error.line, next + static_cast<int>(c.added.size()) - 1) << c.added.back();
    EXPECT_EQ(r.error.message, c.message);
  }
}

// The reader tells which custom items it took, and where; of those, the ones nobody looked up,
// in the definition or in a copy of it as the driver takes one, are what a run warns of. A set
// nobody looked anything up in (the driver never read its settings) gives none.
TEST(HostConfigItems, AnItemTheDriverNeverAskedForIsNamed) {
  std::string text;
  for (const std::string& line : kGood) text += line + "\n";
  text += "custom.long.VornID = 1\ncustom.long.VornId = 1\ncapability.bool.Old_HPGL2_Printer = 0\n";
  HT_Smart_Pointer<HT_Plotter_Definition> definition = make_host_definition();
  std::istringstream in(text);
  HostConfigError error;
  std::vector<HostConfigItem> items;
  ASSERT_TRUE(read_host_config(in, *definition, error, &items)) << error.message;
  auto shown = [](const std::vector<HostConfigItem>& list) {
    std::vector<std::string> lines;
    for (const HostConfigItem& i : list)
      lines.push_back(std::to_string(i.line) + " " + i.key + " " + i.name +
                      (i.capability ? " capability" : ""));
    return lines;
  };
  EXPECT_EQ(shown(items),
            (std::vector<std::string>{"16 custom.long.VornID VornID", "17 custom.long.VornId VornId",
                                      "18 capability.bool.Old_HPGL2_Printer Old_HPGL2_Printer capability"}));
  EXPECT_TRUE(host_config_items_never_asked(*definition, items).empty());

  // The driver reads a copy: what it asks there counts, an item it asks for that is absent too.
  HT_Smart_Pointer<HT_Plotter_Configuration> copy = definition->get_plotter_configuration()->clone();
  EXPECT_TRUE(copy->get_custom_configuration()->lookup(HT_String(u"VornID")));
  EXPECT_FALSE(copy->get_custom_configuration()->lookup(HT_String(u"Emulation")));
  EXPECT_EQ(shown(host_config_items_never_asked(*definition, items)),
            std::vector<std::string>{"17 custom.long.VornId VornId"});

  HT_Smart_Pointer<HT_Plotter_Capabilities> caps = definition->get_plotter_capabilities()->clone();
  caps->get_custom_capabilities()->lookup(HT_String(u"Optional_RTL_Cmds_Supported"));
  EXPECT_EQ(shown(host_config_items_never_asked(*definition, items)),
            (std::vector<std::string>{"17 custom.long.VornId VornId",
                                      "18 capability.bool.Old_HPGL2_Printer Old_HPGL2_Printer capability"}));
}

// The program stops at the configuration's line, before the driver is loaded, and writes no job.
TEST(HostConfigRange, TheProgramRefusesTheLineAndWritesNoJob) {
  namespace fs = std::filesystem;
  ztx_test::TempPattern pattern("ztx-config-XXXXXX");
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path dir = pattern;
  std::ofstream(dir / "plot.cfg") << good_with(6, "rcm.image = 1e10 6 50");
  std::ofstream(dir / "plot.draw") << "dot 100 100\n";
  const std::string cmd = "TMPDIR='" + dir.string() + "' '" ZTXPLOT "' '" + (dir / "plot.draw").string() +
                          "' -o '" + (dir / "plot.job").string() + "' 2>'" + (dir / "err").string() + "'";
  const int status = std::system(cmd.c_str());
  std::ifstream err_file(dir / "err");
  const std::string err{std::istreambuf_iterator<char>(err_file), std::istreambuf_iterator<char>()};
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(err,
            "ztxplot: " + (dir / "plot.cfg").string() +
                ":6: bad value for \"rcm.image\": \"1e10 6 50\" (wanted: an image kind and an alternate kind "
                "from 0 to 6, then a raster level from 0 to 100, all whole)\n");
  EXPECT_FALSE(fs::exists(dir / "plot.job"));
  fs::remove_all(dir);
}

}  // namespace
