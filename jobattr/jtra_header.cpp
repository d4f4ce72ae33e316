// Header, data and trailer packets of the driver's form of the API.
#include "jtra_internal.h"

namespace jtra {
namespace {

// Keeps the low 8 bits, so -1 and 255 both become 0xFF. A test for an unset field has to come
// before this call.
uint8_t low(int16_t v) { return uint8_t(v); }

// Command 29: four zero bytes, the sub-item id, then the value.
Packet sub_item(uint16_t id) {
  Packet p(kCmdSub29);
  p.zeros(4);
  p.u16(id);
  return p;
}

// The payload is 7 bytes: four zeros, a two-byte id and one value byte.
void append_sub_u8(Sink& s, uint16_t id, int16_t value) {
  Packet p = sub_item(id);
  p.u8(low(value));
  s.append(p);
}

void append_sub_u16(Sink& s, uint16_t id, uint16_t value) {
  Packet p = sub_item(id);
  p.u16(value);
  s.append(p);
}

void append_sub_u32(Sink& s, uint16_t id, uint32_t value) {
  Packet p = sub_item(id);
  p.u32(value);
  s.append(p);
}

// Writes one job-information item: id, value length, value.
template <typename WriteValue>
void put_item(Packet& p, uint16_t id, unsigned& count, WriteValue write_value) {
  // The length is written as zero first and patched once the value is in place. For a one-byte
  // value the packet has grown by 5, and 5 - 4 bytes of id and length leaves 1.
  const size_t start = p.size();
  p.u16(id);
  p.u16(0);
  write_value();
  if (!p.bad()) put_u16(p.at(start + 2), uint16_t(p.size() - start - 4));
  ++count;
}

// n counts bytes, not characters, because it also sets how much is copied. It must fit the single
// length byte.
void put_charset_text(Packet& p, uint16_t charset, const uint8_t* text, int n) {
  p.u16(charset);
  p.u8(uint8_t(n));
  p.bytes(text, size_t(n));
}

// Payload of command 107. The record has passed check_record, so every text ends in its field.
int32_t build_job_info(const JTRA_Job_Record& r, Packet& p) {
  // Remembers where the item count goes, since the number of items is known only at the end.
  const size_t count_at = p.size();
  unsigned count = 0;
  p.u16(0);
  if (r.info_00f0 != -1) put_item(p, 0x00F0, count, [&] { p.u8(low(r.info_00f0)); });
  if (r.box_kind != -1) {
    put_item(p, 0x0130, count, [&] {
      p.u8(low(r.box_kind));
      p.u16(r.box_count);
      // The record holds one box entry, so the loop stops at one whatever box_count says. The
      // value is 3 bytes with no box and 3 + 10 = 13 with one.
      for (unsigned i = 0; i < r.box_count && i < 1; ++i) {
        p.u32(r.box_value_a);
        p.u16(r.box_value_b);
        p.u32(r.box_value_c);
      }
    });
  }
  const bool ucs2 = r.name_charset == JTRA_CHARSET_UCS2;
  const int name_n = text_length(r.job_name, sizeof r.job_name, ucs2);
  const int owner_n = text_length(r.job_owner, sizeof r.job_owner, ucs2);
  if (name_n < 0 || owner_n < 0) return JTRA_ERR_JOB_NAME;
  put_item(p, 0x0004, count, [&] { put_charset_text(p, uint16_t(r.name_charset), r.job_name, name_n); });
  // An empty owner is left out in UCS-2 but sent with length 0 in other character sets. The job
  // name is sent even when empty.
  if (!(ucs2 && owner_n == 0)) {
    put_item(p, 0x0006, count, [&] { put_charset_text(p, uint16_t(r.name_charset), r.job_owner, owner_n); });
  }
  if (r.info_000d != -1) put_item(p, 0x000D, count, [&] { p.u8(low(r.info_000d)); });
  // Only the value 1 turns this on, and then the full 64 bytes go out, whatever they hold.
  if (r.info_0118_on == 1) put_item(p, 0x0118, count, [&] { p.bytes(r.info_0118, sizeof r.info_0118); });
  if (r.time_mode != -1) {
    uint8_t when[8];
    // The time is encoded before its item is begun, so a bad date returns its own code without
    // leaving a half-written item.
    const int32_t rc = encode_date_time(
        {r.time_mode, r.time_day, r.time_month, r.time_year, r.time_hour, r.time_minute, r.time_second},
        when);
    if (rc != JTRA_OK) return rc;
    put_item(p, 0x0009, count, [&] { p.bytes(when, sizeof when); });
  }
  // A record with just a name and an owner to send gives a count of 2.
  if (!p.bad()) put_u16(p.at(count_at), uint16_t(count));
  return JTRA_OK;
}

// Attribute 46 names the library: the plain tag 123, or another tag followed by "JTRA".
void append_library_tag(Sink& s, int16_t tag) {
  Packet p(kCmdAttr24);
  p.u16(46);
  if (tag == 123) {
    const uint8_t v[3] = {123, 0, 0};
    p.bytes(v, sizeof v);
  } else {
    const uint8_t v[6] = {low(tag), 4, 'J', 'T', 'R', 'A'};
    p.bytes(v, sizeof v);
  }
  s.append(p);
}

// Only attr_2029_a decides, in the caller, whether this form is sent. The other fields have no
// unset value here: attr_2029_b at -1 goes out as 0xFF.
void append_2029_long(Sink& s, const JTRA_Job_Record& r) {
  Packet p(kCmdAttr24);
  p.u16(2029);
  p.u8(low(r.attr_2029_a));
  p.u8(low(r.attr_2029_b));
  p.u16(uint16_t(r.attr_2029_c));
  p.u32(r.attr_2029_d);
  p.u32(r.attr_2029_e);
  p.u8(low(r.attr_2029_f));
  s.append(p);
}

int32_t build_header(const JTRA_Job_Record& r, uint8_t* out, uint32_t* len) {
  Sink s(out, *len);
  {
    Packet info(kCmdJobInfo);
    const int32_t rc = build_job_info(r, info);
    // An error leaves before finish is reached and before any packet has been appended.
    if (rc != JTRA_OK) return rc;
    s.append(info);
  }
  if (r.attr_2007 != 0) append_attr_u16(s, kCmdAttr18, 2007, uint16_t(r.attr_2007));
  // The unset value differs by field: all ones for ext_4011, 0 for ext_4017 and ext_4018, -1 for
  // ext_401d. A zero in ext_4011 is therefore sent, and -1 in ext_4017 goes out as 0xFFFF.
  if (r.ext_4011 != 0xFFFFFFFFu) append_sub_u32(s, 0x4011, r.ext_4011);
  if (r.ext_4017 != 0) append_sub_u16(s, 0x4017, uint16_t(r.ext_4017));
  if (r.ext_4018 != 0) append_sub_u16(s, 0x4018, uint16_t(r.ext_4018));
  if (r.ext_401d != -1) append_sub_u8(s, 0x401D, r.ext_401d);
  static constexpr uint8_t kFourZeros[4] = {};
  append_fixed(s, kCmd20, kFourZeros, 4);
  append_attr_u16(s, kCmdAttr21, 2007, 1);
  append_fixed(s, kCmd23, kFourZeros, 4);
  append_charset_text(
      s, kCmdAttr24, 2140, uint16_t(r.doc_charset), r.document_name,
      text_length(r.document_name, sizeof r.document_name, r.doc_charset == JTRA_CHARSET_UCS2));
  append_library_tag(s, r.attr_46);
  append_attr_u16(s, kCmdAttr24, 2007, 1);
  if (r.attr_2042 != -1) append_attr_u8(s, kCmdAttr24, 2042, r.attr_2042);
  if (r.attr_2217 != -1) append_attr_u8(s, kCmdAttr24, 2217, r.attr_2217);
  if (r.attr_2158 != -1) append_2158(s, r.attr_2158);
  // The short form wins: when both are set, the long fields are ignored, so attribute 2029 is sent
  // at most once.
  if (r.attr_2029_short != -1) {
    append_2029_short(s, r.attr_2029_short);
  } else if (r.attr_2029_a != -1) {
    append_2029_long(s, r);
  }
  // Called without a test for -1, unlike its neighbours, so append_2214 receives that value too.
  append_2214(s, r.attr_2214);
  if (r.attr_2343 != -1) append_attr_u8(s, kCmdAttr24, 2343, r.attr_2343);
  if (r.attr_2355 != -1) append_attr_u8(s, kCmdAttr24, 2355, r.attr_2355);
  // Maps a position in ext_4006 to the index sent with it: ext_4006[3] goes out with 7 and
  // ext_4006[5] with 4. Reordering this table changes the meaning of the record's fields.
  static constexpr uint8_t kIndexes[6] = {1, 2, 3, 7, 9, 4};
  for (int i = 0; i < 6; ++i) {
    if (r.ext_4006[i] != -1) append_sub_4006(s, kIndexes[i], r.ext_4006[i]);
  }
  if (r.ext_400b != -1) append_sub_u8(s, 0x400B, r.ext_400b);
  if (r.ext_4014 != -1) append_sub_u8(s, 0x4014, r.ext_4014);
  if (r.attr_2015 != -1) append_attr_u8(s, kCmdAttr24, 2015, r.attr_2015);
  if (r.attr_2303 != -1) append_attr_u8(s, kCmdAttr24, 2303, r.attr_2303);
  return s.finish(len);
}

// Takes plain values instead of a record, so it does not depend on the record's layout.
int32_t build_trailer(uint32_t trailer_275, int16_t trailer_mode, uint32_t trailer_2006, uint8_t* out,
                      uint32_t* len) {
  Sink s(out, *len);
  append_fixed(s, kCmd25, nullptr, 0);
  append_fixed(s, kCmd22, nullptr, 0);
  // Modes 1 and -1 give the same trailer; only mode 2 adds attribute 275, even when its value is
  // 0. Attribute 2006 is independent of the mode and is left out when 0.
  if (trailer_mode == 2) append_attr_u32(s, kCmdAttr18, 275, trailer_275);
  if (trailer_2006 != 0) append_attr_u32(s, kCmdAttr18, 2006, trailer_2006);
  static constexpr uint8_t kZero[1] = {};
  append_fixed(s, kCmdEnd19, kZero, 1);
  return s.finish(len);
}

// Steps shared by header and trailer: arguments, then the record's state.
int32_t check_call(const JTRA_Job_Record* r, const uint8_t* out, const uint32_t* len) {
  // A null out is accepted while *len is 0, which lets a caller ask for the size first. len is
  // tested before it is read.
  if (r == nullptr || len == nullptr || (*len != 0 && out == nullptr)) return JTRA_ERR_BAD_ARGUMENT;
  // Tested ahead of the general check, which would otherwise report a first-form record as merely
  // not open.
  if (r->open_tag == kTagOpenV1) return JTRA_ERR_WRONG_VARIANT;
  if (r->open_tag != kTagOpen) return JTRA_ERR_NOT_OPEN;
  return JTRA_OK;
}

}  // namespace
}  // namespace jtra

