// Parses and plays drawing files. Checking and playing each read the file a line at a time, so
// a drawing of any length takes no more memory than its longest line.
#include "drawing.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string_view>
#include <vector>

#include "decimal.h"
#include "messages.h"
#include "netpbm.h"
#include "window_clip.h"

namespace {

enum class Verb {
  Polyline,
  Polygon,
  Triangles,
  Fpolygon,
  Dot,
  Arc,
  Image,
  Color,
  SecondColor,
  ColorIndex,
  Weight,
  Pattern,
  Fill
};

// One parsed line of a drawing; kept from line to line so that its vectors are not made anew.
struct DrawingStep {
  Verb verb = Verb::Dot;
  std::string_view name;      // the verb as written
  std::vector<int32_t> ints;  // numbers, colour components, points as x, y pairs
  std::vector<double> reals;  // fpolygon and arc numbers
  char fill = 0;
  std::filesystem::path image;    // the image verb's file, relative names resolved
  bool plain = false;             // the image verb: handed over as a plain image
  bool transparent = false;       // the image verb: white pixels are see-through
  FileIdentity identity;          // the image verb: the file whose header was checked
  int32_t width = 0, height = 0;  // the image verb: its size, as the check read it
};

// The blanks that separate words, as a stream's >> sees them in the "C" locale.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The words of a line.
class Words {
 public:
  explicit Words(std::string_view text) : m_text(text) {}
  bool next(std::string_view& word) {
    skip();
    if (m_at == m_text.size()) return false;
    std::size_t end = m_at;
    while (end < m_text.size() && !is_blank(m_text[end])) ++end;
    word = m_text.substr(m_at, end - m_at);
    m_at = end;
    return true;
  }
  // What is left after the blanks that follow the last word taken.
  std::string_view rest() {
    skip();
    return m_text.substr(m_at);
  }

 private:
  void skip() {
    while (m_at < m_text.size() && is_blank(m_text[m_at])) ++m_at;
  }
  std::string_view m_text;
  std::size_t m_at = 0;
};

// The range a verb's number must lie in, both ends included (an infinite end bounds nothing),
// and whether it must be whole.
struct NumberRange {
  double lo, hi;
  bool whole;
};
constexpr double kInt32Min = INT32_MIN, kInt32Max = INT32_MAX;
constexpr NumberRange kWhole{kInt32Min, kInt32Max, true};  // coordinates, line patterns
constexpr NumberRange kByte{0, 255, true};                 // colour components, colour indexes
constexpr NumberRange kWeight{0, kInt32Max, true};
constexpr NumberRange kFloat{-3.0e38, 3.0e38, false};            // fpolygon's points are floats
constexpr NumberRange kArcExtent{-kInt32Max, kInt32Max, false};  // an arc's centre and radii
constexpr NumberRange kAngle{-HUGE_VAL, HUGE_VAL, false};        // radians

std::string shown(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.10g", v);
  return text;
}

// Reads `word`, a number of `verb` held to `range`, into `out`. False with `why` saying what is
// wrong with it: no number at all, or a number the verb cannot take, with the range it can.
bool read_number(std::string_view verb, std::string_view word, const NumberRange& range, double& out,
                 std::string& why) {
  const Decimal read = read_decimal(word, out);
  std::string fault;
  if (read == Decimal::NotANumber)
    fault = "is not a number";
  else if (read == Decimal::TooSmall)
    fault = "is too near 0 to be held: write 0";
  else if (read == Decimal::TooLarge || out < range.lo || out > range.hi)
    fault = std::isfinite(range.lo) ? "is out of range (" + shown(range.lo) + " to " + shown(range.hi) + ")"
                                    : "is too large to be held";
  else if (range.whole && out != std::trunc(out))
    fault = "is not a whole number";
  if (fault.empty()) return true;
  why = "\"" + std::string(word) + "\" in \"" + std::string(verb) + "\" " + fault;
  return false;
}

// Reads a drawing's lines, counting them from 1, past a UTF-8 byte-order mark before the first.
class LineReader {
 public:
  explicit LineReader(std::istream& in) : m_in(in) {}
  bool next() {
    if (!std::getline(m_in, m_line)) return false;
    if (++m_number == 1 && m_line.starts_with("\xEF\xBB\xBF")) m_line.erase(0, 3);
    return true;
  }
  const std::string& line() const { return m_line; }
  int number() const { return m_number; }
  // Whether the reading stopped on an error rather than at the end.
  bool failed() const { return m_in.bad(); }

