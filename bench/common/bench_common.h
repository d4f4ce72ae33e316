// What the benchmarks share: the test images they convert and a reporter that keeps each
// benchmark's best time, so ratios against the memcpy run of the same program hold on a busy
// machine.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace bench {

using Image = std::vector<uint8_t>;

// RGB rows of smooth gradients with sensor-like noise: nearly every pixel differs from its
// neighbours and from the row above.
inline Image photo_image(int width, int rows) {
  Image img(static_cast<size_t>(width) * rows * 3);
  std::mt19937 rng(1);
  std::normal_distribution<double> noise(0.0, 3.0);
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < width; ++x) {
      const double u = x / double(width), v = y / double(rows);
      const double rgb[3] = {128 + 100 * std::sin(6.0 * u + 2 * v), 128 + 90 * std::cos(4.0 * u * v + 1.3 * u),
                             128 + 110 * std::sin(3.0 * v - 5.0 * u)};
      for (int c = 0; c < 3; ++c)
        img[(static_cast<size_t>(y) * width + x) * 3 + c] =
            static_cast<uint8_t>(std::clamp(rgb[c] + noise(rng), 0.0, 255.0));
    }
  return img;
}

// Keeps each benchmark's best time per iteration over its repetitions, besides printing as
// usual; the best run is the one least disturbed by other work on the machine. Keys are
// "function/args", e.g. "BM_memcpy/0/1".
class BestTimeRecorder : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs) {
      if (r.error_occurred || r.run_type != Run::RT_Iteration) continue;
      auto [it, fresh] = times.emplace(r.run_name.function_name + "/" + r.run_name.args, r.GetAdjustedCPUTime());
      if (!fresh) it->second = std::min(it->second, r.GetAdjustedCPUTime());
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

}  // namespace bench
