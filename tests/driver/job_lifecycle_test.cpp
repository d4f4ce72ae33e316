// The print job's life cycle: spool, end of job, sending in blocks, the two stop flags, the
// abort path and the Emulation gate.
#include <cstdio>
#include <functional>

#include "hpgl2draw.h"
#include "job_fixture.h"
#include "ztx_build.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's count of the bytes allocated and not yet freed.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace {

const std::string kEndOfJob = "\x1b%-12345X@PJL EOJ\r\n";
const std::string kHome = "SP1PUPA0,0";
const std::string kEndOfPage = ";PUSP0;PG;";

bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

class JobLifecycle : public JobFixture {};

TEST_F(JobLifecycle, EmptyPictureIsSpooledEndedAndSentOnce) {
  make_device();
  begin();
  device->end_picture_all();
  std::string spool = read_file(temp_file("Tamo.dat"));
  EXPECT_TRUE(ends_with(spool, kHome + kEndOfPage + kEndOfJob)) << spool;
  EXPECT_EQ(io->bytes, read_file(temp_file("JTRA.dat")));
  EXPECT_EQ(io->opens, 1);
  EXPECT_EQ(io->closes, 1);
  EXPECT_EQ(device->abort_notify, nullptr);  // forgotten at the end of every picture
}

TEST_F(JobLifecycle, EmulationOffDropsHpgl2CommandsButKeepsJobFraming) {
  custom().set_long(u"Emulation", 0);
  make_device();
  begin();
  device->end_picture_all();
  std::string spool = read_file(temp_file("Tamo.dat"));
  EXPECT_TRUE(ends_with(spool, kHome + kEndOfJob)) << spool;
  EXPECT_EQ(spool.find("PG;"), std::string::npos);
}

TEST_F(JobLifecycle, EmulationStartsOnWithoutItsItem) { EXPECT_EQ(make_device().output_enabled(), 1); }

TEST_F(JobLifecycle, PlotterOutputNotReadyThrows104BeforeAnyFileIsTouched) {
  io->ready_answer = false;
  make_device();
  try {
    begin();
    FAIL() << "begin_picture did not throw";
  } catch (const HT_Error& e) {
    EXPECT_EQ(e.number(), 104);
    EXPECT_EQ(e.severity(), 2);
    EXPECT_EQ(e.function(), "HPGL2_Driver::begin_picture");
    EXPECT_EQ(e.expression(), "m_plotter_io");
    EXPECT_EQ(e.revision(), "$Workfile: hpgl2 $ $Revision: 90 $");
  }
  EXPECT_FALSE(std::filesystem::exists(temp_file("Tamo.dat")));
  EXPECT_TRUE(io->blocks.empty());
}

TEST_F(JobLifecycle, FailedCheckOpensNoSpoolAndSendsNothing) {
  make_device();
  // Without a usable temporary folder the job's checks fail.
  setenv("TMPDIR", (tmp_root + "/missing/deeper").c_str(), 1);
  begin();
  EXPECT_TRUE(device->output_suppressed);
  EXPECT_EQ(g_job_settings.spool_file, nullptr);
  device->write_job_bytes("PD;", 3);
  device->end_picture_all();
  EXPECT_TRUE(io->blocks.empty());
  EXPECT_EQ(io->closes, 1);
  EXPECT_EQ(boxes.size(), 1u);
}

TEST_F(JobLifecycle, ShortWriteAtBlockThreeTellsProgressOnceAndDropsTheRest) {
  io->short_at_block = 3;
  make_device();
  begin();
  std::string body(200000, 'x');  // the job then spans at least four 65536-byte blocks
  device->write_job_bytes(body.data(), static_cast<int>(body.size()));
  device->end_picture_all();
  EXPECT_EQ(io->blocks.size(), 3u);
  EXPECT_EQ(progress->calls[2], 1);
  EXPECT_TRUE(device->aborted);
  EXPECT_EQ(io->closes, 1);
}

