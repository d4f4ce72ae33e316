// The older first form of the API: its header and trailer sequences, byte for byte.
#include "test_util.h"

using namespace jtra_test;

// Host 6.0 and 7.x builds have no first form.
#if ZTX_JTRA_FIRST_FORM

namespace {

// Joins packets in the order given. The result is compared as one string, so a list of expected
// packets fixes their order as well as their bytes.
Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The braces zero the record before the open call, which leaves open_tag at the never-opened
// value. The tests then change only the fields they are about.
JTRA_Job_Record_V1 opened_v1() {
  JTRA_Job_Record_V1 r{};
  EXPECT_EQ(JTRALib_OpenV1(&r), JTRA_OK);
  return r;
}

Bytes header_v1(const JTRA_Job_Record_V1& r) { return two_call(JTRALib_CreateHeaderV1, r); }
Bytes trailer_v1(const JTRA_Job_Record_V1& r) { return two_call(JTRALib_CreateTrailerV1, r); }

}  // namespace

class FirstForm : public PinnedTime {};

TEST_F(FirstForm, HeaderWithEveryOptionalPacket) {
  JTRA_Job_Record_V1 r = opened_v1();
  set_text(r.v1_job_name, "J");
  set_text(r.v1_owner, "O");
  set_text(r.v1_text3, "T");
  set_text(r.v1_document_name, "D");
  r.v1_time_mode = 2;
  // In the expected packet 2008 and month 3 pack into 7D 83. Day 14 shifted left by three plus
  // weekday 5 (Friday) gives 75, and 7 seconds go out as 7000 milliseconds, 1B 58.
  r.v1_time_year = 2008, r.v1_time_month = 3, r.v1_time_day = 14;
  r.v1_time_hour = 9, r.v1_time_minute = 5, r.v1_time_second = 7;
  // Mode 1 puts attribute 2004 into the header, here with its default 1 as 07 D4 00 01. The
  // trailer then has no such packet.
  r.v1_trailer_mode = 1;
  r.v1_attr_2158 = 18;
  r.v1_attr_2029_short = 2;
  r.v1_attr_2214 = 0x0203;
  r.v1_attr_2042 = 1;
  r.v1_attr_2217 = 2;
  r.v1_attr_2218 = 6;
  r.v1_attr_2219 = 0x01020304;
  r.v1_ext_4006[3] = 5;  // index 13
  r.v1_ext_4006[4] = 6;  // index 6
  r.v1_attr_2015 = 3;
  r.v1_attr_2303 = 4;
  const Bytes expected = cat({
      frame(17, "00 01 11 71 01 00 00 00 00 00 00 00 00"),
      frame(18, "00 04 00 03 01 4A"),
      frame(18, "00 06 00 03 01 4F"),
      frame(18, "00 08 01 54"),
      frame(18, "00 09 7D 83 75 00 09 05 1B 58"),
      frame(18, "07 D4 00 01"),
      frame(20, "00 01 15 59"),
      frame(23, "00 01 19 41"),
      frame(24, "08 5C 00 03 01 44"),
      frame(24, "00 2E 7B 00 00"),
      frame(24, "08 6E 01 12 00 00"),
      frame(24, "07 ED 02 FE FF FE 00 00 00 00 00 00 00 00 01"),
      frame(24, "08 A6 01 02 03"),
      frame(24, "07 FA 01"),
      frame(24, "08 A9 02"),
      frame(24, "08 AA 06"),
      frame(24, "08 AB 01 02 03 04"),
      frame(29, "00 00 00 00 40 06 01 0D 05"),
      frame(29, "00 00 00 00 40 06 01 06 06"),
      frame(24, "07 DF 03"),
      frame(24, "08 FF 04"),
  });
  EXPECT_EQ(to_hex(header_v1(r)), to_hex(expected));
  EXPECT_EQ(to_hex(trailer_v1(r)), to_hex(cat({frame(25, ""), frame(22, ""), frame(19, "00")})));
}

TEST_F(FirstForm, DefaultsAndTrailerMode2) {
  JTRA_Job_Record_V1 r = opened_v1();
  // Without a date the 00 09 packet is left out, but empty texts are still sent, each with a
  // length of 0.
  r.v1_time_mode = -1;
  // Mode 2 moves attribute 2004 from the header to the trailer, between the packets 22 and 19.
  r.v1_trailer_mode = 2;
  r.v1_attr_2004 = 0x0A0B;
  const Bytes expected = cat({
      frame(17, "00 01 11 71 01 00 00 00 00 00 00 00 00"),
      frame(18, "00 04 00 03 00"),
      frame(18, "00 06 00 03 00"),
      frame(18, "00 08 00"),
      frame(20, "00 01 15 59"),
      frame(23, "00 01 19 41"),
      frame(24, "08 5C 00 03 00"),
      frame(24, "00 2E 7B 00 00"),
      frame(24, "08 A6 01 FF FE"),
  });
  EXPECT_EQ(to_hex(header_v1(r)), to_hex(expected));
  EXPECT_EQ(to_hex(trailer_v1(r)),
            to_hex(cat({frame(25, ""), frame(22, ""), frame(18, "07 D4 0A 0B"), frame(19, "00")})));
}

// With character set 1000 the owner is UCS-2 up to its zero unit.
TEST_F(FirstForm, Ucs2Owner) {
  JTRA_Job_Record_V1 r = opened_v1();
  r.v1_time_mode = -1;
  r.v1_charset = JTRA_CHARSET_UCS2;
  const uint8_t owner[4] = {0x04, 0x14, 0x00, 0x41};
  // Copied as bytes because the third byte is zero and would end an 8-bit string. The units are
  // 0414 and 0041, high byte first; the rest of the field is still zero and supplies the zero
  // unit.
  std::memcpy(r.v1_owner, owner, 4);
  const auto packets = packets_of(header_v1(r));
  ASSERT_GE(packets.size(), 3u);
  EXPECT_EQ(to_hex(packets[2].payload), "00 06 03 E8 04 04 14 00 41");
}

#endif  // ZTX_JTRA_FIRST_FORM
