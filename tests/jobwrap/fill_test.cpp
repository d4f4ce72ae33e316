// The job-attribute record as the driver fills it from the job settings: texts in both forms,
// media, output method, job options, colour code and the computer-name value.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "hpgl2attr.h"
#include "job_settings.h"
#include "packet_reader.h"
#include "win.h"
#include "ztx_build.h"

namespace {

using jtra_test::Bytes;
using jtra_test::hex;

template <std::size_t N>
Bytes field(const uint8_t (&f)[N]) {
  return Bytes(f, f + N);
}

// `content` followed by zeros up to the 40 bytes of a text field.
Bytes text_field(const Bytes& content) {
  Bytes out = content;
  out.resize(JTRA_TEXT_FIELD, 0);
  return out;
}
Bytes text_field(std::string_view text) { return text_field(Bytes(text.begin(), text.end())); }

// The host text kind is compiled in (ZTX_WIDE_HOST_TEXT): a case of the other kind runs in the
// builds of that kind's generations. `ansi` is the build's ANSI and printer-text code page.
ztx::BuildInfo build_with(bool wide_host, bool wide_names, unsigned ansi = 1252) {
  ztx::BuildInfo b = ztx::build();
  b.wide_host_text = wide_host;
  EXPECT_EQ(wide_host, ZTX_WIDE_HOST_TEXT) << "a case of the other host text kind";
  b.wide_job_names = wide_names;
  b.ansi_code_page = ansi;
  b.printer_text_code_page = ansi;
  return b;
}

class RecordFill : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_job_settings();
    win::set_user_name(u"alice");
    win::set_computer_name(u"PLOTHOST");
    win::set_message_box_recorder([this](const win::MessageBoxRecord& box) { boxes.push_back(box); });
    HPGL2_Job_Settings& j = g_job_settings;
    j.job_name = "site plan";
    j.job_name_wide = u"site plan";
    j.media_value_a = -1;
    j.paper_code = -1;
    j.copies = 1;
    j.vorn_print_method = 2;
    j.print_mode = -1;
  }
  void TearDown() override {
    win::set_user_name(std::nullopt);
    win::set_computer_name(std::nullopt);
    win::set_message_box_recorder(nullptr);
    reset_job_settings();
  }

  JTRA_Job_Record fill(int32_t color_output = 0,
                       const ztx::BuildInfo& b = build_with(ZTX_WIDE_HOST_TEXT, false)) {
    JTRA_Job_Record r{};
    EXPECT_EQ(JTRALib_Open(&r), JTRA_OK);
    fill_job_record(&r, color_output, b);
    return r;
  }

  std::vector<win::MessageBoxRecord> boxes;
};

// Each deliverable's form of the job name and owner in the record: UTF-16 (the simplified-Chinese
// host-10 build; the simplified-Chinese, Korean and Russian builds of hosts 6.0 to 9.1), else
// 8-bit text in the code page given, which the owner shares with the job name: host 10's printer
// text 1252, the language's ANSI code page on hosts 9.x and before. The 8-bit hosts' wide names
// are converted from their ANSI code page; the wide hosts' are UTF-16 already (0: none).
TEST(BuildConstants, JobNameFormAndCodePageOfEachDeliverable) {
  struct Row {
    const char* deliverable;
    bool wide_job_names;
    unsigned code_page;
  };
  constexpr Row kRows[] = {
      {"gldrvS10", false, 1252},  {"gldrvF10", false, 1252},  {"gldrvE10", false, 1252},
      {"gldrvC10", true, 0},      {"gldrvK9", true, 0},       {"gldrvR9", true, 0},
      {"gldrvE9", false, 1252},   {"gldrvG9", false, 1252},   {"gldrvj9", false, 932},
      {"gldrvF9", false, 1252},   {"gldrvC9", true, 0},       {"gldrvS9", false, 1252},
      {"gldrvj8_9", false, 932},  {"gldrvG8_9", false, 1252}, {"gldrvK8_9", true, 0},
      {"gldrvR8_9", true, 0},     {"gldrvI8_9", false, 1252}, {"gldrvR8", true, 1251},
      {"gldrvK8", true, 949},     {"gldrvC8", true, 936},     {"gldrvF8", false, 1252},
      {"gldrvE8", false, 1252},   {"gldrvK5_8", true, 949},   {"gldrvG5_8", false, 1252},
      {"gldrvE5_8", false, 1252}, {"gldrvC5_8", true, 936},   {"gldrvF5_8", false, 1252},
      {"gldrvI5_8", false, 1252}, {"gldrvR5_8", true, 1251},  {"gldrvS5_8", false, 1252},
      {"gldrvI6", false, 1252},   {"gldrvC6", true, 936},     {"gldrvG7", false, 1252},
      {"gldrvJ7", false, 932},    {"gldrvK7", true, 949},     {"gldrvR7", true, 1251},
      {"gldrvC2_7", true, 936},   {"gldrvG2_7", false, 1252},
  };
  const ztx::BuildInfo& b = ztx::build();
  const Row* row = nullptr;
  for (const Row& r : kRows)
    if (std::string_view(r.deliverable) == b.deliverable) row = &r;
  ASSERT_NE(row, nullptr) << b.deliverable;
  EXPECT_EQ(b.wide_job_names, row->wide_job_names);
  if (row->code_page != 0) {
    EXPECT_EQ(job_text_code_page(b), row->code_page);
  }
}

