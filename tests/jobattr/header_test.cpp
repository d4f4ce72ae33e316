// Header and trailer packets against bytes written out by hand from the packet format and its
// worked examples; the date-time value; sizing and writing calls agree.
#include "test_util.h"

using namespace jtra_test;

namespace {

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The header packets that every header carries after the optional command-18/29 ones, for a
// record whose other fields keep their defaults; doc is the 2140 value.
Bytes fixed_middle(std::string_view doc_value, std::string_view tag46 = "7B 00 00") {
  return cat({frame(20, "00 00 00 00"), frame(21, "07 D7 00 01"), frame(23, "00 00 00 00"),
              frame(24, std::string("08 5C ") + std::string(doc_value)),
              frame(24, std::string("00 2E ") + std::string(tag46)), frame(24, "07 D7 00 01")});
}

}  // namespace

class Header : public PinnedTime {};

// The worked example: a job name "A", no owner, no date: two items.
TEST_F(Header, JobInformationOfAFreshRecord) {
  JTRA_Job_Record r = opened();
  set_text(r.job_name, "A");
  r.time_mode = -1;
  const auto packets = packets_of(header_of(r));
  ASSERT_FALSE(packets.empty());
  EXPECT_EQ(packets[0].command, 107);
  EXPECT_EQ(to_hex(packets[0].payload), to_hex(hex("00 02  00 04 00 04 00 03 01 41  00 06 00 03 00 03 00")));
}

// The smallest header, byte for byte: job info, the fixed packets, 2214 = -2.
TEST_F(Header, WholeHeaderOfAFreshRecord) {
  JTRA_Job_Record r = opened();
  r.time_mode = -1;
  const Bytes expected = cat({frame(107, "00 02  00 04 00 03 00 03 00  00 06 00 03 00 03 00"),
                              fixed_middle("00 03 00"), frame(24, "08 A6 01 FF FE")});
  EXPECT_EQ(to_hex(header_of(r)), to_hex(expected));
}

TEST_F(Header, AttributeExamples) {
  // 2042 = 3: CD CA 10 00 00 18 00 01 00 03, ten zero bytes, 07 FA 03.
  JTRA_Job_Record r = opened();
  r.attr_2042 = 3;
  const Bytes stream = header_of(r);
  const Bytes expected = hex("CD CA 10 00 00 18 00 01 00 03 00 00 00 00 00 00 00 00 00 00 07 FA 03");
  EXPECT_NE(std::search(stream.begin(), stream.end(), expected.begin(), expected.end()), stream.end());

  // Attribute 46: 7B 00 00 for the default, six bytes "84 04 J T R A" for 132.
  r = opened();
  r.attr_46 = 132;
  bool found = false;
  for (const auto& p : packets_of(header_of(r))) {
    if (p.command == 24 && p.payload[0] == 0x00 && p.payload[1] == 0x2E) {
      EXPECT_EQ(to_hex(p.payload), "00 2E 84 04 4A 54 52 41");
      found = true;
    }
  }
  EXPECT_TRUE(found);
}

