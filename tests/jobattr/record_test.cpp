// The job record: defaults, the open/closed/first-form states, and the checks with the field
// that triggers each code.
#include <functional>

#include "test_util.h"

using namespace jtra_test;

TEST(JobRecord, OpenSetsEveryDefault) {
  JTRA_Job_Record r;
  std::memset(&r, 0x5A, sizeof r);  // whatever the caller's memory held before
  // Open reads the tag before it resets the record and refuses one tagged by the first form, so
  // the tag must not be left at the fill pattern. Every other field keeps 0x5A, which exposes a
  // default that Open fails to write.
  r.open_tag = 0;
  ASSERT_EQ(JTRALib_Open(&r), JTRA_OK);
  // All ones stands for not set: a fresh record's header has no packet for this field. Its
  // neighbours 4017 and 4018 use 0 for the same purpose.
  EXPECT_EQ(r.ext_4011, 0xFFFFFFFFu);
  EXPECT_EQ(r.ext_4017, 0);
  EXPECT_EQ(r.ext_4018, 0);
  EXPECT_EQ(r.info_00f0, -1);
  EXPECT_EQ(r.box_kind, -1);
  EXPECT_EQ(r.box_count, 0);
  EXPECT_EQ(r.box_value_a, 0u);
  EXPECT_EQ(r.box_value_b, 0);
  EXPECT_EQ(r.box_value_c, 0u);
  EXPECT_EQ(r.name_charset, 3);
  EXPECT_EQ(r.doc_charset, 3);
  const uint8_t zeros[64] = {};
  EXPECT_EQ(std::memcmp(r.job_name, zeros, 40), 0);
  EXPECT_EQ(std::memcmp(r.job_owner, zeros, 40), 0);
  EXPECT_EQ(r.info_0118_on, -1);
  EXPECT_EQ(std::memcmp(r.info_0118, zeros, 64), 0);
  EXPECT_EQ(r.info_000d, -1);
  EXPECT_EQ(r.attr_2007, 0);
  EXPECT_EQ(std::memcmp(r.document_name, zeros, 40), 0);
  EXPECT_EQ(r.attr_2158, -1);
  EXPECT_EQ(r.attr_2029_short, -1);
  // Unlike the -1 defaults around it, -2 is itself sent: a fresh header ends with attribute 2214
  // as FF FE.
  EXPECT_EQ(r.attr_2214, -2);
  EXPECT_EQ(r.attr_2042, -1);
  EXPECT_EQ(r.attr_2343, -1);
  EXPECT_EQ(r.attr_2217, -1);
  EXPECT_EQ(r.attr_2355, -1);
  EXPECT_EQ(r.trailer_mode, -1);
  EXPECT_EQ(r.trailer_275, 1u);
  EXPECT_EQ(r.trailer_2006, 0u);
  EXPECT_EQ(r.time_mode, 1);
  // The default date is 2 January 1970 because the range check refuses 1 January, even at noon.
  // Mode 1 takes the clock and does not look at these fields.
  EXPECT_EQ(r.time_day, 2);
  EXPECT_EQ(r.time_month, 1);
  EXPECT_EQ(r.time_year, 1970);
  // The three values are unsigned, so their sum is zero only when each of them is zero.
  EXPECT_EQ(r.time_hour + r.time_minute + r.time_second, 0);
  for (int16_t e : r.ext_4006) EXPECT_EQ(e, -1);
  EXPECT_EQ(r.ext_400b, -1);
  EXPECT_EQ(r.ext_4014, -1);
  EXPECT_EQ(r.attr_2015, -1);
  EXPECT_EQ(r.attr_2303, -1);
  EXPECT_EQ(r.attr_46, 123);
  EXPECT_EQ(r.ext_401d, -1);
  EXPECT_EQ(r.attr_2029_a, -1);
  EXPECT_EQ(r.attr_2029_b, -2);
  EXPECT_EQ(r.attr_2029_c, -2);
  EXPECT_EQ(r.attr_2029_d, 0u);
  EXPECT_EQ(r.attr_2029_e, 0u);
  EXPECT_EQ(r.attr_2029_f, 1);
  // The tag is compared as four characters in memory, so the expected value does not depend on the
  // machine's byte order.
  EXPECT_EQ(std::memcmp(&r.open_tag, "  M2", 4), 0);
  EXPECT_EQ(r.reserved, -1);
  // Callers hand the record over by pointer, so its size is part of the binary interface. Adding
  // or widening a field must show up here.
  EXPECT_EQ(sizeof(JTRA_Job_Record), 316u);
}