// The stand-ins answer the system's names with the Win32 sizes: characters with the terminator
// for the user, without it for the computer, and the room needed when the buffer is short.
TEST(SystemNames, UserAndComputerNamesComeFromTheSystem) {
  unsetenv("ZTX_USER_NAME");  // a name given to a script run must not stand for the system's
  const std::u16string user = win::utf8_to_utf16(getpwuid(getuid())->pw_name);
  char host[256] = {};
  ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
  const std::u16string computer = win::utf8_to_utf16(host);
  ASSERT_FALSE(user.empty());
  ASSERT_FALSE(computer.empty());

  char16_t buffer[300] = {};
  uint32_t size = 300;
  ASSERT_TRUE(win::GetUserNameW(buffer, &size));
  EXPECT_EQ(size, user.size() + 1);
  EXPECT_EQ(std::u16string(buffer), user);
  size = static_cast<uint32_t>(user.size());  // one short: no room for the terminator
  EXPECT_FALSE(win::GetUserNameW(buffer, &size));
  EXPECT_EQ(size, user.size() + 1);

  size = 300;
  ASSERT_TRUE(win::GetComputerNameW(buffer, &size));
  EXPECT_EQ(size, computer.size());
  EXPECT_EQ(std::u16string(buffer), computer);
  size = static_cast<uint32_t>(computer.size());
  EXPECT_FALSE(win::GetComputerNameW(buffer, &size));
  EXPECT_EQ(size, computer.size() + 1);

  win::set_computer_name(u"FIXED");
  size = 300;
  ASSERT_TRUE(win::GetComputerNameW(buffer, &size));
  EXPECT_EQ(std::u16string(buffer), u"FIXED");
  win::set_computer_name(std::nullopt);

  // A script names the user in ZTX_USER_NAME (UTF-8); a test's fixed name still comes first.
  ASSERT_EQ(setenv("ZTX_USER_NAME", "\xE5\xB1\xB1\xE7\x94\xB0", 1), 0);  // 山田
  size = 300;
  ASSERT_TRUE(win::GetUserNameW(buffer, &size));
  EXPECT_EQ(std::u16string(buffer), u"\u5C71\u7530");
  EXPECT_EQ(size, 3u);
  win::set_user_name(u"alice");
  size = 300;
  ASSERT_TRUE(win::GetUserNameW(buffer, &size));
  EXPECT_EQ(std::u16string(buffer), u"alice");
  win::set_user_name(std::nullopt);
  unsetenv("ZTX_USER_NAME");
}

