// Helpers shared by the job-attribute tests: two-call builders, text fields, a pinned clock and
// time zone.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>

#include "jtra_internal.h"
#include "jtralib.h"
#include "packet_reader.h"

namespace jtra_test {

// Sizing call, then a call with a buffer of exactly that size; both must agree.
template <typename Record, typename Fn>
Bytes two_call(Fn fn, const Record& r) {
  uint32_t need = 0;
  EXPECT_EQ(fn(&r, nullptr, &need), JTRA_ERR_BUFFER_SIZE);
  Bytes out(need);
  uint32_t len = need;
  EXPECT_EQ(fn(&r, out.data(), &len), JTRA_OK);
  EXPECT_EQ(len, need);
  return out;
}

inline Bytes header_of(const JTRA_Job_Record& r) { return two_call(JTRALib_CreateHeader, r); }
inline Bytes trailer_of(const JTRA_Job_Record& r) { return two_call(JTRALib_CreateTrailer, r); }

inline std::vector<Packet> packets_of(const Bytes& stream) {
  std::string error;
  auto p = read_packets(stream, &error);
  EXPECT_TRUE(p.has_value()) << error;
  return p.value_or(std::vector<Packet>{});
}

template <size_t N>
void set_text(uint8_t (&field)[N], std::string_view text) {
  std::memset(field, 0, N);
  std::memcpy(field, text.data(), std::min(N, text.size()));
}

inline JTRA_Job_Record opened() {
  JTRA_Job_Record r{};
  EXPECT_EQ(JTRALib_Open(&r), JTRA_OK);
  return r;
}

// 2008-03-14 09:05:07 UTC, a Friday.
constexpr std::time_t kFriday = 1205485507;
inline std::time_t friday_clock() { return kFriday; }

// Pins the clock of time mode 1 and the local time zone for one test.
class PinnedTime : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    had_tz_ = tz != nullptr;
    if (had_tz_) old_tz_ = tz;
    use_zone("UTC0");
    jtra::set_clock(friday_clock);
  }
  void TearDown() override {
    jtra::set_clock(nullptr);
    if (had_tz_) {
      setenv("TZ", old_tz_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  static void use_zone(const char* tz) {
    setenv("TZ", tz, 1);
    tzset();
  }

 private:
  bool had_tz_ = false;
  std::string old_tz_;
};

}  // namespace jtra_test
