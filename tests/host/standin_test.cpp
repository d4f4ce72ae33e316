// The host and Win32 stand-ins behave as the driver expects of the real ones.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "ht_plotter.h"
#include "test_temp.h"
#include "win.h"

namespace fs = std::filesystem;

namespace {

int g_deleted = 0;
struct Probe : HT_Counted {
  ~Probe() override { ++g_deleted; }
};

TEST(HostCore, SmartPointersCountThroughThePoolAndDeleteAtZero) {
  g_deleted = 0;
  Probe* p = new Probe;
  {
    HT_Smart_Pointer<Probe> a = p;
    HT_Smart_Pointer<Probe> b = a;
    EXPECT_EQ(p->ref_count(), 2);
    HT_Smart_Pointer<HT_Counted> c = b;  // to a base
    EXPECT_EQ(p->ref_count(), 3);
    b = nullptr;
    HT_Smart_Pointer<Probe> d = std::move(a);
    EXPECT_EQ(p->ref_count(), 2);
    EXPECT_EQ(g_deleted, 0);
  }
  EXPECT_EQ(g_deleted, 1);
}

TEST(HostCore, AllocationFailsOnceWhenAsked) {
  HT_Fail_Allocation_After(2);
  Probe* first = new Probe;
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(new Probe, nullptr);
  Probe* third = new Probe;
  EXPECT_NE(third, nullptr);
  delete first;
  delete third;
}

TEST(HostCore, ExceptionsCarryTheirTextsAndATraceOfAtMost32Names) {
  HT_Severe_Error e(nullptr, 102, "f", "", "rev");
  EXPECT_EQ(e.severity(), 4);
  EXPECT_EQ(HT_Error(nullptr, 100, "f", "x", "r").severity(), 2);
  for (int i = 0; i < 40; ++i) e.add_trace("n" + std::to_string(i));
  ASSERT_EQ(e.trace().size(), 32u);
  EXPECT_EQ(e.trace().front(), "n0");
  EXPECT_EQ(e.trace().back(), "n31");
}

TEST(HostCore, StringsWidenBytesAndNarrowForMessages) {
  EXPECT_EQ(HT_String("caf\xe9").text(), u"caf\u00e9");
  EXPECT_EQ(HT_String(u"a\u4e00b").latin1(), "a?b");
}

TEST(PlotterIO, RecordingOutputFallsShortAtTheChosenBlock) {
  HT_Recording_Plotter_IO io;
  io.short_at_block = 2;
  EXPECT_EQ(io.write("abcd", 4), 4);
  EXPECT_EQ(io.write("efgh", 4), 2);
  EXPECT_EQ(io.write("ijkl", 4), 4);
  EXPECT_EQ(io.bytes, "abcdefijkl");
  EXPECT_EQ(io.blocks.size(), 3u);
}

TEST(PlotterIO, FileOutputStartsAnewPerDocumentAndClosesTwiceHarmlessly) {
  fs::path path = fs::temp_directory_path() / ("ztx-io-" + std::to_string(getpid()));
  HT_File_Plotter_IO io(path);
  EXPECT_FALSE(io.ready());
  io.open_document(nullptr);
  ASSERT_TRUE(io.ready());
  EXPECT_EQ(io.write("first", 5), 5);
  io.open_document(nullptr);
  EXPECT_EQ(io.write("2nd", 3), 3);
  io.close();
  io.close();
  EXPECT_EQ(io.write("x", 1), 0);
  std::ifstream in(path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "2nd");
  fs::remove(path);
}

class TempFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    ztx_test::TempPattern pattern("ztxwin-XXXXXX");
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
    setenv("TMPDIR", root.c_str(), 1);
    mine = root / ("ztx540-" + std::to_string(getuid()));
  }
  void TearDown() override { fs::remove_all(root); }
  fs::path root, mine;
};

