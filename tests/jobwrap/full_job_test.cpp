// Whole jobs: what the device hands the plotter output, and what the host program writes, is the
// wrapped job, and its data packets give back the spool byte for byte.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "job_fixture.h"
#include "test_temp.h"
#include "test_util.h"
#include "ztx_build.h"

namespace fs = std::filesystem;

namespace {

using jtra_test::Bytes;
using jtra_test::Packet;

Bytes bytes_of(const std::string& s) { return Bytes(s.begin(), s.end()); }

std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const std::string kEndOfJob = "\x1b%-12345X@PJL EOJ\r\n";

// The job's packets: header (107 first), data (26), trailer (ending with 19); the data give
// back `spool`.
void expect_wrapped(const std::string& job, const std::string& spool) {
  std::string error;
  auto packets = jtra_test::read_packets(bytes_of(job), &error);
  ASSERT_TRUE(packets.has_value()) << error;
  ASSERT_GE(packets->size(), 3u);
  EXPECT_EQ(packets->front().command, 107);
  EXPECT_EQ(packets->back().command, 19);
  EXPECT_EQ(jtra_test::data_of(*packets), bytes_of(spool));
  int last_data = -1;
  for (std::size_t i = 0; i < packets->size(); ++i)
    if ((*packets)[i].command == 26) last_data = static_cast<int>(i);
  ASSERT_GE(last_data, 0);
  EXPECT_EQ((*packets)[last_data].flag, 0);
}

class FullJob : public JobFixture {
 protected:
  void SetUp() override {
    JobFixture::SetUp();
    win::set_user_name(u"alice");
    win::set_computer_name(u"PLOTHOST");
  }
  void TearDown() override {
    win::set_user_name(std::nullopt);
    win::set_computer_name(std::nullopt);
    JobFixture::TearDown();
  }
};

TEST_F(FullJob, ThePlotterOutputReceivesTheWrappedSpool) {
  make_device();
  begin(u"C:\\plans\\site plan.dwg");
  device->end_picture_all();
  const std::string spool = read_file(temp_file("Tamo.dat"));
  ASSERT_GE(spool.size(), kEndOfJob.size());
  EXPECT_EQ(spool.substr(spool.size() - kEndOfJob.size()), kEndOfJob);
  EXPECT_EQ(io->bytes, read_file(temp_file("JTRA.dat")));
  expect_wrapped(io->bytes, spool);
  // The document's base name is the job name, in the header's job information: 8-bit text
  // (character set 3), or UTF-16BE (character set 1000) in builds with wide job names.
  const std::string name = ztx::build().wide_job_names
                               ? std::string("\x03\xE8\x12\0s\0i\0t\0e\0 \0p\0l\0a\0n", 21)
                               : std::string("\x00\x03\x09site plan", 12);
  EXPECT_NE(io->bytes.find(name), std::string::npos);
  EXPECT_TRUE(boxes.empty());
}

// The job name as the job information's item 0x0004 and the document name's attribute 2140
// carry it: character set, then the text.
struct SentName {
  int charset = -1;
  Bytes text;
  int doc_charset = -1;
  Bytes doc_text;
  int owner_charset = -1;  // item 0x0006
  Bytes owner;
};

SentName sent_name(const std::string& job) {
  SentName out;
  std::string error;
  auto packets = jtra_test::read_packets(bytes_of(job), &error);
  EXPECT_TRUE(packets.has_value()) << error;
  if (!packets) return out;
  // A charset-tagged text: u16 character set, a length byte, the bytes.
  auto text_at = [](const Bytes& b, std::size_t at, int& charset, Bytes& text) {
    if (at + 3 > b.size() || at + 3 + b[at + 2] > b.size()) return;
    charset = b[at] << 8 | b[at + 1];
    text.assign(b.begin() + static_cast<long>(at) + 3, b.begin() + static_cast<long>(at) + 3 + b[at + 2]);
  };
  for (const Packet& p : *packets) {
    const Bytes& b = p.payload;
    if (p.command == 107) {
      for (std::size_t at = 2; at + 4 <= b.size(); at += 4 + (b[at + 2] << 8 | b[at + 3]))
        if ((b[at] << 8 | b[at + 1]) == 0x0004)
          text_at(b, at + 4, out.charset, out.text);
        else if ((b[at] << 8 | b[at + 1]) == 0x0006)
          text_at(b, at + 4, out.owner_charset, out.owner);
    } else if (p.command == 24 && b.size() >= 2 && (b[0] << 8 | b[1]) == 2140) {
      text_at(b, 2, out.doc_charset, out.doc_text);
    }
  }
  return out;
}

// The name of a drawing in each code page a build can have: the host's 8-bit bytes and the same
// name in UTF-16, big-endian.
struct NativeName {
  unsigned code_page;
  const char* bytes;
  const char16_t* wide;
  const char* utf16be;
};
constexpr NativeName kNativeNames[] = {
    {1251, "\xD7\xE5\xF0\xF2\xB8\xE6", u"\u0427\u0435\u0440\u0442\u0451\u0436",
     "04 27 04 35 04 40 04 42 04 51 04 36"},                                        // Чертёж
    {932, "\x90\x7D\x96\xCA", u"\u56F3\u9762", "56 F3 97 62"},                      // 図面
    {936, "\xC6\xBD\xC3\xE6\xCD\xBC", u"\u5E73\u9762\u56FE", "5E 73 97 62 56 FE"},  // 平面图
    {949, "\xB5\xB5\xB8\xE9", u"\uB3C4\uBA74", "B3 C4 BA 74"},                      // 도면
    {1252, "Caf\xE9", u"Caf\u00E9", "00 43 00 61 00 66 00 E9"},
};

// Hosts before 9.0 hand the device the document name in their ANSI code page; it reaches the
// printer as those bytes, or converted from that code page in the builds with wide job names.
// Hosts 9.0 on pass UTF-16, sent as UTF-16 or as printer text: code page 1252 on host 10, the
// language's ANSI code page on hosts 9.x. The name is `repeats` times the build's native name;
// the record keeps its first 32 bytes.
class DocumentName : public FullJob {
 protected:
  void expect_sent(int repeats);
};

void DocumentName::expect_sent(int repeats) {
  const ztx::BuildInfo& b = ztx::build();
  const unsigned code_page =
      b.wide_host_text && !b.wide_job_names ? b.printer_text_code_page : b.ansi_code_page;
  const NativeName* native = nullptr;
  for (const NativeName& n : kNativeNames)
    if (n.code_page == code_page) native = &n;
  ASSERT_NE(native, nullptr);
  std::string bytes;
  std::u16string wide;
  Bytes utf16be;
  for (int i = 0; i < repeats; ++i) {
    bytes += native->bytes;
    wide += native->wide;
    const Bytes units = jtra_test::hex(native->utf16be);
    utf16be.insert(utf16be.end(), units.begin(), units.end());
  }
  make_device();
  if (!b.wide_host_text) {
    const std::string document = "C:\\plans\\" + bytes + ".dwg";
    HT_Document_Info info{HT_String(document.c_str())};
    device->begin_picture_all(&info);
  } else {
    begin((u"C:\\plans\\" + wide + u".dwg").c_str());
  }
  device->end_picture_all();
  const int charset = b.wide_job_names ? 1000 : 3;
  Bytes expected = b.wide_job_names ? utf16be : bytes_of(bytes);
  if (expected.size() > 32) expected.resize(32);
  const SentName sent = sent_name(io->bytes);
  EXPECT_EQ(sent.charset, charset);
  EXPECT_EQ(sent.text, expected);
  EXPECT_EQ(sent.doc_charset, charset);
  EXPECT_EQ(sent.doc_text, expected);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(DocumentName, ReachesThePrinterInTheBuildsForm) { expect_sent(1); }

// Longer than the 255 bytes the job name holds: cut there, it still begins as it did.
TEST_F(DocumentName, LongerThanTheJobNameHoldsReachesThePrinterFromItsStart) { expect_sent(70); }

// A long name that mixes ASCII and the build's own characters, and an owner of the language:
// cut to the whole characters within 32 bytes, the owner in the job name's character set.
TEST_F(FullJob, MixedNamesAreCutBetweenCharactersAndTheOwnerSharesTheJobNamesForm) {
  struct Case {
    unsigned code_page;  // of the 8-bit host's name, and of 8-bit job names
    bool wide_names;
    const char16_t* document;
    const char* document_bytes;  // what an 8-bit host passes
    const char16_t* user;
    const char* sent_name;
    const char* sent_owner;
  };
  const Case cases[] = {
      // x and 12 times 表ソ; t and 8 times 田中.
      {932, false,
       u"x\u8868\u30BD\u8868\u30BD\u8868\u30BD\u8868\u30BD\u8868\u30BD\u8868\u30BD"
       u"\u8868\u30BD\u8868\u30BD\u8868\u30BD\u8868\u30BD\u8868\u30BD\u8868\u30BD",
       "x\x95\x5C\x83\x5C\x95\x5C\x83\x5C\x95\x5C\x83\x5C\x95\x5C\x83\x5C\x95\x5C\x83\x5C\x95\x5C\x83\x5C"
       "\x95\x5C\x83\x5C\x95\x5C\x83\x5C\x95\x5C\x83\x5C\x95\x5C\x83\x5C\x95\x5C\x83\x5C\x95\x5C\x83\x5C",
       u"t\u7530\u4E2D\u7530\u4E2D\u7530\u4E2D\u7530\u4E2D\u7530\u4E2D\u7530\u4E2D\u7530\u4E2D\u7530\u4E2D",
       "78 955C835C 955C835C 955C835C 955C835C 955C835C 955C835C 955C835C 955C",
       "74 93639286 93639286 93639286 93639286 93639286 93639286 93639286 9363"},
      // Café 9 times; Jürgen.
      {1252, false, u"Caf\u00E9Caf\u00E9Caf\u00E9Caf\u00E9Caf\u00E9Caf\u00E9Caf\u00E9Caf\u00E9Caf\u00E9",
       "Caf\351Caf\351Caf\351Caf\351Caf\351Caf\351Caf\351Caf\351Caf\351", u"J\u00FCrgen",
       "436166E9 436166E9 436166E9 436166E9 436166E9 436166E9 436166E9 436166E9", "4A FC 72 67 65 6E"},
      // x and 12 times 도면; x and 6 times 김민준.
      {949, true,
       u"x\uB3C4\uBA74\uB3C4\uBA74\uB3C4\uBA74\uB3C4\uBA74\uB3C4\uBA74\uB3C4\uBA74"
       u"\uB3C4\uBA74\uB3C4\uBA74\uB3C4\uBA74\uB3C4\uBA74\uB3C4\uBA74\uB3C4\uBA74",
       "x\xB5\xB5\xB8\xE9\xB5\xB5\xB8\xE9\xB5\xB5\xB8\xE9\xB5\xB5\xB8\xE9\xB5\xB5\xB8\xE9\xB5\xB5\xB8\xE9"
       "\xB5\xB5\xB8\xE9\xB5\xB5\xB8\xE9\xB5\xB5\xB8\xE9\xB5\xB5\xB8\xE9\xB5\xB5\xB8\xE9\xB5\xB5\xB8\xE9",
       u"x\uAE40\uBBFC\uC900\uAE40\uBBFC\uC900\uAE40\uBBFC\uC900\uAE40\uBBFC\uC900\uAE40\uBBFC\uC900"
       u"\uAE40\uBBFC\uC900",
       "0078 B3C4BA74 B3C4BA74 B3C4BA74 B3C4BA74 B3C4BA74 B3C4BA74 B3C4BA74 B3C4",
       "0078 AE40BBFCC900 AE40BBFCC900 AE40BBFCC900 AE40BBFCC900 AE40BBFCC900"},
      // x and 8 times 平面图; x and 6 times 王小明.
      {936, true,
       u"x\u5E73\u9762\u56FE\u5E73\u9762\u56FE\u5E73\u9762\u56FE\u5E73\u9762\u56FE"
       u"\u5E73\u9762\u56FE\u5E73\u9762\u56FE\u5E73\u9762\u56FE\u5E73\u9762\u56FE",
       "x\xC6\xBD\xC3\xE6\xCD\xBC\xC6\xBD\xC3\xE6\xCD\xBC\xC6\xBD\xC3\xE6\xCD\xBC\xC6\xBD\xC3\xE6\xCD\xBC"
       "\xC6\xBD\xC3\xE6\xCD\xBC\xC6\xBD\xC3\xE6\xCD\xBC\xC6\xBD\xC3\xE6\xCD\xBC\xC6\xBD\xC3\xE6\xCD\xBC",
       u"x\u738B\u5C0F\u660E\u738B\u5C0F\u660E\u738B\u5C0F\u660E\u738B\u5C0F\u660E\u738B\u5C0F\u660E"
       u"\u738B\u5C0F\u660E",
       "0078 5E73976256FE 5E73976256FE 5E73976256FE 5E73976256FE 5E73976256FE",
       "0078 738B5C0F660E 738B5C0F660E 738B5C0F660E 738B5C0F660E 738B5C0F660E"},
      // x and 4 times Чертёж; x and 5 times Иван.
      {1251, true,
       u"x\u0427\u0435\u0440\u0442\u0451\u0436\u0427\u0435\u0440\u0442\u0451\u0436"
       u"\u0427\u0435\u0440\u0442\u0451\u0436\u0427\u0435\u0440\u0442\u0451\u0436",
       "x\xD7\xE5\xF0\xF2\xB8\xE6\xD7\xE5\xF0\xF2\xB8\xE6\xD7\xE5\xF0\xF2\xB8\xE6\xD7\xE5\xF0\xF2\xB8\xE6",
       u"x\u0418\u0432\u0430\u043D\u0418\u0432\u0430\u043D\u0418\u0432\u0430\u043D\u0418\u0432\u0430\u043D"
       u"\u0418\u0432\u0430\u043D",
       "0078 042704350440044204510436 042704350440044204510436 042704350440",
       "0078 0418 0432 0430 043D 0418 0432 0430 043D 0418 0432 0430 043D 0418 0432 0430"},
  };
  const ztx::BuildInfo& b = ztx::build();
  const unsigned code_page =
      b.wide_host_text && !b.wide_job_names ? b.printer_text_code_page : b.ansi_code_page;
  const Case* c = nullptr;
  for (const Case& k : cases)
    if (k.code_page == code_page && k.wide_names == b.wide_job_names) c = &k;
  ASSERT_NE(c, nullptr) << b.deliverable;
  win::set_user_name(c->user);
  make_device();
  if (!b.wide_host_text) {
    const std::string document = std::string("C:\\plans\\") + c->document_bytes + ".dwg";
    HT_Document_Info info{HT_String(document.c_str())};
    device->begin_picture_all(&info);
  } else {
    begin((u"C:\\plans\\" + std::u16string(c->document) + u".dwg").c_str());
  }
  device->end_picture_all();
  const int charset = b.wide_job_names ? 1000 : 3;
  const SentName sent = sent_name(io->bytes);
  EXPECT_EQ(sent.charset, charset);
  EXPECT_EQ(sent.text, jtra_test::hex(c->sent_name));
  EXPECT_EQ(sent.doc_charset, charset);
  EXPECT_EQ(sent.doc_text, jtra_test::hex(c->sent_name));
  EXPECT_EQ(sent.owner_charset, charset);
  EXPECT_EQ(sent.owner, jtra_test::hex(c->sent_owner));
  EXPECT_TRUE(boxes.empty());
}

// A document named by its extension alone and a user without a login name, as in many
// containers: the job goes out with an empty job name and document name and an empty owner
// (no owner item at all in UCS-2), and nothing is reported, for a host fails a run on any box.
TEST_F(FullJob, AnEmptyJobNameAndOwnerStillMakeTheJob) {
  const ztx::BuildInfo& b = ztx::build();
  win::set_user_name(u"");
  make_device();
  if (!b.wide_host_text) {
    HT_Document_Info info{HT_String("C:\\Work\\.dwg")};
    device->begin_picture_all(&info);
  } else {
    begin(u"C:\\Work\\.dwg");
  }
  device->end_picture_all();
  ASSERT_FALSE(io->bytes.empty());
  expect_wrapped(io->bytes, read_file(temp_file("Tamo.dat")));
  const int charset = b.wide_job_names ? 1000 : 3;
  const SentName sent = sent_name(io->bytes);
  EXPECT_EQ(sent.charset, charset);
  EXPECT_EQ(sent.text, Bytes{});
  EXPECT_EQ(sent.doc_charset, charset);
  EXPECT_EQ(sent.doc_text, Bytes{});
  EXPECT_EQ(sent.owner_charset, b.wide_job_names ? -1 : 3);
  EXPECT_EQ(sent.owner, Bytes{});
  EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : win::utf16_to_utf8(boxes[0].text));
}

// A character beyond the 16-bit range in a name from a UTF-16 host is one character: one '?' in
// an 8-bit job name, both units of its pair unsplit in a UTF-16 one.
TEST_F(FullJob, ACharacterBeyondSixteenBitsIsOneCharacterOfTheJobName) {
  const ztx::BuildInfo& b = ztx::build();
  if (!b.wide_host_text) GTEST_SKIP() << "an 8-bit host hands over its own bytes";
  make_device();
  begin(u"C:\\Work\\Plan\U0001F4D0x.dwg");
  device->end_picture_all();
  const Bytes expected =
      b.wide_job_names ? jtra_test::hex("0050 006C 0061 006E D83D DCD0 0078") : bytes_of("Plan?x");
  const SentName sent = sent_name(io->bytes);
  EXPECT_EQ(sent.text, expected);
  EXPECT_EQ(sent.doc_text, expected);
  EXPECT_TRUE(boxes.empty());
}

// A surrogate without its partner in a name from a UTF-16 host stands for no character: one '?'
// in either form, 3F in an 8-bit name and 00 3F in a UTF-16 one, in the job name, the document
// name and the owner alike, with the text after it kept.
TEST_F(FullJob, ALoneSurrogateInANameIsOneQuestionMark) {
  const ztx::BuildInfo& b = ztx::build();
  if (!b.wide_host_text) GTEST_SKIP() << "an 8-bit host hands over its own bytes";
  const std::u16string high(1, char16_t{0xD83D}), low(1, char16_t{0xDCD0});
  win::set_user_name(u"al" + low + u"ce");
  make_device();
  begin((u"C:\\Work\\Plan" + high + u"x.dwg").c_str());
  device->end_picture_all();
  const int charset = b.wide_job_names ? 1000 : 3;
  const Bytes name = b.wide_job_names ? jtra_test::hex("0050 006C 0061 006E 003F 0078") : bytes_of("Plan?x");
  const Bytes owner = b.wide_job_names ? jtra_test::hex("0061 006C 003F 0063 0065") : bytes_of("al?ce");
  const SentName sent = sent_name(io->bytes);
  EXPECT_EQ(sent.charset, charset);
  EXPECT_EQ(sent.text, name);
  EXPECT_EQ(sent.doc_charset, charset);
  EXPECT_EQ(sent.doc_text, name);
  EXPECT_EQ(sent.owner_charset, charset);
  EXPECT_EQ(sent.owner, owner);
  EXPECT_TRUE(boxes.empty());
}

TEST(HostProgram, TheJobFileIsTheWrappedJob) {
  ztx_test::TempPattern pattern("ztxjob-XXXXXX");
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path dir = pattern;
  const fs::path job = dir / "x.job";
  const std::string cmd = "TMPDIR='" + dir.string() +
                          "' '" ZTXPLOT "' '" ZTX_SOURCE_DIR "/samples/sample.draw' -o '" + job.string() +
                          "' 2>'" + (dir / "err").string() + "'";
  const int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << read_text(dir / "err");
  const std::string uid = std::to_string(getuid());
  const fs::path temp = dir / ("ztxplot-" + uid) / "1" / ("ztx540-" + uid);
  const std::string spool = read_text(temp / "Tamo.dat");
  const std::string wrapped = read_text(job);
  EXPECT_EQ(wrapped, read_text(temp / "JTRA.dat"));
  expect_wrapped(wrapped, spool);
  fs::remove_all(dir);
}

}  // namespace