TEST_F(JobLifecycle, CancelMidPictureSendsWhatWasDrawnOnceAndNextPictureStartsClean) {
  progress->cancel_after = 0;  // the first cancel query already answers "cancel"
  make_device();
  begin();
  std::vector<HT_DCI_Point> points(25);
  HT_Rendition rendition;
  auto polyline = reinterpret_cast<HT_DCI_Polyline_Action>(device->action(HT_ACTION_DCI_POLYLINE).function);
  polyline(device, &rendition, 25, points.data());
  EXPECT_EQ(progress->calls[0], 1);  // asked after point 10, then the picture ended
  EXPECT_TRUE(device->aborted);
  EXPECT_TRUE(device->output_suppressed);
  std::string sent = io->bytes;
  EXPECT_TRUE(ends_with(read_file(temp_file("Tamo.dat")), kEndOfPage + kEndOfJob));
  EXPECT_EQ(io->closes, 1);

  device->write_job_bytes("PD;", 3);  // dropped: the job is over
  device->end_picture_all();          // the host's own end takes the short path
  EXPECT_EQ(io->closes, 1);
  EXPECT_EQ(io->bytes, sent);

  begin(u"two.dwg");  // a name as long as the first: the wrapped jobs are the same size
  EXPECT_FALSE(device->aborted);
  EXPECT_FALSE(device->output_suppressed);
  EXPECT_TRUE(device->pen_is_up);
  EXPECT_EQ(device->current_pen, -1);
  // The same drawing again: its points all coincide, so nobody being asked any more, it writes
  // what the first picture wrote before the cancel.
  polyline(device, &rendition, 25, points.data());
  device->end_picture_all();
  EXPECT_EQ(io->opens, 2);
  EXPECT_EQ(io->closes, 2);
  EXPECT_EQ(io->bytes.size(), 2 * sent.size());
}

TEST_F(JobLifecycle, OnlyTheFirstPictureAfterAnAttachCanBeCancelled) {
  progress->cancel_after = 0;
  make_device();
  begin();
  device->end_picture_all();
  begin();
  EXPECT_FALSE(device->abort_requested());
  device->end_picture_all();
}

TEST_F(JobLifecycle, SpoolWriteFailureSendsNothing) {
  make_device();
  begin();
  // A spool that cannot take the bytes: swap in a stream opened for reading only.
  std::fclose(g_job_settings.spool_file);
  g_job_settings.spool_file = std::fopen(temp_file("Tamo.dat").c_str(), "rb");
  device->write_job_bytes("PD;", 3);
  testing::internal::CaptureStderr();
  device->end_picture_all();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(io->blocks.empty());
  EXPECT_NE(err.find("Can't write the file"), std::string::npos);
  EXPECT_EQ(io->closes, 1);
  EXPECT_EQ(g_job_settings.spool_file, nullptr);
}

// Ways a picture's begin_picture throws to the host.
struct ThrowingBegin {
  const char* name;
  int error;
  std::function<void(JobFixture&, HT_Recording_Plotter_IO&)> arrange;
};

class JobLifecycleThrows : public JobFixture {
 protected:
  const std::vector<ThrowingBegin> cases = {
      {"plotter output not ready", 104,
       [](JobFixture&, HT_Recording_Plotter_IO& io) { io.ready_answer = false; }},
      {"printer-driver folder missing", 102,
       [](JobFixture&, HT_Recording_Plotter_IO&) { win::set_printer_driver_directory(std::nullopt); }},
  };
};

TEST_F(JobLifecycleThrows, TheHostsEndAfterAThrowingBeginSendsAndReportsNothing) {
  for (const ThrowingBegin& c : cases) {
    for (const bool earlier_picture : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (earlier_picture ? ", after a picture" : ", first picture"));
      TearDown();
      SetUp();
      make_device();
      if (earlier_picture) {
        begin();
        device->end_picture_all();
      }
      const std::size_t sent = io->blocks.size();
      c.arrange(*this, *io);
      try {
        begin();
        ADD_FAILURE() << "begin_picture did not throw";
      } catch (const HT_Error& e) {
        EXPECT_EQ(e.number(), c.error);
      }
      testing::internal::CaptureStderr();
      device->end_picture_all();
      EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
      EXPECT_EQ(io->blocks.size(), sent);
      EXPECT_EQ(io->closes, io->opens);
      EXPECT_EQ(g_job_settings.spool_file, nullptr);
    }
  }
}

TEST_F(JobLifecycleThrows, EveryShortPathForgetsTheProgressObject) {
  struct Case {
    const char* name;
    std::function<void()> begin_picture;
  };
  const Case short_paths[] = {
      {"failed check",
       [this] {
         setenv("TMPDIR", (tmp_root + "/missing/deeper").c_str(), 1);
         begin();
         EXPECT_TRUE(device->output_suppressed);
       }},
      {"plotter output not ready",
       [this] {
         io->ready_answer = false;
         EXPECT_THROW(begin(), HT_Error);
       }},
  };
  for (const Case& c : short_paths) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    progress->cancel_after = 0;
    make_device();
    ASSERT_NE(device->abort_notify, nullptr);
    c.begin_picture();
    device->end_picture_all();
    EXPECT_EQ(device->abort_notify, nullptr);
    EXPECT_FALSE(device->abort_requested());
    EXPECT_EQ(progress->calls[0], 0);
  }
}

