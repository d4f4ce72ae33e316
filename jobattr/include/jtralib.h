/* Job-attribute library: turns a job record and the spooled print data into the printer's
 * job-attribute packet stream (header, data and trailer packets). Plain C on caller memory. */
#ifndef JTRALIB_H
#define JTRALIB_H

#include <stdint.h>

#include "ztx_generation.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes. */
#define JTRA_OK 0
#define JTRA_ERR_NOT_OPEN 101
#define JTRA_ERR_NO_MEMORY 102
#define JTRA_ERR_BUFFER_SIZE 103
#define JTRA_ERR_BAD_ARGUMENT 104
#define JTRA_ERR_WRONG_VARIANT 105
#define JTRA_ERR_JOB_NAME 1001
#define JTRA_ERR_OWNER 1002
#define JTRA_ERR_TEXT3 1003
#define JTRA_ERR_DOC_NAME 1004
#define JTRA_ERR_TRAILER_MODE 1005
#define JTRA_ERR_BOX_COUNT 1006 /* box_count above the single entry the record holds */
#define JTRA_ERR_TIME_MODE 1011
#define JTRA_ERR_DAY 1012
#define JTRA_ERR_MONTH 1013
#define JTRA_ERR_DATE_RANGE 1014
#define JTRA_ERR_HOUR 1015
#define JTRA_ERR_MINUTE 1016
#define JTRA_ERR_SECOND 1017
#define JTRA_ERR_CONVERT_ARGUMENT 2001
#define JTRA_ERR_CONVERT_CHARACTER 2002
#define JTRA_ERR_CONVERT_FAILED 2003
#define JTRA_MORE_DATA 9001

/* Character sets of the record's texts (IANA MIB numbers). */
#define JTRA_CHARSET_ASCII 3
#define JTRA_CHARSET_UCS2 1000 /* big-endian 16-bit units, ended by a zero unit */

/* Text fields hold at most this many bytes of content; the field itself is larger. */
#define JTRA_TEXT_FIELD 40
#define JTRA_TEXT_MAX 32

/* Largest data packet: 65534 data bytes plus 21 bytes of packet overhead. */
#define JTRA_DATA_PACKET_MAX 65555u

/* The job record. Caller-allocated; JTRALib_Open sets every field to its default. The explicit
 * padding keeps the layout identical on every compiler; the record is 316 bytes. A field of -1
 * generally means "nothing is sent for it". */
typedef struct JTRA_Job_Record {
  uint32_t ext_4011;
  int16_t ext_4017;
  int16_t ext_4018;
  int16_t info_00f0;
  int16_t box_kind;
  uint16_t box_count; /* 0 or 1: the record holds one box entry */
  uint16_t pad_0e;
  uint32_t box_value_a;
  uint16_t box_value_b;
  uint16_t pad_16;
  uint32_t box_value_c;
  int16_t name_charset; /* of job_name and job_owner */
  int16_t doc_charset;  /* of document_name */
  uint8_t job_name[JTRA_TEXT_FIELD];
  uint8_t job_owner[JTRA_TEXT_FIELD];
  int16_t info_0118_on;
  uint8_t info_0118[64];
  int16_t info_000d;
  int16_t attr_2007;
  uint8_t document_name[JTRA_TEXT_FIELD];
  int16_t attr_2158;
  int16_t attr_2029_short;
  int16_t attr_2214;
  int16_t attr_2042;
  int16_t attr_2343;
  int16_t attr_2217;
  int16_t attr_2355;
  int16_t trailer_mode; /* 1, 2 or -1 */
  uint16_t pad_ee;
  uint32_t trailer_275;
  uint32_t trailer_2006;
  int16_t time_mode; /* 1 now (UTC), 2 fields as local time, 3 fields local sent as UTC, -1 none */
  uint16_t time_day;
  uint16_t time_month;
  uint16_t time_year;
  uint16_t time_hour;
  uint16_t time_minute;
  uint16_t time_second;
  int16_t ext_4006[6]; /* sent with indexes 1, 2, 3, 7, 9, 4 */
  int16_t ext_400b;
  int16_t ext_4014;
  int16_t attr_2015;
  int16_t attr_2303;
  int16_t attr_46;
  int16_t ext_401d;
  int16_t attr_2029_a;
  int16_t attr_2029_b;
  int16_t attr_2029_c;
  uint32_t attr_2029_d;
  uint32_t attr_2029_e;
  int16_t attr_2029_f;
  uint16_t pad_12e;
  uint32_t open_tag; /* "  M2" while open */
  int32_t reserved;
  uint32_t pad_138; /* brings the record to its 316 bytes */
} JTRA_Job_Record;

