// Parses and plays drawing files.
#include "drawing.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "netpbm.h"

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

std::vector<HT_DCI_Point> to_points(const std::vector<int32_t>& v) {
  std::vector<HT_DCI_Point> points(v.size() / 2);
  for (std::size_t i = 0; i < points.size(); ++i) points[i] = {v[2 * i], v[2 * i + 1], 0};
  return points;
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

bool play_drawing(std::istream& in, HT_Renderer_Data& device, const DrawingPlayer& player,
                  DrawingError& error) {
  HT_Rendition rendition;
  std::string line;
  std::vector<int32_t> ints;
  std::vector<double> reals;
  std::size_t consumed = 0;
  for (int number = 1; std::getline(in, line); ++number) {
    consumed += line.size() + 1;
    if (player.cancelled && player.cancelled()) return true;
    if (player.progress) player.progress(consumed);
    std::size_t hash = line.find('#');
    std::istringstream words(hash == std::string::npos ? line : line.substr(0, hash));
    std::string verb;
    if (!(words >> verb) || verb == "document") continue;
    auto fail = [&](const std::string& message) {
      error = {number, message};
      return false;
    };

    if (verb == "fpolygon") {
      if (!read_reals(words, reals) || reals.size() % 2) return fail("fpolygon takes pairs of numbers");
      std::vector<HT_Point> points(reals.size() / 2);
      for (std::size_t i = 0; i < points.size(); ++i)
        points[i] = {static_cast<float>(reals[2 * i]), static_cast<float>(reals[2 * i + 1]), 0};
      if (auto f = action_of<HT_DC_Polygon_Action>(device, HT_ACTION_DC_POLYGON))
        f(&device, &rendition, static_cast<int>(points.size()), points.data(), nullptr);
      continue;
    }
    if (verb == "arc") {
      if (!read_reals(words, reals) || reals.size() != 7)
        return fail("arc takes CX CY RX RY START END ROTATION");
      for (int i = 0; i < 4; ++i)
        if (std::fabs(reals[i]) > INT32_MAX) return fail("arc coordinate out of range");
      HT_DCI_Point centre{static_cast<int32_t>(reals[0]), static_cast<int32_t>(reals[1]), 0};
      HT_DCI_Point radii{static_cast<int32_t>(reals[2]), static_cast<int32_t>(reals[3]), 0};
      if (auto f = action_of<HT_DCI_Elliptical_Arc_Action>(device, HT_ACTION_DCI_ELLIPTICAL_ARC))
        f(&device, &rendition, &centre, &radii, reals[4], reals[5], reals[6], nullptr);
      continue;
    }
    if (verb == "image") {
      std::string xs, ys, file;
      int32_t x, y;
      if (!(words >> xs >> ys) || !parse_int(xs, x) || !parse_int(ys, y)) return fail("image takes X Y FILE");
      std::getline(words >> std::ws, file);
      while (!file.empty() && (file.back() == '\r' || file.back() == ' ' || file.back() == '\t'))
        file.pop_back();
      if (file.empty()) return fail("image takes X Y FILE");
      std::filesystem::path path(file);
      if (path.is_relative() && !player.directory.empty()) path = player.directory / path;
      NetpbmImage image;
      std::string why;
      if (!read_netpbm_file(path.string(), image, why)) return fail(why);
      draw_netpbm_image(device, rendition, x, y, image);
      continue;
    }
    if (verb == "fill") {
      std::string c;
      if (!(words >> c) || c.size() != 1) return fail("fill takes one character");
      rendition.fill_char = c[0];
      continue;
    }

    if (!read_ints(words, ints)) return fail("bad number in \"" + verb + "\"");
    auto want = [&](std::size_t n) { return ints.size() == n; };
    if (verb == "color" || verb == "second_color") {
      if (!want(3)) return fail(verb + " takes R G B");
      for (int32_t v : ints)
        if (v < 0 || v > 255) return fail("colour components lie in 0..255");
      HT_RGB32 c{channel(ints[2]), channel(ints[1]), channel(ints[0]), 255};
      (verb == "color" ? rendition.color : rendition.second_color) = c;
    } else if (verb == "color_index") {
      if (!want(1)) return fail("color_index takes one number");
      rendition.color_index = ints[0];
    } else if (verb == "weight") {
      if (!want(1) || ints[0] < 0) return fail("weight takes one number of 0 or more");
      rendition.line_weight = ints[0];
    } else if (verb == "pattern") {
      if (!want(1)) return fail("pattern takes one number");
      rendition.line_pattern = ints[0];
    } else if (verb == "polyline" || verb == "polygon" || verb == "triangles") {
      if (ints.size() % 2) return fail(verb + " takes pairs of numbers");
      std::vector<HT_DCI_Point> points = to_points(ints);
      int count = static_cast<int>(points.size());
      if (verb == "polyline") {
        if (auto f = action_of<HT_DCI_Polyline_Action>(device, HT_ACTION_DCI_POLYLINE))
          f(&device, &rendition, count, points.data());
      } else if (verb == "polygon") {
        if (auto f = action_of<HT_DCI_Polygon_Action>(device, HT_ACTION_DCI_POLYGON))
          f(&device, &rendition, count, points.data(), nullptr);
      } else if (auto f = action_of<HT_DCI_Polytriangle_Action>(device, HT_ACTION_DCI_POLYTRIANGLE)) {
        f(&device, &rendition, count, points.data());
      }
    } else if (verb == "dot") {
      if (!want(2)) return fail("dot takes X Y");
      HT_DCI_Point p{ints[0], ints[1], 0};
      if (auto f = action_of<HT_DCI_Dot_Action>(device, HT_ACTION_DCI_DOT))
        f(&device, &rendition, &p, nullptr);
    } else {
      return fail("unknown verb \"" + verb + "\"");
    }
  }
  return true;
}
