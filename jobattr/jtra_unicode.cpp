// JTRALib_ToUnicode: 8-bit text of a Windows code page to big-endian UTF-16 for the UCS-2 job
// texts. Code page 1252 has its own table; the others go through iconv.
#include <iconv.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "jtra_internal.h"
#include "ztx_build.h"

namespace jtra {
namespace {

// Bytes 0x80-0x9F of code page 1252; the five bytes it leaves undefined map to the C1 controls
// of the same value, as Windows maps them.
constexpr uint16_t kCp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

uint16_t cp1252_unit(uint8_t b) { return b >= 0x80 && b <= 0x9F ? kCp1252High[b - 0x80] : b; }

const char* iconv_name(unsigned code_page) {
  switch (code_page) {
    case 1251:
      return "CP1251";
    case 932:
      return "CP932";
    case 949:
      return "CP949";
    case 936:
      return "CP936";
    default:
      return nullptr;
  }
}

// Hands the converted text (n bytes, no terminator) to the caller when the buffer holds it.
int32_t deliver(const uint8_t* units, size_t n, uint8_t* out, int32_t* len) {
  if (n > size_t(INT32_MAX)) return JTRA_ERR_CONVERT_FAILED;
  const bool fits = *len != 0 && out != nullptr && size_t(*len) >= n;
  if (fits && n) std::memcpy(out, units, n);
  *len = int32_t(n);
  return fits ? JTRA_OK : JTRA_ERR_BUFFER_SIZE;
}

// Runs iconv over the text and its terminator into a temporary, then delivers.
int32_t convert_iconv(const char* name, const char* text, size_t in_n, uint8_t* out, int32_t* len) {
  iconv_t cd = iconv_open("UTF-16BE", name);
  if (cd == iconv_t(-1)) return JTRA_ERR_CONVERT_ARGUMENT;
  // Every code page here gives at most one 16-bit unit per input byte; 4 bytes leave room.
  const size_t in_total = in_n + 1;
  if (in_total > SIZE_MAX / 4) {
    iconv_close(cd);
    return JTRA_ERR_CONVERT_FAILED;
  }
  const size_t cap = in_total * 4;
  auto* temp = static_cast<uint8_t*>(std::calloc(cap, 1));
  if (temp == nullptr) {
    iconv_close(cd);
    return JTRA_ERR_NO_MEMORY;
  }
  char* in = const_cast<char*>(text);
  size_t in_left = in_total;
  char* dst = reinterpret_cast<char*>(temp);
  size_t dst_left = cap;
  int32_t rc = JTRA_OK;
  if (iconv(cd, &in, &in_left, &dst, &dst_left) == size_t(-1)) {
    switch (errno) {
      case EILSEQ:
      case EINVAL:
        rc = JTRA_ERR_CONVERT_CHARACTER;
        break;
      case E2BIG:
        rc = JTRA_ERR_BUFFER_SIZE;
        break;
      default:
        rc = JTRA_ERR_CONVERT_FAILED;
        break;
    }
  }
  const size_t produced = cap - dst_left;
  // The terminator must come out as one zero unit at the end.
  if (rc == JTRA_OK && (produced < 2 || temp[produced - 1] != 0 || temp[produced - 2] != 0)) {
    rc = JTRA_ERR_CONVERT_FAILED;
  }
  if (rc == JTRA_OK) rc = deliver(temp, produced - 2, out, len);
  std::free(temp);
  iconv_close(cd);
  return rc;
}

}  // namespace

int32_t to_utf16be(unsigned code_page, const char* text, uint8_t* out, int32_t* len) {
  if (text == nullptr || len == nullptr || (*len != 0 && out == nullptr)) return JTRA_ERR_BAD_ARGUMENT;
  if (static_cast<const void*>(text) == static_cast<const void*>(out)) return JTRA_ERR_CONVERT_ARGUMENT;
  if (*len < 0) return JTRA_ERR_BUFFER_SIZE;
  const size_t in_n = std::strlen(text);
  if (out != nullptr && *len > 0) {
    // Overlapping input and output would be overwritten while it is read.
    const uintptr_t t0 = reinterpret_cast<uintptr_t>(text), t1 = t0 + in_n + 1;
    const uintptr_t o0 = reinterpret_cast<uintptr_t>(out), o1 = o0 + uintptr_t(*len);
    if (t0 < o1 && o0 < t1) return JTRA_ERR_CONVERT_ARGUMENT;
  }
  if (code_page == 1252) {
    if (in_n > size_t(INT32_MAX) / 2) return JTRA_ERR_CONVERT_FAILED;
    const size_t n = in_n * 2;
    const bool fits = *len != 0 && out != nullptr && size_t(*len) >= n;
    if (fits) {
      for (size_t i = 0; i < in_n; ++i) put_u16(out + 2 * i, cp1252_unit(uint8_t(text[i])));
    }
    *len = int32_t(n);
    return fits ? JTRA_OK : JTRA_ERR_BUFFER_SIZE;
  }
  const char* name = iconv_name(code_page);
  if (name == nullptr) return JTRA_ERR_CONVERT_ARGUMENT;
  return convert_iconv(name, text, in_n, out, len);
}

}  // namespace jtra

extern "C" int32_t JTRALib_ToUnicode(int32_t code_page, const char* text, uint8_t* out, int32_t* len) {
  // Only these three are taken as given; any other value asks for the build's ANSI code page.
  const unsigned cp = code_page == 936 || code_page == 949 || code_page == 1251 ? unsigned(code_page)
                                                                                : ztx::build().ansi_code_page;
  return jtra::to_utf16be(cp, text, out, len);
}
