// The job's attributes for the printer: the job-attribute record filled from the job settings at
// the end of a picture, and the job file that wraps the spool in header, data and trailer
// packets.
#include "hpgl2attr.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "hpgl2.h"
#include "settings_rules.h"
#include "win.h"

namespace {

// Constants of the driver that the printer receives unchanged with every job.
constexpr uint32_t kDriverIdentity = 0x5A540540u;
constexpr uint8_t kIdentityBytes[16] = {'Z', 'T', 'X', '5', '4', '0', '-', 'H',
                                        'P', 'G', 'L', '2', 0,   0,   0,   1};

// A job option: the row index is the setting, the code is what the printer understands. The
// label only names the row; the code is all that is sent.
struct JobOptionCodeTable {
  char label[64];
  int32_t code;
};

// Each table ends with an empty row of code 0.
constexpr JobOptionCodeTable kDryPageTable[] = {
    {"Printer default", 2}, {"None", 3},   {"30 sec", 33}, {"1 min", 4},  {"3 min", 34},
    {"5 min", 6},           {"10 min", 7}, {"30 min", 8},  {"60 min", 9}, {"", 0}};
constexpr JobOptionCodeTable kDryScanTable[] = {{"Printer default", 2}, {"None", 3},   {"1 sec", 10},
                                                {"3 sec", 11},          {"5 sec", 12}, {"7 sec", 13},
                                                {"9 sec", 14},          {"", 0}};
constexpr JobOptionCodeTable kSaftyLeadTable[] = {
    {"Printer default", 2}, {"3 mm", 35}, {"20 mm", 17}, {"", 0}};
constexpr JobOptionCodeTable kCutSpeedTable[] = {
    {"Printer default", 2}, {"Fast", 32}, {"Standard", 21}, {"Slow", 27}, {"", 0}};

// The code of a setting; a value outside the table's rows takes row 0, the printer's default.
template <std::size_t N>
int16_t option_code(const JobOptionCodeTable (&table)[N], int32_t index) {
  constexpr int32_t rows = static_cast<int32_t>(N) - 1;  // the terminating row is no choice
  if (index < 0 || index >= rows) index = 0;
  return static_cast<int16_t>(table[index].code);
}

void debug_box(const char16_t* text) { win::MessageBoxW(nullptr, text, u"Debug", win::MB_ICONERROR); }

// The system's user name, or empty when it gives none within `room` characters (terminator
// included).
std::u16string user_name(uint32_t room) {
  std::u16string buffer(room, u'\0');
  uint32_t size = room;
  if (!win::GetUserNameW(buffer.data(), &size) || size == 0) return {};
  buffer.resize(size - 1);
  return buffer;
}

#if !ZTX_WIDE_HOST_TEXT
std::u16string computer_name(uint32_t room) {
  std::u16string buffer(room, u'\0');
  uint32_t size = room;
  if (!win::GetComputerNameW(buffer.data(), &size)) return {};
  buffer.resize(std::min<uint32_t>(size, room));
  return buffer;
}

// 8-bit hosts fetch names as text in the ANSI code page, with the same room in bytes.
std::string ansi_name(const std::u16string& wide, std::size_t room, unsigned code_page) {
  std::string bytes = win::wide_to_code_page(wide, code_page);
  if (bytes.size() + 1 > room) return {};
  return bytes;
}
#endif

// 8-bit text of `code_page` into a field, at most 32 bytes: cut before a double-byte character
// that would not fit whole, since half of one leaves the printer a name it cannot read.
void put_text(uint8_t (&field)[JTRA_TEXT_FIELD], std::string_view text, unsigned code_page) {
  std::memset(field, 0, sizeof field);
  std::memcpy(field, text.data(), whole_characters(text, JTRA_TEXT_MAX, code_page));
}

// UTF-16 into a field as big-endian units, at most 32 bytes, a whole character at a time: a pair
// of surrogates goes whole or not at all. A surrogate without its partner is no character of the
// field's UCS-2 and goes as one '?', as the code pages make it; it is cut like any other unit.
void put_wide_text(uint8_t (&field)[JTRA_TEXT_FIELD], std::u16string_view text) {
  std::memset(field, 0, sizeof field);
  std::size_t at = 0;  // units written
  for (std::size_t i = 0; i < text.size();) {
    const bool pair = i + 1 < text.size() && win::IS_SURROGATE_PAIR(text[i], text[i + 1]);
    const std::size_t units = pair ? 2 : 1;
    if (2 * (at + units) > JTRA_TEXT_MAX) break;
    for (std::size_t k = 0; k < units; ++k, ++at) {
      char16_t unit = text[i + k];
      if (!pair && (win::IS_HIGH_SURROGATE(unit) || win::IS_LOW_SURROGATE(unit))) unit = u'?';
      field[2 * at] = static_cast<uint8_t>(unit >> 8);
      field[2 * at + 1] = static_cast<uint8_t>(unit & 0xFF);
    }
    i += units;
  }
}

#if !ZTX_WIDE_HOST_TEXT
#if !ZTX_JTRA_TO_UNICODE_IN_LIBRARY
// Before host 8.0 only the simplified-Chinese, Korean and Russian deliverables link the
// converter, and only they send wide job names; the others must still load without it.
#pragma weak JTRALib_ToUnicode
#endif

// 8-bit text of `code_page` into a field as big-endian UTF-16 through the library's converter,
// at most 32 bytes: the 8-bit hosts hand their names over in their ANSI code page. A failed
// conversion is reported in its box and leaves the field empty. An empty text is an empty field
// and never reaches the converter, which answers it as a buffer too small for nothing.
void put_converted_text(uint8_t (&field)[JTRA_TEXT_FIELD], const std::string& text, unsigned code_page,
                        const char16_t* box) {
  std::memset(field, 0, sizeof field);
  if (text.empty()) return;
  // Every code page gives at most one 16-bit unit per byte.
  std::vector<uint8_t> wide(std::max<std::size_t>(1024, 2 * text.size()), 0);
  int32_t length = static_cast<int32_t>(std::min<std::size_t>(2 * text.size(), wide.size()));
#if !ZTX_JTRA_TO_UNICODE_IN_LIBRARY
  if (JTRALib_ToUnicode == nullptr) {
    debug_box(box);
    return;
  }
#endif
  const int32_t rc = JTRALib_ToUnicode(static_cast<int32_t>(code_page), text.c_str(), wide.data(), &length);
  if (rc != JTRA_OK) {
    debug_box(box);
    return;
  }
  const std::size_t n = std::min<std::size_t>(
      {static_cast<std::size_t>(std::max(length, 0)), wide.size(), std::size_t{JTRA_TEXT_MAX}});
  std::memcpy(field, wide.data(), n);
}
#endif

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
using Buffer = std::unique_ptr<uint8_t[], FreeDeleter>;

Buffer zeroed(std::size_t size) { return Buffer(static_cast<uint8_t*>(std::calloc(size, 1))); }

bool write_all(std::FILE* file, const uint8_t* data, std::size_t size) {
  return size == 0 || std::fwrite(data, 1, size, file) == size;
}

// The files of one wrap. Whatever is still open when the wrap gives up is closed, and a job
// file that was not finished is removed so it can never be sent.
struct WrapFiles {
  explicit WrapFiles(const char* job) : job_path(job) {}
  ~WrapFiles() {
    if (spool) std::fclose(spool);
    if (job) {
      std::fclose(job);
      ::unlink(job_path);
    }
  }
  const char* job_path;
  std::FILE* job = nullptr;
  std::FILE* spool = nullptr;
};

// Says that a call of the wrap failed, with the value it answered.
void failed(const char* call, int32_t rc) {
  win::report_error(std::string(call) + " failed. code = " + std::to_string(rc) + ".");
}

// Header or trailer: the sizing call, then the call with a zero-filled buffer of that length.
// Answers 0 with the packets in `out`, or the value the wrap answers, after its line.
int build_packets(int32_t (*build)(const JTRA_Job_Record*, uint8_t*, uint32_t*),
                  const JTRA_Job_Record* record, const char* call, Buffer& out, uint32_t& length) {
  uint32_t need = 0;
  int32_t rc = build(record, nullptr, &need);
  // Only "buffer too small" with a length is a sizing answer; anything else must not be
  // mistaken for success.
  if (rc != JTRA_ERR_BUFFER_SIZE || need == 0) {
    failed(call, rc);
    return rc != 0 ? rc : 1;
  }
  out = zeroed(need);
  if (!out) {
    win::report_error("Memory not enough.");
    return 1;
  }
  length = need;
  rc = build(record, out.get(), &length);
  if (rc != JTRA_OK || length > need) {
    failed(call, rc);
    return rc != 0 ? rc : 1;
  }
  return 0;
}

constexpr const char* kHeaderCall = "JTRALib_CreateHeader";
constexpr const char* kDataCall = "JTRALib_GetData";
constexpr const char* kTrailerCall = "JTRALib_CreateTrailer";

// Says the file the wrap could not VERB, with the errno its failure left (0: none, as a file
// that came up short).
void cant(const char* what, const char* path, int error) { win::report_file_error(what, path, error); }

// The spool is read in chunks of this many bytes.
constexpr uint32_t kReadChunk = 655340;

}  // namespace