/* The older first form of the record. */
typedef struct JTRA_Job_Record_V1 {
  int16_t v1_charset;
  uint8_t v1_job_name[JTRA_TEXT_FIELD];
  uint8_t v1_owner[JTRA_TEXT_FIELD];
  uint8_t v1_text3[48]; /* at most 40 bytes of content */
  uint8_t v1_document_name[JTRA_TEXT_FIELD];
  int16_t v1_attr_2158;
  int16_t v1_attr_2029_short;
  int16_t v1_attr_2214;
  int16_t v1_attr_2042;
  int16_t v1_attr_2217;
  int16_t v1_attr_2218;
  uint16_t v1_pad_b6;
  uint32_t v1_attr_2219;
  int16_t v1_trailer_mode;
  int16_t v1_attr_2004;
  int16_t v1_time_mode;
  uint16_t v1_time_day;
  uint16_t v1_time_month;
  uint16_t v1_time_year;
  uint16_t v1_time_hour;
  uint16_t v1_time_minute;
  uint16_t v1_time_second;
  int16_t v1_ext_4006[8]; /* sent with indexes 1, 2, 3, 13, 6, 7, 9, 4 */
  int16_t v1_attr_2015;
  int16_t v1_attr_2303;
  uint16_t v1_pad_e2;
  uint32_t open_tag; /* "  M1" while open */
  int32_t reserved;
} JTRA_Job_Record_V1;

/* Every length is in bytes. Output lengths are in/out: the buffer's size going in, the length
 * written (0) or needed (103) coming out. Call once with *len 0 to learn the size. */
int32_t JTRALib_Open(JTRA_Job_Record* record);
int32_t JTRALib_CreateHeader(const JTRA_Job_Record* record, uint8_t* out, uint32_t* len);
/* Wraps up to 65534 bytes of *data into one data packet and advances *data and *remaining.
 * Answers 9001 while input is left. last: this is the caller's final block of input. */
int32_t JTRALib_GetData(const JTRA_Job_Record* record, const uint8_t** data, uint32_t* remaining,
                        uint8_t* out, uint32_t* len, int32_t last);
int32_t JTRALib_CreateTrailer(const JTRA_Job_Record* record, uint8_t* out, uint32_t* len);
int32_t JTRALib_Close(JTRA_Job_Record* record);

/* Converts zero-terminated 8-bit text to big-endian UTF-16 without byte-order mark or
 * terminator. Code pages 936, 949 and 1251 are taken as given, any other value means the
 * build's ANSI code page. */
int32_t JTRALib_ToUnicode(int32_t code_page, const char* text, uint8_t* out, int32_t* len);

/* The first form of the API, in the host 8.0 and later builds only. */
#if ZTX_JTRA_FIRST_FORM

int32_t JTRALib_OpenV1(JTRA_Job_Record_V1* record);
int32_t JTRALib_CreateHeaderV1(const JTRA_Job_Record_V1* record, uint8_t* out, uint32_t* len);
int32_t JTRALib_GetDataV1(const JTRA_Job_Record_V1* record, const uint8_t** data, uint32_t* remaining,
                          uint8_t* out, uint32_t* len, int32_t last);
int32_t JTRALib_CreateTrailerV1(const JTRA_Job_Record_V1* record, uint8_t* out, uint32_t* len);
int32_t JTRALib_CloseV1(JTRA_Job_Record_V1* record);
#endif

#ifdef __cplusplus
} /* extern "C" */
static_assert(sizeof(JTRA_Job_Record) == 316, "the job record keeps its documented size");
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
_Static_assert(sizeof(JTRA_Job_Record) == 316, "the job record keeps its documented size");
#endif

#endif /* JTRALIB_H */