TEST_F(TempFolder, IsPrivateAndEndsWithASeparator) {
  char16_t buffer[2048];
  uint32_t n = win::GetTempPathW(2048, buffer);
  ASSERT_GT(n, 0u);
  EXPECT_EQ(std::u16string(buffer, n), win::utf8_to_utf16(mine.string() + "/"));
  EXPECT_EQ(fs::status(mine).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(win::GetTempPathW(3, buffer), n + 1);  // too small: the size needed
}

TEST_F(TempFolder, RefusesASymlinkAndTightensLoosePermissions) {
  fs::create_directory(root / "elsewhere");
  fs::create_directory_symlink(root / "elsewhere", mine);
  EXPECT_FALSE(win::temp_folder());
  EXPECT_EQ(win::GetTempPathW(0, nullptr), 0u);
  fs::remove(mine);
  fs::create_directory(mine);
  chmod(mine.c_str(), 0777);
  ASSERT_TRUE(win::temp_folder());
  EXPECT_EQ(fs::status(mine).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST(CodePages, ConvertBothWays) {
  EXPECT_EQ(win::wide_to_code_page(u"A\u00e9\u20ac\u0178\u4e00", 1252), "A\xe9\x80\x9f?");
  EXPECT_EQ(*win::code_page_to_wide("A\xe9\x80\x81", 1252), u"A\u00e9\u20ac\u0081");
  EXPECT_EQ(win::wide_to_code_page(u"\u0081\u0090", 1252), "\x81\x90");
  EXPECT_EQ(win::wide_to_code_page(u"\u0416x", 1251), "\xc6x");
  EXPECT_EQ(*win::code_page_to_wide("\xc6", 1251), u"\u0416");
  EXPECT_EQ(*win::code_page_to_wide("\x82\xa0", 932), u"\u3042");
  EXPECT_EQ(win::wide_to_code_page(u"\u4e00", 936), "\xd2\xbb");
  EXPECT_EQ(*win::code_page_to_wide("\xb0\xa1", 949), u"\uac00");
  EXPECT_EQ(*win::code_page_to_wide("a\x82", 932), u"a\ufffd");  // cut-off sequence
  EXPECT_FALSE(win::code_page_to_wide("x", 437));
  EXPECT_EQ(win::utf16_to_utf8(win::utf8_to_utf16("\xf0\x9f\x98\x80 \xc3\xa9")), "\xf0\x9f\x98\x80 \xc3\xa9");
  EXPECT_EQ(win::utf8_to_utf16("\xc3"), u"\ufffd");
}

// A character beyond the 16-bit range, a pair of surrogates, is one character that none of the
// code pages has: one '?'. A surrogate without its partner stands for no character: one '?' too,
// and the character after it is kept.
TEST(CodePages, ACharacterBeyondSixteenBitsOrALoneSurrogateIsOneQuestionMark) {
  const std::u16string high(1, char16_t{0xD83D}), low(1, char16_t{0xDCD0});
  struct Case {
    std::u16string text;
    const char* expected;
  };
  const Case cases[] = {
      {u"Plan\U0001F4D0x", "Plan?x"},   {u"Plan" + high + u"x", "Plan?x"},
      {u"Plan" + low + u"x", "Plan?x"}, {u"Plan" + low + high + u"x", "Plan??x"},
      {u"Plan" + high, "Plan?"},
  };
  for (unsigned code_page : {1252u, 932u, 936u, 949u, 1251u}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << code_page << " " << c.expected);
      EXPECT_EQ(win::wide_to_code_page(c.text, code_page), c.expected);
    }
  }
}

// Both ends of both surrogate ranges, high D800..DBFF and low DC00..DFFF, and the units just
// outside them (D7FF, E000): an end counted wrong would make one character of two units or two
// of one, and so one '?' of two or two of one. U+D7FF is in none of the code pages; U+E000, a
// character of the user-defined area, is F0 40 ("\xF0@") in code page 932 and lacking in the rest.
TEST(CodePages, SurrogatesAtTheEndsOfTheirRangesAreCountedAsCharacters) {
  const auto units = [](std::initializer_list<char16_t> list) { return std::u16string(list); };
  struct Case {
    std::u16string text;
    const char* expected;
    const char* expected_932;  // where code page 932 has a character of the text, else null
  };
  const Case cases[] = {
      // Pairs made of the ends: one character each.
      {units({'a', 0xD800, 0xDC00, 'b'}), "a?b", nullptr},
      {units({'a', 0xDBFF, 0xDFFF, 'b'}), "a?b", nullptr},
      {units({'a', 0xD800, 0xDFFF, 'b'}), "a?b", nullptr},
      {units({'a', 0xDBFF, 0xDC00, 'b'}), "a?b", nullptr},
      // Each end alone, between letters and at the end of the text.
      {units({'a', 0xD800, 'b'}), "a?b", nullptr},
      {units({'a', 0xDBFF, 'b'}), "a?b", nullptr},
      {units({'a', 0xDC00, 'b'}), "a?b", nullptr},
      {units({'a', 0xDFFF, 'b'}), "a?b", nullptr},
      {units({'a', 0xD800}), "a?", nullptr},
      {units({'a', 0xDBFF}), "a?", nullptr},
      // Two units that make no pair: two characters.
      {units({'a', 0xD7FF, 0xDC00, 'b'}), "a??b", nullptr},     // D7FF is no high surrogate
      {units({'a', 0xDC00, 0xDC00, 'b'}), "a??b", nullptr},     // DC00 is no high surrogate
      {units({'a', 0xD800, 0xDBFF, 'b'}), "a??b", nullptr},     // DBFF is no low surrogate
      {units({'a', 0xDBFF, 0xE000, 'b'}), "a??b", "a?\xF0@b"},  // E000 is no low surrogate
      {units({'a', 0xDFFF, 0xDC00, 'b'}), "a??b", nullptr},     // a low before a low
  };
  for (unsigned code_page : {1252u, 932u, 936u, 949u, 1251u}) {
    for (const Case& c : cases) {
      const char* expected = code_page == 932 && c.expected_932 ? c.expected_932 : c.expected;
      ::testing::Message trace;
      trace << code_page << std::hex;
      for (char16_t unit : c.text) trace << " " << static_cast<unsigned>(unit);
      SCOPED_TRACE(trace);
      EXPECT_EQ(win::wide_to_code_page(c.text, code_page), expected);
    }
  }
}

TEST(MessageBox, GoesToTheRecorderWhenOneIsSet) {
  std::vector<win::MessageBoxRecord> boxes;
  win::set_message_box_recorder([&](const win::MessageBoxRecord& b) { boxes.push_back(b); });
  EXPECT_EQ(win::MessageBoxW(nullptr, u"text", u"Debug", win::MB_ICONERROR), win::IDOK);
  win::set_message_box_recorder(nullptr);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, u"Debug");
  EXPECT_EQ(boxes[0].type, win::MB_ICONERROR);
}