// The date-time example: 2008-03-14 09:05:07, a Friday, in mode 2.
TEST_F(Header, DateTimeValue) {
  struct Case {
    const char* what;
    int16_t mode;
    const char* zone;
    int y, mo, d, h, mi, s;
    const char* expected;
  } cases[] = {
      {"mode 2, the example", 2, "UTC0", 2008, 3, 14, 9, 5, 7, "7D 83 75 00 09 05 1B 58"},
      {"mode 2 is local time as given", 2, "JST-9", 2008, 3, 14, 9, 5, 7, "7D 83 75 00 09 05 1B 58"},
      {"mode 3 sends UTC", 3, "JST-9", 2008, 3, 14, 9, 5, 7, "7D 83 75 00 00 05 1B 58"},
      {"mode 3 across midnight", 3, "JST-9", 2008, 3, 14, 3, 0, 0, "7D 83 6C 00 12 00 00 00"},
      // Sunday is 7; the year's low nibble shares its byte with the month.
      {"a Sunday in December", 2, "UTC0", 2035, 12, 16, 23, 59, 59, "7F 3C 87 00 17 3B E6 78"},
      {"mode 1 takes the clock, in UTC", 1, "JST-9", 1999, 1, 1, 1, 1, 1, "7D 83 75 00 09 05 1B 58"},
  };
  for (const auto& c : cases) {
    use_zone(c.zone);
    JTRA_Job_Record r = opened();
    r.time_mode = c.mode;
    r.time_year = uint16_t(c.y), r.time_month = uint16_t(c.mo), r.time_day = uint16_t(c.d);
    r.time_hour = uint16_t(c.h), r.time_minute = uint16_t(c.mi), r.time_second = uint16_t(c.s);
    const auto packets = packets_of(header_of(r));
    ASSERT_FALSE(packets.empty());
    const Bytes& info = packets[0].payload;
    // Items: job name, owner, date-time (id 00 09, length 00 08) last.
    ASSERT_GE(info.size(), 12u);
    EXPECT_EQ(to_hex(std::span(info).last(12)), std::string("00 09 00 08 ") + c.expected) << c.what;
  }
}

// A record filled the way the driver fills it for a job "plan" by "anna": box mode 2 with save
// print (2, 7, box id 5), two copies, a medium with a user-sized sheet of 610 x 914 mm, print
// method 4, print mode 2, drying and cutting codes, eco printing, colour profile 2.
TEST_F(Header, DriverFilledRecordGolden) {
  JTRA_Job_Record r = opened();
  r.ext_4011 = 0x12345678;
  r.ext_4017 = 96;
  r.ext_4018 = 0x0102;
  r.info_00f0 = 2;
  r.box_kind = 3;
  r.box_count = 1;
  r.box_value_b = 5;
  set_text(r.job_name, "plan");
  set_text(r.job_owner, "anna");
  r.info_0118_on = 1;
  for (int i = 0; i < 16; ++i) r.info_0118[i] = uint8_t(0x10 + i);
  const uint8_t host[8] = {'H', 0, 'O', 0, 'S', 0, 'T', 0};  // little-endian UTF-16 "HOST"
  std::memcpy(r.info_0118 + 32, host, 8);
  std::memcpy(r.info_0118 + 48, host, 8);
  r.info_000d = 7;
  r.attr_2007 = 2;
  set_text(r.document_name, "plan");
  r.attr_2158 = 201;
  r.attr_2029_short = -1;
  r.attr_2214 = 7;
  r.attr_2042 = 3;
  r.attr_2343 = 2;
  r.attr_2217 = 1;
  r.trailer_mode = 2;
  r.trailer_275 = 1;
  const int16_t drying[6] = {33, 10, 35, -1, 21, -1};
  std::memcpy(r.ext_4006, drying, sizeof drying);
  r.ext_4014 = 2;
  r.attr_46 = 132;
  r.ext_401d = 5;
  r.attr_2029_a = 5;
  r.attr_2029_b = 254;
  r.attr_2029_c = 19;
  r.attr_2029_d = 6100;
  r.attr_2029_e = 9140;
  r.attr_2029_f = 1;

  const std::string info_0118 =
      "10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F  00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
      "48 00 4F 00 53 00 54 00 00 00 00 00 00 00 00 00  48 00 4F 00 53 00 54 00 00 00 00 00 00 00 00 00";
  const Bytes expected = cat({
      frame(107,
            "00 07"
            "00 F0 00 01 02"
            "01 30 00 0D 03 00 01 00 00 00 00 00 05 00 00 00 00"
            "00 04 00 07 00 03 04 70 6C 61 6E"
            "00 06 00 07 00 03 04 61 6E 6E 61"
            "00 0D 00 01 07"
            "01 18 00 40" +
                info_0118 + "00 09 00 08 7D 83 75 00 09 05 1B 58"),
      frame(18, "07 D7 00 02"),
      frame(29, "00 00 00 00 40 11 12 34 56 78"),
      frame(29, "00 00 00 00 40 17 00 60"),
      frame(29, "00 00 00 00 40 18 01 02"),
      frame(29, "00 00 00 00 40 1D 05"),
      fixed_middle("00 03 04 70 6C 61 6E", "84 04 4A 54 52 41"),
      frame(24, "07 FA 03"),
      frame(24, "08 A9 01"),
      frame(24, "08 6E 01 C9 00 00"),
      frame(24, "07 ED 05 FE 00 13 00 00 17 D4 00 00 23 B4 01"),
      frame(24, "08 A6 01 00 07"),
      frame(24, "09 27 02"),
      frame(29, "00 00 00 00 40 06 01 01 21"),
      frame(29, "00 00 00 00 40 06 01 02 0A"),
      frame(29, "00 00 00 00 40 06 01 03 23"),
      frame(29, "00 00 00 00 40 06 01 09 15"),
      frame(29, "00 00 00 00 40 14 02"),
  });
  EXPECT_EQ(to_hex(header_of(r)), to_hex(expected));
  EXPECT_EQ(to_hex(trailer_of(r)),
            to_hex(cat({frame(25, ""), frame(22, ""), frame(18, "01 13 00 00 00 01"), frame(19, "00")})));
}

