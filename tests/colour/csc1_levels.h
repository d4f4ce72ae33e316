// The csc1 vector levels a test runs through: every level this processor has, the one-pixel
// routines first, so the scalar path is checked on every machine and the vector path where it runs.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "vcx2_internal.h"

namespace csc1test {

// A fixture whose tests may lower the level; the best is in use again after each test.
class VectorLevels : public ::testing::Test {
 protected:
  void TearDown() override { vcx2::csc1_vector_level(-1); }
  static std::vector<int> levels() {
    const int best = vcx2::csc1_vector_level(-1);
    std::vector<int> all;
    for (int level = 0; level <= best; ++level) all.push_back(level);
    return all;
  }
  // Makes `level` the one objects are built for.
  static void use(int level) { ASSERT_EQ(vcx2::csc1_vector_level(level), level); }
};

}  // namespace csc1test
