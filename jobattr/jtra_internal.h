// What stays inside the job-attribute library and its tests: record tags, the checks, the
// date-time value, the converter with an explicit code page, and the packet plumbing that the
// two forms of the API share.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ctime>

#include "jtralib.h"

namespace jtra {

// Open tags, compared as one 32-bit value; in memory they read "  M2" and "  M1".
constexpr uint32_t make_tag(char a, char b, char c, char d) {
  const uint32_t x = uint8_t(a), y = uint8_t(b), z = uint8_t(c), w = uint8_t(d);
  return std::endian::native == std::endian::little ? x | y << 8 | z << 16 | w << 24
                                                    : x << 24 | y << 16 | z << 8 | w;
}
constexpr uint32_t kTagOpen = make_tag(' ', ' ', 'M', '2');
constexpr uint32_t kTagOpenV1 = make_tag(' ', ' ', 'M', '1');
constexpr uint32_t kTagClosed = 0xFFFFFFFFu;

void init_record(JTRA_Job_Record& r);
#if ZTX_JTRA_FIRST_FORM
void init_record_v1(JTRA_Job_Record_V1& r);
#endif
int32_t check_record(const JTRA_Job_Record& r);
#if ZTX_JTRA_FIRST_FORM
int32_t check_record_v1(const JTRA_Job_Record_V1& r);
#endif

// Content length of a text field, never looking past its `size` bytes. UCS-2 text counts pairs
// of bytes up to the first zero pair. Answers -1 when no terminator lies within the field.
int text_length(const uint8_t* field, size_t size, bool ucs2);

struct TimeFields {
  int16_t mode;
  uint16_t day, month, year, hour, minute, second;
};
int32_t check_time(const TimeFields& t);
// The 8-byte date-time value; 1014 when the C library cannot convert the date.
int32_t encode_date_time(const TimeFields& t, uint8_t out[8]);

// The clock behind time mode 1; tests pin it. Null restores the system clock.
using Clock = std::time_t (*)();
void set_clock(Clock clock);

// JTRALib_ToUnicode with an explicit code page (1252, 1251, 932, 949 or 936).
int32_t to_utf16be(unsigned code_page, const char* text, uint8_t* out, int32_t* len);

// ---- packets ----

constexpr size_t kPacketHeader = 20;
constexpr size_t kPacketBuffer = 256;  // every header and trailer packet fits

enum Command : uint16_t {
  kCmdFirstForm = 17,
  kCmdAttr18 = 18,
  kCmdEnd19 = 19,
  kCmd20 = 20,
  kCmdAttr21 = 21,
  kCmd22 = 22,
  kCmd23 = 23,
  kCmdAttr24 = 24,
  kCmd25 = 25,
  kCmdData = 26,
  kCmdSub29 = 29,
  kCmdJobInfo = 107,
};

inline void put_u16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v >> 8);
  p[1] = uint8_t(v);
}
inline void put_u32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}
void put_packet_header(uint8_t* p, uint16_t command, uint16_t payload_length, bool more);

// One header or trailer packet, built in a fixed buffer; the payload length is filled in when
// the packet is appended. Writes beyond the buffer are dropped and mark the packet bad.
class Packet {
 public:
  explicit Packet(uint16_t command);
  void u8(uint8_t v) { put(&v, 1); }
  void u16(uint16_t v) {
    uint8_t b[2];
    put_u16(b, v);
    put(b, 2);
  }
  void u32(uint32_t v) {
    uint8_t b[4];
    put_u32(b, v);
    put(b, 4);
  }
  void bytes(const void* p, size_t n) { put(p, n); }
  void zeros(size_t n);
  size_t size() const { return size_; }
  uint8_t* at(size_t offset) { return buf_ + offset; }
  bool bad() const { return bad_; }
  // Fixes the payload length; the packet is then complete.
  const uint8_t* finish();

 private:
  void put(const void* p, size_t n);
  uint8_t buf_[kPacketBuffer];
  size_t size_ = 0;
  bool bad_ = false;
};

// Appends packets to the caller's buffer: a packet is copied only when it fits whole, and the
// running length grows either way, so a sizing call learns the full length.
class Sink {
 public:
  Sink(uint8_t* out, uint32_t capacity) : out_(out), capacity_(capacity) {}
  void append(Packet& p);
  // 0 when every packet was copied, 103 when one did not fit; *len := the full length.
  int32_t finish(uint32_t* len) const;

 private:
  uint8_t* out_;
  uint64_t capacity_;
  uint64_t running_ = 0;
  bool short_ = false;
  bool bad_ = false;
};

// Packet helpers shared by both forms.
void append_attr_u8(Sink& s, uint16_t command, uint16_t attr, int16_t value);
void append_attr_u16(Sink& s, uint16_t command, uint16_t attr, uint16_t value);
void append_attr_u32(Sink& s, uint16_t command, uint16_t attr, uint32_t value);
void append_fixed(Sink& s, uint16_t command, const uint8_t* payload, size_t n);
void append_sub_4006(Sink& s, uint8_t index, int16_t value);
// 2029 short form, 2214 and 2158 as both forms send them.
void append_2029_short(Sink& s, int16_t value);
void append_2214(Sink& s, int16_t value);
void append_2158(Sink& s, int16_t value);
// Attribute 2140: u16 character set, 1 byte length, text.
void append_charset_text(Sink& s, uint16_t command, uint16_t attr, uint16_t charset, const uint8_t* text,
                         int n);

// JTRALib_GetData after the record checks.
int32_t get_data(const uint8_t** data, uint32_t* remaining, uint8_t* out, uint32_t* len, bool last);

}  // namespace jtra
