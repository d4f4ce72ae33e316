// 8-bit RGB rows through a 17- and a 33-point csc1 grid, photo-like and CAD-like, measured against
// Little CMS 2's optimised 8-bit transform built from the same grid and against memcpy of the same
// bytes. Ends with one speed ratio per comparison, so results hold on a noisy machine.
#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench_common.h"
#include "colourbuild.h"
#include "vcx2.h"

namespace {

constexpr int kWidth = 2048, kRows = 32;

using bench::Image;

Image photo_image() { return bench::photo_image(kWidth, kRows); }

// A drawing: white paper, a few large flat fills, thin lines and hatching in pen colours.
Image cad_image() {
  Image img(static_cast<size_t>(kWidth) * kRows * 3, 255);
  const uint8_t pens[6][3] = {{0, 0, 0},     {200, 30, 30}, {20, 120, 200},
                              {30, 160, 60}, {240, 200, 0}, {128, 128, 128}};
  auto put = [&](int x, int y, const uint8_t* c) {
    std::memcpy(&img[(static_cast<size_t>(y) * kWidth + x) * 3], c, 3);
  };
  for (int y = 0; y < kRows; ++y) {
    for (int x = 300; x < 900; ++x) put(x, y, pens[2]);                 // flat fill
    for (int x = 1200; x < 1500; ++x) put(x, y, pens[4]);               // flat fill
    for (int x = 0; x < kWidth; x += 64) put(x, y, pens[0]);            // vertical lines
    for (int x = 1600; x < 2000; x += 8) put(x + (y % 8), y, pens[1]);  // hatching
    if (y % 16 == 3)
      for (int x = 0; x < kWidth; ++x) put(x, y, pens[5]);  // horizontal line
    if (y % 11 == 5)
      for (int x = 100; x < 1900; x += 3) put(x, y, pens[3]);  // dotted line
  }
  return img;
}

const Image& image(int kind) {
  static const Image photo = photo_image(), cad = cad_image();
  return kind == 0 ? photo : cad;
}
const char* kind_name(int kind) { return kind == 0 ? "photo" : "CAD"; }

struct Csc1 {
  colourbuild::Csc1Table table;
  std::vector<uint8_t> memory;
};

Csc1& csc1(int n) {
  static std::map<int, Csc1> objects;
  Csc1& o = objects[n];
  if (o.memory.empty()) {
    o.table = colourbuild::sample_csc1(static_cast<uint8_t>(n), 3);
    const auto bytes = colourbuild::encode_csc1(o.table);
    const uint32_t size = vcx2_create_csc1(static_cast<uint32_t>(bytes.size()), bytes.data(), 0, nullptr);
    o.memory.resize(size);
    vcx2_create_csc1(static_cast<uint32_t>(bytes.size()), bytes.data(), 0, o.memory.data());
  }
  return o;
}

// A device link holding the csc1 grid as a 16-bit CLUT, transformed 8-bit RGB to 8-bit RGB with
// the default flags (optimisation and the one-pixel cache on) and the grid size kept.
cmsHTRANSFORM lcms_transform(int n) {
  static std::map<int, cmsHTRANSFORM> transforms;
  cmsHTRANSFORM& t = transforms[n];
  if (t != nullptr) return t;
  const auto& table = csc1(n).table;
  std::vector<cmsUInt16Number> grid(table.samples.size());
  for (size_t i = 0; i < grid.size(); ++i) grid[i] = static_cast<cmsUInt16Number>(table.samples[i] * 257);
  cmsPipeline* pipe = cmsPipelineAlloc(nullptr, 3, 3);
  cmsPipelineInsertStage(pipe, cmsAT_BEGIN,
                         cmsStageAllocCLut16bit(nullptr, static_cast<cmsUInt32Number>(n), 3, 3, grid.data()));
  cmsHPROFILE link = cmsCreateProfilePlaceholder(nullptr);
  cmsSetProfileVersion(link, 4.3);
  cmsSetDeviceClass(link, cmsSigLinkClass);
  cmsSetColorSpace(link, cmsSigRgbData);
  cmsSetPCS(link, cmsSigRgbData);
  cmsWriteTag(link, cmsSigAToB0Tag, pipe);
  cmsPipelineFree(pipe);
  t = cmsCreateTransform(link, TYPE_RGB_8, nullptr, TYPE_RGB_8, INTENT_PERCEPTUAL,
                         cmsFLAGS_GRIDPOINTS(static_cast<cmsUInt32Number>(n)));
  cmsCloseProfile(link);
  if (t == nullptr) std::fprintf(stderr, "lcms: no transform for grid %d\n", n);
  return t;
}

void BM_csc1(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0)), kind = static_cast<int>(state.range(1));
  auto* obj = reinterpret_cast<vcx2_csc1*>(csc1(n).memory.data());
  const Image& in = image(kind);
  Image out(in.size());
  for (auto _ : state) {
    for (int y = 0; y < kRows; ++y)
      vcx2_xform_csc1(obj, in.data() + static_cast<size_t>(y) * kWidth * 3, nullptr, kWidth,
                      out.data() + static_cast<size_t>(y) * kWidth * 3);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(in.size()));
}

