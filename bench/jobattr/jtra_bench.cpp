// Wrapping a spool block into data packets, measured against copying the same bytes with memcpy
// into packet-sized pieces; the "ratio" counter is packets time over memcpy time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "jtralib.h"

namespace {

constexpr size_t kBlock = 655340;  // the driver's read block

std::vector<uint8_t> spool() {
  std::vector<uint8_t> b(kBlock);
  for (size_t i = 0; i < b.size(); ++i) b[i] = uint8_t(i * 31 + 7);
  return b;
}

void copy_reference(const std::vector<uint8_t>& in, std::vector<uint8_t>& out) {
  for (size_t at = 0; at < in.size(); at += 65534) {
    const size_t n = std::min<size_t>(65534, in.size() - at);
    std::memcpy(out.data() + 21, in.data() + at, n);
    benchmark::DoNotOptimize(out.data());
  }
}

void wrap_packets(const JTRA_Job_Record& r, const std::vector<uint8_t>& in, std::vector<uint8_t>& out) {
  const uint8_t* data = in.data();
  uint32_t remaining = uint32_t(in.size());
  int32_t rc;
  do {
    uint32_t len = uint32_t(out.size());
    rc = JTRALib_GetData(&r, &data, &remaining, out.data(), &len, 1);
    benchmark::DoNotOptimize(out.data());
  } while (rc == JTRA_MORE_DATA);
}

void BM_DataPacketsVsMemcpy(benchmark::State& state) {
  JTRA_Job_Record r{};
  JTRALib_Open(&r);
  const auto in = spool();
  std::vector<uint8_t> out(JTRA_DATA_PACKET_MAX);
  double packets = 0, reference = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    copy_reference(in, out);
    const auto t1 = std::chrono::steady_clock::now();
    wrap_packets(r, in, out);
    const auto t2 = std::chrono::steady_clock::now();
    reference += std::chrono::duration<double>(t1 - t0).count();
    packets += std::chrono::duration<double>(t2 - t1).count();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBlock));
  state.counters["ratio"] = reference > 0 ? packets / reference : 0;
}
BENCHMARK(BM_DataPacketsVsMemcpy);

// A full header for a record with every item, sizing and writing call.
void BM_Header(benchmark::State& state) {
  JTRA_Job_Record r{};
  JTRALib_Open(&r);
  r.box_kind = 3, r.box_count = 1, r.info_0118_on = 1, r.attr_2007 = 1, r.attr_46 = 132;
  std::strcpy(reinterpret_cast<char*>(r.job_name), "plan");
  std::vector<uint8_t> out(4096);
  for (auto _ : state) {
    uint32_t len = 0;
    JTRALib_CreateHeader(&r, nullptr, &len);
    JTRALib_CreateHeader(&r, out.data(), &len);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_Header);

}  // namespace
