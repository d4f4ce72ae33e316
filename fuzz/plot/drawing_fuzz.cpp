// The host program's drawing reader on arbitrary text. Checking either accepts or names a line
// and a reason; a drawing it accepts, read again unchanged, plays to its end with as many calls
// as the check counted, and every primitive reaches the device inside the renderer's window.
// Relative image names start in a private folder holding a few small images; text with a '/' or
// ".." is passed over, so that no image line reaches a file outside that folder.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "drawing.h"
#include "ht_image.h"
#include "ht_image_source.h"
#include "ht_standard.h"

namespace {

// The window the player clips to: (0, 0) to (9999, 4999) in device units.
constexpr int kWidth = 10000, kHeight = 5000;

bool inside(double x, double y) { return x >= 0 && x < kWidth && y >= 0 && y < kHeight; }

void expect(bool holds) {
  if (!holds) std::abort();
}

void expect_inside(int n, const HT_DCI_Point* p) {
  expect(n >= 0 && (n == 0 || p));
  for (int i = 0; i < n; ++i) expect(inside(p[i].x, p[i].y));
}

// A device with every vector action and an image action that reads every pixel it is handed.
class CheckingDevice : public HT_Renderer_Data {
 public:
  CheckingDevice() {
    renderer_options().set_window_origin(0, 0);
    renderer_options().set_window_size(kWidth, kHeight);
    update_current_options();
    install(HT_ACTION_DCI_POLYLINE, &lines);
    install(HT_ACTION_DCI_POLYTRIANGLE, &lines);
    install(HT_ACTION_DCI_POLYGON, &polygon);
    install(HT_ACTION_DC_POLYGON, &fpolygon);
    install(HT_ACTION_DCI_DOT, &dot);
    install(HT_ACTION_DCI_ELLIPTICAL_ARC, &arc);
    install(HT_ACTION_DCI_IMAGE, &image);
  }

 private:
  template <class F>
  void install(int index, F f) {
    set_renderer_action(index, reinterpret_cast<HT_Action_Function>(f));
  }
  static void lines(HT_Renderer_Data*, const HT_Rendition* r, int n, const HT_DCI_Point* p) {
    expect(r != nullptr);
    expect_inside(n, p);
  }
  static void polygon(HT_Renderer_Data* d, const HT_Rendition* r, int n, const HT_DCI_Point* p,
                      const HT_RGB32*) {
    lines(d, r, n, p);
  }
  // The device rounds float corners to the nearest unit.
  static void fpolygon(HT_Renderer_Data*, const HT_Rendition*, int n, const HT_Point* p, const HT_RGB32*) {
    expect(n > 0 && p);
    for (int i = 0; i < n; ++i)
      expect(inside(std::floor(double{p[i].x} + 0.5), std::floor(double{p[i].y} + 0.5)));
  }
  static void dot(HT_Renderer_Data*, const HT_Rendition*, const HT_DCI_Point* p, const HT_RGB32*) {
    expect_inside(1, p);
  }
  // An arc is handed over whole when its ellipse's square lies inside, or else the points the
  // host would draw it through.
  static void arc(HT_Renderer_Data*, const HT_Rendition*, const HT_DCI_Point* c, const HT_DCI_Point* radii,
                  double start, double end, double rotation, const HT_RGB32*) {
    expect(std::isfinite(start) && std::isfinite(end) && std::isfinite(rotation));
    const double reach = std::max(std::fabs(double(radii->x)), std::fabs(double(radii->y)));
    if (inside(c->x - reach, c->y - reach) && inside(c->x + reach, c->y + reach)) return;
    for (const HT_Real_Point& p : HT_Arc_Points(c->x, c->y, radii->x, radii->y, start, end, rotation))
      expect(inside(p.x, p.y));
  }
  static void image(HT_Renderer_Data*, const HT_Rendition*, const HT_DCI_Point*, const HT_Image* image) {
    expect(image && image->width > 0 && image->height > 0);
    unsigned sum = 0;
    if (image->kind == HT_IMAGE_SHARED) {
      // One band of direct colour, every row, as a device asks for it.
      HT_Shared_Image& s = *image->stream;
      HT_Image_Band_Request q;
      q.layout = 3;
      q.area[0] = s.area[0], q.area[1] = s.area[1], q.area[2] = s.area[2], q.area[3] = s.area[3] + 1;
      std::copy(q.area, q.area + 4, q.area2);
      q.band_number = q.band_count = 1;
      const HT_Image_Band* band = s.fetch(&q, s.user_data, &s.context);
      expect(band && band->first_row && band->stride == 4 * image->width);
      for (int32_t i = 0; i < band->stride * image->height; ++i) sum += band->first_row[i];
      s.release(band, s.user_data, s.context);
    } else {
      for (int32_t row = 0; row < image->height; ++row) {
        const uint8_t* p = image->pixels->rgb_row(row);
        expect(p != nullptr);
        for (int32_t i = 0; i < 3 * image->width; ++i) sum += p[i];
      }
    }
    checksum += sum;
  }
  static inline unsigned checksum = 0;
};

// The images drawings may name, in a folder of this process's own, gone when it ends.
struct ImageFolder {
  std::filesystem::path path;
  ImageFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ztx-drawing-fuzz-XXXXXX").string();
    expect(::mkdtemp(pattern.data()) != nullptr);
    path = pattern;
    const std::pair<const char*, std::string> images[] = {
        {"sample_image.ppm",
         "P6\n3 2\n255\n" + std::string("\xFF\0\0\0\xFF\0\0\0\xFF\xFF\xFF\xFF\0\0\0\x80\x80\x80", 18)},
        {"grey.pgm", "P5\n# four by three\n4 3 15\n" + std::string(12, '\x0F')},
        {"bits.pbm", std::string("P4 9 2\n\xAA\x80\x55\x00", 11)},
    };
    for (const auto& [name, bytes] : images) std::ofstream(path / name, std::ios::binary) << bytes;
  }
  ~ImageFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const ImageFolder folder;
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (text.find('/') != std::string::npos || text.find("..") != std::string::npos) return 0;

  std::istringstream checked(text);
  DrawingCheck check;
  DrawingError error;
  if (!check_drawing(checked, folder.path, check, error)) {
    expect(error.line >= 1 && !error.message.empty());
    return 0;
  }
  std::istringstream named(text);
  drawing_document_name(named);

  std::istringstream played(text);
  CheckingDevice device;
  DrawingPlayer player;
  player.directory = folder.path;
  std::size_t calls = 0;
  player.progress = [&](std::size_t done) { calls = done; };
  DrawingError play_error;
  expect(play_checked_drawing(played, check, device, player, play_error));
  expect(calls == check.steps);
  return 0;
}
