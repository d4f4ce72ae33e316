// The job records of both API forms: defaults, open and close, and the checks that run before a
// header is built. The checks bound every text inside its field, so the builders may trust it.
#include <cstddef>

#include "jtra_internal.h"

namespace jtra {

// Gives a job record its defaults, marks it open or closed through open_tag, and checks its
// contents before packets are built from them. Open fills the whole record, so callers set their
// own values after it; Close only changes the tag. The check functions stop at the first failing
// field and return its error code, going from texts to trailer mode to date. The asserts stop the
// build if a listed field moves from its expected offset.
static_assert(offsetof(JTRA_Job_Record, job_name) == 32);
static_assert(offsetof(JTRA_Job_Record, trailer_275) == 240);
static_assert(offsetof(JTRA_Job_Record, attr_2029_d) == 292);
static_assert(offsetof(JTRA_Job_Record, open_tag) == 304);
// The V1 asserts sit outside the ZTX_JTRA_FIRST_FORM guard, so the V1 type must be declared even
// in builds without that form.
static_assert(offsetof(JTRA_Job_Record_V1, v1_attr_2219) == 184);
static_assert(offsetof(JTRA_Job_Record_V1, open_tag) == 228);

void init_record(JTRA_Job_Record& r) {
  // The tag and reserved survive the wipe, so a reset by itself neither opens nor closes a record;
  // JTRALib_Open sets both afterwards.
  const uint32_t tag = r.open_tag;
  const int32_t reserved = r.reserved;
  std::memset(&r, 0, sizeof r);
  r.open_tag = tag;
  r.reserved = reserved;
  r.ext_4011 = 0xFFFFFFFFu;
  r.info_00f0 = -1;
  r.box_kind = -1;
  r.name_charset = JTRA_CHARSET_ASCII;
  r.doc_charset = JTRA_CHARSET_ASCII;
  r.info_0118_on = -1;
  r.info_000d = -1;
  r.attr_2158 = -1;
  r.attr_2029_short = -1;
  r.attr_2214 = -2;
  r.attr_2042 = -1;
  r.attr_2343 = -1;
  r.attr_2217 = -1;
  r.attr_2355 = -1;
  r.trailer_mode = -1;
  r.trailer_275 = 1;
  // Mode 1 takes the clock, so the date below is unused until the caller picks mode 2 or 3; it is
  // the earliest date check_time accepts.
  r.time_mode = 1;
  r.time_day = 2;
  r.time_month = 1;
  r.time_year = 1970;
  for (auto& e : r.ext_4006) e = -1;
  r.ext_400b = -1;
  r.ext_4014 = -1;
  r.attr_2015 = -1;
  r.attr_2303 = -1;
  r.attr_46 = 123;
  r.ext_401d = -1;
  r.attr_2029_a = -1;
  r.attr_2029_b = -2;
  r.attr_2029_c = -2;
  r.attr_2029_f = 1;
}

#if ZTX_JTRA_FIRST_FORM
void init_record_v1(JTRA_Job_Record_V1& r) {
  const uint32_t tag = r.open_tag;
  const int32_t reserved = r.reserved;
  std::memset(&r, 0, sizeof r);
  r.open_tag = tag;
  r.reserved = reserved;
  r.v1_charset = JTRA_CHARSET_ASCII;
  // In the first form's builder -1 leaves an attribute out. 2214 has no such test there and is
  // sent even at its default of -2.
  r.v1_attr_2158 = -1;
  r.v1_attr_2029_short = -1;
  r.v1_attr_2214 = -2;
  r.v1_attr_2042 = -1;
  r.v1_attr_2217 = -1;
  r.v1_attr_2218 = -1;
  r.v1_trailer_mode = -1;
  r.v1_attr_2004 = 1;
  r.v1_time_mode = 1;
  r.v1_time_day = 2;
  r.v1_time_month = 1;
  r.v1_time_year = 1970;
  for (auto& e : r.v1_ext_4006) e = -1;
  r.v1_attr_2015 = -1;
  r.v1_attr_2303 = -1;
}
#endif

int text_length(const uint8_t* field, size_t size, bool ucs2) {
  if (!ucs2) {
    const void* end = std::memchr(field, 0, size);
    return end ? int(static_cast<const uint8_t*>(end) - field) : -1;
  }
  // Steps by pairs, so zeros that straddle two units do not end the text: 41 00 00 42 00 00 has
  // length 4. The bound i + 1 < size keeps the second byte inside the field.
  for (size_t i = 0; i + 1 < size; i += 2) {
    if (field[i] == 0 && field[i + 1] == 0) return int(i);
  }
  return -1;
}

namespace {

// A text passes when it ends within its field and holds at most `max` bytes.
bool text_ok(const uint8_t* field, size_t size, bool ucs2, int max) {
  // max counts bytes in both encodings, so UCS-2 text gets half as many units.
  const int n = text_length(field, size, ucs2);
  return n >= 0 && n <= max;
}

bool trailer_mode_ok(int16_t mode) { return mode == 1 || mode == 2 || mode == -1; }

}  // namespace

int32_t check_time(const TimeFields& t) {
  // The date fields are not looked at in these modes, so stale values there cause no error.
  if (t.mode == 1 || t.mode == -1) return JTRA_OK;
  if (t.mode != 2 && t.mode != 3) return JTRA_ERR_TIME_MODE;
  if (t.day == 0 || t.day >= 32) return JTRA_ERR_DAY;
  if (t.month == 0 || t.month > 12) return JTRA_ERR_MONTH;
  if (t.year < 1970 || t.year > 2036) return JTRA_ERR_DATE_RANGE;
  if (t.hour > 23) return JTRA_ERR_HOUR;
  if (t.minute > 59) return JTRA_ERR_MINUTE;
  if (t.second > 59) return JTRA_ERR_SECOND;
  // 2 January is a full day past the epoch, so no time zone can bring mktime to -1, which
  // encode_date_time takes as failure.
  if (t.year == 1970 && t.month == 1 && t.day == 1) return JTRA_ERR_DATE_RANGE;
  if (t.year == 2036) {
    const bool after_midnight = t.hour != 0 || t.minute != 0 || t.second != 0;
    // The last accepted moment is 7 February 2036 00:00:00; one second later fails. This runs
    // before the month-length test, so 30 February 2036 gives the range error, not the day error.
    if (t.month > 2 || (t.month == 2 && (t.day > 7 || (t.day == 7 && after_midnight)))) {
      return JTRA_ERR_DATE_RANGE;
    }
  }
  if (t.month == 2) {
    const bool leap = (t.year % 4 == 0 && t.year % 100 != 0) || t.year % 400 == 0;
    if (t.day > (leap ? 29 : 28)) return JTRA_ERR_DAY;
  }
  if ((t.month == 4 || t.month == 6 || t.month == 9 || t.month == 11) && t.day > 30) return JTRA_ERR_DAY;
  return JTRA_OK;
}

int32_t check_record(const JTRA_Job_Record& r) {
  const bool names_ucs2 = r.name_charset == JTRA_CHARSET_UCS2;
  if (!text_ok(r.job_name, sizeof r.job_name, names_ucs2, JTRA_TEXT_MAX)) return JTRA_ERR_JOB_NAME;
  if (!text_ok(r.job_owner, sizeof r.job_owner, names_ucs2, JTRA_TEXT_MAX)) return JTRA_ERR_OWNER;
  if (!text_ok(r.document_name, sizeof r.document_name, r.doc_charset == JTRA_CHARSET_UCS2, JTRA_TEXT_MAX)) {
    return JTRA_ERR_DOC_NAME;
  }
  if (!trailer_mode_ok(r.trailer_mode)) return JTRA_ERR_TRAILER_MODE;
  // The record has room for one box entry only.
  if (r.box_kind != -1 && r.box_count > 1) return JTRA_ERR_BOX_COUNT;
  return check_time(
      {r.time_mode, r.time_day, r.time_month, r.time_year, r.time_hour, r.time_minute, r.time_second});
}

#if ZTX_JTRA_FIRST_FORM
int32_t check_record_v1(const JTRA_Job_Record_V1& r) {
  if (!text_ok(r.v1_job_name, sizeof r.v1_job_name, false, JTRA_TEXT_MAX)) return JTRA_ERR_JOB_NAME;
  // The owner is measured in bytes, but UCS-2 text must also end within its field.
  if (!text_ok(r.v1_owner, sizeof r.v1_owner, false, JTRA_TEXT_MAX) ||
      (r.v1_charset == JTRA_CHARSET_UCS2 && text_length(r.v1_owner, sizeof r.v1_owner, true) < 0)) {
    return JTRA_ERR_OWNER;
  }
  if (!text_ok(r.v1_text3, sizeof r.v1_text3, false, 40)) return JTRA_ERR_TEXT3;
  if (!text_ok(r.v1_document_name, sizeof r.v1_document_name, false, JTRA_TEXT_MAX)) {
    return JTRA_ERR_DOC_NAME;
  }
  if (!trailer_mode_ok(r.v1_trailer_mode)) return JTRA_ERR_TRAILER_MODE;
  return check_time({r.v1_time_mode, r.v1_time_day, r.v1_time_month, r.v1_time_year, r.v1_time_hour,
                     r.v1_time_minute, r.v1_time_second});
}
#endif

}  // namespace jtra

