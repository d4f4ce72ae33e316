// Parses and plays drawing files.
#include "drawing.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "netpbm.h"
#include "window_clip.h"

namespace {

bool parse_int(const std::string& word, int32_t& out) {
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(word.c_str(), &end, 10);
  if (errno || end == word.c_str() || *end || v < INT32_MIN || v > INT32_MAX) return false;
  out = static_cast<int32_t>(v);
  return true;
}

bool parse_real(const std::string& word, double& out) {
  errno = 0;
  char* end = nullptr;
  out = std::strtod(word.c_str(), &end);
  return !errno && end != word.c_str() && !*end && std::isfinite(out);
}

bool read_ints(std::istringstream& in, std::vector<int32_t>& out) {
  out.clear();
  std::string word;
  while (in >> word) {
    int32_t v;
    if (!parse_int(word, v)) return false;
    out.push_back(v);
  }
  return true;
}

bool read_reals(std::istringstream& in, std::vector<double>& out) {
  out.clear();
  std::string word;
  while (in >> word) {
    double v;
    if (!parse_real(word, v)) return false;
    out.push_back(v);
  }
  return true;
}

uint8_t channel(int32_t v) { return static_cast<uint8_t>(v); }

template <class F>
F action_of(HT_Renderer_Data& device, int index) {
  const HT_Renderer_Action& a = device.action(index);
  return a.enabled ? reinterpret_cast<F>(a.function) : nullptr;
}

}  // namespace

std::string drawing_document_name(std::istream& in) {
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string verb;
    if (words >> verb && verb == "document") {
      std::string rest;
      std::getline(words >> std::ws, rest);
      if (!rest.empty() && rest.back() == '\r') rest.pop_back();
      return rest;
    }
  }
  return {};
}

bool read_drawing(std::istream& in, const std::filesystem::path& directory, Drawing& drawing,
                  DrawingError& error) {
  drawing = Drawing{};
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    std::size_t hash = line.find('#');
    std::istringstream words(hash == std::string::npos ? line : line.substr(0, hash));
    std::string verb;
    if (!(words >> verb)) continue;
    auto fail = [&](const std::string& message) {
      error = {number, message};
      drawing = Drawing{};
      return false;
    };
    if (verb == "document") {
      // The name runs to the end of the line, a '#' included.
      std::istringstream all(line);
      std::string rest;
      all >> verb;
      std::getline(all >> std::ws, rest);
      if (!rest.empty() && rest.back() == '\r') rest.pop_back();
      if (drawing.document.empty()) drawing.document = rest;
      continue;
    }
    DrawingStep step;
    step.line = number;
    step.verb = verb;

    if (verb == "fpolygon") {
      if (!read_reals(words, step.reals) || step.reals.size() % 2)
        return fail("fpolygon takes pairs of numbers");
      for (double v : step.reals)
        if (std::fabs(v) > 3.0e38) return fail("fpolygon coordinate out of range");
    } else if (verb == "arc") {
      if (!read_reals(words, step.reals) || step.reals.size() != 7)
        return fail("arc takes CX CY RX RY START END ROTATION");
      for (int i = 0; i < 4; ++i)
        if (std::fabs(step.reals[i]) > INT32_MAX) return fail("arc coordinate out of range");
    } else if (verb == "image") {
      std::string xs, ys, file;
      step.ints.resize(2);
      // Words before the position say how the host hands the image over.
      while (words >> xs && (xs == "plain" || xs == "transparent"))
        (xs == "plain" ? step.plain : step.transparent) = true;
      if (!(words >> ys) || !parse_int(xs, step.ints[0]) || !parse_int(ys, step.ints[1]))
        return fail("image takes [plain] [transparent] X Y FILE");
      std::getline(words >> std::ws, file);
      while (!file.empty() && (file.back() == '\r' || file.back() == ' ' || file.back() == '\t'))
        file.pop_back();
      if (file.empty()) return fail("image takes [plain] [transparent] X Y FILE");
      step.image = file;
      if (step.image.is_relative() && !directory.empty()) step.image = directory / step.image;
      NetpbmHeader header;
      std::string why;
      if (!read_netpbm_header_file(step.image.string(), header, why)) return fail(why);
      if (int64_t{step.ints[0]} + header.width - 1 > INT32_MAX ||
          int64_t{step.ints[1]} + header.height - 1 > INT32_MAX)
        return fail("the image does not fit the device's coordinates");
    } else if (verb == "fill") {
      std::string c, more;
      if (!(words >> c) || c.size() != 1 || words >> more) return fail("fill takes one character");
      step.fill = c[0];
    } else {
      if (!read_ints(words, step.ints)) return fail("bad number in \"" + verb + "\"");
      const std::vector<int32_t>& ints = step.ints;
      auto want = [&](std::size_t n) { return ints.size() == n; };
      if (verb == "color" || verb == "second_color") {
        if (!want(3)) return fail(verb + " takes R G B");
        for (int32_t v : ints)
          if (v < 0 || v > 255) return fail("colour components lie in 0..255");
      } else if (verb == "color_index" || verb == "pattern") {
        if (!want(1)) return fail(verb + " takes one number");
      } else if (verb == "weight") {
        if (!want(1) || ints[0] < 0) return fail("weight takes one number of 0 or more");
      } else if (verb == "polyline" || verb == "polygon" || verb == "triangles") {
        if (ints.size() % 2) return fail(verb + " takes pairs of numbers");
      } else if (verb == "dot") {
        if (!want(2)) return fail("dot takes X Y");
      } else {
        return fail("unknown verb \"" + verb + "\"");
      }
    }
    drawing.steps.push_back(std::move(step));
  }
  return true;
}

