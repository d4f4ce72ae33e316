// JTRALib_ToUnicode and the converter behind it, for each code page a build can have. Expected
// units come from the code pages' published charts.
#include "test_util.h"
#include "ztx_build.h"

using namespace jtra_test;

namespace {

struct Converted {
  int32_t rc;
  int32_t len;
  std::string hex;
};

Converted convert(unsigned code_page, const char* text) {
  int32_t len = 0;
  int32_t rc = jtra::to_utf16be(code_page, text, nullptr, &len);
  if (rc != JTRA_ERR_BUFFER_SIZE) return {rc, len, ""};
  Bytes out(size_t(len) + 4, 0xEE);
  int32_t size = len + 4;
  rc = jtra::to_utf16be(code_page, text, out.data(), &size);
  return {rc, size, rc == JTRA_OK ? to_hex(std::span(out.data(), size_t(size))) : ""};
}

}  // namespace

TEST(ToUnicode, EachCodePage) {
  struct Case {
    unsigned cp;
    const char* text;
    int32_t rc;
    const char* expected;
  } cases[] = {
      {1252, "AB", JTRA_OK, "00 41 00 42"},
      {1252, "caf\xE9 \xFC\xDF", JTRA_OK, "00 63 00 61 00 66 00 E9 00 20 00 FC 00 DF"},
      {1252, "\x80\x8C\x9F\xFF", JTRA_OK, "20 AC 01 52 01 78 00 FF"},
      {1251, "\xC4\xE0 \xB8", JTRA_OK, "04 14 04 30 00 20 04 51"},  // "Да ё"
      {932, "\x93\xFA\x96\x7B", JTRA_OK, "65 E5 67 2C"},            // 日本
      {932, "A\xB1", JTRA_OK, "00 41 FF 71"},                       // half-width katakana
      {949, "\xB0\xA1\xC7\xD1", JTRA_OK, "AC 00 D5 5C"},            // 가한
      {936, "\xD6\xD0\xCE\xC4", JTRA_OK, "4E 2D 65 87"},            // 中文
      {936, "AB", JTRA_OK, "00 41 00 42"},
      // Bytes the code page does not define, or a lead byte with nothing after it.
      {1251, "a\x98", JTRA_ERR_CONVERT_CHARACTER, ""},
      {932, "a\x81", JTRA_ERR_CONVERT_CHARACTER, ""},
      {932, "\x81\x20", JTRA_ERR_CONVERT_CHARACTER, ""},
      {949, "\xB0", JTRA_ERR_CONVERT_CHARACTER, ""},
      {936, "\xFF", JTRA_ERR_CONVERT_CHARACTER, ""},
      {437, "AB", JTRA_ERR_CONVERT_ARGUMENT, ""},
  };
  for (const auto& c : cases) {
    const Converted got = convert(c.cp, c.text);
    EXPECT_EQ(got.rc, c.rc) << c.cp << " " << to_hex(Bytes(c.text, c.text + std::strlen(c.text)));
    EXPECT_EQ(got.hex, c.expected) << c.cp;
  }
}

TEST(ToUnicode, EmptyText) {
  for (unsigned cp : {1252u, 1251u, 932u, 949u, 936u}) {
    int32_t len = 0;
    uint8_t out[4];
    EXPECT_EQ(jtra::to_utf16be(cp, "", out, &len), JTRA_ERR_BUFFER_SIZE) << cp;
    EXPECT_EQ(len, 0) << cp;
    len = 4;
    EXPECT_EQ(jtra::to_utf16be(cp, "", out, &len), JTRA_OK) << cp;
    EXPECT_EQ(len, 0) << cp;
  }
}

TEST(ToUnicode, PublicCallPicksTheCodePage) {
  uint8_t out[16];
  int32_t len = sizeof out;
  EXPECT_EQ(JTRALib_ToUnicode(936, "AB", out, &len), JTRA_OK);
  EXPECT_EQ(to_hex(std::span(out, size_t(len))), "00 41 00 42");

  // 936, 949 and 1251 are taken as given in every build.
  len = sizeof out;
  EXPECT_EQ(JTRALib_ToUnicode(1251, "\xC4", out, &len), JTRA_OK);
  EXPECT_EQ(to_hex(std::span(out, size_t(len))), "04 14");
  len = sizeof out;
  EXPECT_EQ(JTRALib_ToUnicode(949, "\xB0\xA1", out, &len), JTRA_OK);
  EXPECT_EQ(to_hex(std::span(out, size_t(len))), "AC 00");

  // Anything else (the driver passes 1, and 932 is not among the three) means the build's code page.
  const unsigned ansi = ztx::build().ansi_code_page;
  for (int32_t cp : {1, 932, 1252, 0}) {
    for (const char* text : {"Az", "\xE9", "\x93\xFA"}) {
      const Converted want = convert(ansi, text);
      int32_t n = 0;
      EXPECT_EQ(JTRALib_ToUnicode(cp, text, nullptr, &n),
                want.rc == JTRA_OK ? JTRA_ERR_BUFFER_SIZE : want.rc);
      if (want.rc == JTRA_OK) {
        EXPECT_EQ(n, want.len) << cp;
      }
    }
  }
}

TEST(ToUnicode, Misuse) {
  uint8_t out[16];
  int32_t len = sizeof out;
  EXPECT_EQ(JTRALib_ToUnicode(936, nullptr, out, &len), JTRA_ERR_BAD_ARGUMENT);
  EXPECT_EQ(JTRALib_ToUnicode(936, "A", out, nullptr), JTRA_ERR_BAD_ARGUMENT);
  EXPECT_EQ(JTRALib_ToUnicode(936, "A", nullptr, &len), JTRA_ERR_BAD_ARGUMENT);
  len = -1;
  EXPECT_EQ(JTRALib_ToUnicode(936, "A", out, &len), JTRA_ERR_BUFFER_SIZE);

  // Input and output in the same buffer, or overlapping.
  char shared[16] = "AB";
  len = sizeof shared;
  EXPECT_EQ(JTRALib_ToUnicode(936, shared, reinterpret_cast<uint8_t*>(shared), &len),
            JTRA_ERR_CONVERT_ARGUMENT);
  len = 8;
  EXPECT_EQ(JTRALib_ToUnicode(1251, shared + 1, reinterpret_cast<uint8_t*>(shared), &len),
            JTRA_ERR_CONVERT_ARGUMENT);

  // A buffer too small answers the length needed and leaves the buffer's end alone.
  std::memset(out, 0xEE, sizeof out);
  len = 3;
  EXPECT_EQ(JTRALib_ToUnicode(1251, "\xC4\xC4", out, &len), JTRA_ERR_BUFFER_SIZE);
  EXPECT_EQ(len, 4);
  EXPECT_EQ(out[3], 0xEE);
  len = 3;
  EXPECT_EQ(jtra::to_utf16be(1252, "AB", out, &len), JTRA_ERR_BUFFER_SIZE);
  EXPECT_EQ(len, 4);
}