 private:
  std::istream& m_in;
  std::string m_line;
  int m_number = 0;
};

// The name of a "document" line: the rest of the line after its first word, '#' included.
std::string document_name(std::string_view line) {
  Words all(line);
  std::string_view verb;
  all.next(verb);
  std::string name(all.rest());
  if (!name.empty() && name.back() == '\r') name.pop_back();
  return name;
}

enum class Parsed { Nothing, Document, Step, Bad };

// The verbs whose words are all numbers: the range of the number at each place, and whether the
// numbers are kept as written (else as whole numbers).
struct NumberVerb {
  std::string_view name;
  Verb verb;
  NumberRange range;
  bool reals = false;
  NumberRange (*range_at)(std::size_t) = nullptr;  // when the places differ
};
const NumberVerb kNumberVerbs[] = {
    {"polyline", Verb::Polyline, kWhole},
    {"polygon", Verb::Polygon, kWhole},
    {"triangles", Verb::Triangles, kWhole},
    {"fpolygon", Verb::Fpolygon, kFloat, true},
    {"dot", Verb::Dot, kWhole},
    {"arc", Verb::Arc, kArcExtent, true, [](std::size_t i) { return i < 4 ? kArcExtent : kAngle; }},
    {"color", Verb::Color, kByte},
    {"second_color", Verb::SecondColor, kByte},
    {"color_index", Verb::ColorIndex, kByte},
    {"weight", Verb::Weight, kWeight},
    {"pattern", Verb::Pattern, kWhole},
};

// Why the numbers of a verb are not as many as it takes; empty when they are.
std::string count_fault(Verb verb, std::string_view name, std::size_t count) {
  const std::string n(name);
  switch (verb) {
    case Verb::Polyline:
    case Verb::Polygon:
    case Verb::Triangles:
    case Verb::Fpolygon:
      return count % 2 ? n + " takes pairs of numbers" : "";
    case Verb::Dot:
      return count == 2 ? "" : "dot takes X Y";
    case Verb::Arc:
      return count == 7 ? "" : "arc takes CX CY RX RY START END ROTATION";
    case Verb::Color:
    case Verb::SecondColor:
      return count == 3 ? "" : n + " takes R G B";
    default:
      return count == 1 ? "" : n + " takes one number";
  }
}

// Parses one line into `step`, or a "document" line's name into `document`. With `check_images`
// the image verb's file is opened and its header checked; else that is left to its drawing.
Parsed parse_line(std::string_view line, const std::filesystem::path& directory, bool check_images,
                  DrawingStep& step, std::string& document, std::string& why) {
  auto fail = [&](std::string message) {
    why = std::move(message);
    return Parsed::Bad;
  };
  if (const std::string control = control_in(line); !control.empty())
    return fail("a control character (" + control + ") in the line");
  Words words(line.substr(0, line.find('#')));
  std::string_view verb;
  if (!words.next(verb)) return Parsed::Nothing;
  if (verb == "document") {
    document = document_name(line);
    return Parsed::Document;
  }
  step.name = verb;
  step.ints.clear();
  step.reals.clear();
  if (verb == "image") {
    step.verb = Verb::Image;
    step.plain = step.transparent = false;
    step.ints.resize(2);
    const std::string usage = "image takes [plain | transparent] X Y FILE";
    // Words before the position say how the host hands the image over.
    std::string_view xs, ys;
    bool more;
    while ((more = words.next(xs)) && (xs == "plain" || xs == "transparent"))
      (xs == "plain" ? step.plain : step.transparent) = true;
    if (!more || !words.next(ys)) return fail(usage);
    for (int i = 0; i < 2; ++i) {
      double v;
      if (!read_number(verb, i ? ys : xs, kWhole, v, why)) return fail(why + " (" + usage + ")");
      step.ints[i] = static_cast<int32_t>(v);
    }
    std::string_view file = words.rest();
    while (!file.empty() && (file.back() == '\r' || file.back() == ' ' || file.back() == '\t'))
      file.remove_suffix(1);
    if (file.empty()) return fail(usage);
    // The host's plain image actions take no transparency; it would be dropped unseen.
    if (step.plain && step.transparent) return fail("a plain image has no transparency");
    step.image = file;
    if (step.image.is_relative() && !directory.empty()) step.image = directory / step.image;
    if (!check_images) return Parsed::Step;
    NetpbmHeader header;
    if (!read_netpbm_header_file(step.image.string(), header, why, &step.identity)) return Parsed::Bad;
    if (int64_t{step.ints[0]} + header.width - 1 > INT32_MAX ||
        int64_t{step.ints[1]} + header.height - 1 > INT32_MAX)
      return fail("the image does not fit the device's coordinates");
    step.width = header.width, step.height = header.height;
    return Parsed::Step;
  }
  if (verb == "fill") {
    step.verb = Verb::Fill;
    std::string_view c, more;
    if (!words.next(c) || c.size() != 1 || words.next(more)) return fail("fill takes one character");
    step.fill = c[0];
    return Parsed::Step;
  }
  const NumberVerb* spec = nullptr;
  for (const NumberVerb& v : kNumberVerbs)
    if (v.name == verb) spec = &v;
  if (!spec) {
    // A configuration given as the drawing: say so, rather than judge its words as numbers.
    std::string_view next;
    const bool setting = words.next(next) && next == "=";
    return fail("unknown verb \"" + std::string(verb) + "\"" +
                (setting ? " (a \"key = value\" line belongs in a configuration, given with -c)" : ""));
  }
  step.verb = spec->verb;
  std::size_t count = 0;
  for (std::string_view word; words.next(word); ++count) {
    double v;
    if (!read_number(verb, word, spec->range_at ? spec->range_at(count) : spec->range, v, why))
      return Parsed::Bad;
    if (spec->reals)
      step.reals.push_back(v);
    else
      step.ints.push_back(static_cast<int32_t>(v));
  }
  if (std::string fault = count_fault(spec->verb, verb, count); !fault.empty()) return fail(std::move(fault));
  return Parsed::Step;
}

uint8_t channel(int32_t v) { return static_cast<uint8_t>(v); }

template <class F>
F action_of(HT_Renderer_Data& device, int index) {
  const HT_Renderer_Action& a = device.action(index);
  return a.enabled ? reinterpret_cast<F>(a.function) : nullptr;
}

// Plays one step; an image's file must be `image`, the one the check read. False with `why`
// set when an image can no longer be read as it was checked.
bool play_step(const DrawingStep& step, int line, HT_Renderer_Data& device, const ClipWindow& window,
               HT_Rendition& rendition, const DrawingPlayer& player, const FileIdentity* image,
               std::string& why) {
  auto all_inside = [&](const std::vector<HT_DCI_Point>& points) {
    return std::all_of(points.begin(), points.end(),
                       [&](const HT_DCI_Point& p) { return window.contains(p.x, p.y); });
  };
  const std::vector<int32_t>& ints = step.ints;
  const std::vector<double>& reals = step.reals;
  auto missing = [&] {
    if (player.not_drawn)
      player.not_drawn(line, std::string(step.name) + " (the device has no action for it)");
  };
  auto drawn = [&](bool on_page) {
    if (player.drawn) player.drawn(line, on_page);
  };

  switch (step.verb) {
    case Verb::Fpolygon: {
      std::vector<HT_Point> points(reals.size() / 2);
      for (std::size_t i = 0; i < points.size(); ++i)
        points[i] = {static_cast<float>(reals[2 * i]), static_cast<float>(reals[2 * i + 1]), 0};
      // Inside when the device's rounding puts every corner inside.
      const bool inside = std::all_of(points.begin(), points.end(), [&](const HT_Point& p) {
        return window.contains(std::floor(double{p.x} + 0.5), std::floor(double{p.y} + 0.5));
      });
      if (!inside) points = clip_polygon(points, window);
      if (points.empty()) {
        // Nothing of it inside the window.
      } else if (auto f = action_of<HT_DC_Polygon_Action>(device, HT_ACTION_DC_POLYGON)) {
        f(&device, &rendition, static_cast<int>(points.size()), points.data(), nullptr);
      } else {
        missing();
      }
      drawn(!points.empty());
      break;
    }
    case Verb::Arc: {
      HT_DCI_Point centre{static_cast<int32_t>(reals[0]), static_cast<int32_t>(reals[1]), 0};
      HT_DCI_Point radii{static_cast<int32_t>(reals[2]), static_cast<int32_t>(reals[3]), 0};
      // An arc that leaves the window is drawn as the segments of its part inside.
      const double reach =
          std::max(std::fabs(static_cast<double>(radii.x)), std::fabs(static_cast<double>(radii.y)));
      std::vector<std::vector<HT_DCI_Point>> pieces;
      bool inside = window.contains(centre.x - reach, centre.y - reach) &&
                    window.contains(centre.x + reach, centre.y + reach);
      if (!inside) {
        const std::vector<ClipPoint> curve =
            HT_Arc_Points(centre.x, centre.y, radii.x, radii.y, reals[4], reals[5], reals[6]);
        inside = std::all_of(curve.begin(), curve.end(),
                             [&](const ClipPoint& p) { return window.contains(p.x, p.y); });
        if (!inside) pieces = clip_polyline(curve, window);
      }
      if (inside) {
        if (auto f = action_of<HT_DCI_Elliptical_Arc_Action>(device, HT_ACTION_DCI_ELLIPTICAL_ARC))
          f(&device, &rendition, &centre, &radii, reals[4], reals[5], reals[6], nullptr);
        else
          missing();
      } else if (!pieces.empty()) {
        if (auto f = action_of<HT_DCI_Polyline_Action>(device, HT_ACTION_DCI_POLYLINE))
          for (const auto& piece : pieces)
            f(&device, &rendition, static_cast<int>(piece.size()), piece.data());
        else
          missing();
      }
      drawn(inside || !pieces.empty());
      break;
    }
    case Verb::Image: {
      // The file is opened again here and its header checked again.
      std::string undrawn;
      const NetpbmDrawing how{!step.plain, step.transparent};
      if (!draw_netpbm_file(device, rendition, ints[0], ints[1], step.image.string(), how, why, undrawn,
                            image))
        return false;
      if (!undrawn.empty() && player.not_drawn) player.not_drawn(line, undrawn);
      // Its squares run from its corner to the corner plus its size (the window's maximum is a
      // square's start).
      drawn(int64_t{ints[0]} + step.width > window.x0 && ints[0] <= window.x1 &&
            int64_t{ints[1]} + step.height > window.y0 && ints[1] <= window.y1);
      break;
    }
    case Verb::Fill:
      rendition.fill_char = step.fill;
      break;
    case Verb::Color:
    case Verb::SecondColor: {
      HT_RGB32 c{channel(ints[2]), channel(ints[1]), channel(ints[0]), 255};
      (step.verb == Verb::Color ? rendition.color : rendition.second_color) = c;
      break;
    }
    case Verb::ColorIndex:
      rendition.color_index = ints[0];
      break;
    case Verb::Weight:
      rendition.line_weight = ints[0];
      break;
    case Verb::Pattern:
      rendition.line_pattern = ints[0];
      break;
    case Verb::Dot: {
      HT_DCI_Point p{ints[0], ints[1], 0};
      if (!window.contains(p.x, p.y)) {
        // Outside the window.
      } else if (auto f = action_of<HT_DCI_Dot_Action>(device, HT_ACTION_DCI_DOT)) {
        f(&device, &rendition, &p, nullptr);
      } else {
        missing();
      }
      drawn(window.contains(p.x, p.y));
      break;
    }
    case Verb::Polyline:
    case Verb::Polygon:
    case Verb::Triangles: {
      const Verb verb = step.verb;
      std::vector<HT_DCI_Point> points(ints.size() / 2);
      for (std::size_t i = 0; i < points.size(); ++i) points[i] = {ints[2 * i], ints[2 * i + 1], 0};
      // A primitive inside the window goes to the device as it is; of one that is not, the
      // parts inside, each as a primitive of its own.
      std::vector<std::vector<HT_DCI_Point>> parts;
      if (all_inside(points)) {
        parts.push_back(std::move(points));
      } else if (verb == Verb::Polyline) {
        parts = clip_polyline(points, window);
      } else if (verb == Verb::Polygon) {
        if (std::vector<HT_DCI_Point> part = clip_polygon(points, window); !part.empty())
          parts.push_back(std::move(part));
      } else {
        parts = clip_triangle_strip(points, window);
      }
      auto polyline = action_of<HT_DCI_Polyline_Action>(device, HT_ACTION_DCI_POLYLINE);
      auto polygon = action_of<HT_DCI_Polygon_Action>(device, HT_ACTION_DCI_POLYGON);
      auto triangles = action_of<HT_DCI_Polytriangle_Action>(device, HT_ACTION_DCI_POLYTRIANGLE);
      const bool installed = verb == Verb::Polyline  ? polyline != nullptr
                             : verb == Verb::Polygon ? polygon != nullptr
                                                     : triangles != nullptr;
      if (!installed && !parts.empty()) missing();
      for (const auto& part : installed ? parts : decltype(parts){}) {
        const int count = static_cast<int>(part.size());
        if (verb == Verb::Polyline)
          polyline(&device, &rendition, count, part.data());
        else if (verb == Verb::Polygon)
          polygon(&device, &rendition, count, part.data(), nullptr);
        else
          triangles(&device, &rendition, count, part.data());
      }
      drawn(std::any_of(parts.begin(), parts.end(), [](const auto& part) { return !part.empty(); }));
      break;
    }
  }
  return true;
}

}  // namespace