#if ZTX_JTRA_FIRST_FORM
TEST(JobRecord, FirstFormDefaults) {
  JTRA_Job_Record_V1 r;
  std::memset(&r, 0x5A, sizeof r);
  r.open_tag = 0;
  ASSERT_EQ(JTRALib_OpenV1(&r), JTRA_OK);
  EXPECT_EQ(r.v1_charset, 3);
  // The OR is zero only if all four bytes are. Index 47 is the last byte of the 48-byte text, so a
  // clear that stops early is noticed.
  EXPECT_EQ(r.v1_job_name[0] | r.v1_owner[0] | r.v1_text3[47] | r.v1_document_name[39], 0);
  EXPECT_EQ(r.v1_attr_2158, -1);
  EXPECT_EQ(r.v1_attr_2029_short, -1);
  EXPECT_EQ(r.v1_attr_2214, -2);
  EXPECT_EQ(r.v1_attr_2042, -1);
  EXPECT_EQ(r.v1_attr_2217, -1);
  EXPECT_EQ(r.v1_attr_2218, -1);
  EXPECT_EQ(r.v1_attr_2219, 0u);
  EXPECT_EQ(r.v1_trailer_mode, -1);
  EXPECT_EQ(r.v1_attr_2004, 1);
  EXPECT_EQ(r.v1_time_mode, 1);
  EXPECT_EQ(r.v1_time_day, 2);
  EXPECT_EQ(r.v1_time_month, 1);
  EXPECT_EQ(r.v1_time_year, 1970);
  for (int16_t e : r.v1_ext_4006) EXPECT_EQ(e, -1);
  EXPECT_EQ(r.v1_attr_2015, -1);
  EXPECT_EQ(r.v1_attr_2303, -1);
  EXPECT_EQ(std::memcmp(&r.open_tag, "  M1", 4), 0);
  EXPECT_EQ(r.reserved, -1);
}
#endif

