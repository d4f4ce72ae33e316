// Speed of loading the sample database and of LZ decoding, each in MB/s and as a ratio to a
// memcpy of the same bytes timed in the same run ("x_memcpy": how many memcpys one costs).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "vorn3.h"
#include "vorn_codec.h"
#include "vrnbuild.h"

namespace {

using Bytes = std::vector<uint8_t>;
const char* const kSample = ZTX_BINARY_DIR "/samples/drivers/3/QDWZ54AM.VRN";

// A file that cannot be opened gives an empty vector rather than an error; BM_LoadSample tests for
// that.
Bytes file_bytes(const char* path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// Seconds that `iterations` memcpys of `n` bytes take.
double memcpy_seconds(size_t n, int64_t iterations) {
  Bytes src(n, 0x5A), dst(n);
  auto t0 = std::chrono::steady_clock::now();
  for (int64_t i = 0; i < iterations; ++i) {
    std::memcpy(dst.data(), src.data(), n);
    // Nothing reads dst, so without these two barriers the compiler could drop the copies and the
    // reference time would collapse.
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// `seconds` must cover all iterations of the run, because the reference repeats its memcpy just as
// often: 2.0 s against 0.5 s gives x_memcpy 4.
void report(benchmark::State& state, size_t n, double seconds) {
  state.SetBytesProcessed(int64_t(n) * state.iterations());
  double ref = memcpy_seconds(n, state.iterations());
  state.counters["x_memcpy"] = ref > 0 ? seconds / ref : 0;
}

void BM_LoadSample(benchmark::State& state) {
  size_t file_size = file_bytes(kSample).size();
  if (file_size == 0) {
    state.SkipWithError("sample database missing");
    return;
  }
  // A call with a null buffer answers the size to allocate. The buffer keeps this size while the
  // loop asks again, so the file must not change during a run.
  Bytes image(vorn3Load(kSample, nullptr, 0));
  auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    // The timed work is the sizing call, clearing the buffer and the load itself.
    uint32_t n = vorn3Load(kSample, nullptr, 0);
    std::memset(image.data(), 0, image.size());
    benchmark::DoNotOptimize(vorn3Load(kSample, reinterpret_cast<Vorn_Image*>(image.data()), n));
  }
  report(state, file_size, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
}
BENCHMARK(BM_LoadSample);

// Table-like data: smooth ramps with noise and repeats, as colour tables are.
Bytes table_data(size_t n) {
  // The fixed seed gives the same bytes, and so the same stream, in every run.
  std::mt19937 rng(1);
  Bytes b(n);
  // The ramp climbs by one every 7 bytes and wraps at 256; about one byte in four draws an extra 0
  // to 2. Byte 700 is thus 100 to 102.
  for (size_t i = 0; i < n; ++i) b[i] = uint8_t((i / 7) + (rng() % 4 == 0 ? rng() % 3 : 0));
  return b;
}

void BM_LzDecode(benchmark::State& state) {
  Bytes data = table_data(size_t(state.range(0)));
  Bytes stream = vrnbuild::lz_encode(data);
  Bytes out(data.size());
  auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    vornLzDecode(stream.data(), stream.size(), out.data(), out.size());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  // Speed counts decoded bytes, not the bytes of the stream.
  report(state, data.size(), std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  // Encoded size over decoded size, so smaller means tighter packing; it is no timing.
  state.counters["ratio"] = double(stream.size()) / double(data.size());
}
BENCHMARK(BM_LzDecode)->Arg(16 << 10)->Arg(1 << 20);

void BM_Memcpy(benchmark::State& state) {
  Bytes src(size_t(state.range(0)), 0x5A), dst(src.size());
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), src.size());
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(src.size()) * state.iterations());
}
// The same sizes as BM_LzDecode, so the rows compare directly.
BENCHMARK(BM_Memcpy)->Arg(16 << 10)->Arg(1 << 20);

}  // namespace

BENCHMARK_MAIN();