TEST_F(RecordFill, EightBitTextsAreCutTo32BytesAndTheOwnerIsInCodePage1252) {
  g_job_settings.job_name = "0123456789ABCDEFGHIJ0123456789abcdefghij";  // 40 characters
  win::set_user_name(u"J\u00fcrgen");
  JTRA_Job_Record r = fill();
  EXPECT_EQ(r.name_charset, 3);
  EXPECT_EQ(r.doc_charset, 3);
  EXPECT_EQ(field(r.job_name), text_field("0123456789ABCDEFGHIJ0123456789ab"));
  EXPECT_EQ(field(r.document_name), text_field("0123456789ABCDEFGHIJ0123456789ab"));
  EXPECT_EQ(field(r.job_owner), text_field("J\xFCrgen"));
  EXPECT_TRUE(boxes.empty());
  uint32_t len = 0;
  EXPECT_EQ(JTRALib_CreateHeader(&r, nullptr, &len), JTRA_ERR_BUFFER_SIZE);  // the record passes the checks
}

// 8-bit names are cut to the whole characters within 32 bytes: a double-byte character that
// would end past byte 32 is left out, never its lead byte kept. The owner is in the job name's
// code page, the one character set of both.
TEST_F(RecordFill, EightBitNamesAreCutBeforeADoubleByteCharacterThatWouldNotFit) {
  struct Case {
    unsigned code_page;
    std::string name;       // the job name's bytes
    std::u16string user;    // the login name
    const char* sent_name;  // job name and document name
    const char* sent_owner;
  };
  const auto times = [](int n, const std::string& s) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  const auto wide_times = [](int n, const std::u16string& s) {
    std::u16string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  const Case cases[] = {
      // x and 12 times 表ソ (95 5C, 83 5C): the 16th character would take bytes 32 and 33.
      // Owner t and 8 times 田中 (93 63, 92 86).
      {932, "x" + times(12, "\x95\x5C\x83\x5C"), u"t" + wide_times(8, u"\u7530\u4E2D"),
       "78 955C835C 955C835C 955C835C 955C835C 955C835C 955C835C 955C835C 955C",
       "74 93639286 93639286 93639286 93639286 93639286 93639286 93639286 9363"},
      // Double-byte characters from byte 0: the cut falls between two of them.
      {932, times(10, "\x95\x5C\x83\x5C"), wide_times(10, u"\u7530\u4E2D"),
       "955C835C 955C835C 955C835C 955C835C 955C835C 955C835C 955C835C 955C835C",
       "93639286 93639286 93639286 93639286 93639286 93639286 93639286 93639286"},
      // A half-width katakana (B1) is one byte.
      {932, "\xB1" + times(16, "\x95\x5C"), u"\uFF71" + wide_times(16, u"\u7530"),
       "B1 955C 955C 955C 955C 955C 955C 955C 955C 955C 955C 955C 955C 955C 955C 955C",
       "B1 9363 9363 9363 9363 9363 9363 9363 9363 9363 9363 9363 9363 9363 9363 9363"},
      // x and 12 times 도면 (B5 B5, B8 E9); owner k and 8 times 도면.
      {949, "x" + times(12, "\xB5\xB5\xB8\xE9"), u"k" + wide_times(8, u"\uB3C4\uBA74"),
       "78 B5B5B8E9 B5B5B8E9 B5B5B8E9 B5B5B8E9 B5B5B8E9 B5B5B8E9 B5B5B8E9 B5B5",
       "6B B5B5B8E9 B5B5B8E9 B5B5B8E9 B5B5B8E9 B5B5B8E9 B5B5B8E9 B5B5B8E9 B5B5"},
      // x and 6 times 平面图 (C6 BD, C3 E6, CD BC); owner c and 6 times 平面图.
      {936, "x" + times(6, "\xC6\xBD\xC3\xE6\xCD\xBC"), u"c" + wide_times(6, u"\u5E73\u9762\u56FE"),
       "78 C6BDC3E6CDBC C6BDC3E6CDBC C6BDC3E6CDBC C6BDC3E6CDBC C6BDC3E6CDBC",
       "63 C6BDC3E6CDBC C6BDC3E6CDBC C6BDC3E6CDBC C6BDC3E6CDBC C6BDC3E6CDBC"},
      // Single-byte code pages keep 32 bytes.
      {1252, times(10, "Caf\xE9"), u"J\u00FCrgen",
       "436166E9 436166E9 436166E9 436166E9 436166E9 436166E9 436166E9 436166E9", "4A FC 72 67 65 6E"},
      {1251, "x" + times(40, "\xC0"), u"\u0418\u0432\u0430\u043D",
       "78 C0C0C0C0C0C0C0C0C0C0C0C0C0C0C0C0C0C0C0C0C0C0C0C0C0C0C0C0C0C0C0", "C8 E2 E0 ED"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.code_page << " " << c.sent_name);
    boxes.clear();
    g_job_settings.job_name = c.name;
    win::set_user_name(c.user);
    JTRA_Job_Record r = fill(0, build_with(ZTX_WIDE_HOST_TEXT, false, c.code_page));
    EXPECT_EQ(r.name_charset, 3);
    EXPECT_EQ(r.doc_charset, 3);
    EXPECT_EQ(field(r.job_name), text_field(hex(c.sent_name)));
    EXPECT_EQ(field(r.document_name), text_field(hex(c.sent_name)));
    EXPECT_EQ(field(r.job_owner), text_field(hex(c.sent_owner)));
    EXPECT_TRUE(boxes.empty());
    uint32_t len = 0;
    EXPECT_EQ(JTRALib_CreateHeader(&r, nullptr, &len), JTRA_ERR_BUFFER_SIZE);
  }
}

TEST_F(RecordFill, OwnerOfOldHostsIsTheirAnsiTextAndATooLongNameLeavesItEmpty) {
#if !ZTX_WIDE_HOST_TEXT
  win::set_user_name(u"\u0418\u0432\u0430\u043d");  // Ivan in Cyrillic
  EXPECT_EQ(field(fill(0, build_with(false, false, 1251)).job_owner), text_field(hex("C8 E2 E0 ED")));
#endif
  win::set_user_name(std::u16string(63, u'u'));
  EXPECT_EQ(field(fill().job_owner), text_field(std::string(32, 'u')));
  win::set_user_name(std::u16string(64, u'u'));  // no room for it
  EXPECT_EQ(field(fill().job_owner), text_field(""));
  win::set_user_name(u"");
  EXPECT_EQ(field(fill().job_owner), text_field(""));
  EXPECT_TRUE(boxes.empty());
}

#if ZTX_WIDE_HOST_TEXT
TEST_F(RecordFill, WideNamesGoAsBigEndianUtf16WithoutAnEightBitDetour) {
  g_job_settings.job_name = "???";  // what code page 1252 makes of the name
  g_job_settings.job_name_wide = u"\u5e73\u9762\u56fe";
  win::set_user_name(u"\uae40");
  JTRA_Job_Record r = fill(0, build_with(true, true, 936));
  EXPECT_EQ(r.name_charset, 1000);
  EXPECT_EQ(r.doc_charset, 1000);
  EXPECT_EQ(field(r.job_name), text_field(hex("5E 73 97 62 56 FE")));
  EXPECT_EQ(field(r.document_name), text_field(hex("5E 73 97 62 56 FE")));
  EXPECT_EQ(field(r.job_owner), text_field(hex("AE 40")));
  EXPECT_TRUE(boxes.empty());
}
#endif

// Hosts before 9.0 pass the document name as 8-bit text in their ANSI code page; the host's
// string widens those bytes one per unit, and that copy must not reach the record. Builds with
// wide job names convert the bytes from the code page; the others send them as they are.
#if !ZTX_WIDE_HOST_TEXT
TEST_F(RecordFill, OldHostsSendTheirEightBitNamesInTheirCodePage) {
  struct Case {
    unsigned code_page;
    bool wide_names;
    std::string name;      // as the host passes it
    const char* expected;  // the text field's content
    bool box;              // the conversion fails and says so
  };
  const Case cases[] = {
      {1251, true, "\xD7\xE5\xF0\xF2\xB8\xE6", "04 27 04 35 04 40 04 42 04 51 04 36", false},  // Чертёж
      {936, true, "\xC6\xBD\xC3\xE6\xCD\xBC", "5E 73 97 62 56 FE", false},                     // 平面图
      {949, true, "\xB5\xB5\xB8\xE9", "B3 C4 BA 74", false},                                   // 도면
      {932, false, "\x90\x7D\x96\xCA", "90 7D 96 CA", false},                                  // 図面
      {1252, false, "Caf\xE9", "43 61 66 E9", false},
      // 20 letters А: the first 16 units, 32 bytes.
      {1251, true, std::string(20, '\xC0'),
       "0410 0410 0410 0410 0410 0410 0410 0410 0410 0410 0410 0410 0410 0410 0410 0410", false},
      // 0x98 is no character of code page 1251. An empty name is an empty text, no failure.
      {1251, true, "plan \x98", "", true},
      {1251, true, "", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boxes.clear();
    g_job_settings.job_name = c.name;
    g_job_settings.job_name_wide = std::u16string(c.name.begin(), c.name.end());
    for (char16_t& unit : g_job_settings.job_name_wide) unit &= 0xFF;
    JTRA_Job_Record r = fill(0, build_with(false, c.wide_names, c.code_page));
    EXPECT_EQ(r.name_charset, c.wide_names ? 1000 : 3);
    EXPECT_EQ(r.doc_charset, c.wide_names ? 1000 : 3);
    EXPECT_EQ(field(r.job_name), text_field(hex(c.expected)));
    EXPECT_EQ(field(r.document_name), text_field(hex(c.expected)));
    ASSERT_EQ(boxes.size(), c.box ? 1u : 0u);
    if (c.box) {
      EXPECT_EQ(boxes[0].text, u"MultiByteToWideChar() JobName error");
      EXPECT_EQ(boxes[0].caption, u"Debug");
    }
    uint32_t len = 0;
    EXPECT_EQ(JTRALib_CreateHeader(&r, nullptr, &len), JTRA_ERR_BUFFER_SIZE);
  }
}
#endif

#if ZTX_WIDE_HOST_TEXT
TEST_F(RecordFill, WideNamesAreCutTo16UnitsWithoutSplittingASurrogatePair) {
  g_job_settings.job_name_wide = u"ABCDEFGHIJKLMNOPQRST";
  EXPECT_EQ(
      field(fill(0, build_with(true, true)).job_name),
      text_field(hex("0041 0042 0043 0044 0045 0046 0047 0048 0049 004A 004B 004C 004D 004E 004F 0050")));
  g_job_settings.job_name_wide = std::u16string(15, u'a') + u"\U0001F600";
  JTRA_Job_Record r = fill(0, build_with(true, true));
  Bytes expected;
  for (int i = 0; i < 15; ++i) expected.insert(expected.end(), {0x00, 0x61});
  EXPECT_EQ(field(r.job_name), text_field(expected));
  uint32_t len = 0;
  EXPECT_EQ(JTRALib_CreateHeader(&r, nullptr, &len), JTRA_ERR_BUFFER_SIZE);
}
#endif

// A surrogate without its partner is no character of UCS-2: it goes into a UTF-16 field as one
// '?' (00 3F), as an 8-bit name has it, and is cut like any other unit, whether text follows it
// or not. A pair stays whole, or goes entirely when it would reach past the 16th unit. The
// owner is UTF-16 from the system in every build with wide job names; the job name and the
// document name are UTF-16 from the host from 9.0 on.
TEST_F(RecordFill, ALoneSurrogateInAWideNameIsOneQuestionMarkWhereverItStands) {
  const auto units = [](std::initializer_list<char16_t> list) { return std::u16string(list); };
  const std::u16string fifteen_a(15, u'a');
  const std::string fifteen_a_hex =
      "0061 0061 0061 0061 0061 0061 0061 0061 0061 0061 0061 0061 0061 0061 0061";
  struct Case {
    const char* what;
    std::u16string text;
    std::string expected;  // the field's content
  };
  const Case cases[] = {
      {"lone high before text", u"Plan" + units({0xD83D}) + u"x", "0050 006C 0061 006E 003F 0078"},
      {"lone low before text", u"Plan" + units({0xDCD0}) + u"x", "0050 006C 0061 006E 003F 0078"},
      {"lone high at the end", u"Plan" + units({0xD83D}), "0050 006C 0061 006E 003F"},
      {"lone low at the start", units({0xDFFF}) + u"x", "003F 0078"},
      {"low before high", u"Plan" + units({0xDCD0, 0xD83D}) + u"x", "0050 006C 0061 006E 003F 003F 0078"},
      {"a pair between lone ones", units({0xDC00, 0xD800, 0xDC00, 0xDBFF}), "003F D800 DC00 003F"},
      {"16th unit a lone high, text after", fifteen_a + units({0xD83D}) + u"bc", fifteen_a_hex + " 003F"},
      {"16th unit a lone high, nothing after", fifteen_a + units({0xD83D}), fifteen_a_hex + " 003F"},
      {"16th unit a lone low, text after", fifteen_a + units({0xDCD0}) + u"b", fifteen_a_hex + " 003F"},
      {"17th unit a lone high", fifteen_a + u"b" + units({0xD83D}), fifteen_a_hex + " 0062"},
      {"a pair on units 15 and 16", std::u16string(14, u'a') + u"\U0001F4D0" + u"b",
       fifteen_a_hex.substr(0, 14 * 5) + "D83D DCD0"},
      {"a pair on units 16 and 17", fifteen_a + u"\U0001F4D0", fifteen_a_hex},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    boxes.clear();
    win::set_user_name(c.text);
    g_job_settings.job_name_wide = c.text;
    g_job_settings.job_name.clear();  // what an 8-bit host's wide names are converted from
    JTRA_Job_Record r = fill(0, build_with(ZTX_WIDE_HOST_TEXT, true));
    EXPECT_EQ(r.name_charset, 1000);
    EXPECT_EQ(field(r.job_owner), text_field(hex(c.expected)));
#if ZTX_WIDE_HOST_TEXT
    EXPECT_EQ(field(r.job_name), text_field(hex(c.expected)));
    EXPECT_EQ(field(r.document_name), text_field(hex(c.expected)));
#endif
    EXPECT_TRUE(boxes.empty());
    uint32_t len = 0;
    EXPECT_EQ(JTRALib_CreateHeader(&r, nullptr, &len), JTRA_ERR_BUFFER_SIZE);
  }
}

// An empty job name (a document named by its extension alone) and an empty owner (no login
// name, or one beyond the 63 characters the system is asked for) leave their fields empty with
// no box, as the 8-bit names do; a login name longer than the field is cut on a whole character.
TEST_F(RecordFill, EmptyWideNamesStayEmptyWithoutABox) {
  Bytes fifteen_a;
  for (int i = 0; i < 15; ++i) fifteen_a.insert(fifteen_a.end(), {0x00, 0x61});
  struct Case {
    const char* what;
    std::u16string user;
    Bytes owner;
  };
  const Case cases[] = {
      {"no login name", u"", {}},
      {"64 characters", std::u16string(64, u'u'), {}},
      {"70 characters", std::u16string(70, u'u'), {}},
      // 63 units: the pair of U+1F4D0 would take bytes 30 to 33 of the field.
      {"63 units, a pair across byte 32", std::u16string(15, u'a') + u"\U0001F4D0" + std::u16string(46, u'b'),
       fifteen_a},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    boxes.clear();
    g_job_settings.job_name.clear();
    g_job_settings.job_name_wide.clear();
    win::set_user_name(c.user);
    JTRA_Job_Record r = fill(0, build_with(ZTX_WIDE_HOST_TEXT, true));
    EXPECT_EQ(r.name_charset, 1000);
    EXPECT_EQ(r.doc_charset, 1000);
    EXPECT_EQ(field(r.job_name), text_field(""));
    EXPECT_EQ(field(r.document_name), text_field(""));
    EXPECT_EQ(field(r.job_owner), text_field(c.owner));
    EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : win::utf16_to_utf8(boxes[0].text));
    uint32_t len = 0;
    EXPECT_EQ(JTRALib_CreateHeader(&r, nullptr, &len), JTRA_ERR_BUFFER_SIZE);
  }
}

TEST_F(RecordFill, MediumGivesTheLongFormWithPaperCodeOrUserSize) {
  struct Case {
    int32_t value_a, value_b, paper_code, width_mm, height_mm;
    int16_t short_form, a, b, c;
    uint32_t d, e;
    int16_t f, attr_2214;
  } cases[] = {
      {-1, 7, 30, 914, 1219, -1, -1, -2, -2, 0, 0, 1, -2},  // no medium: defaults throughout
      {5, 7, 30, 914, 1219, -1, 5, 254, 30, 0, 0, 1, 7},
      {5, 7, -1, 914, 1219, -1, 5, 254, 19, 9140, 12190, 1, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value_a * 100 + c.paper_code);
    HPGL2_Job_Settings& j = g_job_settings;
    j.media_value_a = c.value_a, j.media_value_b = c.value_b, j.paper_code = c.paper_code;
    j.paper_width_mm = c.width_mm, j.paper_height_mm = c.height_mm;
    JTRA_Job_Record r = fill();
    EXPECT_EQ(r.attr_2029_short, c.short_form);
    EXPECT_EQ(r.attr_2029_a, c.a);
    EXPECT_EQ(r.attr_2029_b, c.b);
    EXPECT_EQ(r.attr_2029_c, c.c);
    EXPECT_EQ(r.attr_2029_d, c.d);
    EXPECT_EQ(r.attr_2029_e, c.e);
    EXPECT_EQ(r.attr_2029_f, c.f);
    EXPECT_EQ(r.attr_2214, c.attr_2214);
  }
}

TEST_F(RecordFill, MediaSourceAndFlag) {
  struct Case {
    int32_t source, flag;
    int16_t attr_2158, attr_2217;
  } cases[] = {{0, 1, 201, 2}, {1, 1, 18, 1}, {2, 1, -1, 2}, {0, 0, 201, 1}, {3, 0, -1, 1}};
  for (const Case& c : cases) {
    g_job_settings.media_source_kind = c.source, g_job_settings.media_flag = c.flag;
    JTRA_Job_Record r = fill();
    EXPECT_EQ(r.attr_2158, c.attr_2158) << c.source << "/" << c.flag;
    EXPECT_EQ(r.attr_2217, c.attr_2217) << c.source << "/" << c.flag;
  }
}

TEST_F(RecordFill, PrintMethodFourIsSentAsThreeAndPrintModeAsItIs) {
  for (auto [method, sent] : {std::pair{4, 3}, {2, 2}, {1, 1}}) {
    g_job_settings.vorn_print_method = method;
    g_job_settings.print_mode = 3;
    JTRA_Job_Record r = fill();
    EXPECT_EQ(r.attr_2042, sent);
    EXPECT_EQ(r.attr_2343, 3);
  }
}

TEST_F(RecordFill, ColourCodeFromColourOutputSelectionAndProfile) {
  struct Case {
    int32_t color_output, selected_color, selected_mono, profile;
    int16_t ext_401d;
  } cases[] = {{1, 1, 0, 2, 5}, {1, 1, 0, 0, 3}, {1, 0, 1, 2, 1}, {0, 1, 1, 2, 1}, {0, 1, 0, 2, 2}};
  for (const Case& c : cases) {
    HPGL2_Job_Settings& j = g_job_settings;
    j.selected_color = c.selected_color, j.selected_mono = c.selected_mono, j.profile = c.profile;
    EXPECT_EQ(fill(c.color_output).ext_401d, c.ext_401d)
        << c.color_output << c.selected_color << c.selected_mono << c.profile;
  }
}

TEST_F(RecordFill, OutputMethodByBoxModeAndSavePrint) {
  struct Case {
    int32_t box_mode, save_print;
    int16_t info_00f0, info_000d;
    uint16_t box_value_b;
  } cases[] = {{0, 0, 2, 4, 256},    {0, 1, 2, 7, 256},    {1, 0, 1, 4, 256}, {1, 5, 1, 7, 256},
               {2, 0, 3, 4, 0x1234}, {2, 1, 2, 7, 0x1234}, {7, 0, 1, -1, 0},  {-1, 1, 1, -1, 0}};
  g_job_settings.box_id = 0x1234;
  for (const Case& c : cases) {
    g_job_settings.box_mode = c.box_mode, g_job_settings.save_print = c.save_print;
    JTRA_Job_Record r = fill();
    EXPECT_EQ(r.info_00f0, c.info_00f0) << c.box_mode << "/" << c.save_print;
    EXPECT_EQ(r.info_000d, c.info_000d) << c.box_mode << "/" << c.save_print;
    EXPECT_EQ(r.box_value_b, c.box_value_b) << c.box_mode << "/" << c.save_print;
    EXPECT_EQ(r.box_kind, 3);
    EXPECT_EQ(r.box_count, 1);
  }
}

// Out-of-range settings take row 0, the printer's default (code 2), also the index of the
// terminating row.
TEST_F(RecordFill, JobOptionCodesWithOutOfRangeSettingsAtThePrinterDefault) {
  struct Table {
    int32_t HPGL2_Job_Settings::*setting;
    int slot;  // element of ext_4006
    std::vector<int16_t> codes;
  } tables[] = {
      {&HPGL2_Job_Settings::dry_page, 0, {2, 3, 33, 4, 34, 6, 7, 8, 9}},
      {&HPGL2_Job_Settings::dry_scan, 1, {2, 3, 10, 11, 12, 13, 14}},
      {&HPGL2_Job_Settings::safty_lead, 2, {2, 35, 17}},
      {&HPGL2_Job_Settings::cut_speed, 4, {2, 32, 21, 27}},
  };
  for (const Table& t : tables) {
    const int32_t rows = static_cast<int32_t>(t.codes.size());
    for (int32_t index : {-1, 0, 1, rows - 1, rows, rows + 1, 1000000}) {
      g_job_settings.dry_page = g_job_settings.dry_scan = g_job_settings.safty_lead =
          g_job_settings.cut_speed = 0;
      g_job_settings.*t.setting = index;
      JTRA_Job_Record r = fill();
      const int16_t expected = index >= 0 && index < rows ? t.codes[index] : 2;
      EXPECT_EQ(r.ext_4006[t.slot], expected) << "slot " << t.slot << " index " << index;
      EXPECT_EQ(r.ext_4006[3], -1);
      EXPECT_EQ(r.ext_4006[5], -1);
    }
  }
}

TEST_F(RecordFill, FixedFieldsCopiesAndEconomy) {
  g_job_settings.copies = 3;
  g_job_settings.db_header_value = 0x0102;
  JTRA_Job_Record r = fill();
  EXPECT_EQ(r.ext_4011, 0x5A540540u);
  EXPECT_EQ(r.ext_4017, 96);
  EXPECT_EQ(r.ext_4018, 0x0102);
  EXPECT_EQ(r.info_0118_on, 1);
  EXPECT_EQ(r.trailer_mode, 2);
  EXPECT_EQ(r.trailer_275, 1u);
  EXPECT_EQ(r.attr_46, 132);
  EXPECT_EQ(r.attr_2007, 3);
  EXPECT_EQ(r.ext_4014, -1);
  EXPECT_EQ(r.time_mode, 1);  // the current time
  g_job_settings.print_eco = 1;
  EXPECT_EQ(fill().ext_4014, 2);
}

TEST_F(RecordFill, ComputerNameValueOnWideAndOldHosts) {
  const Bytes identity = hex("5A 54 58 35 34 30 2D 48 50 47 4C 32 00 00 00 01");
  struct Case {
    bool wide_host;
    std::u16string name;
    const char* name_bytes;  // the 16 bytes that stand twice at the end
  } cases[] = {
      {true, u"PLOTHOST", "50 00 4C 00 4F 00 54 00 48 00 4F 00 53 00 54 00"},
      {true, u"ABCDEFGHIJKLMNO", "41 00 42 00 43 00 44 00 45 00 46 00 47 00 48 00"},
      {true, u"ABCDEFGHIJKLMNOP", "00000000 00000000 00000000 00000000"},  // no room: none
      {true, u"", "00000000 00000000 00000000 00000000"},
      {false, u"PLOTHOST", "50 4C 4F 54 48 4F 53 54 00 00 00 00 00 00 00 00"},
      {false, u"ABCDEFGHIJKLMNO", "41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 00"},
      {false, u"ABCDEFGHIJKLMNOP", "00000000 00000000 00000000 00000000"},
  };
  for (const Case& c : cases) {
    if (c.wide_host != ZTX_WIDE_HOST_TEXT) continue;  // the other generations' builds run it
    win::set_computer_name(c.name);
    JTRA_Job_Record r = fill(0, build_with(c.wide_host, false));
    Bytes expected = identity;
    expected.resize(32, 0);
    const Bytes name = hex(c.name_bytes);
    expected.insert(expected.end(), name.begin(), name.end());
    expected.insert(expected.end(), name.begin(), name.end());
    EXPECT_EQ(field(r.info_0118), expected) << c.wide_host << " " << name.size();
  }
}

}  // namespace