// Every call against each state of the record: never opened (zero tag), open, tagged by the
// first form, closed.
TEST(JobRecord, StatesAndMisuse) {
  uint8_t buf[512];
  const uint8_t* data = buf;
  uint32_t remaining = 1;
  // Each helper sets its own length before the call, because the library writes its answer back
  // through that pointer and a leftover value would change the next call.
  auto header = [&](const JTRA_Job_Record* r) {
    uint32_t len = sizeof buf;
    return JTRALib_CreateHeader(r, buf, &len);
  };
  auto trailer = [&](const JTRA_Job_Record* r) {
    uint32_t len = sizeof buf;
    return JTRALib_CreateTrailer(r, buf, &len);
  };
  // A data call may advance the pointer and reduce the count, so both are restored each time.
  // Input and output share one buffer here, which does no harm because every use of this helper
  // expects a refusal.
  auto get_data = [&](const JTRA_Job_Record* r) {
    uint32_t len = sizeof buf;
    data = buf;
    remaining = 1;
    return JTRALib_GetData(r, &data, &remaining, buf, &len, 1);
  };

  JTRA_Job_Record never{};
  EXPECT_EQ(header(&never), JTRA_ERR_NOT_OPEN);
  EXPECT_EQ(trailer(&never), JTRA_ERR_NOT_OPEN);
  EXPECT_EQ(get_data(&never), JTRA_ERR_NOT_OPEN);
  EXPECT_EQ(JTRALib_Close(&never), JTRA_ERR_NOT_OPEN);

  // Opened normally and then retagged, so the tag is the only thing wrong with it. Open, header
  // and trailer name the wrong variant, while the data and close calls answer just that the record
  // is not open.
  JTRA_Job_Record other = opened();
  std::memcpy(&other.open_tag, "  M1", 4);  // the first form's tag
  EXPECT_EQ(JTRALib_Open(&other), JTRA_ERR_WRONG_VARIANT);
  EXPECT_EQ(header(&other), JTRA_ERR_WRONG_VARIANT);
  EXPECT_EQ(trailer(&other), JTRA_ERR_WRONG_VARIANT);
  EXPECT_EQ(get_data(&other), JTRA_ERR_NOT_OPEN);
  EXPECT_EQ(JTRALib_Close(&other), JTRA_ERR_NOT_OPEN);

  uint32_t len = 0;
#if ZTX_JTRA_FIRST_FORM
  JTRA_Job_Record_V1 v1{};
  ASSERT_EQ(JTRALib_OpenV1(&v1), JTRA_OK);
  // The same swap in the other direction: a first-form record carrying the newer form's tag.
  std::memcpy(&v1.open_tag, "  M2", 4);
  EXPECT_EQ(JTRALib_OpenV1(&v1), JTRA_ERR_WRONG_VARIANT);
  len = sizeof buf;
  EXPECT_EQ(JTRALib_CreateHeaderV1(&v1, buf, &len), JTRA_ERR_WRONG_VARIANT);
  EXPECT_EQ(JTRALib_CloseV1(&v1), JTRA_ERR_NOT_OPEN);
#endif

  JTRA_Job_Record r = opened();
  r.attr_2007 = 9;
  EXPECT_EQ(JTRALib_Open(&r), JTRA_OK);  // reopening resets the fields
  EXPECT_EQ(r.attr_2007, 0);
  EXPECT_EQ(header(&r), JTRA_OK);
  EXPECT_EQ(JTRALib_Close(&r), JTRA_OK);
  // Closing stores all ones, which differs from both open tags and from the zero of a record never
  // opened. That is why a second close is refused, while Open accepts the record again.
  EXPECT_EQ(r.open_tag, 0xFFFFFFFFu);
  EXPECT_EQ(JTRALib_Close(&r), JTRA_ERR_NOT_OPEN);
  EXPECT_EQ(header(&r), JTRA_ERR_NOT_OPEN);
  EXPECT_EQ(JTRALib_Open(&r), JTRA_OK);  // a closed record opens again

  // Null arguments.
  EXPECT_EQ(JTRALib_Open(nullptr), JTRA_ERR_BAD_ARGUMENT);
  EXPECT_EQ(JTRALib_Close(nullptr), JTRA_ERR_BAD_ARGUMENT);
#if ZTX_JTRA_FIRST_FORM
  EXPECT_EQ(JTRALib_OpenV1(nullptr), JTRA_ERR_BAD_ARGUMENT);
  EXPECT_EQ(JTRALib_CloseV1(nullptr), JTRA_ERR_BAD_ARGUMENT);
#endif
  EXPECT_EQ(header(nullptr), JTRA_ERR_BAD_ARGUMENT);
  EXPECT_EQ(trailer(nullptr), JTRA_ERR_BAD_ARGUMENT);
  EXPECT_EQ(get_data(nullptr), JTRA_ERR_BAD_ARGUMENT);
  EXPECT_EQ(JTRALib_CreateHeader(&r, buf, nullptr), JTRA_ERR_BAD_ARGUMENT);
  // A null buffer is an error only when a length is claimed for it; with length 0 the same call
  // asks for the size. Both calls below therefore need this value to be non-zero.
  len = 10;
  EXPECT_EQ(JTRALib_CreateHeader(&r, nullptr, &len), JTRA_ERR_BAD_ARGUMENT);
  EXPECT_EQ(JTRALib_CreateTrailer(&r, nullptr, &len), JTRA_ERR_BAD_ARGUMENT);
}

// One row of the check table. The function spoils a freshly opened record, and expected is JTRA_OK
// for a record the checks accept, although the sizing call itself then answers with the
// buffer-size code.
struct CheckCase {
  const char* what;
  std::function<void(JTRA_Job_Record&)> set;
  int32_t expected;
};

// Takes plain ints so the table can pass literals, including out-of-range ones such as month 13,
// and narrows them to the field types. The time defaults to midnight.
void date(JTRA_Job_Record& r, int mode, int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  r.time_mode = int16_t(mode);
  r.time_year = uint16_t(y);
  r.time_month = uint16_t(mo);
  r.time_day = uint16_t(d);
  r.time_hour = uint16_t(h);
  r.time_minute = uint16_t(mi);
  r.time_second = uint16_t(s);
}

// Writes units high byte first, so 'a' becomes 00 61. The field holds 20 units: 16 or 17 leave
// room for a zero unit, 20 leave none. The flag picks which character set is switched, since the
// job name and owner share one and the document name has its own.
void ucs2(uint8_t (&field)[40], int units, JTRA_Job_Record& r, bool names = true) {
  std::memset(field, 0, sizeof field);
  for (int i = 0; i < units && i < 20; ++i) field[2 * i + 1] = uint8_t('a' + i);
  (names ? r.name_charset : r.doc_charset) = JTRA_CHARSET_UCS2;
}