// Bytes the heap holds now: the sanitizer's count under AddressSanitizer, else the C library's.
std::size_t heap_in_use() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
#endif
}

TEST_F(JobLifecycle, PicturesTheHostNeverEndedLeaveNoColourObjects) {
  make_device();
  begin();
  device->end_picture_all();  // the first picture's one-time allocations
  begin();
  ASSERT_NE(g_job_settings.csc1_converter, nullptr);
  const std::size_t before = heap_in_use();
  for (int i = 0; i < 16; ++i) {
    begin();
    ASSERT_NE(g_job_settings.csc1_converter, nullptr);
  }
  // Each picture's colour objects take about 20 kB; a new picture holds no more than the one
  // before it. (The C library counts the chunks it keeps cached for reuse as in use, hence the
  // margin.)
  EXPECT_LT(heap_in_use(), before + 64 * 1024) << heap_in_use() - before;
  device->end_picture_all();

  // Nor does a device destroyed in the middle of a picture.
  begin();
  delete device;
  device = nullptr;
  EXPECT_EQ(g_job_settings.csc1_converter, nullptr);
  EXPECT_EQ(g_job_settings.color_preproc, nullptr);
  EXPECT_EQ(g_job_settings.mono_preproc, nullptr);
}

TEST_F(JobLifecycle, BlocksFollowTheFileSize) {
  struct Case {
    std::size_t size;
    std::vector<std::size_t> blocks;
  };
  const Case cases[] = {
      {0, {}},
      {1, {1}},
      {4096, {4096}},
      {65536, std::vector<std::size_t>(16, 4096)},
      {65537, {65536, 1}},
      {200000, {65536, 65536, 65536, 3392}},
  };
  make_device();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    std::string content(c.size, '\0');
    for (std::size_t i = 0; i < c.size; ++i) content[i] = static_cast<char>(i * 7 + i / 251);
    std::filesystem::path path = std::filesystem::path(tmp_root) / "job.bin";
    std::ofstream(path, std::ios::binary).write(content.data(), static_cast<std::streamsize>(content.size()));
    io->blocks.clear();
    io->bytes.clear();
    device->send_job_file(path.string());
    std::vector<std::size_t> sizes;
    for (const auto& b : io->blocks) sizes.push_back(b.size());
    EXPECT_EQ(sizes, c.blocks);
    EXPECT_EQ(io->bytes, content);
  }
}

TEST_F(JobLifecycle, MissingJobFileIsNotSent) {
  make_device();
  device->send_job_file(tmp_root + "/none.dat");
  EXPECT_TRUE(io->blocks.empty());
}

// This build's constants with `code_page` as its printer-text and ANSI code page.
ztx::BuildInfo build_in(unsigned code_page) {
  ztx::BuildInfo b = ztx::build();
  b.printer_text_code_page = code_page;
  b.ansi_code_page = code_page;
  return b;
}

TEST(JobName, IsTheDocumentsBaseNameWithoutExtension) {
  struct Case {
    const char16_t* document;
    const char* job;
  };
  const Case cases[] = {
      {u"C:\\Projects\\Site Plan\\site plan.dwg", "site plan"},
      {u"D:/work/a.b.c.dwg", "a.b.c"},
      {u"\\\\server\\share\\noext", "noext"},
      {u"C:drawing.dwg", "drawing"},
      {u"folder.v2\\plan", "plan"},
      {u".dwg", ""},
      {u"", ""},
      {u"Caf\u00e9.dwg", "Caf\xe9"},
  };
  for (const Case& c : cases) EXPECT_EQ(job_name_from_document(HT_String(c.document), build_in(1252)), c.job);
}

// Wide hosts form the name as printer text: host 10 in code page 1252, hosts 9.x in their
// language's ANSI code page, so a Japanese name reaches a Japanese 9.x build whole.
TEST(JobName, WideHostsConvertItToTheBuildsPrinterTextCodePage) {
  if (!ztx::build().wide_host_text) GTEST_SKIP() << "8-bit hosts pass the name as bytes";
  struct Case {
    unsigned code_page;
    const char16_t* name;
    const char* bytes;
  };
  const Case cases[] = {
      {1252, u"\u20ac \u56fe", "\x80 ?"},
      {1252, u"\u56F3\u9762", "??"},                             // 図面 in a Western build
      {932, u"\u56F3\u9762", "\x90\x7D\x96\xCA"},                // 図面
      {949, u"\uB3C4\uBA74", "\xB5\xB5\xB8\xE9"},                // 도면
      {936, u"\u5E73\u9762\u56FE", "\xC6\xBD\xC3\xE6\xCD\xBC"},  // 平面图
      {1251, u"\u0427\u0435\u0440\u0442\u0451\u0436", "\xD7\xE5\xF0\xF2\xB8\xE6"},  // Чертёж
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code_page);
    const std::u16string document = u"C:\\plans\\" + std::u16string(c.name) + u".dwg";
    EXPECT_EQ(job_name_from_document(HT_String(document.c_str()), build_in(c.code_page)), c.bytes);
  }
}