void BM_lcms(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0)), kind = static_cast<int>(state.range(1));
  cmsHTRANSFORM t = lcms_transform(n);
  const Image& in = image(kind);
  Image out(in.size());
  for (auto _ : state) {
    for (int y = 0; y < kRows; ++y)
      cmsDoTransform(t, in.data() + static_cast<size_t>(y) * kWidth * 3,
                     out.data() + static_cast<size_t>(y) * kWidth * 3, kWidth);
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
      std::memcpy(out.data() + static_cast<size_t>(y) * kWidth * 3,
                  in.data() + static_cast<size_t>(y) * kWidth * 3, kWidth * 3);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(in.size()));
}

BENCHMARK(BM_csc1)->ArgsProduct({{17, 33}, {0, 1}})->Repetitions(10);
BENCHMARK(BM_lcms)->ArgsProduct({{17, 33}, {0, 1}})->Repetitions(10);
BENCHMARK(BM_memcpy)->ArgsProduct({{0}, {0, 1}})->Repetitions(10);

using Recorder = bench::BestTimeRecorder;

}  // namespace

// Both engines must compute the same conversion for the comparison to mean anything: warns when
// their outputs differ by more than the truncations of csc1 explain.
void check_agreement() {
  for (int n : {17, 33})
    for (int kind : {0, 1}) {
      const Image& in = image(kind);
      Image a(in.size()), b(in.size());
      vcx2_xform_csc1(reinterpret_cast<vcx2_csc1*>(csc1(n).memory.data()), in.data(), nullptr,
                      static_cast<uint32_t>(in.size() / 3), a.data());
      cmsDoTransform(lcms_transform(n), in.data(), b.data(), static_cast<cmsUInt32Number>(in.size() / 3));
      int worst = 0;
      for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(int{a[i]} - int{b[i]}));
      if (worst > 8)
        std::fprintf(stderr, "warning: csc1 and lcms differ by up to %d (grid %d, %s)\n", worst, n,
                     kind_name(kind));
    }
}

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  check_agreement();
  Recorder rec;
  benchmark::RunSpecifiedBenchmarks(&rec);
  for (int n : {17, 33})
    for (int kind : {0, 1}) {
      const std::string args = "/" + std::to_string(n) + "/" + std::to_string(kind);
      const auto c = rec.times.find("BM_csc1" + args), l = rec.times.find("BM_lcms" + args);
      if (c == rec.times.end() || l == rec.times.end() || c->second <= 0) continue;
      std::printf("ratio csc1/lcms %d %s: %.2f\n", n, kind_name(kind), l->second / c->second);
    }
  benchmark::Shutdown();
  return 0;
}