std::u16string document_base_name(const std::u16string& name) {
  std::size_t start = name.find_last_of(u"\\/:");
  start = start == std::u16string::npos ? 0 : start + 1;
  std::size_t dot = name.rfind(u'.');
  std::size_t end = (dot == std::u16string::npos || dot < start) ? name.size() : dot;
  return name.substr(start, end - start);
}

void fill_job_record(JTRA_Job_Record* record, int32_t color_output, const ztx::BuildInfo& build) {
  const HPGL2_Job_Settings& job = g_job_settings;
  JTRA_Job_Record& r = *record;

  // Owner: the login name, room for 63 characters. Host 9.0 and later fetch it as UTF-16 and
  // convert it to the job name's code page, since the one character set the record has for
  // both names must read them alike (a Japanese 9.x build's owner is code page 932, as its job
  // name is); older hosts fetch it in their ANSI code page, the job name's, as it is.
  const unsigned text_code_page = job_text_code_page(build);
  const std::u16string user = user_name(64);
#if ZTX_WIDE_HOST_TEXT
  const std::string owner = win::wide_to_code_page(user, text_code_page);
#else
  const std::string owner = ansi_name(user, 64, text_code_page);
#endif

  r.name_charset = JTRA_CHARSET_ASCII;
  r.doc_charset = JTRA_CHARSET_ASCII;
  std::memset(r.job_name, 0, sizeof r.job_name);
  std::memset(r.job_owner, 0, sizeof r.job_owner);
  std::memset(r.document_name, 0, sizeof r.document_name);
  if (!build.wide_job_names) {
    put_text(r.job_name, job.job_name, text_code_page);
    put_text(r.job_owner, owner, text_code_page);
    put_text(r.document_name, job.job_name, text_code_page);
  } else {
    r.name_charset = JTRA_CHARSET_UCS2;
    r.doc_charset = JTRA_CHARSET_UCS2;
#if ZTX_WIDE_HOST_TEXT
    // UTF-16 straight into the packets: a detour through an 8-bit code page would lose every
    // character it lacks.
    put_wide_text(r.job_name, job.job_name_wide);
#else
    // The host's own bytes, in its ANSI code page; widening them byte for byte would turn
    // every character beyond ASCII into a Latin-1 one.
    put_converted_text(r.job_name, job.job_name, build.ansi_code_page,
                       u"MultiByteToWideChar() JobName error");
#endif
    std::memcpy(r.document_name, r.job_name, sizeof r.document_name);
    // The login name's own UTF-16; no login name, or one beyond the room above, leaves the
    // owner empty as in the 8-bit form.
    put_wide_text(r.job_owner, user);
  }

  // Media.
  if (job.media_source_kind == 0)
    r.attr_2158 = 201;
  else if (job.media_source_kind == 1)
    r.attr_2158 = 18;
  r.attr_2217 = job.media_flag && job.media_source_kind != 1 ? 2 : 1;
  r.attr_46 = 132;
  if (job.media_value_a != -1) {
    r.attr_2029_short = -1;
    r.attr_2214 = static_cast<int16_t>(job.media_value_b);
    r.attr_2029_a = static_cast<int16_t>(job.media_value_a);
    r.attr_2029_b = 254;
    if (job.paper_code != -1) {
      r.attr_2029_c = static_cast<int16_t>(job.paper_code);
      r.attr_2029_d = 0;
      r.attr_2029_e = 0;
    } else {
      // A size of the user's own, in tenths of a millimetre.
      r.attr_2029_c = 19;
      r.attr_2029_d = static_cast<uint32_t>(job.paper_width_mm * 10);
      r.attr_2029_e = static_cast<uint32_t>(job.paper_height_mm * 10);
    }
    r.attr_2029_f = 1;
  }
  if (job.print_eco) r.ext_4014 = 2;
  r.attr_2042 = static_cast<int16_t>(job.vorn_print_method == 4 ? 3 : job.vorn_print_method);
  r.attr_2343 = static_cast<int16_t>(job.print_mode);
  if (color_output)
    r.ext_401d =
        static_cast<int16_t>(job.selected_color ? settings_rules::hold(kKeyProfile, job.profile) + 3 : 1);
  else
    r.ext_401d = static_cast<int16_t>(job.selected_mono ? 1 : 2);
  // Sent with the indexes 1, 2, 3, 7, 9, 4; the fourth and sixth keep the printer's own.
  r.ext_4006[0] = option_code(kDryPageTable, job.dry_page);
  r.ext_4006[1] = option_code(kDryScanTable, job.dry_scan);
  r.ext_4006[2] = option_code(kSaftyLeadTable, job.safty_lead);
  r.ext_4006[4] = option_code(kCutSpeedTable, job.cut_speed);

  r.ext_4011 = kDriverIdentity;
  r.info_0118_on = 1;
  r.ext_4018 = static_cast<int16_t>(job.db_header_value);
  r.ext_4017 = 96;
  r.trailer_mode = 2;
  r.trailer_275 = 1;

  // The identity bytes, 16 zero bytes, then the start of the computer name twice: the first 8
  // UTF-16 characters little-endian on wide hosts, the first 16 bytes of the ANSI name on
  // older ones. A name the system cannot give within 15 characters leaves zeros.
  uint8_t name_bytes[16] = {};
#if ZTX_WIDE_HOST_TEXT
  {
    char16_t wide[16] = {};
    uint32_t size = 16;
    if (win::GetComputerNameW(wide, &size)) {
      for (int i = 0; i < 8; ++i) {
        name_bytes[2 * i] = static_cast<uint8_t>(wide[i] & 0xFF);
        name_bytes[2 * i + 1] = static_cast<uint8_t>(wide[i] >> 8);
      }
    }
  }
#else
  std::string bytes = ansi_name(computer_name(256), 16, build.ansi_code_page);
  std::memcpy(name_bytes, bytes.data(), std::min<std::size_t>(bytes.size(), sizeof name_bytes));
#endif
  std::memcpy(r.info_0118, kIdentityBytes, 16);
  std::memset(r.info_0118 + 16, 0, 16);
  std::memcpy(r.info_0118 + 32, name_bytes, 16);
  std::memcpy(r.info_0118 + 48, name_bytes, 16);

  r.attr_2007 = static_cast<int16_t>(job.copies);
  r.box_kind = 3;
  r.box_count = 1;
  // Output method by box mode and save-print: {info_00f0, info_000d, box_value_b}; -1 keeps
  // the record's default.
  const bool save = job.save_print != 0;
  switch (job.box_mode) {
    case 0:
      r.info_00f0 = 2, r.info_000d = save ? 7 : 4, r.box_value_b = 256;
      break;
    case 1:
      r.info_00f0 = 1, r.info_000d = save ? 7 : 4, r.box_value_b = 256;
      break;
    case 2:
      r.info_00f0 = save ? 2 : 3, r.info_000d = save ? 7 : 4,
      r.box_value_b = static_cast<uint16_t>(job.box_id);
      break;
    default:
      r.info_00f0 = 1;
      break;
  }
}