TEST(MessageBox, OtherwiseGoesToStandardErrorWithItsCaption) {
  testing::internal::CaptureStderr();
  win::MessageBoxW(nullptr, u"Caf\u00e9", u"Warning", win::MB_ICONWARNING);
  win::MessageBoxW(nullptr, u"DLL not found: QDHPGL9Res.dll", nullptr, win::MB_OK);  // no caption
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Warning: Caf\xc3\xa9\nDLL not found: QDHPGL9Res.dll\n");
}

// The driver's error lines keep the C runtime's text on standard error; a host that sets a
// recorder gets what failed and why instead, and nothing reaches standard error.
TEST(ErrorLine, GoesToStandardErrorAsTheDriverWroteIt) {
  testing::internal::CaptureStderr();
  win::report_file_error("write", "/tmp/t/Tamo.dat", ENOSPC);
  win::report_error("Memory not enough.");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "ERROR!: Can't write the file \"/tmp/t/Tamo.dat\".\nERROR!: Memory not enough.\n");
}

TEST(ErrorLine, GoesToTheRecorderWithWhatFailedAndWhy) {
  std::vector<win::ErrorLineRecord> lines;
  win::set_error_line_recorder([&](const win::ErrorLineRecord& line) { lines.push_back(line); });
  testing::internal::CaptureStderr();
  win::report_file_error("open", "/tmp/t/csc2.tbl", EFBIG);
  win::report_error("JTRALib_GetData failed. code = 3.");
  const std::string said = testing::internal::GetCapturedStderr();
  win::set_error_line_recorder(nullptr);
  EXPECT_EQ(said, "");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].text, "Can't open the file \"/tmp/t/csc2.tbl\".");
  EXPECT_EQ(lines[0].verb, "open");
  EXPECT_EQ(lines[0].path, "/tmp/t/csc2.tbl");
  EXPECT_EQ(lines[0].error, EFBIG);
  EXPECT_EQ(lines[1].text, "JTRALib_GetData failed. code = 3.");
  EXPECT_EQ(lines[1].verb, "");
  EXPECT_EQ(lines[1].error, 0);
}

}  // namespace