TEST(RecordCheck, EachCodeWithItsField) {
  // 32 bytes is the longest text accepted for these three names, and 33 is one too many even
  // though the 40-byte fields could hold it.
  const std::string s32(32, 'x'), s33(33, 'x');
  // Limits are tested from both sides. Dates run from 1970-01-02 to 2036-02-07 00:00:00, so one
  // second after that midnight is refused. February 29 passes in 2000 and 2004 but not in 2001. A
  // count or date is checked only when it is in use: box count 2 passes while no box item is asked
  // for, and month 13 passes in modes 1 and -1.
  const CheckCase cases[] = {
      {"defaults", [](auto&) {}, JTRA_OK},
      {"job name 32 bytes", [&](auto& r) { set_text(r.job_name, s32); }, JTRA_OK},
      {"job name 33 bytes", [&](auto& r) { set_text(r.job_name, s33); }, JTRA_ERR_JOB_NAME},
      {"job name fills its field", [](auto& r) { std::memset(r.job_name, 'x', 40); }, JTRA_ERR_JOB_NAME},
      {"owner 33 bytes", [&](auto& r) { set_text(r.job_owner, s33); }, JTRA_ERR_OWNER},
      {"owner fills its field", [](auto& r) { std::memset(r.job_owner, 'x', 40); }, JTRA_ERR_OWNER},
      {"document name 32 bytes", [&](auto& r) { set_text(r.document_name, s32); }, JTRA_OK},
      {"document name 33 bytes", [&](auto& r) { set_text(r.document_name, s33); }, JTRA_ERR_DOC_NAME},
      {"UCS-2 job name 16 units", [](auto& r) { ucs2(r.job_name, 16, r); }, JTRA_OK},
      {"UCS-2 job name 17 units", [](auto& r) { ucs2(r.job_name, 17, r); }, JTRA_ERR_JOB_NAME},
      {"UCS-2 job name without zero unit", [](auto& r) { ucs2(r.job_name, 20, r); }, JTRA_ERR_JOB_NAME},
      {"UCS-2 owner 17 units", [](auto& r) { ucs2(r.job_owner, 17, r); }, JTRA_ERR_OWNER},
      // A zero byte that is not a whole zero unit does not end UCS-2 text.
      {"UCS-2 name of 33 8-bit bytes",
       [&](auto& r) {
         // The 33rd byte pairs with the zero after it to form the unit 78 00, which is not a zero
         // unit. The text therefore counts as 17 units, or 34 bytes, over the limit of 32.
         set_text(r.job_name, s33);
         r.name_charset = JTRA_CHARSET_UCS2;
       },
       JTRA_ERR_JOB_NAME},
      {"UCS-2 document 17 units", [](auto& r) { ucs2(r.document_name, 17, r, false); }, JTRA_ERR_DOC_NAME},
      {"UCS-2 document without zero unit", [](auto& r) { ucs2(r.document_name, 20, r, false); },
       JTRA_ERR_DOC_NAME},
      {"8-bit document with UCS-2 names",
       [&](auto& r) {
         // Only the names' character set changes here. The document name must still be measured as
         // 8-bit text, 33 bytes, and be refused for its own length.
         ucs2(r.job_name, 1, r);
         set_text(r.document_name, s33);
       },
       JTRA_ERR_DOC_NAME},
      {"trailer mode 1", [](auto& r) { r.trailer_mode = 1; }, JTRA_OK},
      {"trailer mode 2", [](auto& r) { r.trailer_mode = 2; }, JTRA_OK},
      {"trailer mode 0", [](auto& r) { r.trailer_mode = 0; }, JTRA_ERR_TRAILER_MODE},
      {"trailer mode 3", [](auto& r) { r.trailer_mode = 3; }, JTRA_ERR_TRAILER_MODE},
      {"box count 1", [](auto& r) { r.box_kind = 3, r.box_count = 1; }, JTRA_OK},
      {"box count 2", [](auto& r) { r.box_kind = 3, r.box_count = 2; }, JTRA_ERR_BOX_COUNT},
      {"box count 2, no box item", [](auto& r) { r.box_count = 2; }, JTRA_OK},
      {"time mode 0", [](auto& r) { r.time_mode = 0; }, JTRA_ERR_TIME_MODE},
      {"time mode 4", [](auto& r) { r.time_mode = 4; }, JTRA_ERR_TIME_MODE},
      {"time mode 1 ignores the fields", [](auto& r) { date(r, 1, 1900, 13, 40, 99); }, JTRA_OK},
      {"time mode -1 ignores the fields", [](auto& r) { date(r, -1, 1900, 13, 40, 99); }, JTRA_OK},
      {"last moment", [](auto& r) { date(r, 2, 2036, 2, 7); }, JTRA_OK},
      {"one second later", [](auto& r) { date(r, 2, 2036, 2, 7, 0, 0, 1); }, JTRA_ERR_DATE_RANGE},
      {"2036-02-08", [](auto& r) { date(r, 3, 2036, 2, 8); }, JTRA_ERR_DATE_RANGE},
      {"2036-03-01", [](auto& r) { date(r, 2, 2036, 3, 1); }, JTRA_ERR_DATE_RANGE},
      {"1970-01-01 noon", [](auto& r) { date(r, 2, 1970, 1, 1, 12); }, JTRA_ERR_DATE_RANGE},
      {"1970-01-02", [](auto& r) { date(r, 3, 1970, 1, 2); }, JTRA_OK},
      {"1900", [](auto& r) { date(r, 2, 1900, 6, 1); }, JTRA_ERR_DATE_RANGE},
      {"2037", [](auto& r) { date(r, 2, 2037, 1, 1); }, JTRA_ERR_DATE_RANGE},
      {"2000-02-29", [](auto& r) { date(r, 2, 2000, 2, 29); }, JTRA_OK},
      {"2004-02-29", [](auto& r) { date(r, 2, 2004, 2, 29); }, JTRA_OK},
      {"2001-02-29", [](auto& r) { date(r, 2, 2001, 2, 29); }, JTRA_ERR_DAY},
      {"2000-02-30", [](auto& r) { date(r, 2, 2000, 2, 30); }, JTRA_ERR_DAY},
      {"2004-04-31", [](auto& r) { date(r, 2, 2004, 4, 31); }, JTRA_ERR_DAY},
      {"2004-11-31", [](auto& r) { date(r, 3, 2004, 11, 31); }, JTRA_ERR_DAY},
      {"2004-12-31", [](auto& r) { date(r, 2, 2004, 12, 31); }, JTRA_OK},
      {"day 0", [](auto& r) { date(r, 2, 2004, 5, 0); }, JTRA_ERR_DAY},
      {"day 32", [](auto& r) { date(r, 2, 2004, 5, 32); }, JTRA_ERR_DAY},
      {"month 0", [](auto& r) { date(r, 2, 2004, 0, 1); }, JTRA_ERR_MONTH},
      {"month 13", [](auto& r) { date(r, 2, 2004, 13, 1); }, JTRA_ERR_MONTH},
      {"hour 24", [](auto& r) { date(r, 2, 2004, 5, 1, 24); }, JTRA_ERR_HOUR},
      {"minute 60", [](auto& r) { date(r, 2, 2004, 5, 1, 23, 60); }, JTRA_ERR_MINUTE},
      {"second 60", [](auto& r) { date(r, 2, 2004, 5, 1, 23, 59, 60); }, JTRA_ERR_SECOND},
      // The order of the checks decides which of two faults is named.
      {"name before owner",
       [&](auto& r) {
         // Both texts are one byte too long, so the code returned shows which check runs first.
         // Reordering the checks would change the answer callers get.
         set_text(r.job_name, s33);
         set_text(r.job_owner, s33);
       },
       JTRA_ERR_JOB_NAME},
      {"day before month", [](auto& r) { date(r, 2, 2004, 13, 0); }, JTRA_ERR_DAY},
      {"range before hour", [](auto& r) { date(r, 2, 1969, 5, 1, 24); }, JTRA_ERR_DATE_RANGE},
  };
  for (const auto& c : cases) {
    // A new record for each row keeps one row's fault from reaching the next.
    JTRA_Job_Record r = opened();
    c.set(r);
    uint32_t len = 0;
    // Null buffer and length 0 make this a sizing call, which still runs the checks first. No
    // packet bytes have to be written to learn the verdict.
    const int32_t rc = JTRALib_CreateHeader(&r, nullptr, &len);
    // An accepted record answers with the buffer-size code because no room was offered, so that
    // code is counted as success before comparing.
    EXPECT_EQ(rc == JTRA_ERR_BUFFER_SIZE ? JTRA_OK : rc, c.expected) << c.what;
    if (c.expected != JTRA_OK) {
      EXPECT_EQ(len, 0u) << c.what << ": a refused record has no length";
    }
  }
}

