// 8-bit RGB rows through the colour preprocessing object (as the driver builds it: brightness and
// the pale-colour saturation, then the same with combined tables) and the monochrome object,
// measured against memcpy of the same bytes in the same run. Ends with one ratio per comparison:
// memcpy's time over the object's, so 1.0 would be copying speed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench_common.h"
#include "vcx2.h"

namespace {

constexpr int kWidth = 2048, kRows = 32;
// One row is 2048 * 3 = 6144 bytes. As a size_t it also makes offsets such as y * kRowBytes
// compute in size_t rather than int.
constexpr size_t kRowBytes = size_t{kWidth} * 3;

using bench::Image;

Image photo_image() { return bench::photo_image(kWidth, kRows); }

// A drawing: white paper, flat fills and thin lines in pen colours.
Image cad_image() {
  Image img(kRowBytes * kRows, 255);
  const uint8_t pens[4][3] = {{0, 0, 0}, {200, 30, 30}, {20, 120, 200}, {240, 200, 0}};
  auto put = [&](int x, int y, const uint8_t* c) { std::memcpy(&img[y * kRowBytes + x * 3], c, 3); };
  for (int y = 0; y < kRows; ++y) {
    for (int x = 300; x < 900; ++x) put(x, y, pens[2]);
    for (int x = 1200; x < 1500; ++x) put(x, y, pens[3]);
    // Drawn after the fills, so black lines cut through them, for example at x = 320 and 1216.
    for (int x = 0; x < kWidth; x += 64) put(x, y, pens[0]);
    // The shift by y % 8 matches the spacing of 8, so the slanted strokes join up: the one at 1607
    // in row 7 goes on at 1608 in row 8. The rightmost pixel is 1992 + 7 = 1999, still inside the
    // row.
    for (int x = 1600; x < 2000; x += 8) put(x + (y % 8), y, pens[1]);
  }
  return img;
}

const Image& image(int kind) {
  // Both images are built on the first call, whichever kind is asked for, and stay put, so the
  // returned references remain valid.
  static const Image photo = photo_image(), cad = cad_image();
  return kind == 0 ? photo : cad;
}
const char* kind_name(int kind) { return kind == 0 ? "photo" : "CAD"; }

// Objects: 0 colour (brightness 5, saturation -15), 1 the same combined, 2 monochrome (brightness 5).
std::vector<uint8_t>& object(int which) {
  static std::map<int, std::vector<uint8_t>> objects;
  // A new key gets an empty vector, which marks the object as not built yet. Adding other keys to
  // the map does not move this one, so pointers into its bytes stay good.
  auto& m = objects[which];
  if (!m.empty()) return m;
  if (which == 2) {
    // The call with null memory gives the size to allocate, and the second builds the object
    // there. Both need the same settings, or the size may not fit.
    m.resize(vcx2_create_preproc_mono(0, 0, 0, 0, 5, 0, 0, nullptr, 0, nullptr));
    vcx2_create_preproc_mono(0, 0, 0, 0, 5, 0, 0, nullptr, 0, m.data());
    vcx2_set_preproc_mono_format(reinterpret_cast<vcx2_preproc_mono*>(m.data()), 0);
  } else {
    const uint32_t flags = which == 1 ? 8 : 0;
    m.resize(vcx2_create_preproc(nullptr, nullptr, -15, 0, 5, 0, flags, nullptr));
    vcx2_create_preproc(nullptr, nullptr, -15, 0, 5, 0, flags, m.data());
    vcx2_set_preproc_format(reinterpret_cast<vcx2_preproc*>(m.data()), 0);
  }
  return m;
}
const char* object_name(int which) {
  return which == 0 ? "preproc" : which == 1 ? "preproc-combined" : "mono";
}

void BM_preproc(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0)), kind = static_cast<int>(state.range(1));
  // Fetched before the loop so that building the object is not timed.
  uint8_t* obj = object(which).data();
  const Image& in = image(kind);
  Image out(in.size());
  for (auto _ : state) {
    for (int y = 0; y < kRows; ++y) {
      if (which == 2)
        vcx_xform_preproc3_mono(reinterpret_cast<vcx2_preproc_mono*>(obj), in.data() + y * kRowBytes, kWidth,
                                out.data() + y * kRowBytes);
      else
        vcx_xform_preproc3(reinterpret_cast<vcx2_preproc*>(obj), in.data() + y * kRowBytes, nullptr, kWidth,
                           out.data() + y * kRowBytes);
    }
    // Makes the compiler treat the output as used, so the conversion cannot be dropped as dead
    // work.
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(in.size()));
}

void BM_memcpy(benchmark::State& state) {
  const Image& in = image(static_cast<int>(state.range(1)));
  Image out(in.size());
  for (auto _ : state) {
    for (int y = 0; y < kRows; ++y)
      std::memcpy(out.data() + y * kRowBytes, in.data() + y * kRowBytes, kRowBytes);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(in.size()));
}

BENCHMARK(BM_preproc)->ArgsProduct({{0, 1, 2}, {0, 1}})->Repetitions(5);
// The first argument is a fixed 0 that keeps the image kind in second place, as in BM_preproc.
BENCHMARK(BM_memcpy)->ArgsProduct({{0}, {0, 1}})->Repetitions(5);

using Recorder = bench::BestTimeRecorder;

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Recorder rec;
  benchmark::RunSpecifiedBenchmarks(&rec);
  for (int which : {0, 1, 2})
    for (int kind : {0, 1}) {
      const auto p = rec.times.find("BM_preproc/" + std::to_string(which) + "/" + std::to_string(kind));
      const auto m = rec.times.find("BM_memcpy/0/" + std::to_string(kind));
      // A benchmark filter on the command line can leave either run out; its ratio is then
      // skipped.
      if (p == rec.times.end() || m == rec.times.end() || p->second <= 0) continue;
      // Both times are per iteration over the same image, so they divide directly: 10 against 40
      // prints 0.250.
      std::printf("ratio %s/memcpy %s: %.3f\n", object_name(which), kind_name(kind), m->second / p->second);
    }
  benchmark::Shutdown();
  return 0;
}
