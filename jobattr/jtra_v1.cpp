// The older first form of the API on JTRA_Job_Record_V1 (tag "  M1"). The driver does not use it;
// it shares the packet framing and data packets with the driver's form.
#include "jtra_internal.h"

// Host 6.0 and 7.x builds leave the first form out.
#if ZTX_JTRA_FIRST_FORM

namespace jtra {
namespace {

// Builds the first form's header, data and trailer packets from a V1 record. Each entry point
// checks the record's tag, and the header call then runs the field checks that the builder relies
// on. Header and trailer packets go through a Sink, so a call with *len 0 writes nothing and
// returns the needed length with the buffer-size code. Records are only read and hold no progress,
// so the caller keeps the order of header, data and trailer.
int32_t build_header_v1(const JTRA_Job_Record_V1& r, uint8_t* out, uint32_t* len) {
  Sink s(out, *len);
  static constexpr uint8_t kFirstForm[13] = {0x00, 0x01, 0x11, 0x71, 0x01, 0, 0, 0, 0, 0, 0, 0, 0};
  append_fixed(s, kCmdFirstForm, kFirstForm, sizeof kFirstForm);

  append_charset_text(s, kCmdAttr18, 4, uint16_t(r.v1_charset), r.v1_job_name,
                      text_length(r.v1_job_name, sizeof r.v1_job_name, false));
  const bool ucs2 = r.v1_charset == JTRA_CHARSET_UCS2;
  // check_record_v1 has already found a terminator of the matching width in the field, so this
  // length cannot be -1.
  append_charset_text(s, kCmdAttr18, 6, uint16_t(r.v1_charset), r.v1_owner,
                      text_length(r.v1_owner, sizeof r.v1_owner, ucs2));
  {
    const int n = text_length(r.v1_text3, sizeof r.v1_text3, false);
    Packet p(kCmdAttr18);
    p.u16(8);
    p.u8(uint8_t(n));
    p.bytes(r.v1_text3, size_t(n));
    s.append(p);
  }
  if (r.v1_time_mode != -1) {
    uint8_t when[8];
    const int32_t rc = encode_date_time({r.v1_time_mode, r.v1_time_day, r.v1_time_month, r.v1_time_year,
                                         r.v1_time_hour, r.v1_time_minute, r.v1_time_second},
                                        when);
    // Packets before this one may already be in out, but *len is unchanged, so the caller must
    // discard the output.
    if (rc != JTRA_OK) return rc;
    Packet p(kCmdAttr18);
    p.u16(9);
    p.bytes(when, sizeof when);
    s.append(p);
  }
  // Mode 1 sends attribute 2004 here, mode 2 sends it in the trailer, and -1 leaves it out of
  // both.
  if (r.v1_trailer_mode == 1) append_attr_u16(s, kCmdAttr18, 2004, uint16_t(r.v1_attr_2004));
  static constexpr uint8_t k20[4] = {0x00, 0x01, 0x15, 0x59};
  static constexpr uint8_t k23[4] = {0x00, 0x01, 0x19, 0x41};
  append_fixed(s, kCmd20, k20, sizeof k20);
  append_fixed(s, kCmd23, k23, sizeof k23);
  append_charset_text(s, kCmdAttr24, 2140, JTRA_CHARSET_ASCII, r.v1_document_name,
                      text_length(r.v1_document_name, sizeof r.v1_document_name, false));
  {
    Packet p(kCmdAttr24);
    p.u16(46);
    const uint8_t tag[3] = {123, 0, 0};
    p.bytes(tag, sizeof tag);
    s.append(p);
  }
  if (r.v1_attr_2158 != -1) append_2158(s, r.v1_attr_2158);
  if (r.v1_attr_2029_short != -1) append_2029_short(s, r.v1_attr_2029_short);
  append_2214(s, r.v1_attr_2214);
  if (r.v1_attr_2042 != -1) append_attr_u8(s, kCmdAttr24, 2042, r.v1_attr_2042);
  if (r.v1_attr_2217 != -1) append_attr_u8(s, kCmdAttr24, 2217, r.v1_attr_2217);
  if (r.v1_attr_2218 != -1) append_attr_u8(s, kCmdAttr24, 2218, r.v1_attr_2218);
  // 2219 depends on 2218 being 6 and has no -1 test of its own, so its zero default is sent as it
  // is.
  if (r.v1_attr_2218 == 6) append_attr_u32(s, kCmdAttr24, 2219, r.v1_attr_2219);
  static constexpr uint8_t kIndexes[8] = {1, 2, 3, 13, 6, 7, 9, 4};
  for (int i = 0; i < 8; ++i) {
    // The slot picks the index byte through kIndexes, so slot 3 is sent as 13; slots at -1 send
    // nothing.
    if (r.v1_ext_4006[i] != -1) append_sub_4006(s, kIndexes[i], r.v1_ext_4006[i]);
  }
  if (r.v1_attr_2015 != -1) append_attr_u8(s, kCmdAttr24, 2015, r.v1_attr_2015);
  if (r.v1_attr_2303 != -1) append_attr_u8(s, kCmdAttr24, 2303, r.v1_attr_2303);
  return s.finish(len);
}

int32_t build_trailer_v1(const JTRA_Job_Record_V1& r, uint8_t* out, uint32_t* len) {
  Sink s(out, *len);
  // An empty payload still gives a 20-byte header. The trailer takes 20 + 20 + 21 = 61 bytes, or
  // 85 when mode 2 adds its 24.
  append_fixed(s, kCmd25, nullptr, 0);
  append_fixed(s, kCmd22, nullptr, 0);
  if (r.v1_trailer_mode == 2) append_attr_u16(s, kCmdAttr18, 2004, uint16_t(r.v1_attr_2004));
  static constexpr uint8_t kZero[1] = {};
  append_fixed(s, kCmdEnd19, kZero, 1);
  return s.finish(len);
}

int32_t check_call_v1(const JTRA_Job_Record_V1* r, const uint8_t* out, const uint32_t* len) {
  if (r == nullptr || len == nullptr || (*len != 0 && out == nullptr)) return JTRA_ERR_BAD_ARGUMENT;
  if (r->open_tag == kTagOpen) return JTRA_ERR_WRONG_VARIANT;
  if (r->open_tag != kTagOpenV1) return JTRA_ERR_NOT_OPEN;
  return JTRA_OK;
}

}  // namespace
}  // namespace jtra