extern "C" {

int32_t JTRALib_CreateHeader(const JTRA_Job_Record* record, uint8_t* out, uint32_t* len) {
  int32_t rc = jtra::check_call(record, out, len);
  // The order matters: the record is dereferenced only after check_call has accepted the pointer
  // and tag, and build_header relies on texts that check_record has passed.
  if (rc == JTRA_OK) rc = jtra::check_record(*record);
  if (rc == JTRA_OK) rc = jtra::build_header(*record, out, len);
  return rc;
}

int32_t JTRALib_GetData(const JTRA_Job_Record* record, const uint8_t** data, uint32_t* remaining,
                        uint8_t* out, uint32_t* len, int32_t last) {
  if (record == nullptr) return JTRA_ERR_BAD_ARGUMENT;
  if (record->open_tag != jtra::kTagOpen) return JTRA_ERR_NOT_OPEN;
  // The record serves only for its open tag; no job field affects a data packet. With 100000 bytes
  // remaining, the first call takes 65534, leaves 34466 and answers 9001, so the caller calls
  // again.
  return jtra::get_data(data, remaining, out, len, last != 0);
}

int32_t JTRALib_CreateTrailer(const JTRA_Job_Record* record, uint8_t* out, uint32_t* len) {
  int32_t rc = jtra::check_call(record, out, len);
  if (rc != JTRA_OK) return rc;
  // Only the mode is checked here, not the whole record, so texts and times play no part in
  // whether a trailer can be made.
  if (record->trailer_mode != 1 && record->trailer_mode != 2 && record->trailer_mode != -1) {
    return JTRA_ERR_TRAILER_MODE;
  }
  return jtra::build_trailer(record->trailer_275, record->trailer_mode, record->trailer_2006, out, len);
}

}  // extern "C"
