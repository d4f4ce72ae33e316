// Photographs on mapped colour, the way the host converts them for a device without physical
// pens: 32-bit pixels through the host's standard routine, which takes each pixel's nearest
// palette entry, and a P6 image as the host program hands it over, a shared image fetched as
// indexes of the device's colour list or a plain image the standard routine converts. Measured
// against memcpy of the same pixels in the same run; ends with one line per case,
// "ratio <what>/memcpy: <x>", memcpy's time over the conversion's, so larger is faster.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench_common.h"
#include "ht_image.h"
#include "ht_palette.h"
#include "ht_renderer.h"
#include "ht_standard.h"
#include "netpbm.h"

namespace {

constexpr int kWidth = 1600, kRows = 1200;  // 1.92 megapixels: nearly every pixel a colour of its own

const bench::Image& rgb() {
  static const bench::Image image = bench::photo_image(kWidth, kRows);
  return image;
}

// The same pixels as 32-bit B, G, R, unused, rows bottom first as the standard routine takes them.
const bench::Image& rgb32() {
  static const bench::Image image = [] {
    const bench::Image& in = rgb();
    bench::Image out(static_cast<size_t>(kWidth) * kRows * 4);
    for (int y = 0; y < kRows; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const uint8_t* p = &in[(static_cast<size_t>(kRows - 1 - y) * kWidth + x) * 3];
        uint8_t* q = &out[(static_cast<size_t>(y) * kWidth + x) * 4];
        q[0] = p[2], q[1] = p[1], q[2] = p[0], q[3] = 0;
      }
    return out;
  }();
  return image;
}

// The palette a device without physical pens installs (seven basic colours, a 6-level cube from
// entry 8, a 32-step grey ramp from 224) and the same colours as the device's colour list.
struct DevicePalette {
  HT_Smart_Pointer<HT_Palette> palette = new HT_Palette;
  HT_RGB_Triple list[256];
  DevicePalette() {
    const uint8_t basic[7][3] = {{0, 0, 0},   {255, 0, 0},   {0, 255, 0},  {255, 255, 0},
                                 {0, 0, 255}, {255, 0, 255}, {0, 255, 255}};
    for (int i = 0; i < 7; ++i)
      palette->entry_helper(i + 1)->set_color({basic[i][2], basic[i][1], basic[i][0], 255});
    HT_Color_Cube cube(6, 1.0, 8);
    palette->install(cube);
    HT_Gray_Ramp ramp(32, 1.0, 224);
    palette->install(ramp);
    for (int i = 0; i < 256; ++i) {
      const HT_RGB32 c = palette->entry(i)->color;
      list[i] = {c.r, c.g, c.b};
    }
  }
};

// A device on mapped colour that takes the indexes it is given and drops them: a shared image is
// fetched in one band of eight-bit indexes against the colour list, a plain one goes to the
// standard routine, whose index-8 image reaches the index-8 action.
class MappedDevice : public HT_Renderer_Data {
 public:
  explicit MappedDevice(DevicePalette& p) : m_list(p.list) {
    current_renderer_options().set_color_system(HT_Color_Mapped);
    renderer_options().set_palette(p.palette.get());
    set_renderer_action(HT_ACTION_DCI_IMAGE, reinterpret_cast<HT_Action_Function>(&image));
    set_renderer_action(HT_ACTION_DCI_INDEX8_IMAGE, reinterpret_cast<HT_Action_Function>(&index8));
  }
  long pixels = 0;  // indexes received, so a run that converts nothing shows

 private:
  static MappedDevice& self(HT_Renderer_Data* d) { return *static_cast<MappedDevice*>(d); }
  static void image(HT_Renderer_Data* d, const HT_Rendition* r, const HT_DCI_Point* corner,
                    const HT_Image* i) {
    if (i->kind != HT_IMAGE_SHARED) {
      HD_Standard_Draw_DCI_Image(d, r, corner, i);
      return;
    }
    HT_Image_Band_Request q;
    q.area[2] = i->width - 1, q.area[3] = i->height;
    q.layout = 1, q.bits_per_pixel = 8;
    q.color_list = self(d).m_list;
    q.transform[0][0] = q.transform[1][1] = q.transform[2][2] = 1;
    q.band_count = q.band_number = 1;
    HT_Shared_Image& s = *i->stream;
    const HT_Image_Band* band = s.fetch(&q, s.user_data, &s.context);
    if (band == nullptr || band->first_row == nullptr) return;
    benchmark::DoNotOptimize(band->first_row);
    self(d).pixels += static_cast<long>(i->width) * i->height;
    s.release(band, s.user_data, s.context);
  }
  static void index8(HT_Renderer_Data* d, const HT_Rendition*, const HT_DCI_Point* a, const HT_DCI_Point* b,
                     int row_bytes, const void* data) {
    benchmark::DoNotOptimize(data);
    self(d).pixels += static_cast<long>(row_bytes) * (a->y - b->y + 1);
  }
  HT_RGB_Triple* m_list;
};

// 0: 32-bit pixels through the standard routine; 1: a shared P6 image; 2: a plain P6 image.
const char* case_name(int which) { return which == 0 ? "rgb32" : which == 1 ? "p6-shared" : "p6-plain"; }

void BM_mapped(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  DevicePalette palette;
  NetpbmImage p6;
  p6.kind = 6, p6.width = kWidth, p6.height = kRows, p6.pixels = rgb();
  const bench::Image& pixels32 = rgb32();
  const HT_DCI_Point first{0, kRows - 1, 0}, second{kWidth - 1, 0, 0};
  HT_Rendition rendition;
  for (auto _ : state) {
    MappedDevice device(palette);
    if (which == 0) {
      HD_Standard_Draw_DCI_RGB32_Image(&device, &rendition, &first, &second, 4 * kWidth, pixels32.data());
    } else {
      std::string error, not_drawn;
      if (!draw_netpbm_image(device, rendition, 0, 0, p6, NetpbmDrawing{which == 1, false}, error,
                             not_drawn)) {
        state.SkipWithError(error.c_str());
        break;
      }
    }
    if (device.pixels != static_cast<long>(kWidth) * kRows) {
      state.SkipWithError("the device did not receive every pixel");
      break;
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kWidth * kRows);
}

// Copying the pixels the case starts from: 4 bytes a pixel for the standard routine, 3 for P6.
void BM_memcpy(benchmark::State& state) {
  const bench::Image& in = state.range(0) == 0 ? rgb32() : rgb();
  bench::Image out(in.size());
  for (auto _ : state) {
    std::memcpy(out.data(), in.data(), in.size());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(in.size()));
}

BENCHMARK(BM_mapped)->Arg(0)->Arg(1)->Arg(2)->Repetitions(5);
BENCHMARK(BM_memcpy)->Arg(0)->Arg(1)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::BestTimeRecorder rec;
  benchmark::RunSpecifiedBenchmarks(&rec);
  for (int which : {0, 1, 2}) {
    const auto t = rec.times.find("BM_mapped/" + std::to_string(which));
    const auto m = rec.times.find(std::string("BM_memcpy/") + (which == 0 ? "0" : "1"));
    if (t == rec.times.end() || m == rec.times.end() || t->second <= 0) continue;
    std::printf("ratio mapped-%s/memcpy: %.5f\n", case_name(which), m->second / t->second);
  }
  benchmark::Shutdown();
  return 0;
}