extern "C" {

int32_t JTRALib_CreateHeaderV1(const JTRA_Job_Record_V1* record, uint8_t* out, uint32_t* len) {
  int32_t rc = jtra::check_call_v1(record, out, len);
  if (rc == JTRA_OK) rc = jtra::check_record_v1(*record);
  if (rc == JTRA_OK) rc = jtra::build_header_v1(*record, out, len);
  return rc;
}

int32_t JTRALib_GetDataV1(const JTRA_Job_Record_V1* record, const uint8_t** data, uint32_t* remaining,
                          uint8_t* out, uint32_t* len, int32_t last) {
  if (record == nullptr) return JTRA_ERR_BAD_ARGUMENT;
  // A record of the other form gets the not-open code here, without the separate wrong-variant
  // answer.
  if (record->open_tag != jtra::kTagOpenV1) return JTRA_ERR_NOT_OPEN;
  return jtra::get_data(data, remaining, out, len, last != 0);
}

int32_t JTRALib_CreateTrailerV1(const JTRA_Job_Record_V1* record, uint8_t* out, uint32_t* len) {
  const int32_t rc = jtra::check_call_v1(record, out, len);
  if (rc != JTRA_OK) return rc;
  // The trailer uses no text or date, so only the mode is checked; a bad text does not block it.
  const int16_t mode = record->v1_trailer_mode;
  if (mode != 1 && mode != 2 && mode != -1) return JTRA_ERR_TRAILER_MODE;
  return jtra::build_trailer_v1(*record, out, len);
}

}  // extern "C"

#endif  // ZTX_JTRA_FIRST_FORM