// Every optional packet at once, and the short form of 2029 winning over the long one.
TEST_F(Header, RemainingOptionalPackets) {
  JTRA_Job_Record r = opened();
  r.time_mode = -1;
  r.box_kind = 1;  // box count 0: the item holds no entry
  r.attr_2029_short = 7;
  r.attr_2029_a = 5;
  r.attr_2355 = 4;
  r.ext_4006[3] = 0x0107;  // low byte only
  r.ext_4006[5] = 8;
  r.ext_400b = 9;
  r.attr_2015 = 0x1234;
  r.attr_2303 = 6;
  const Bytes expected =
      cat({frame(107, "00 03  01 30 00 03 01 00 00  00 04 00 03 00 03 00  00 06 00 03 00 03 00"),
           fixed_middle("00 03 00"), frame(24, "07 ED 07 FE FF FE 00 00 00 00 00 00 00 00 01"),
           frame(24, "08 A6 01 FF FE"), frame(24, "09 33 04"), frame(29, "00 00 00 00 40 06 01 07 07"),
           frame(29, "00 00 00 00 40 06 01 04 08"), frame(29, "00 00 00 00 40 0B 09"), frame(24, "07 DF 34"),
           frame(24, "08 FF 06")});
  EXPECT_EQ(to_hex(header_of(r)), to_hex(expected));
}

// UCS-2 names: the length counts bytes up to the zero unit; an empty UCS-2 owner is left out.
TEST_F(Header, Ucs2Texts) {
  JTRA_Job_Record r = opened();
  r.time_mode = -1;
  r.name_charset = JTRA_CHARSET_UCS2;
  r.doc_charset = JTRA_CHARSET_UCS2;
  const uint8_t ab[4] = {0x00, 0x41, 0x00, 0x42};
  std::memcpy(r.job_name, ab, 4);
  std::memcpy(r.document_name, ab, 4);
  const Bytes expected = cat({frame(107, "00 01  00 04 00 07 03 E8 04 00 41 00 42"),
                              fixed_middle("03 E8 04 00 41 00 42"), frame(24, "08 A6 01 FF FE")});
  EXPECT_EQ(to_hex(header_of(r)), to_hex(expected));

  // Sixteen units, the most a name may hold, all sent.
  for (int i = 0; i < 16; ++i) r.job_owner[2 * i] = 0x30, r.job_owner[2 * i + 1] = uint8_t(i + 1);
  const auto packets = packets_of(header_of(r));
  ASSERT_FALSE(packets.empty());
  EXPECT_EQ(packets[0].payload[1], 2);  // owner item present
  EXPECT_EQ(packets[0].payload.size(), 2u + 11 + 4 + 3 + 32);
}