// The trailer checks its mode only; the header's other checks do not stop it.
TEST(RecordCheck, TrailerChecksOnlyItsMode) {
  JTRA_Job_Record r = opened();
  // Leaves the job name without a terminator, which makes the header call fail with
  // JTRA_ERR_JOB_NAME.
  std::memset(r.job_name, 'x', 40);
  uint32_t len = 0;
  EXPECT_EQ(JTRALib_CreateTrailer(&r, nullptr, &len), JTRA_ERR_BUFFER_SIZE);
  r.trailer_mode = 5;
  // The call before stored the needed length here. Left in place with a null buffer, it would make
  // the next call a bad-argument case and hide the mode check.
  len = 0;
  EXPECT_EQ(JTRALib_CreateTrailer(&r, nullptr, &len), JTRA_ERR_TRAILER_MODE);
}

#if ZTX_JTRA_FIRST_FORM
TEST(RecordCheck, FirstFormTexts) {
  // The third text may have 40 bytes in its 48-byte field, while the other texts stop at 32, so it
  // needs its own pair of boundary strings.
  const std::string s32(32, 'x'), s33(33, 'x'), s40(40, 'x'), s41(41, 'x');
  struct V1Case {
    const char* what;
    std::function<void(JTRA_Job_Record_V1&)> set;
    int32_t expected;
  } cases[] = {
      {"defaults", [](auto&) {}, JTRA_OK},
      {"job name 33", [&](auto& r) { set_text(r.v1_job_name, s33); }, JTRA_ERR_JOB_NAME},
      {"owner 33", [&](auto& r) { set_text(r.v1_owner, s33); }, JTRA_ERR_OWNER},
      {"text3 40", [&](auto& r) { set_text(r.v1_text3, s40); }, JTRA_OK},
      {"text3 41", [&](auto& r) { set_text(r.v1_text3, s41); }, JTRA_ERR_TEXT3},
      {"text3 fills its field", [](auto& r) { std::memset(r.v1_text3, 'x', 48); }, JTRA_ERR_TEXT3},
      {"document 32", [&](auto& r) { set_text(r.v1_document_name, s32); }, JTRA_OK},
      {"document 33", [&](auto& r) { set_text(r.v1_document_name, s33); }, JTRA_ERR_DOC_NAME},
      {"UCS-2 owner without zero unit",
       [](auto& r) {
         r.v1_charset = JTRA_CHARSET_UCS2;
         // Fills all 20 units of the owner so no zero unit remains. The job name is still empty
         // and passes its check, which lets the owner's code come through.
         for (int i = 0; i < 40; i += 2) r.v1_owner[i] = 0, r.v1_owner[i + 1] = 'a';
       },
       JTRA_ERR_OWNER},
      {"trailer mode 7", [](auto& r) { r.v1_trailer_mode = 7; }, JTRA_ERR_TRAILER_MODE},
      {"time mode 9", [](auto& r) { r.v1_time_mode = 9; }, JTRA_ERR_TIME_MODE},
      {"2036-02-07 00:00:01",
       [](auto& r) {
         // Hour and minute keep their default 0, so the one second set below is all that lies
         // beyond the last accepted moment.
         r.v1_time_mode = 2, r.v1_time_year = 2036, r.v1_time_month = 2, r.v1_time_day = 7;
         r.v1_time_second = 1;
       },
       JTRA_ERR_DATE_RANGE},
  };
  for (const auto& c : cases) {
    JTRA_Job_Record_V1 r{};
    ASSERT_EQ(JTRALib_OpenV1(&r), JTRA_OK);
    c.set(r);
    uint32_t len = 0;
    const int32_t rc = JTRALib_CreateHeaderV1(&r, nullptr, &len);
    // As in the table for the newer form, the buffer-size answer to a sizing call means the record
    // passed its checks.
    EXPECT_EQ(rc == JTRA_ERR_BUFFER_SIZE ? JTRA_OK : rc, c.expected) << c.what;
  }
}
#endif