OpenDrawing::~OpenDrawing() {
  if (fd >= 0) ::close(fd);
}

bool OpenDrawing::unchanged() const {
  struct stat st {};
  return fd >= 0 && ::fstat(fd, &st) == 0 && identity_of(st).unchanged(opened);
}

// The kernel shows /dev/fd as a link to /proc/self/fd, /dev/stdin as one to /proc/self/fd/0, and
// /proc/self as one to the process's number; each link is followed here, one at a time, until a
// name stands in this process's own descriptor folder. Its entries are links too, to the files
// the descriptors hold, so that last one is never followed.
bool names_own_descriptor(const std::filesystem::path& path) {
  namespace fs = std::filesystem;
  const fs::path process = fs::path("/proc") / std::to_string(::getpid());
  const fs::path own = process / "fd", own_thread = process / "task" / std::to_string(::gettid()) / "fd";
  fs::path at = path;
  for (int links = 0; links <= 40; ++links) {  // as many links as the kernel follows in a path
    const fs::path name = at.filename();
    if (name.empty() || name == "." || name == "..") return false;
    char* resolved = ::realpath(at.has_parent_path() ? at.parent_path().c_str() : ".", nullptr);
    if (!resolved) return false;
    const fs::path folder = resolved;
    std::free(resolved);
    const std::string number = name.string();
    if ((folder == own || folder == own_thread) &&
        std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return true;
    std::string target(PATH_MAX, '\0');
    const ssize_t n = ::readlink((folder / name).c_str(), target.data(), target.size());
    if (n <= 0 || static_cast<std::size_t>(n) == target.size()) return false;  // no link
    target.resize(static_cast<std::size_t>(n));
    at = fs::path(target).is_absolute() ? fs::path(target) : folder / target;
  }
  return false;
}

bool open_drawing(const std::filesystem::path& path, const std::filesystem::path& temp_folder,
                  OpenDrawing& drawing, std::string& why) {
  auto cannot_read = [&](const char* reason) {
    why = "cannot read the drawing \"" + path.string() + "\": " + reason;
    return false;
  };
  // The name is followed once, here; from then on the drawing is read through what this opened.
  const int source = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (source < 0) return cannot_read(std::strerror(errno));
  struct stat st {};
  if (::fstat(source, &st) != 0) {
    const int e = errno;
    ::close(source);
    return cannot_read(std::strerror(e));
  }
  if (S_ISDIR(st.st_mode)) {
    ::close(source);
    return cannot_read("it is a folder");
  }
  drawing.source = identity_of(st);
  drawing.by_descriptor = names_own_descriptor(path);
  const std::string by_descriptor = "/proc/self/fd/";
  if (!(S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode) || S_ISSOCK(st.st_mode))) {
    drawing.in.open(by_descriptor + std::to_string(source), std::ios::binary);
    if (!drawing.in) {
      const int e = errno;
      ::close(source);
      return cannot_read(std::strerror(e));
    }
    drawing.fd = source;
    drawing.opened = drawing.source;
    return true;
  }
  std::string copy = (temp_folder / "ztxplot-drawing-XXXXXX").string();
  const int fd = ::mkstemp(copy.data());
  auto cannot_copy = [&](int e) {
    ::close(source);
    why = "cannot keep a copy of the drawing \"" + path.string() + "\" in \"" + temp_folder.string() +
          "\": " + std::strerror(e);
    return false;
  };
  if (fd < 0) return cannot_copy(errno);
  // Read back through the descriptor, not the name, which another could have replaced by now.
  drawing.in.open(by_descriptor + std::to_string(fd), std::ios::binary);
  ::unlink(copy.c_str());
  if (!drawing.in) {
    const int e = errno;
    ::close(fd);
    return cannot_copy(e);
  }
  drawing.fd = fd;
  drawing.copied = true;
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const ssize_t got = ::read(source, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const int e = errno;
      ::close(source);
      drawing.in.close();
      return cannot_read(std::strerror(e));
    }
    if (got == 0) break;
    for (ssize_t done = 0; done < got;) {
      const ssize_t n = ::write(fd, buffer.data() + done, static_cast<std::size_t>(got - done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        drawing.in.close();
        return cannot_copy(n < 0 ? errno : ENOSPC);
      }
      done += n;
    }
  }
  ::close(source);
  if (::fstat(fd, &st) != 0) return cannot_read(std::strerror(errno));
  drawing.opened = identity_of(st);
  return true;
}