bool play_drawing(const Drawing& drawing, HT_Renderer_Data& device, const DrawingPlayer& player,
                  DrawingError& error) {
  // The host clips every vector primitive to the renderer's window before the device sees it.
  const ClipWindow window = ClipWindow::of(device.current_options().window_extent());
  auto all_inside = [&](const std::vector<HT_DCI_Point>& points) {
    return std::all_of(points.begin(), points.end(),
                       [&](const HT_DCI_Point& p) { return window.contains(p.x, p.y); });
  };
  HT_Rendition rendition;
  std::size_t done = 0;
  for (const DrawingStep& step : drawing.steps) {
    if (player.cancelled && player.cancelled()) return true;
    if (player.line_started) player.line_started(step.line);
    const std::string& verb = step.verb;
    const std::vector<int32_t>& ints = step.ints;
    const std::vector<double>& reals = step.reals;
    auto missing = [&] {
      if (player.not_drawn) player.not_drawn(step.line, verb + " (the device has no action for it)");
    };

    if (verb == "fpolygon") {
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
    } else if (verb == "arc") {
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
    } else if (verb == "image") {
      std::string why, undrawn;
      const NetpbmDrawing how{!step.plain, step.transparent};
      if (!draw_netpbm_file(device, rendition, ints[0], ints[1], step.image.string(), how, why, undrawn)) {
        error = {step.line, why};
        return false;
      }
      if (!undrawn.empty() && player.not_drawn) player.not_drawn(step.line, undrawn);
    } else if (verb == "fill") {
      rendition.fill_char = step.fill;
    } else if (verb == "color" || verb == "second_color") {
      HT_RGB32 c{channel(ints[2]), channel(ints[1]), channel(ints[0]), 255};
      (verb == "color" ? rendition.color : rendition.second_color) = c;
    } else if (verb == "color_index") {
      rendition.color_index = ints[0];
    } else if (verb == "weight") {
      rendition.line_weight = ints[0];
    } else if (verb == "pattern") {
      rendition.line_pattern = ints[0];
    } else if (verb == "dot") {
      HT_DCI_Point p{ints[0], ints[1], 0};
      if (!window.contains(p.x, p.y)) {
        // Outside the window.
      } else if (auto f = action_of<HT_DCI_Dot_Action>(device, HT_ACTION_DCI_DOT)) {
        f(&device, &rendition, &p, nullptr);
      } else {
        missing();
      }
    } else {
      std::vector<HT_DCI_Point> points(ints.size() / 2);
      for (std::size_t i = 0; i < points.size(); ++i) points[i] = {ints[2 * i], ints[2 * i + 1], 0};
      // A primitive inside the window goes to the device as it is; of one that is not, the
      // parts inside, each as a primitive of its own.
      std::vector<std::vector<HT_DCI_Point>> parts;
      if (all_inside(points)) {
        parts.push_back(std::move(points));
      } else if (verb == "polyline") {
        parts = clip_polyline(points, window);
      } else if (verb == "polygon") {
        if (std::vector<HT_DCI_Point> part = clip_polygon(points, window); !part.empty())
          parts.push_back(std::move(part));
      } else {
        parts = clip_triangle_strip(points, window);
      }
      auto polyline = action_of<HT_DCI_Polyline_Action>(device, HT_ACTION_DCI_POLYLINE);
      auto polygon = action_of<HT_DCI_Polygon_Action>(device, HT_ACTION_DCI_POLYGON);
      auto triangles = action_of<HT_DCI_Polytriangle_Action>(device, HT_ACTION_DCI_POLYTRIANGLE);
      const bool installed = verb == "polyline"  ? polyline != nullptr
                             : verb == "polygon" ? polygon != nullptr
                                                 : triangles != nullptr;
      if (!installed && !parts.empty()) missing();
      for (const auto& part : installed ? parts : decltype(parts){}) {
        const int count = static_cast<int>(part.size());
        if (verb == "polyline")
          polyline(&device, &rendition, count, part.data());
        else if (verb == "polygon")
          polygon(&device, &rendition, count, part.data(), nullptr);
        else
          triangles(&device, &rendition, count, part.data());
      }
    }
    if (player.progress) player.progress(++done);
  }
  return true;
}

bool play_drawing(std::istream& in, HT_Renderer_Data& device, const DrawingPlayer& player,
                  DrawingError& error) {
  Drawing drawing;
  return read_drawing(in, player.directory, drawing, error) && play_drawing(drawing, device, player, error);
}