// At most 255 bytes, and never half a double-byte character: the name is cut before one that
// does not fit whole.
TEST(JobName, IsCutToWholeCharactersWithin255Bytes) {
  std::u16string long_name(300, u'n');
  EXPECT_EQ(job_name_from_document(HT_String((long_name + u".dwg").c_str()), build_in(1252)),
            std::string(255, 'n'));
  std::string doubled;  // 130 x the Korean syllable U+B3C4, 260 bytes in code page 949
  for (int i = 0; i < 130; ++i) doubled += "\xB5\xB5";
#if ZTX_WIDE_HOST_TEXT
  const std::u16string syllables(130, u'\uB3C4');
  EXPECT_EQ(job_name_from_document(HT_String((syllables + u".dwg").c_str()), build_in(949)),
            doubled.substr(0, 254));
  EXPECT_EQ(job_name_from_document(HT_String((u"a" + syllables + u".dwg").c_str()), build_in(949)),
            "a" + doubled.substr(0, 254));
#else
  EXPECT_EQ(job_name_from_document(HT_String((doubled + ".dwg").c_str()), build_in(949)),
            doubled.substr(0, 254));
  EXPECT_EQ(job_name_from_document(HT_String(("a" + doubled + ".dwg").c_str()), build_in(949)),
            "a" + doubled.substr(0, 254));
  // Half-width katakana are single bytes in code page 932.
  const std::string katakana(300, '\xB1');
  EXPECT_EQ(job_name_from_document(HT_String((katakana + ".dwg").c_str()), build_in(932)),
            katakana.substr(0, 255));
#endif
}

TEST(JobName, WholeCharactersNeverSplitADoubleByteOne) {
  struct Case {
    const char* text;
    std::size_t max;
    unsigned code_page;
    std::size_t whole;
  };
  const Case cases[] = {
      {"abc", 2, 1252, 2},
      {"\xB5\xB5\xB5\xB5", 3, 949, 2},
      {"\xB5\xB5\xB5\xB5", 4, 949, 4},
      {"a\xB5\xB5", 2, 949, 1},
      {"\xC6\xBD\xC3\xE6", 3, 936, 2},
      {"\xB5\xB5\xB5\xB5", 3, 1252, 3},  // single-byte pages cut anywhere
      {"\xB5\xB5\xB5\xB5", 3, 1251, 3},
      {"\x95\x5C"
       "b",
       2, 932, 2},
      {"\x90\x7D\x96\xCA", 3, 932, 2},
      {"\xB1\xB1\xB1", 2, 932, 2},  // half-width katakana are single bytes
      {"ab\x95", 3, 932, 3},        // a lead byte that ends the text counts as one character
      {"", 255, 949, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.code_page << " " << c.max);
    EXPECT_EQ(whole_characters(c.text, c.max, c.code_page), c.whole);
  }
}

}  // namespace

// An 8-bit host's document name is split into folder, base name and extension byte by byte in
// the host's code page; in the double-byte ones a character's second byte may be 0x5C, which is
// no folder separator there.
TEST(JobName, EightBitDocumentNamesSplitInTheirCodePage) {
  struct Case {
    unsigned code_page;
    std::string document, job_name;
  };
  const Case cases[] = {
      {932, "D:\\dwg\\\x95\x5C.plt", "\x95\x5C"},  // one character whose second byte is 0x5C
      {932, "D:\\\x8C\x5C\\plan.plt", "plan"},     // such a character in a folder name
      {936,
       "C:\\a\\\xC4\x5C"
       "b.dwg",
       "\xC4\x5C"
       "b"},                                // the same in simplified Chinese
      {1252, "D:\\dwg\\\x95\x5C.plt", ""},  // a single-byte page splits at the 0x5C
      {1252, "C:\\a.b\\Plan v2.dwg", "Plan v2"},
      {1252, "C:\\a.b\\plan", "plan"},  // a dot of a folder is no extension
      {1251, "\xD7\xE5\xF0\xF2\xB8\xE6.dwg", "\xD7\xE5\xF0\xF2\xB8\xE6"},
      {932, "abc\x95", "abc\x95"},  // a lead byte with nothing after it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code_page);
    EXPECT_EQ(base_name_8bit(c.document, c.code_page), c.job_name);
  }
}