extern "C" {

int32_t JTRALib_Open(JTRA_Job_Record* record) {
  if (record == nullptr) return JTRA_ERR_BAD_ARGUMENT;
  if (record->open_tag == jtra::kTagOpenV1) return JTRA_ERR_WRONG_VARIANT;
  // Opening an already open record is allowed and resets it to the defaults.
  jtra::init_record(*record);
  record->open_tag = jtra::kTagOpen;
  record->reserved = -1;
  return JTRA_OK;
}

int32_t JTRALib_Close(JTRA_Job_Record* record) {
  if (record == nullptr) return JTRA_ERR_BAD_ARGUMENT;
  // A second close fails here, since the first one replaced the tag.
  if (record->open_tag != jtra::kTagOpen) return JTRA_ERR_NOT_OPEN;
  record->open_tag = jtra::kTagClosed;
  return JTRA_OK;
}

#if ZTX_JTRA_FIRST_FORM
int32_t JTRALib_OpenV1(JTRA_Job_Record_V1* record) {
  if (record == nullptr) return JTRA_ERR_BAD_ARGUMENT;
  if (record->open_tag == jtra::kTagOpen) return JTRA_ERR_WRONG_VARIANT;
  jtra::init_record_v1(*record);
  record->open_tag = jtra::kTagOpenV1;
  record->reserved = -1;
  return JTRA_OK;
}

int32_t JTRALib_CloseV1(JTRA_Job_Record_V1* record) {
  if (record == nullptr) return JTRA_ERR_BAD_ARGUMENT;
  if (record->open_tag != jtra::kTagOpenV1) return JTRA_ERR_NOT_OPEN;
  record->open_tag = jtra::kTagClosed;
  return JTRA_OK;
}
#endif

}  // extern "C"
