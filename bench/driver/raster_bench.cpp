// Raster rows of the output device: compression of index and RGB rows, and RGB rows sent from
// 24-bit and 32-bit pixels, photo-like and CAD-like, measured against memcpy of the same bytes
// in the same run. Ends with one line per case, "ratio <what>/memcpy: <x>": the time of the
// work over the time of copying its bytes, so results hold on a noisy machine.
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
#include "hpgl2.h"

namespace {

constexpr int kWidth = 2048, kRows = 64;

using bench::Image;

Image photo_image() { return bench::photo_image(kWidth, kRows); }

// A drawing: white paper, flat fills, thin lines and hatching; many rows repeat the one above.
Image cad_image() {
  Image img(static_cast<size_t>(kWidth) * kRows * 3, 255);
  const uint8_t pens[4][3] = {{0, 0, 0}, {200, 30, 30}, {20, 120, 200}, {128, 128, 128}};
  auto put = [&](int x, int y, const uint8_t* c) {
    std::memcpy(&img[(static_cast<size_t>(y) * kWidth + x) * 3], c, 3);
  };
  for (int y = 0; y < kRows; ++y) {
    for (int x = 300; x < 900; ++x) put(x, y, pens[2]);
    for (int x = 0; x < kWidth; x += 64) put(x, y, pens[0]);
    if (y % 8 < 4)
      for (int x = 1600; x < 2000; x += 8) put(x + (y % 4), y, pens[1]);
    if (y % 16 == 3)
      for (int x = 0; x < kWidth; ++x) put(x, y, pens[3]);
  }
  return img;
}

const Image& image(int kind) {
  static const Image photo = photo_image(), cad = cad_image();
  return kind ? cad : photo;
}
const char* kind_name(int kind) { return kind ? "cad" : "photo"; }

// 32-bit pixels B, G, R, unused of the same image.
const std::vector<uint32_t>& pixels32(int kind) {
  static std::vector<uint32_t> made[2];
  std::vector<uint32_t>& p = made[kind];
  if (p.empty()) {
    const Image& in = image(kind);
    p.resize(in.size() / 3);
    for (size_t i = 0; i < p.size(); ++i) {
      const uint8_t b[4] = {in[3 * i + 2], in[3 * i + 1], in[3 * i], 0};
      std::memcpy(&p[i], b, 4);
    }
  }
  return p;
}

// A device without a job: every byte it writes is dropped, so only the row work is timed.
HPGL2_Driver* device() {
  static HPGL2_Driver* d = [] {
    HPGL2_Driver* made = HD_Create_Plotter_Device();
    made->color_output = 1;
    made->alloc_raster_rows(kWidth * 4);
    return made;
  }();
  return d;
}

constexpr size_t kRowBytes = static_cast<size_t>(kWidth) * 3;

void BM_compress(benchmark::State& state) {
  const Image& in = image(static_cast<int>(state.range(0)));
  HPGL2_Driver* d = device();
  for (auto _ : state)
    for (int y = 0; y < kRows; ++y)
      d->compress_and_send_row(in.data() + y * kRowBytes, static_cast<int32_t>(kRowBytes));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(in.size()));
}

void BM_rgb24(benchmark::State& state) {
  const Image& in = image(static_cast<int>(state.range(0)));
  HPGL2_Driver* d = device();
  for (auto _ : state)
    for (int y = 0; y < kRows; ++y) {
      // The streamers fill the device's work row, which the send converts in place.
      std::memcpy(d->work_row, in.data() + y * kRowBytes, kRowBytes);
      d->send_rgb24_row(d->work_row, static_cast<int32_t>(kRowBytes));
    }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(in.size()));
}

void BM_rgb32(benchmark::State& state) {
  const std::vector<uint32_t>& in = pixels32(static_cast<int>(state.range(0)));
  HPGL2_Driver* d = device();
  for (auto _ : state)
    for (int y = 0; y < kRows; ++y) d->send_rgb32_row(in.data() + static_cast<size_t>(y) * kWidth, kWidth);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(in.size() * 4));
}

void BM_memcpy(benchmark::State& state) {
  const Image& in = image(static_cast<int>(state.range(0)));
  std::vector<uint8_t> out(kRowBytes);
  for (auto _ : state)
    for (int y = 0; y < kRows; ++y) {
      std::memcpy(out.data(), in.data() + y * kRowBytes, kRowBytes);
      benchmark::DoNotOptimize(out.data());
      benchmark::ClobberMemory();
    }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(in.size()));
}

BENCHMARK(BM_compress)->Arg(0)->Arg(1)->Repetitions(10);
BENCHMARK(BM_rgb24)->Arg(0)->Arg(1)->Repetitions(10);
BENCHMARK(BM_rgb32)->Arg(0)->Arg(1)->Repetitions(10);
BENCHMARK(BM_memcpy)->Arg(0)->Arg(1)->Repetitions(10);

using Recorder = bench::BestTimeRecorder;

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Recorder rec;
  benchmark::RunSpecifiedBenchmarks(&rec);
  for (int kind : {0, 1}) {
    const std::string arg = "/" + std::to_string(kind);
    const auto m = rec.times.find("BM_memcpy" + arg);
    if (m == rec.times.end() || m->second <= 0) continue;
    for (const char* what : {"compress", "rgb24", "rgb32"}) {
      const auto t = rec.times.find(std::string("BM_") + what + arg);
      if (t == rec.times.end()) continue;
      // As every benchmark here prints it: the speed against memcpy of the same bytes (memcpy's
      // time over the work's), so larger is faster.
      std::printf("ratio %s/memcpy %s: %.4f\n", what, kind_name(kind), m->second / t->second);
    }
  }
  benchmark::Shutdown();
  return 0;
}
