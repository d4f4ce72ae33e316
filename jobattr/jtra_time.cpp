// The 8-byte date-time value of job-information item 0x0009 and first-form attribute 9.
#include <atomic>

#include "jtra_internal.h"

namespace jtra {
namespace {

std::time_t system_clock() { return std::time(nullptr); }

std::atomic<Clock> g_clock{system_clock};

}  // namespace

void set_clock(Clock clock) { g_clock.store(clock ? clock : system_clock); }

int32_t encode_date_time(const TimeFields& t, uint8_t out[8]) {
  std::tm tm{};
  if (t.mode == 1) {
    const std::time_t now = g_clock.load()();
    if (gmtime_r(&now, &tm) == nullptr) return JTRA_ERR_DATE_RANGE;
  } else {
    tm.tm_year = t.year - 1900;
    tm.tm_mon = t.month - 1;
    tm.tm_mday = t.day;
    tm.tm_hour = t.hour;
    tm.tm_min = t.minute;
    tm.tm_sec = t.second;
    tm.tm_isdst = -1;                           // let the zone's rules say whether summer time applies
    const std::time_t when = std::mktime(&tm);  // normalises tm and fills in the weekday
    if (when == std::time_t(-1)) return JTRA_ERR_DATE_RANGE;
    if (t.mode == 3 && gmtime_r(&when, &tm) == nullptr) return JTRA_ERR_DATE_RANGE;
  }
  const unsigned year = unsigned(tm.tm_year + 1900);
  const unsigned month = unsigned(tm.tm_mon + 1);
  const unsigned weekday = tm.tm_wday == 0 ? 7u : unsigned(tm.tm_wday);  // Monday 1 ... Sunday 7
  out[0] = uint8_t(year >> 4);
  out[1] = uint8_t((year & 0xF) << 4 | (month & 0xF));
  out[2] = uint8_t(unsigned(tm.tm_mday) << 3 | weekday);
  out[3] = 0;
  out[4] = uint8_t(tm.tm_hour);
  out[5] = uint8_t(tm.tm_min);
  put_u16(out + 6, uint16_t(tm.tm_sec * 1000));
  return JTRA_OK;
}

}  // namespace jtra
