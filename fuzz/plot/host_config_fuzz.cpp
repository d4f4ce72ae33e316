// The host program's plotter configuration reader on arbitrary text. It either names a line and
// a reason or accepts, and what it accepts the device can set a page up with: a media size it
// knows, a printable area inside it, and every number within the range its key allows.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "host_config.h"

namespace {

void expect(bool holds) {
  if (!holds) std::abort();
}

bool whole_within(float v, float lo, float hi) { return v == std::trunc(v) && v >= lo && v <= hi; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::istringstream in(text);
  HT_Smart_Pointer<HT_Plotter_Definition> definition = make_host_definition();
  HostConfigError error{};
  if (!read_host_config(in, *definition, error)) {
    expect(error.line >= 1 && !error.message.empty());
    return 0;
  }
  const HT_Plotter_Configuration& config = *definition->get_plotter_configuration();
  const HT_Media_Configuration& media = *config.get_media_configuration();
  const HT_Media_Size_Capability* medium =
      definition->get_plotter_capabilities()->get_media_capabilities()->size_by_name(media.media_size_name());
  expect(medium != nullptr);
  const float w = medium->width_mm, h = medium->height_mm;
  expect(w >= 1 && w <= 100000 && h >= 1 && h <= 100000);
  // The area fits the medium one way round or the other.
  const HT_Float_Rectangle area = media.printable_area();
  expect(area.x0 >= 0 && area.x0 < area.x1 && area.y0 >= 0 && area.y0 < area.y1);
  expect((area.x1 <= w && area.y1 <= h) || (area.x1 <= h && area.y1 <= w));
  expect(media.copies() >= 1 && media.copies() <= 32767);

  const HT_Res_Color_Mem_Configuration& rcm = *config.get_res_color_mem_configuration();
  const int system = rcm.current_entry()->color_system_code();
  expect(system >= 0 && system <= 2);
  float x = 0, y = 0;
  rcm.current_entry()->resolution(x, y);
  expect(whole_within(x, 1, 9600) && whole_within(y, 1, 9600));
  // At least one dot each way, as written: the floats that hold it may be a step off each end.
  auto spans_a_dot = [](float lo, float hi, float dpi) {
    const double slack = 2.0 * (std::nextafter(hi, INFINITY) - hi);
    return (double(hi) - lo + slack) * dpi / 25.4 >= 1;
  };
  expect(spans_a_dot(area.x0, area.x1, x) && spans_a_dot(area.y0, area.y1, y));
  expect(rcm.image_kind() >= 0 && rcm.image_kind() <= 6 && rcm.image_kind_alt() >= 0 &&
         rcm.image_kind_alt() <= 6 && rcm.raster_level() >= 0 && rcm.raster_level() <= 100);
  return 0;
}