std::string drawing_document_name(std::istream& in) {
  for (LineReader lines(in); lines.next();) {
    Words words(lines.line());
    std::string_view verb;
    if (words.next(verb) && verb == "document") return document_name(lines.line());
  }
  return {};
}

bool check_drawing(std::istream& in, const std::filesystem::path& directory, DrawingCheck& check,
                   DrawingError& error) {
  check = DrawingCheck{};
  LineReader lines(in);
  DrawingStep step;
  std::string document, why;
  while (lines.next()) {
    switch (parse_line(lines.line(), directory, true, step, document, why)) {
      case Parsed::Nothing:
        break;
      case Parsed::Document:
        if (check.document.empty()) check.document = document;
        break;
      case Parsed::Step:
        ++check.steps;
        if (step.verb == Verb::Image)
          check.images.push_back({step.image, step.identity, step.width, step.height});
        break;
      case Parsed::Bad:
        error = {lines.number(), why};
        check = DrawingCheck{};
        return false;
    }
  }
  if (lines.failed()) {
    error = {lines.number() + 1, "cannot read the drawing"};
    check = DrawingCheck{};
    return false;
  }
  return true;
}

bool play_checked_drawing(std::istream& in, const DrawingCheck& check, HT_Renderer_Data& device,
                          const DrawingPlayer& player, DrawingError& error) {
  // The host clips every vector primitive to the renderer's window before the device sees it.
  const ClipWindow window = ClipWindow::of(device.current_options().window_extent());
  HT_Rendition rendition;
  LineReader lines(in);
  DrawingStep step;
  std::string document, why;
  std::size_t done = 0, images = 0;
  while (lines.next()) {
    const Parsed parsed = parse_line(lines.line(), player.directory, false, step, document, why);
    if (parsed == Parsed::Bad) {
      error = {lines.number(), why};
      return false;
    }
    if (parsed != Parsed::Step) continue;
    if (done == check.steps) {
      error = {lines.number(), "the drawing has changed since it was checked: it has more than its " +
                                   std::to_string(check.steps) + " calls"};
      return false;
    }
    // Each image line draws the file its check read, as the check found it.
    const FileIdentity* image = nullptr;
    if (step.verb == Verb::Image) {
      if (images == check.images.size() || check.images[images].path != step.image) {
        error = {lines.number(), "the drawing has changed since it was checked: its image lines differ"};
        return false;
      }
      step.width = check.images[images].width, step.height = check.images[images].height;
      image = &check.images[images++].identity;
    }
    if (player.cancelled && player.cancelled()) return true;
    if (player.line_started) player.line_started(lines.number());
    if (!play_step(step, lines.number(), device, window, rendition, player, image, why)) {
      error = {lines.number(), why};
      return false;
    }
    ++done;
    if (player.progress) player.progress(done);
  }
  if (lines.failed()) {
    error = {lines.number() + 1, "cannot read the drawing"};
    return false;
  }
  if (done < check.steps) {
    error = {lines.number() + 1, "the drawing has changed since it was checked: it ends after " +
                                     std::to_string(done) + " of its " + std::to_string(check.steps) +
                                     " calls"};
    return false;
  }
  return true;
}

bool play_drawing(std::istream& in, HT_Renderer_Data& device, const DrawingPlayer& player,
                  DrawingError& error) {
  const std::istream::pos_type start = in.tellg();
  DrawingCheck check;
  if (!check_drawing(in, player.directory, check, error)) return false;
  in.clear();
  if (start == std::istream::pos_type(-1) || !in.seekg(start)) {
    error = {0, "the drawing cannot be read a second time"};
    return false;
  }
  return play_checked_drawing(in, check, device, player, error);
}