TEST_F(Header, TrailerForms) {
  struct Case {
    int16_t mode;
    uint32_t t275, t2006;
    Bytes expected;
  } cases[] = {
      {-1, 1, 0, cat({frame(25, ""), frame(22, ""), frame(19, "00")})},
      {1, 1, 0, cat({frame(25, ""), frame(22, ""), frame(19, "00")})},
      {2, 0x01020304, 0xA0B0C0D0,
       cat({frame(25, ""), frame(22, ""), frame(18, "01 13 01 02 03 04"), frame(18, "07 D6 A0 B0 C0 D0"),
            frame(19, "00")})},
  };
  for (const auto& c : cases) {
    JTRA_Job_Record r = opened();
    r.trailer_mode = c.mode;
    r.trailer_275 = c.t275;
    r.trailer_2006 = c.t2006;
    EXPECT_EQ(to_hex(trailer_of(r)), to_hex(c.expected)) << "mode " << c.mode;
  }
}

// A buffer one byte short answers 103 with the full length; a larger one answers 0 with the
// exact length; the bytes written into a too-small buffer never pass its end.
TEST_F(Header, SizingAndWritingAgreeForEveryBuilder) {
  JTRA_Job_Record full = opened();
  full.box_kind = 3, full.box_count = 1, full.info_0118_on = 1, full.attr_2007 = 1, full.ext_4011 = 1;
  full.trailer_mode = 2, full.trailer_2006 = 5, full.attr_46 = 132, full.attr_2029_a = 1;
  set_text(full.job_name, std::string(32, 'n'));
  set_text(full.job_owner, std::string(32, 'o'));
  set_text(full.document_name, std::string(32, 'd'));
#if ZTX_JTRA_FIRST_FORM
  JTRA_Job_Record_V1 v1{};
  ASSERT_EQ(JTRALib_OpenV1(&v1), JTRA_OK);
  v1.v1_trailer_mode = 2;
  set_text(v1.v1_text3, std::string(40, 't'));
#endif

  using Build = std::function<int32_t(uint8_t*, uint32_t*)>;
  const std::pair<const char*, Build> builders[] = {
    {"header", [&](uint8_t* o, uint32_t* l) { return JTRALib_CreateHeader(&full, o, l); }},
    {"trailer", [&](uint8_t* o, uint32_t* l) { return JTRALib_CreateTrailer(&full, o, l); }},
#if ZTX_JTRA_FIRST_FORM
    {"first-form header", [&](uint8_t* o, uint32_t* l) { return JTRALib_CreateHeaderV1(&v1, o, l); }},
    {"first-form trailer", [&](uint8_t* o, uint32_t* l) { return JTRALib_CreateTrailerV1(&v1, o, l); }},
#endif
  };
  for (const auto& [what, build] : builders) {
    uint32_t need = 0;
    ASSERT_EQ(build(nullptr, &need), JTRA_ERR_BUFFER_SIZE) << what;
    ASSERT_GT(need, 20u) << what;
    Bytes buf(need + 16, 0xEE);
    uint32_t len = 0;  // a buffer given with length 0 is a sizing call too
    EXPECT_EQ(build(buf.data(), &len), JTRA_ERR_BUFFER_SIZE) << what;
    EXPECT_EQ(len, need) << what;
    len = need - 1;
    EXPECT_EQ(build(buf.data(), &len), JTRA_ERR_BUFFER_SIZE) << what;
    EXPECT_EQ(len, need) << what;
    EXPECT_EQ(buf[need - 1], 0xEE) << what << ": wrote past the given length";
    len = need + 16;
    EXPECT_EQ(build(buf.data(), &len), JTRA_OK) << what;
    EXPECT_EQ(len, need) << what;
    std::string error;
    EXPECT_TRUE(read_packets(std::span(buf.data(), len), &error)) << what << ": " << error;
  }
}