int wrap_job_with_attributes(JTRA_Job_Record* record, const char* spool_path, const char* job_path,
                             const JtraCalls& calls) {
  if (!spool_path || !job_path) return 1;
  // A job file left by an earlier job must never go out in place of this one.
  ::unlink(job_path);
  WrapFiles files(job_path);

  Buffer header;
  uint32_t header_length = 0;
  if (int rc = build_packets(calls.create_header, record, kHeaderCall, header, header_length)) return rc;

  files.job = std::fopen(job_path, "wb+");
  if (!files.job) {
    cant("open", job_path, errno);
    return 1;
  }
  if (!write_all(files.job, header.get(), header_length)) {
    cant("write", job_path, errno);
    return 1;
  }
  header.reset();

  uint32_t packet_size = 0;
  int32_t rc = calls.get_data(record, nullptr, nullptr, nullptr, &packet_size, 0);
  // The packet must have room for at least one data byte beside its 21 bytes of framing.
  if (rc != JTRA_ERR_BUFFER_SIZE || packet_size <= 21) {
    failed(kDataCall, rc);
    return rc != 0 ? rc : 1;
  }
  Buffer packet = zeroed(packet_size);
  Buffer chunk = zeroed(kReadChunk);
  if (!packet || !chunk) {
    win::report_error("Memory not enough.");
    return 1;
  }

  files.spool = std::fopen(spool_path, "rb");
  struct stat st {};
  const bool opened = files.spool && ::fstat(::fileno(files.spool), &st) == 0;
  if (!opened || !S_ISREG(st.st_mode)) {
    cant("open", spool_path, opened ? 0 : errno);
    return 1;
  }
  // The size known up front decides which chunk is the last, so the final data packet says
  // that nothing follows also when the spool is an exact multiple of the chunk.
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  for (uint64_t done = 0; done < size;) {
    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(kReadChunk, size - done));
    if (std::fread(chunk.get(), 1, n, files.spool) != n) {
      cant("read", spool_path, std::ferror(files.spool) ? errno : 0);
      return 1;
    }
    done += n;
    const int32_t last = done == size ? 1 : 0;
    const uint8_t* data = chunk.get();
    uint32_t remaining = n;
    do {
      const uint32_t before = remaining;
      uint32_t length = packet_size;
      rc = calls.get_data(record, &data, &remaining, packet.get(), &length, last);
      // A packet must take input, and a finished chunk must leave none.
      const bool consistent =
          length <= packet_size && remaining < before && (rc != JTRA_OK || remaining == 0);
      if ((rc != JTRA_OK && rc != JTRA_MORE_DATA) || !consistent) {
        failed(kDataCall, rc);
        return rc != 0 ? rc : 1;
      }
      if (!write_all(files.job, packet.get(), length)) {
        cant("write", job_path, errno);
        return 1;
      }
    } while (rc == JTRA_MORE_DATA);
  }
  packet.reset();
  chunk.reset();

  Buffer trailer;
  uint32_t trailer_length = 0;
  if (int code = build_packets(calls.create_trailer, record, kTrailerCall, trailer, trailer_length))
    return code;
  if (!write_all(files.job, trailer.get(), trailer_length)) {
    cant("write", job_path, errno);
    return 1;
  }
  trailer.reset();

  calls.close(record);
  std::fclose(files.spool);
  files.spool = nullptr;
  // The last bytes reach the file only here; a failed close leaves an incomplete job.
  std::FILE* job = files.job;
  files.job = nullptr;
  if (std::fclose(job) != 0) {
    cant("write", job_path, errno);
    ::unlink(job_path);
    return 1;
  }
  return 0;
}

bool HPGL2_Driver::fill_record_and_wrap(const std::string& job_path) {
  auto* record = static_cast<JTRA_Job_Record*>(std::calloc(1, sizeof(JTRA_Job_Record)));
  if (!record) {
    debug_box(u"(AttrP)malloc() error");
    return false;
  }
  if (JTRALib_Open(record) != JTRA_OK) {
    debug_box(u"JTRALib_Open() error");
    std::free(record);
    return false;
  }
  fill_job_record(record, color_output, ztx::build());
  const int rc = wrap_job_with_attributes(record, g_job_settings.spool_path.c_str(), job_path.c_str());
  std::free(record);
  return rc == 0;
}
